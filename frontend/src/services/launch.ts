import { backend, type OpenedFiles } from '../bridge/methods';
import { complete, list } from '../lib/records';

// The files the program was started with ("kadrilux FILE..."), sorted by workspace; given
// once, so a reloaded page does not open them again.
// `notMedia`: those of `ignored` that are no image, sound or video.
export type { OpenedFiles };

const NONE: OpenedFiles = { image: '', audio: '', video: '', ignored: [], notMedia: [] };

export const LaunchService = {
  TakeOpenedFiles: async (): Promise<OpenedFiles> => {
    const files = complete(NONE, await backend.LaunchService.TakeOpenedFiles());
    return { ...files, ignored: list(files.ignored), notMedia: list(files.notMedia) };
  },
};
