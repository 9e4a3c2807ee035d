import { describe, expect, it } from 'vitest';
import { barHeightPercent, barSlot, barValues, fftSizeFor, spokeLengthPercent } from './waveformBars';

describe('analyser', () => {
  it.each([
    [16, 32],
    [64, 128],
    [72, 256],
    [256, 512],
  ])('%i bars use a transform of %i', (bars, size) => {
    expect(fftSizeFor(bars)).toBe(size);
  });
  it('reads every step-th bin and keeps a floor', () => {
    const bins = Uint8Array.from({ length: 64 }, (_, i) => i * 4);
    const values = barValues(bins, 16);
    expect(values).toHaveLength(16);
    expect(values[0]).toBe(0.025);
    expect(values[1]).toBeCloseTo(16 / 255, 9);
    expect(values[15]).toBeCloseTo(240 / 255, 9);
  });
  it('uses a step of one when there are fewer bins than bars', () => {
    const values = barValues(Uint8Array.from([255, 51]), 4);
    expect(values).toEqual([1, 0.2, 0.025, 0.025]);
  });
});

describe('bar geometry', () => {
  it.each([
    [0, 2.5, 5],
    [0.2, 2.5, 42.5],
    [1, 2.5, 100],
  ])('value %f at amplitude %f is %f %% high', (value, amplitude, percent) => {
    expect(barHeightPercent(value, amplitude)).toBeCloseTo(percent, 9);
  });
  it.each([
    [0, 2.5, 10],
    [0.25, 2, 26],
    [1, 6, 52],
  ])('value %f at amplitude %f reaches %f %%', (value, amplitude, percent) => {
    expect(spokeLengthPercent(value, amplitude)).toBeCloseTo(percent, 9);
  });
});

describe('bar layout', () => {
  it.each([
    // 16 bars in 96% of the width: 6% slots, bars 4.8% wide inside them.
    [0, 16, 2.6, 4.8],
    [15, 16, 92.6, 4.8],
    [0, 64, 2.15, 1.2],
  ])('bar %i of %i starts at %f %% and is %f %% wide', (index, count, left, width) => {
    const slot = barSlot(index, count);
    expect(slot.left).toBeCloseTo(left, 9);
    expect(slot.width).toBeCloseTo(width, 9);
  });
});
