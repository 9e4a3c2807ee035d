// The renderer's text layout, in frame pixels, so a preview drawn from it and scaled to the
// screen puts every line and word where the rendered video does. Widths come from a
// measuring function (the page's canvas with the same Inter faces); whole pixels are
// always rounded up, and "div" truncates toward zero, as in the renderer.

import { paragraphFlow, wordsInVisualOrder, type Flow } from './bidi';

export type Measure = (text: string) => number;
export type VerticalPosition = 'top' | 'middle' | 'bottom';
export type Align = 'left' | 'center' | 'right';

// Whole-pixel face metrics the way the renderer's font engine rounds them.
export type FaceMetrics = { ascent: number; descent: number; height: number };

export function faceMetrics(ascent: number, descent: number): FaceMetrics {
  return { ascent: Math.ceil(ascent), descent: Math.ceil(descent), height: Math.round(ascent + descent) };
}

const div = (a: number, b: number) => Math.trunc(a / b);
const width = (measure: Measure, text: string) => Math.ceil(measure(text));

export function lineHeight(fontSize: number, metrics: FaceMetrics): number {
  return Math.max(4, div(fontSize, 8)) + metrics.height;
}

export function firstBaseline(position: string, frameHeight: number, lines: number, step: number, metrics: FaceMetrics): number {
  if (position === 'top') return div(frameHeight, 10) + metrics.ascent;
  if (position === 'bottom') return frameHeight + metrics.ascent - div(frameHeight, 10) - lines * step;
  return div(frameHeight - lines * step, 2) + metrics.ascent;
}

export const splitWords = (text: string) => text.split(/\s+/).filter((word) => word !== '');

// Paragraphs at line feeds; words joined greedily while the line fits; an empty paragraph
// keeps its line; a word wider than the limit stands alone, unbroken.
export function wrapText(text: string, maxWidth: number, measure: Measure): string[] {
  const lines: string[] = [];
  for (const paragraph of text.split('\n')) {
    const words = splitWords(paragraph);
    if (words.length === 0) {
      lines.push('');
      continue;
    }
    let current = words[0];
    for (const word of words.slice(1)) {
      const candidate = `${current} ${word}`;
      if (width(measure, candidate) > maxWidth) {
        lines.push(current);
        current = word;
      } else {
        current = candidate;
      }
    }
    lines.push(current);
  }
  return lines;
}

// A line's direction is its paragraph's, for the letters to be ordered as the renderer does.
export type PlacedLine = { text: string; x: number; baseline: number; direction: Flow };

export type Frame = { width: number; height: number };

// A headline or title: wrapped to the frame less 160 pixels, aligned, stacked from y0.
export function placeHeadline(
  text: string,
  frame: Frame,
  fontSize: number,
  align: string,
  position: string,
  metrics: FaceMetrics,
  measure: Measure,
): PlacedLine[] {
  const lines = text
    .split('\n')
    .flatMap((paragraph) => {
      const direction = paragraphFlow(paragraph);
      return wrapText(paragraph, frame.width - 160, measure).map((line) => ({ line, direction }));
    });
  const step = lineHeight(fontSize, metrics);
  const y0 = firstBaseline(position, frame.height, lines.length, step, metrics);
  return lines.map(({ line, direction }, k) => {
    const w = width(measure, line);
    const x = align === 'center' ? div(frame.width - w, 2) : align === 'right' ? frame.width - w - 80 : 80;
    return { text: line, x, baseline: y0 + k * step, direction };
  });
}

export type PlacedWord = { text: string; index: number; left: number; width: number; baseline: number };
export type CaptionLayout = { words: PlacedWord[]; lines: number; y0: number; step: number; direction: Flow };

// Caption words in lines no wider than the frame less 160 pixels, each line centred. The
// caption is one paragraph: its words fill lines in reading order, and each line shows
// them left to right in visual order (a right-to-left caption starts at the right).
export function placeCaption(
  words: string[],
  frame: Frame,
  fontSize: number,
  position: string,
  metrics: FaceMetrics,
  measure: Measure,
): CaptionLayout {
  const space = width(measure, ' ');
  const lines: { words: { text: string; index: number; width: number }[]; width: number }[] = [];
  words.forEach((text, index) => {
    const w = width(measure, text);
    const line = lines[lines.length - 1];
    if (!line || (line.words.length > 0 && line.width + space + w > frame.width - 160)) {
      lines.push({ words: [{ text, index, width: w }], width: w });
    } else {
      line.words.push({ text, index, width: w });
      line.width += space + w;
    }
  });
  const step = lineHeight(fontSize, metrics);
  const y0 = firstBaseline(position, frame.height, lines.length, step, metrics);
  const direction = paragraphFlow(words.join(' '));
  const placed: PlacedWord[] = [];
  lines.forEach((line, k) => {
    let left = div(frame.width - line.width, 2);
    for (const shown of wordsInVisualOrder(line.words.map((word) => word.text), direction)) {
      const word = line.words[shown];
      placed.push({ ...word, left, baseline: y0 + k * step });
      left += word.width + space;
    }
  });
  placed.sort((a, b) => a.index - b.index);
  return { words: placed, lines: lines.length, y0, step, direction };
}

export type Rect = { x0: number; y0: number; x1: number; y1: number };

// The translucent band of the subtitle style, behind every line.
export function subtitleBand(frame: Frame, layout: CaptionLayout, metrics: FaceMetrics): Rect {
  const top = layout.y0 - metrics.ascent - 20;
  return {
    x0: div(frame.width, 20),
    y0: top,
    x1: frame.width - div(frame.width, 20),
    y1: layout.y0 - metrics.ascent + layout.lines * layout.step + 20,
  };
}

// The highlight box of the tiktok style around the current word.
export function wordBox(word: PlacedWord, metrics: FaceMetrics): Rect {
  return {
    x0: word.left - 8,
    y0: word.baseline - metrics.ascent - 6,
    x1: word.left + word.width + 8,
    y1: word.baseline + metrics.descent + 6,
  };
}

// The rim round caption words, as the renderer draws it: reaching this far past the
// letters, black round light letters and white round dark ones, on by default for every
// style but the subtitle, whose band already gives the words a ground.
export const outlineByDefault = (style: unknown) => style !== 'subtitle';
export const outlineWidth = (fontSize: number) => Math.max(2, Math.trunc((fontSize + 7) / 14));
export function outlineFor(ink: string): string {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(ink.slice(i, i + 2), 16));
  return 299 * r + 587 * g + 114 * b < 102000 ? '#ffffff' : '#000000';
}
