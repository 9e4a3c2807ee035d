import { backend, type MediaInfo, type ScrubStrip, type ImageVideoOpts as ImageVideoRecord, type ReplaceAudioOpts as ReplaceAudioRecord } from '../bridge/methods';
import { complete, list } from '../lib/records';

export type { MediaInfo };

const NO_INFO: MediaInfo = { duration: 0, width: 0, height: 0, hasAudio: false, hasVideo: false, format: '', audioOnly: false };

export type Quality = 'high' | 'medium' | 'fast';

// The backend's export records, with the quality the page offers. outputWidth and
// outputHeight are a crop preset's size, which the cropped frame is scaled to; 0 keeps
// its own pixels.
type WithQuality<T> = Omit<T, 'quality'> & { quality: Quality };
export type ImageVideoOpts = WithQuality<ImageVideoRecord>;
export type ReplaceAudioOpts = WithQuality<ReplaceAudioRecord>;
export type ExportCommon = Omit<ImageVideoOpts, 'imagePath'>;

// The strip's picture file and how its pictures are laid out (see lib/scrubStrip).
export type ScrubStripFile = ScrubStrip;

const NO_STRIP: ScrubStripFile = { path: '', count: 0, interval: 0, columns: 0, rows: 0 };

const api = backend.VideoService;

export const VideoService = {
  GetMediaInfo: async (path: string) => complete(NO_INFO, await api.GetMediaInfo(path)),
  GenerateWaveformData: async (path: string, count: number) => list(await api.GenerateWaveformData(path, count)),
  GenerateVideoWaveformData: async (path: string, count: number) => list(await api.GenerateVideoWaveformData(path, count)),
  GetVideoThumbnail: (path: string, seconds: number) => api.GetVideoThumbnail(path, seconds),
  GetVideoScrubStrip: async (path: string) => complete(NO_STRIP, await api.GetVideoScrubStrip(path)),
  GetMediaURL: (path: string) => api.GetMediaURL(path),
  GetFileDataURL: (path: string) => api.GetFileDataURL(path),
  MakeVideoFromImage: (opts: ImageVideoOpts) => api.MakeVideoFromImage(opts),
  ReplaceVideoAudio: (opts: ReplaceAudioOpts) => api.ReplaceVideoAudio(opts),
  CancelJob: () => api.CancelJob(),
  PickFile: (title: string, filters: string) => api.PickFile(title, filters),
  PickSaveLocation: (defaultName: string) => api.PickSaveLocation(defaultName),
  // The save dialog, then a copy with its provenance records; '' when cancelled.
  SaveCopy: (path: string) => api.SaveCopy(path),
  SaveDroppedFile: (name: string, base64: string) => api.SaveDroppedFile(name, base64),
  OpenInFileManager: (path: string) => api.OpenInFileManager(path),
};
