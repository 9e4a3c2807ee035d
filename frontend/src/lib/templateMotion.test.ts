import { describe, expect, it } from 'vitest';
import { headlineOpacity, headlineZoom, litWordAt, slideshowAt } from './templateMotion';

describe('the headline', () => {
  it.each([
    [0, 0],
    [0.175, 0.5],
    [1, 1],
    [5.825, 0.5],
    [6, 0],
  ])('at %f s of 6 s shows at opacity %f', (at, opacity) => {
    expect(headlineOpacity(at, 6)).toBeCloseTo(opacity, 6);
  });

  it('background zooms by a frame step from the first frame to 1.12 at the last, and no further', () => {
    expect(headlineZoom(0, 180)).toBeCloseTo(1 + 0.12 / 180, 9);
    expect(headlineZoom(179, 180)).toBeCloseTo(1.12, 9);
    expect(headlineZoom(500, 180)).toBe(1.12);
  });
});

describe('a slideshow of three images, 3 s each with 0.6 s transitions, at 30 fps', () => {
  const timing = { images: 3, secondsPerImage: 3, transition: 0.6, zoomAmount: 0.15, slide: false, fps: 30 };
  const layers = (at: number, slide = false) =>
    slideshowAt(at, { ...timing, slide }).map(({ image, opacity, shift }) => ({ image, opacity: +opacity.toFixed(3), shift: +shift.toFixed(3) }));

  it.each([
    ['the first image alone', 0, false, [{ image: 0, opacity: 1, shift: 0 }]],
    ['the second just entering', 2.4, false, [{ image: 0, opacity: 1, shift: 0 }, { image: 1, opacity: 0, shift: 0 }]],
    ['halfway through the fade', 2.7, false, [{ image: 0, opacity: 1, shift: 0 }, { image: 1, opacity: 0.5, shift: 0 }]],
    ['halfway through the slide', 2.7, true, [{ image: 0, opacity: 1, shift: -0.5 }, { image: 1, opacity: 1, shift: 0.5 }]],
    ['the second alone once the fade is over', 3.0, false, [{ image: 1, opacity: 1, shift: 0 }]],
    ['the last image holding past its time', 60, false, [{ image: 2, opacity: 1, shift: 0 }]],
  ])('%s', (_, at, slide, expected) => {
    expect(layers(at, slide)).toEqual(expected);
  });

  it('zooms each image from its own entrance, up to the zoom amount', () => {
    const [first] = slideshowAt(0, timing);
    const [, entering] = slideshowAt(2.4, timing);
    const [last] = slideshowAt(60, timing);
    expect(first.zoom).toBeCloseTo(1 + 0.15 / 90, 9);
    expect(entering.zoom).toBeCloseTo(first.zoom, 9);
    expect(last.zoom).toBeCloseTo(1.15, 9);
  });

  it('shows nothing without images', () => {
    expect(slideshowAt(1, { ...timing, images: 0 })).toEqual([]);
  });
});

describe('untimed caption words', () => {
  it.each([
    [0, 0],
    [7 / 30, 0],
    [8 / 30, 1],
    [16 / 30, 2],
    [10, 2],
  ])('at %f s light word %i of three at 8 frames a word', (at, word) => {
    expect(litWordAt(at, 3, 8, 30)).toBe(word);
  });
});
