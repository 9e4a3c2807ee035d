import { bridge } from '../bridge/client';
import { complete, list } from '../lib/records';

export type FFmpegState = 'detecting' | 'ready' | 'missing' | 'error' | '';

export type FFmpegStatus = {
  available: boolean;
  ffmpegPath: string;
  ffprobePath: string;
  state: FFmpegState;
  phase: string;
  message: string;
  percent: number;
  error: string;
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


const call = <T>(method: string) => bridge().call<T>('FFmpegService', method);

export const FFmpegService = {
  GetStatus: async () => toStatus(await call<unknown>('GetStatus')),
  Redetect: () => call<null>('Redetect'),
  DownloadFFmpeg: () => call<null>('DownloadFFmpeg'),
};
