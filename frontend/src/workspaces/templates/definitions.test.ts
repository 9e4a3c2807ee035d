import { describe, expect, it } from 'vitest';
import { FORMATS, formatSize, formatTitle } from '../../lib/formats';
import { customSizeProblem } from './definitions';

describe('formats', () => {
  // The renderer takes even sizes from 16 to 4096 only: a preset it refuses never renders.
  it.each(FORMATS.map((p) => [p.label]))('%s renders at a size the renderer takes', (label) => {
    expect(customSizeProblem(formatSize(label))).toBeNull();
  });

  it('an odd side grows by one pixel and the tooltip says the size the file gets', () => {
    expect(formatSize('16:9 X')).toEqual({ width: 1200, height: 676 });
    expect(formatTitle('16:9 X')).toBe('1200 x 676 (1200 x 675 made even for the video encoder)');
    expect(formatSize('9:16')).toEqual({ width: 1080, height: 1920 });
    expect(formatTitle('9:16')).toBe('1080 x 1920');
  });
});

describe('custom sizes', () => {
  it.each([
    [{ width: 640, height: 360 }, null],
    [{ width: 16, height: 4096 }, null],
    [{ width: 641, height: 360 }, 'odd'],
    [{ width: 14, height: 360 }, 'too small'],
    [{ width: 640, height: 4098 }, 'too large'],
    [{ width: Number.NaN, height: 360 }, 'empty'],
  ])('%o', (size, why) => {
    expect(customSizeProblem(size) === null).toBe(why === null);
  });
});
