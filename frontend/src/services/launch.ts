import { bridge } from '../bridge/client';
import { complete, list } from '../lib/records';

// The files the program was started with ("kadrilux FILE..."), sorted by workspace; given
// once, so a reloaded page does not open them again.
export type OpenedFiles = { image: string; audio: string; video: string; ignored: string[] };

const NONE: OpenedFiles = { image: '', audio: '', video: '', ignored: [] };

export const LaunchService = {
  TakeOpenedFiles: async (): Promise<OpenedFiles> => {
    const files = complete(NONE, await bridge().call<unknown>('LaunchService', 'TakeOpenedFiles'));
    return { ...files, ignored: list(files.ignored) };
  },
};
