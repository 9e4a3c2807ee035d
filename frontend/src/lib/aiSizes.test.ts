import { describe, expect, it } from 'vitest';
import { keepSize, nearestSize, sizeChoices, sizeLabel } from './aiSizes';

// The sizes the Runway catalogue offers, in its order.
const IMAGE_SIZES = [
  '1024:1024', '1080:1080', '1168:880', '1360:768', '1440:1080', '1080:1440', '1808:768', '1920:1080',
  '1080:1920', '2112:912', '1280:720', '720:1280', '720:720', '960:720', '720:960', '1680:720',
];
const VIDEO_SIZES = ['1280:720', '720:1280', '1104:832', '960:960', '832:1104', '1584:672'];

describe('size labels', () => {
  it.each([
    ['1280:720', '16:9'], ['1360:768', '16:9'], ['1920:1080', '16:9'],
    ['720:1280', '9:16'], ['768:1360', '9:16'], ['1080:1920', '9:16'],
    ['1024:1024', '1:1'], ['1080:1080', '1:1'], ['720:720', '1:1'], ['960:960', '1:1'],
    ['1104:832', '4:3'], ['960:720', '4:3'], ['1168:880', '4:3'], ['1440:1080', '4:3'],
    ['832:1104', '3:4'], ['720:960', '3:4'], ['1080:1440', '3:4'],
    ['1808:768', '21:9'], ['2112:912', '21:9'], ['1680:720', '21:9'], ['1584:672', '21:9'],
    // Not in the table: reduced by the greatest common divisor.
    ['1600:900', '16:9'], ['1000:500', '2:1'], ['7:3', '7:3'],
    // Not a size at all: shown as it came.
    ['wide', 'wide'], ['16x9', '16x9'], ['0:100', '0:100'], ['', ''],
  ])('%s is %s', (size, label) => {
    expect(sizeLabel(size)).toBe(label);
  });
});

describe('size choices', () => {
  it('offers the image sizes in the six-choice order, each by its widest size', () => {
    expect(sizeChoices(IMAGE_SIZES)).toEqual([
      { label: '1:1', size: '1080:1080' },
      { label: '4:3', size: '1440:1080' },
      { label: '16:9', size: '1920:1080' },
      { label: '3:4', size: '1080:1440' },
      { label: '21:9', size: '2112:912' },
      { label: '9:16', size: '1080:1920' },
    ]);
  });

  it('offers the video sizes in their own order', () => {
    expect(sizeChoices(VIDEO_SIZES).map((c) => c.label)).toEqual(['16:9', '9:16', '4:3', '1:1', '3:4', '21:9']);
    expect(sizeChoices(['1280:720', '720:1280'])).toEqual([
      { label: '16:9', size: '1280:720' },
      { label: '9:16', size: '720:1280' },
    ]);
  });

  it('keeps the first of sizes equally wide, and offers nothing for no sizes', () => {
    expect(sizeChoices(['1280:720', '1280:720'])).toEqual([{ label: '16:9', size: '1280:720' }]);
    expect(sizeChoices([])).toEqual([]);
  });
});

describe('keeping a size', () => {
  const choices = sizeChoices(IMAGE_SIZES);
  it.each([
    ['1920:1080', choices, '1920:1080'],
    // 1024:1024 is in the catalogue but not offered: its label is shown by 1080:1080.
    ['1024:1024', choices, '1080:1080'],
    ['1280:720', sizeChoices(['720:1280']), '720:1280'],
    ['1920:1080', [], '1280:720'],
  ])('%s among the choices becomes %s', (selected, offered, kept) => {
    expect(keepSize(selected, offered, '1280:720')).toBe(kept);
  });
});

describe('the size nearest a picture', () => {
  it.each([
    // 16:9 exactly twice: the first of them.
    [1920, 1080, IMAGE_SIZES, '1920:1080'],
    [1080, 1920, IMAGE_SIZES, '1080:1920'],
    [500, 500, IMAGE_SIZES, '1024:1024'],
    [1600, 1200, IMAGE_SIZES, '1440:1080'],
    // Of the three 21:9 sizes, 1808:768 is the widest shape and so the nearest to 5:2.
    [2500, 1000, IMAGE_SIZES, '1808:768'],
    // By shape, not by the difference of the ratios: 1.45 is nearer 1 than 2 by difference,
    // but nearer 2 by shape (the middle is the square root of 2); 1:2 and 2:1 are equally
    // far from a square, and the first offered wins.
    [1450, 1000, ['1000:1000', '2000:1000'], '2000:1000'],
    [1400, 1000, ['1000:1000', '2000:1000'], '1000:1000'],
    [1000, 1000, ['2000:1000', '1000:2000'], '2000:1000'],
    [1000, 1000, ['1000:2000', '2000:1000'], '1000:2000'],
    // Sizes that are no sizes are passed over.
    [1920, 1080, ['wide', '1024:1024'], '1024:1024'],
  ])('%i x %i among its sizes is %s', (width, height, sizes, nearest) => {
    expect(nearestSize(sizes, { width, height })).toBe(nearest);
  });

  it('is none without sizes or without a picture size', () => {
    expect(nearestSize([], { width: 1920, height: 1080 })).toBeUndefined();
    expect(nearestSize(IMAGE_SIZES, { width: 0, height: 0 })).toBeUndefined();
  });
});
