import { describe, expect, it } from 'vitest';
import { clampEnd, clampStart, COLOURS, dragTo, handleAt, keyStep, parseTyped, playFrom, sharedLength, waveformBars } from './trimmer';

// A 100 s clip on a 1000 px waveform: 10 px per second.
const W = 1000;
const D = 100;

describe('grabbing a handle', () => {
  it.each([
    ['on the start', 200, { start: 20, end: 80 }, 'start'],
    ['16 px right of the start', 216, { start: 20, end: 80 }, 'start'],
    ['17 px right of the start', 217, { start: 20, end: 80 }, null],
    ['16 px left of the end', 784, { start: 20, end: 80 }, 'end'],
    ['between, far from both', 500, { start: 20, end: 80 }, null],
    ['nearer the end when both are close', 206, { start: 20, end: 21 }, 'end'],
    ['the start on a tie', 205, { start: 20, end: 21 }, 'start'],
  ])('%s', (_, x, range, handle) => {
    expect(handleAt(x, W, D, range)).toBe(handle);
  });
});

describe('dragging a handle', () => {
  it.each([
    ['start follows the pointer in tenths', 'start', 123.4, { start: 0, end: 80 }, { start: 12.3, end: 80 }],
    ['start stops 0.1 s before the end', 'start', 900, { start: 10, end: 80 }, { start: 79.9, end: 80 }],
    ['start is clamped to the waveform', 'start', -50, { start: 10, end: 80 }, { start: 0, end: 80 }],
    ['end stops 0.1 s after the start', 'end', 10, { start: 30, end: 80 }, { start: 30, end: 30.1 }],
    ['end is clamped to the duration', 'end', 1400, { start: 30, end: 80 }, { start: 30, end: 100 }],
    ['end rounds to a tenth', 'end', 555.55, { start: 30, end: 80 }, { start: 30, end: 55.6 }],
  ] as const)('%s', (_, handle, x, range, next) => {
    expect(dragTo(handle, x, W, D, range)).toEqual(next);
  });
});

describe('typed trim times', () => {
  it.each([
    ['start within range', 'start', '12.34', { start: 0, end: 50 }, 12.3],
    ['start past the end', 'start', '60', { start: 0, end: 50 }, 49.9],
    ['negative start', 'start', '-3', { start: 5, end: 50 }, 0],
    ['start that is not a number', 'start', 'abc', { start: 5, end: 50 }, 0],
    ['end before the start', 'end', '2', { start: 5, end: 50 }, 5.1],
    ['end past the duration', 'end', '250', { start: 5, end: 50 }, 100],
    ['end that is not a number', 'end', '', { start: 5, end: 50 }, 5.1],
    // A file whose length is not a whole tenth: the end stops at the file's end, the start a
    // whole tenth at least 0.1 before it.
    ['end past an uneven duration', 'end', '99', { start: 0, end: 10.06 }, 10.06, 10.06],
    ['start past an uneven end', 'start', '99', { start: 0, end: 10.06 }, 9.9, 10.06],
    ['start just under a binary-fraction end', 'start', '80', { start: 0, end: 67.2 }, 67.1],
    ['end just over a binary-fraction start', 'end', '0', { start: 2.5, end: 50 }, 2.6],
  ] as const)('%s', (_, field, text, range, value, duration: number = D) => {
    const typed = parseTyped(text);
    expect(field === 'start' ? clampStart(typed, range) : clampEnd(typed, range, duration)).toBe(value);
  });
});

describe('where play starts', () => {
  it.each([
    [5, { start: 10, end: 20 }, 10],
    [15, { start: 10, end: 20 }, 15],
    [19.96, { start: 10, end: 20 }, 10],
    [19.9, { start: 10, end: 20 }, 19.9],
    [25, { start: 10, end: 20 }, 10],
  ])('from %d in %j plays at %d', (position, range, from) => {
    expect(playFrom(position, range)).toBe(from);
  });
});

describe('waveform bars', () => {
  const peaks = Array.from({ length: 800 }, (_, i) => (i % 2 === 0 ? 1 : 0));

  it('draws floor(width / 3) bars of 2 px on a 3 px pitch, sampling the peaks by index', () => {
    const bars = waveformBars(peaks, 1100, 100, D, { start: 0, end: D }, 0);
    expect(bars).toHaveLength(366);
    expect(bars[1].x).toBe(3);
    // Bar i takes peak floor(i / n * 800): bar 1 takes peak 2 (loud), bar 2 peak 4.
    expect(bars[1].height).toBe(2 * (50 - 4));
  });

  it.each([
    ['a silent peak keeps the 2 px minimum half-height', 0, 100, 48, 4],
    ['a full peak fills all but 4 px of each half', 1, 100, 4, 92],
    ['compact height', 0.5, 60, 17, 26],
  ])('%s', (_, peak, height, top, barHeight) => {
    const [bar] = waveformBars([peak], 3, height, D, { start: 0, end: D }, 0);
    expect(bar.top).toBe(top);
    expect(bar.height).toBe(barHeight);
  });

  it('colours bars by range and playback position', () => {
    const bars = waveformBars(peaks, 300, 100, D, { start: 20, end: 60 }, 40);
    const colourAt = (seconds: number) => bars[Math.round((seconds / D) * 100)].colour;
    expect(colourAt(10)).toBe(COLOURS.outside);
    expect(colourAt(30)).toBe(COLOURS.played);
    expect(colourAt(50)).toBe(COLOURS.inRange);
    expect(colourAt(70)).toBe(COLOURS.outside);
  });
});

describe('moving a handle from the keyboard', () => {
  // A 10 s clip trimmed to 2-8 s unless a case says otherwise.
  it.each([
    ['start', 'ArrowRight', false, { start: 2, end: 8 }, { start: 2.1, end: 8 }],
    ['start', 'ArrowLeft', true, { start: 2, end: 8 }, { start: 1, end: 8 }],
    ['end', 'ArrowUp', true, { start: 2, end: 8 }, { start: 2, end: 9 }],
    ['end', 'ArrowDown', false, { start: 2, end: 8 }, { start: 2, end: 7.9 }],
    ['start', 'Home', false, { start: 2, end: 8 }, { start: 0, end: 8 }],
    ['end', 'End', false, { start: 2, end: 8 }, { start: 2, end: 10 }],
    // The handles keep their gap and the clip's bounds.
    ['start', 'End', false, { start: 2, end: 8 }, { start: 7.9, end: 8 }],
    ['end', 'ArrowRight', true, { start: 2, end: 9.5 }, { start: 2, end: 10 }],
    ['start', 'Tab', false, { start: 2, end: 8 }, null],
  ] as const)('%s %s (shift %s)', (handle, key, shift, range, moved) => {
    expect(keyStep(handle, key, shift, 10, range)).toEqual(moved);
  });
});

describe('a replaced sound track lasts as long as the shorter trimmed span', () => {
  it.each([
    ['video shorter', { start: 1, end: 6 }, { start: 2, end: 10 }, 5],
    ['audio shorter', { start: 0, end: 8 }, { start: 7, end: 10 }, 3],
    ['nothing loaded', { start: 0, end: 0 }, { start: 0, end: 0 }, 0],
  ])('%s', (_, video, audio, length) => {
    expect(sharedLength(video, audio)).toBe(length);
  });
});
