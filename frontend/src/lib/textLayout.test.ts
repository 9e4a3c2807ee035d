import { describe, expect, it } from 'vitest';
import { faceMetrics, firstBaseline, lineHeight, outlineByDefault, outlineFor, outlineWidth, placeCaption, placeHeadline, subtitleBand, wordBox, wrapText } from './textLayout';

// Every character is 10 pixels wide, a space 5: widths are easy to check by hand.
const measure = (text: string) => [...text].reduce((sum, c) => sum + (c === ' ' ? 5 : 10), 0);
const metrics = faceMetrics(96.875, 24.15);

describe('face metrics and line height', () => {
  it.each([
    [96.875, 24.15, { ascent: 97, descent: 25, height: 121 }],
    [23.25, 5.8, { ascent: 24, descent: 6, height: 29 }],
  ])('ascent %f, descent %f', (ascent, descent, expected) => {
    expect(faceMetrics(ascent, descent)).toEqual(expected);
  });
  it.each([
    [24, 4 + 121],
    [220, 27 + 121],
    [100, 12 + 121],
  ])('font size %i steps %i', (size, step) => {
    expect(lineHeight(size, metrics)).toBe(step);
  });
});

describe('first baseline', () => {
  it.each([
    ['top', 1080, 2, 108 + 97],
    ['bottom', 1080, 2, 1080 + 97 - 108 - 2 * 133],
    ['middle', 1080, 3, Math.trunc((1080 - 3 * 133) / 2) + 97],
    ['anything', 1081, 1, Math.trunc((1081 - 133) / 2) + 97],
  ])('%s of %i with %i lines', (position, height, lines, y0) => {
    expect(firstBaseline(position, height, lines, 133, metrics)).toBe(y0);
  });
});

describe('wrapping', () => {
  it.each([
    ['Hello\n\nworld', 1000, ['Hello', '', 'world']],
    ['aaa bbb ccc', 75, ['aaa bbb', 'ccc']],
    ['aaa  \t bbb', 1000, ['aaa bbb']],
    ['averyveryverylongword b', 50, ['averyveryverylongword', 'b']],
    ['   ', 100, ['']],
  ])('%j within %i', (text, max, lines) => {
    expect(wrapText(text, max, measure)).toEqual(lines);
  });
});

describe('headline placement', () => {
  const frame = { width: 1080, height: 1080 };
  it('centres each line and stacks them from the middle', () => {
    const lines = placeHeadline('ab\nabcd', frame, 100, 'center', 'middle', metrics, measure);
    expect(lines).toEqual([
      { text: 'ab', x: (1080 - 20) / 2, baseline: Math.trunc((1080 - 2 * 133) / 2) + 97, direction: 'ltr' },
      { text: 'abcd', x: (1080 - 40) / 2, baseline: Math.trunc((1080 - 2 * 133) / 2) + 97 + 133, direction: 'ltr' },
    ]);
  });
  it.each([
    ['left', 80],
    ['right', 1080 - 30 - 80],
  ])('%s alignment starts at %i', (align, x) => {
    expect(placeHeadline('abc', frame, 100, align, 'top', metrics, measure)[0].x).toBe(x);
  });
  it('wraps at the frame width less 160', () => {
    // 1080 - 160 = 920 pixels: 46 ten-pixel letters and one space fit twice per line.
    const word = 'a'.repeat(45);
    expect(placeHeadline(`${word} ${word} ${word}`, frame, 100, 'center', 'middle', metrics, measure)).toHaveLength(2);
  });
  it('gives every wrapped line of a right-to-left paragraph its direction, and each paragraph its own', () => {
    // Two lines of the Arabic paragraph; the second starts with a Latin word.
    const arabic = 'م'.repeat(45);
    const lines = placeHeadline(`${arabic} ${arabic} Hello\nHello ${arabic}`, frame, 100, 'left', 'middle', metrics, measure);
    expect(lines.map((line) => [line.text, line.direction, line.x])).toEqual([
      [`${arabic} ${arabic}`, 'rtl', 80],
      ['Hello', 'rtl', 80],
      [`Hello ${arabic}`, 'ltr', 80],
    ]);
  });
});

describe('caption placement', () => {
  const frame = { width: 400, height: 800 };
  it('breaks lines at the frame width less 160 and centres them', () => {
    // 240 pixels per line: "aaaaaaaaaa bbbbbbbbbb" is 205, a third word would pass 240.
    const layout = placeCaption(['aaaaaaaaaa', 'bbbbbbbbbb', 'cccc'], frame, 56, 'bottom', metrics, measure);
    expect(layout.lines).toBe(2);
    expect(layout.words.map((w) => [w.index, w.left, w.baseline])).toEqual([
      [0, Math.trunc((400 - 205) / 2), layout.y0],
      [1, Math.trunc((400 - 205) / 2) + 100 + 5, layout.y0],
      [2, (400 - 40) / 2, layout.y0 + layout.step],
    ]);
    expect(layout.y0).toBe(800 + 97 - 80 - 2 * layout.step);
  });
  it('shows a right-to-left caption from the right on every line', () => {
    // "مرحبا" is 50 pixels: four words and three spaces (215) fit the 240-pixel line, five do not.
    const hello = 'مرحبا';
    const layout = placeCaption([hello, hello, hello, hello, 'Hello', hello], frame, 56, 'middle', metrics, measure);
    expect(layout.direction).toBe('rtl');
    expect(layout.lines).toBe(2);
    expect(layout.words.map((w) => w.index)).toEqual([0, 1, 2, 3, 4, 5]);
    const first = Math.trunc((400 - 215) / 2);
    expect(layout.words.slice(0, 4).map((w) => w.left)).toEqual([first + 165, first + 110, first + 55, first]);
    // "Hello" is read first on the second line, so it stands right of the Arabic word.
    const second = Math.trunc((400 - 105) / 2);
    expect(layout.words.slice(4).map((w) => w.left)).toEqual([second + 55, second]);
  });
  it('gives a word wider than the line a line of its own', () => {
    const layout = placeCaption(['a'.repeat(40), 'b'], frame, 56, 'top', metrics, measure);
    expect(layout.lines).toBe(2);
    expect(layout.words[0].left).toBe(Math.trunc((400 - 400) / 2));
  });
  it('puts the subtitle band 20 pixels around the lines and the word box around the word', () => {
    const layout = placeCaption(['abc'], frame, 38, 'middle', metrics, measure);
    expect(subtitleBand(frame, layout, metrics)).toEqual({
      x0: 20,
      y0: layout.y0 - 97 - 20,
      x1: 380,
      y1: layout.y0 - 97 + layout.step + 20,
    });
    const word = layout.words[0];
    expect(wordBox(word, metrics)).toEqual({ x0: word.left - 8, y0: word.baseline - 103, x1: word.left + 38, y1: word.baseline + 31 });
  });
});

describe('caption outline', () => {
  it.each([
    [38, 3],
    [44, 3],
    [56, 4],
    [64, 5],
    [20, 2],
  ])('a %i px word has a rim of %i px', (size, width) => {
    expect(outlineWidth(size)).toBe(width);
  });
  it.each([
    ['#ffffff', '#000000'],
    ['#ffd93d', '#000000'],
    ['#101010', '#ffffff'],
    ['#0000ff', '#ffffff'],
  ])('letters in %s get a %s rim', (ink, rim) => {
    expect(outlineFor(ink)).toBe(rim);
  });
  it('is on for every style but the subtitle', () => {
    expect(['tiktok', 'reels', 'minimal', 'subtitle'].map(outlineByDefault)).toEqual([true, true, true, false]);
  });
});
