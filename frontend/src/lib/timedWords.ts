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

// A word box left holding several words ("to the") becomes that many timed words sharing
// its span in equal parts, so each is lit on its own; one word is only trimmed, and a box
// left empty keeps its word for the user to fill.
export function splitWord(words: TimedWord[], index: number): TimedWord[] {
  const word = words[index];
  if (!word) return words;
  const parts = word.text.split(/\s+/).filter(Boolean);
  if (parts.length === 0 || (parts.length === 1 && parts[0] === word.text)) return words;
  const step = (word.end - word.start) / parts.length;
  const split = parts.map((text, k) => ({
    text,
    start: word.start + k * step,
    end: k === parts.length - 1 ? word.end : word.start + (k + 1) * step,
  }));
  return [...words.slice(0, index), ...split, ...words.slice(index + 1)];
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
