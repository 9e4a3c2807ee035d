// Spoken words on screen as the renderer shows them: in pages of a few words that fill at
// most two lines, each word lit from the frame it is spoken at, and the screen cleared after
// a page whose next one does not follow within a second.
import type { TimedWord } from '../services/captions';

export const CAPTION_HOLD_SECONDS = 1.0;
export const CAPTION_PAGE_LINES = 2;

export type CaptionPage = { first: number; count: number };
// From `frame` on, `word` is lit (null: nothing is shown), until the next cue.
export type CaptionCue = { word: number | null; frame: number };

const cueFrame = (seconds: number, fps: number) => Math.round(seconds * fps);

// The number of lines words of these widths fill, joined greedily.
function lineCount(widths: number[], space: number, lineWidth: number): number {
  let lines = 0;
  let width = 0;
  for (const w of widths) {
    if (lines === 0 || width + space + w > lineWidth) {
      lines++;
      width = w;
    } else {
      width += space + w;
    }
  }
  return lines;
}

export function paginate(words: TimedWord[], widths: number[], space: number, lineWidth: number, wordsPerPage: number): CaptionPage[] {
  const pages: CaptionPage[] = [];
  let pageWidths: number[] = [];
  words.forEach((word, i) => {
    const last = pages[pages.length - 1];
    let fresh = !last || last.count >= wordsPerPage || word.start - words[i - 1].end > CAPTION_HOLD_SECONDS;
    if (!fresh) {
      pageWidths.push(widths[i]);
      fresh = lineCount(pageWidths, space, lineWidth) > CAPTION_PAGE_LINES;
    }
    if (fresh) {
      pages.push({ first: i, count: 0 });
      pageWidths = [widths[i]];
    }
    pages[pages.length - 1].count++;
  });
  return pages;
}

export function captionCues(words: TimedWord[], pages: CaptionPage[], fps: number, frames: number): CaptionCue[] {
  const cues: CaptionCue[] = [{ word: null, frame: 0 }];
  const cue = (word: number | null, frame: number) => {
    if (frame >= frames) return;
    const last = cues[cues.length - 1];
    // A cue in the same frame as the last replaces it: the earlier word would show for no frame.
    if (last.frame === frame) {
      last.word = word;
      if (cues.length > 1 && cues[cues.length - 2].word === word) cues.pop();
    } else if (last.word !== word) {
      cues.push({ word, frame });
    }
  };
  for (const page of pages) {
    for (let i = page.first; i < page.first + page.count; i++) cue(i, cueFrame(words[i].start, fps));
    const last = page.first + page.count - 1;
    const holds = last + 1 < words.length && words[last + 1].start - words[last].end <= CAPTION_HOLD_SECONDS;
    if (!holds) cue(null, cueFrame(words[last].end, fps));
  }
  return cues;
}

// The word lit at `frame`, or null when the screen shows no caption.
export function cueAt(cues: CaptionCue[], frame: number): number | null {
  let word: number | null = null;
  for (const cue of cues) {
    if (cue.frame > frame) break;
    word = cue.word;
  }
  return word;
}
