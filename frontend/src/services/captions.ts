import { bridge } from '../bridge/client';
import { list } from '../lib/records';

// A word of a transcript with the seconds it is spoken at.
export type TimedWord = { text: string; start: number; end: number };
export type TranscribeEngine = 'offline' | 'google';
export type SubtitleFormat = 'srt' | 'vtt';

const call = <T>(method: string, ...args: unknown[]) => bridge().call<T>('CaptionService', method, ...args);

const isWord = (w: unknown): w is TimedWord => {
  const r = w as Partial<TimedWord> | null;
  return (
    !!r && typeof r.text === 'string' && r.text.trim() !== '' && Number.isFinite(r.start) && Number.isFinite(r.end)
  );
};

export const CaptionService = {
  // Runs inside the call, with "captions:progress" events; silence gives an empty list.
  Transcribe: async (mediaPath: string, engine: TranscribeEngine) =>
    list(await call<unknown[] | null>('Transcribe', mediaPath, engine))
      .filter(isWord)
      .map((w) => ({ text: w.text, start: w.start, end: w.end })),
  Cancel: () => call<null>('Cancel'),
  // The written file's path.
  ExportSubtitles: (words: TimedWord[], path: string, format: SubtitleFormat) => call<string>('ExportSubtitles', words, path, format),
};

export type CaptionProgress = { percent: number; stage: string };

export function captionProgressOf(payload: unknown): CaptionProgress {
  const p = (payload ?? {}) as { percent?: unknown; stage?: unknown };
  const percent = typeof p.percent === 'number' && Number.isFinite(p.percent) ? Math.min(100, Math.max(0, p.percent)) : 0;
  return { percent, stage: typeof p.stage === 'string' && p.stage !== '' ? p.stage : 'Transcribing' };
}
