import { describe, expect, it } from 'vitest';
import { frameInstant, instantLabel, lastInstant, middleInstant } from './exactFrame';

describe('exact frame instants', () => {
  it.each([
    // seconds, frames, fps → instant
    [0, 150, 30, 0],
    [2.1, 150, 30, 63 / 30], // 62.99999… frames in binary stays on frame 63
    [2.119, 150, 30, 63 / 30],
    [5, 150, 30, 149 / 30], // the end is the last frame, not past it
    [99, 150, 30, 149 / 30],
    [-1, 150, 30, 0],
  ])('%f s of %i frames at %i fps is %f s', (seconds, frames, fps, instant) => {
    expect(frameInstant(seconds, frames, fps)).toBeCloseTo(instant, 9);
  });

  it('starts in the middle and ends on the last frame', () => {
    expect(middleInstant(150, 30)).toBeCloseTo(2.5, 9);
    expect(middleInstant(45, 30)).toBeCloseTo(22 / 30, 9);
    expect(lastInstant(150, 30)).toBeCloseTo(149 / 30, 9);
    expect(lastInstant(1, 30)).toBe(0);
  });

  it('writes the instant with two decimals', () => {
    expect(instantLabel(63 / 30)).toBe('2.10s');
  });
});
