import { backend, type CaptionProgress as CaptionProgressEvent, type TimedWord } from '../bridge/methods';
import { list } from '../lib/records';

// A word of a transcript with the seconds it is spoken at.
export type { TimedWord };
export type TranscribeEngine = 'offline' | 'google';
export type SubtitleFormat = 'srt' | 'vtt';

const api = backend.CaptionService;

const isWord = (w: unknown): w is TimedWord => {
  const r = w as Partial<TimedWord> | null;
  return (
    !!r && typeof r.text === 'string' && r.text.trim() !== '' && Number.isFinite(r.start) && Number.isFinite(r.end)
  );
};

export const CaptionService = {
  // Runs inside the call, with "captions:progress" events; silence gives an empty list.
  Transcribe: async (mediaPath: string, engine: TranscribeEngine) =>
    list<unknown>(await api.Transcribe(mediaPath, engine))
      .filter(isWord)
      .map((w) => ({ text: w.text, start: w.start, end: w.end })),
  Cancel: () => api.Cancel(),
  // The written file's path.
  ExportSubtitles: (words: TimedWord[], path: string, format: SubtitleFormat) => api.ExportSubtitles(words, path, format),
};

export type CaptionProgress = { percent: number; stage: string };

export function captionProgressOf(payload: Partial<CaptionProgressEvent> | null): CaptionProgress {
  const percent = typeof payload?.percent === 'number' && Number.isFinite(payload.percent) ? Math.min(100, Math.max(0, payload.percent)) : 0;
  const stage = payload?.stage;
  return { percent, stage: typeof stage === 'string' && stage !== '' ? stage : 'Transcribing' };
}
