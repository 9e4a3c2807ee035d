import { describe, expect, it } from 'vitest';
import { captionSeconds, durationLine, frameCount, slideshowSeconds } from './templateTiming';

describe('derived durations', () => {
  it.each([
    ['one two three four five six seven eight nine ten eleven twelve', 8, 4.2],
    ['  a   b  ', 8, 2],
    ['', 8, 2],
    ['a b c d e f g h i j', 30, 11],
    ['a b c d e f g h i j', undefined, (10 * 8 + 30) / 30],
  ])('caption %j at %s frames a word', (caption, perWord, seconds) => {
    expect(captionSeconds(caption, perWord)).toBeCloseTo(seconds, 9);
  });
  it.each([
    [['/a.png', '/b.png', '/c.png'], 3, 0.6, 7.8],
    [[], 3, 0.6, 3],
    [['', ''], 3, 0.6, 3],
    [['/a.png'], 1, 0.6, 2],
    [['/a.png', '/b.png'], 1, 0.9, 2],
    [['/a.png', '', '/c.png'], 8, 2, 14],
  ])('slideshow of %j at %s s with %s s transitions', (images, each, transition, seconds) => {
    expect(slideshowSeconds(images, each, transition)).toBeCloseTo(seconds, 9);
  });
});

describe('frames and the summary line', () => {
  it.each([
    [7.8, 234],
    [4.2, 126],
    [0.5, 30],
    [1, 30],
    [5.016, 150],
  ])('%f s is %i frames', (seconds, frames) => {
    expect(frameCount(seconds)).toBe(frames);
  });
  it.each([
    [234, 30, '7.8s at 30 fps'],
    [150, 30, '5.0s at 30 fps'],
    [126, 30, '4.2s at 30 fps'],
  ])('%i frames at %i fps', (frames, fps, text) => {
    expect(durationLine(frames, fps)).toBe(text);
  });
});

