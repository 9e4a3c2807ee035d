import { describe, expect, it } from 'vitest';
import { formatClock, formatDuration } from './time';

describe('trimmer clock', () => {
  it.each([
    [0, '00:00.0'],
    [65.3, '01:05.3'],
    [5.04, '00:05.0'],
    [59.96, '01:00.0'],
    [599.9, '09:59.9'],
    [3600, '60:00.0'],
    [-2, '00:00.0'],
    [Number.NaN, '00:00.0'],
  ])('%d s reads %s', (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});

describe('drop zone duration', () => {
  it.each([
    [187.4, '3:07'],
    [59.99, '0:59'],
    [0, '0:00'],
    [3725, '62:05'],
  ])('%d s reads %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});
