import { bridge } from '../bridge/client';
import { complete, list } from '../lib/records';

export type MediaInfo = {
  duration: number;
  width: number;
  height: number;
  hasAudio: boolean;
  hasVideo: boolean;
  format: string;
  audioOnly: boolean;
};

const NO_INFO: MediaInfo = { duration: 0, width: 0, height: 0, hasAudio: false, hasVideo: false, format: '', audioOnly: false };

export type ExportCommon = {
  audioPath: string;
  outputPath: string;
  audioStart: number;
  audioEnd: number;
  cropX: number;
  cropY: number;
  cropW: number;
  cropH: number;
  // A crop preset's size, which the cropped frame is scaled to; 0 keeps its own pixels.
  outputWidth: number;
  outputHeight: number;
  volume: number;
  quality: Quality;
};

export type ImageVideoOpts = ExportCommon & { imagePath: string };
export type ReplaceAudioOpts = ExportCommon & { videoPath: string; videoStart: number; videoEnd: number };

export type Quality = 'high' | 'medium' | 'fast';

// The strip's picture file and how its pictures are laid out (see lib/scrubStrip).
export type ScrubStripFile = { path: string; count: number; interval: number; columns: number; rows: number };

const NO_STRIP: ScrubStripFile = { path: '', count: 0, interval: 0, columns: 0, rows: 0 };

export type VideoProgress = { percent: number; currentTime: number; totalTime: number; done: boolean };

const call = <T>(method: string, ...args: unknown[]) => bridge().call<T>('VideoService', method, ...args);

export const VideoService = {
  GetMediaInfo: async (path: string) => complete(NO_INFO, await call<MediaInfo | null>('GetMediaInfo', path)),
  GenerateWaveformData: async (path: string, count: number) => list(await call<number[] | null>('GenerateWaveformData', path, count)),
  GenerateVideoWaveformData: async (path: string, count: number) =>
    list(await call<number[] | null>('GenerateVideoWaveformData', path, count)),
  GetVideoThumbnail: (path: string, seconds: number) => call<string>('GetVideoThumbnail', path, seconds),
  GetVideoScrubStrip: async (path: string) => complete(NO_STRIP, await call<ScrubStripFile | null>('GetVideoScrubStrip', path)),
  GetMediaURL: (path: string) => call<string>('GetMediaURL', path),
  GetFileDataURL: (path: string) => call<string>('GetFileDataURL', path),
  MakeVideoFromImage: (opts: ImageVideoOpts) => call<string>('MakeVideoFromImage', opts),
  ReplaceVideoAudio: (opts: ReplaceAudioOpts) => call<string>('ReplaceVideoAudio', opts),
  CancelJob: () => call<null>('CancelJob'),
  PickFile: (title: string, filters: string) => call<string>('PickFile', title, filters),
  PickSaveLocation: (defaultName: string) => call<string>('PickSaveLocation', defaultName),
  // The save dialog, then a copy with its provenance records; '' when cancelled.
  SaveCopy: (path: string) => call<string>('SaveCopy', path),
  SaveDroppedFile: (name: string, base64: string) => call<string>('SaveDroppedFile', name, base64),
  OpenInFileManager: (path: string) => call<null>('OpenInFileManager', path),
};
