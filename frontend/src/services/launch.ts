import { bridge } from '../bridge/client';
import { complete, list } from '../lib/records';

// The files the program was started with ("kadrilux FILE..."), sorted by workspace; given
// once, so a reloaded page does not open them again.
// `notMedia`: those of `ignored` that are no image, sound or video.
export type OpenedFiles = { image: string; audio: string; video: string; ignored: string[]; notMedia: string[] };

const NONE: OpenedFiles = { image: '', audio: '', video: '', ignored: [], notMedia: [] };

export const LaunchService = {
  TakeOpenedFiles: async (): Promise<OpenedFiles> => {
    const files = complete(NONE, await bridge().call<unknown>('LaunchService', 'TakeOpenedFiles'));
    return { ...files, ignored: list(files.ignored), notMedia: list(files.notMedia) };
  },
};
