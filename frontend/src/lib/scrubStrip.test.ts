import { describe, expect, it } from 'vitest';
import { stripBackgroundSize, stripPicture, type ScrubStrip } from './scrubStrip';

const strip: ScrubStrip = { url: 'strip.jpg', count: 35, interval: 0.25, columns: 16, rows: 3 };

describe('stripPicture', () => {
  it.each([
    [0, 0, '0% 0%'],
    [0.12, 0, '0% 0%'],
    [0.13, 1, '6.666666666666667% 0%'],
    [3.75, 15, '100% 0%'],
    [4, 16, '0% 50%'],
    [8.5, 34, '13.333333333333334% 100%'], // the last picture, in a row of its own
    [60, 34, '13.333333333333334% 100%'], // past the end: the last picture
    [-2, 0, '0% 0%'],
  ])('at %s s shows picture %s at %s', (time, index, position) => {
    const picture = stripPicture(strip, time);
    expect(picture.index).toBe(index);
    expect(picture.time).toBe(index * 0.25);
    expect(picture.backgroundPosition).toBe(position);
  });

  it('places a one-row or one-picture strip at the top left edge', () => {
    expect(stripPicture({ ...strip, count: 1, columns: 1, rows: 1 }, 5).backgroundPosition).toBe('0% 0%');
    expect(stripPicture({ ...strip, count: 8, columns: 8, rows: 1 }, 1).backgroundPosition).toBe('57.14285714285714% 0%');
    expect(stripBackgroundSize(strip)).toBe('1600% 300%');
  });
});
