import { describe, expect, it } from 'vitest';
import { captionCues, cueAt, paginate } from './captionCues';

// Six spoken words: a pause of 1.5 s after the third, the last three close together.
const words = [
  { text: 'one', start: 0.5, end: 0.8 },
  { text: 'two', start: 0.9, end: 1.2 },
  { text: 'three', start: 1.3, end: 1.6 },
  { text: 'four', start: 3.1, end: 3.4 },
  { text: 'five', start: 3.5, end: 3.8 },
  { text: 'six', start: 3.9, end: 4.2 },
];
const widths = words.map(() => 100);

describe('caption pages', () => {
  it.each([
    ['a long pause starts a page', 4, 1000, [{ first: 0, count: 3 }, { first: 3, count: 3 }]],
    ['the page size caps a page', 2, 1000, [{ first: 0, count: 2 }, { first: 2, count: 1 }, { first: 3, count: 2 }, { first: 5, count: 1 }]],
    ['no page fills more than two lines', 12, 150, [{ first: 0, count: 2 }, { first: 2, count: 1 }, { first: 3, count: 2 }, { first: 5, count: 1 }]],
  ])('%s', (_, perPage, lineWidth, pages) => {
    expect(paginate(words, widths, 10, lineWidth, perPage)).toEqual(pages);
  });
});

describe('caption cues at 30 fps', () => {
  const pages = paginate(words, widths, 10, 1000, 4);
  const cues = captionCues(words, pages, 30, 150);

  it.each([
    [0, null],
    [15, 0],
    [27, 1],
    [39, 2],
    // After a page whose next one is more than a second away, the screen clears.
    [48, null],
    [93, 3],
    [117, 5],
    [126, null],
  ])('at frame %i the lit word is %s', (frame, word) => {
    expect(cueAt(cues, frame)).toBe(word);
  });

  it('drops what would start at or after the last frame', () => {
    expect(captionCues(words, pages, 30, 100).map((c) => c.frame).every((f) => f < 100)).toBe(true);
    expect(cueAt(captionCues(words, pages, 30, 100), 99)).toBe(3);
  });
});
