import { describe, expect, it } from 'vitest';
import { CROP_PRESETS, fitInside, nudgeCrop, presetCrop, selectionToSource } from './crop';

const ratio = (label: string) => CROP_PRESETS.find((p) => p.label === label)!.ratio;

describe('preset crop on a source image', () => {
  it.each([
    ['9:16', 1920, 1080, { x: 656, y: 0, w: 608, h: 1080 }],
    ['1:1', 1920, 1080, { x: 420, y: 0, w: 1080, h: 1080 }],
    ['16:9', 1080, 1920, { x: 0, y: 656, w: 1080, h: 608 }],
    ['16:9', 1920, 1080, { x: 0, y: 0, w: 1920, h: 1080 }],
    ['4:5', 1000, 1000, { x: 100, y: 0, w: 800, h: 1000 }],
    ['FB Cover', 1000, 1000, { x: 0, y: 310, w: 1000, h: 380 }],
    // Halves round up: (101 - 100) / 2 = 0.5 gives 1.
    ['1:1', 101, 100, { x: 1, y: 0, w: 100, h: 100 }],
    ['1:1', 100, 101, { x: 0, y: 1, w: 100, h: 100 }],
  ])('%s on %d x %d', (label, w, h, crop) => {
    expect(presetCrop(w, h, ratio(label))).toEqual(crop);
  });
});

describe('a crop nudged by source pixels stays inside the picture', () => {
  const natural = { width: 1920, height: 1080 };
  const frame = { x: 656, y: 0, w: 608, h: 1080 };
  it.each([
    ['one pixel right', 1, 0, { ...frame, x: 657 }],
    ['ten pixels left', -10, 0, { ...frame, x: 646 }],
    ['up at the top edge', 0, -1, frame],
    ['past the right edge', 2000, 0, { ...frame, x: 1312 }],
    ['past the left edge', -2000, 0, { ...frame, x: 0 }],
  ])('%s', (_, dx, dy, moved) => {
    expect(nudgeCrop(frame, dx, dy, natural)).toEqual(moved);
  });
});

describe('on-screen selection to source pixels', () => {
  it.each([
    ['scaled by width and height', { x: 50, y: 10, width: 100, height: 80 }, { width: 480, height: 270 }, { x: 200, y: 40, w: 400, h: 320 }],
    ['rounded per value', { x: 0.3, y: 0.2, width: 33.3, height: 10.1 }, { width: 640, height: 360 }, { x: 1, y: 1, w: 100, h: 30 }],
    ['empty width is no crop', { x: 5, y: 5, width: 0, height: 40 }, { width: 480, height: 270 }, null],
    ['image not laid out is no crop', { x: 5, y: 5, width: 40, height: 40 }, { width: 0, height: 0 }, null],
  ])('%s', (_, selection, shown, crop) => {
    expect(selectionToSource(selection, shown, { width: 1920, height: 1080 })).toEqual(crop);
  });
});

describe('fitting the whole picture into the preview', () => {
  it.each([
    [{ width: 1920, height: 1080 }, { width: 960, height: 960 }, { width: 960, height: 540 }],
    [{ width: 1080, height: 1920 }, { width: 960, height: 480 }, { width: 270, height: 480 }],
    [{ width: 100, height: 50 }, { width: 400, height: 400 }, { width: 400, height: 200 }],
    [{ width: 0, height: 0 }, { width: 400, height: 400 }, { width: 0, height: 0 }],
  ])('%j in %j', (natural, box, shown) => {
    expect(fitInside(natural, box)).toEqual(shown);
  });
});
