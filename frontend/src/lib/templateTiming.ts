// Lengths of template videos: the durations derived from a template's settings, the frame
// count a duration gives, and how the render summary writes it.
import { splitWords } from './textLayout';
import { transcriptSeconds, wordsOf } from './timedWords';

export const TEMPLATE_FPS = 30;

// Caption words at `wordDuration` frames each, plus one second, never under 2 s; with
// spoken words, up to the last one's end and a second more.
export function captionSeconds(caption: unknown, wordDuration: unknown, spoken?: unknown): number {
  const timed = wordsOf(spoken);
  if (timed) return transcriptSeconds(timed);
  const words = typeof caption === 'string' ? splitWords(caption.trim()).length : 0;
  const perWord = typeof wordDuration === 'number' && Number.isFinite(wordDuration) ? wordDuration : 8;
  return Math.max(2, (words * perWord + 30) / 30);
}

// Images overlap by one transition each; no images counts as one; never under 2 s.
export function slideshowSeconds(images: unknown, secondsPerImage: unknown, transition: unknown): number {
  const filled = Array.isArray(images) ? images.filter((entry) => typeof entry === 'string' && entry !== '').length : 0;
  const n = Math.max(1, filled);
  const each = typeof secondsPerImage === 'number' ? secondsPerImage : 3;
  const overlap = typeof transition === 'number' ? transition : 0.6;
  return Math.max(2, n * each - (n - 1) * overlap);
}

export function frameCount(seconds: number): number {
  return Math.max(30, Math.round(seconds * TEMPLATE_FPS));
}

// "7.8s at 30 fps"
export function durationLine(frames: number, fps: number): string {
  return `${(frames / fps).toFixed(1)}s at ${fps} fps`;
}
