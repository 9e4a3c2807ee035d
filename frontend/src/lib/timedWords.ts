// A transcript's words as the caption form keeps them: the caption text is the words
// joined by spaces, and each word keeps the seconds it is spoken at.
import type { TimedWord } from '../services/captions';

export function wordsOf(value: unknown): TimedWord[] | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  return value as TimedWord[];
}

export const captionOf = (words: TimedWord[]) => words.map((w) => w.text).join(' ');

// A word's new text keeps its times.
export function editWord(words: TimedWord[], index: number, text: string): TimedWord[] {
  return words.map((w, i) => (i === index ? { ...w, text } : w));
}

// The caption's length with spoken words: up to the last word's end and one second more.
export function transcriptSeconds(words: TimedWord[]): number {
  const last = words[words.length - 1];
  return Math.max(2, (last?.end ?? 0) + 1);
}

// "12.3s"
export const clock = (seconds: number) => `${seconds.toFixed(1)}s`;

// The media file a transcript is taken from: the separate audio when there is one (it is
// what the video plays), else the video's own sound.
export function transcribableMedia(assets: Record<string, string>): string | null {
  return assets.audioPath || assets.videoPath || null;
}
