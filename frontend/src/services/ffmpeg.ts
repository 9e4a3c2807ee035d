import { backend, type FFmpegStatus as FFmpegStatusRecord } from '../bridge/methods';
import { complete, list } from '../lib/records';

export type FFmpegState = 'detecting' | 'ready' | 'missing' | 'error' | '';

// The backend's status with its lists completed (they travel as null while empty).
export type FFmpegStatus = Omit<FFmpegStatusRecord, 'state' | 'searched' | 'warnings'> & {
  state: FFmpegState;
  searched: string[];
  warnings: string[];
};

const EMPTY: FFmpegStatus = {
  available: false,
  ffmpegPath: '',
  ffprobePath: '',
  state: '',
  phase: '',
  message: '',
  percent: 0,
  error: '',
  searched: [],
  warnings: [],
};

// A status that arrives as null, or as something other than a record, is no status.
export function toStatus(raw: unknown): FFmpegStatus | null {
  if (raw === null || typeof raw !== 'object') return null;
  const status = complete(EMPTY, raw);
  return { ...status, searched: list(status.searched), warnings: list(status.warnings) };
}


const api = backend.FFmpegService;

export const FFmpegService = {
  GetStatus: async () => toStatus(await api.GetStatus()),
  Redetect: () => api.Redetect(),
  DownloadFFmpeg: () => api.DownloadFFmpeg(),
};
