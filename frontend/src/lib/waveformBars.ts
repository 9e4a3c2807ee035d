// The waveform preview's analyser arithmetic: its transform size and the bar values it
// reads from the frequency bins on each frame.

export const FIRST_VALUE = 0.12;
// The renderer resamples the sound track to this rate before analysing it; the preview's
// audio context runs at it too, so a bin spans the same frequencies in both whatever the
// file's rate or the sound device's.
export const ANALYSIS_RATE = 48000;
export const MAX_DRAWN_BARS = 128;

export function fftSizeFor(barCount: number): number {
  return 2 ** Math.ceil(Math.log2(Math.max(32, barCount * 2)));
}

// Value i is bin i × step scaled to 0..1, never under 0.025.
export function barValues(bins: ArrayLike<number>, barCount: number, out: number[] = []): number[] {
  const step = Math.max(1, Math.floor(bins.length / barCount));
  out.length = barCount;
  for (let i = 0; i < barCount; i++) out[i] = Math.max(0.025, (bins[i * step] ?? 0) / 255);
  return out;
}

export const barHeightPercent = (value: number, amplitude: number) => Math.min(100, 5 + value * amplitude * 75);
export const spokeLengthPercent = (value: number, amplitude: number) => 10 + Math.min(42, value * amplitude * 32);

// Where the bars stand, as the renderer draws them: a 2% margin each side, each bar the
// middle 80% of its slot, square ends; spokes 0.7% of the width wide. The colour runs from
// the bar colour at a bar's foot to the end colour at the frame's top (bars) or at the
// longest spoke's tip, so a bar's colour at a height does not depend on how tall it is.
export const BAR_MARGIN_PERCENT = 2;
export const BAR_SHARE = 0.8;
export const LONGEST_SPOKE_PERCENT = 52;
// The round cover the spokes burst from: 36% of the frame's shorter side across.
export const ROUND_COVER_SHARE = 0.36;

export function barSlot(index: number, count: number): { left: number; width: number } {
  const slot = (100 - 2 * BAR_MARGIN_PERCENT) / count;
  return { left: BAR_MARGIN_PERCENT + (index + (1 - BAR_SHARE) / 2) * slot, width: BAR_SHARE * slot };
}

// How many of the last frames' spectra the renderer averages for a smoothing constant the
// page's analyser applies to each of its 60 updates a second.
export function averagingFrames(smoothing: number, fps: number): number {
  const kept = smoothing ** (60 / Math.max(fps, 1));
  return Math.max(1, Math.round(1 / (1 - kept)));
}

// The renderer's reading of `window` samples from `start` for the bins asked, added to
// `out`: its analyser weighs them with the exact Blackman window, and its levels are moved
// onto the page's scale, where a steady tone reads what the page's own analyser (the classic
// window, whose mean is 0.42) reads of it.
const MIN_DB = -100;
const MAX_DB = -30;

function exactBlackman(window: number): { weights: Float64Array; sum: number } {
  const weights = new Float64Array(window);
  let sum = 0;
  for (let n = 0; n < window; n++) {
    const a = (2 * Math.PI * n) / (window - 1);
    weights[n] = 0.42659 - 0.49656 * Math.cos(a) + 0.076849 * Math.cos(2 * a);
    sum += weights[n];
  }
  return { weights, sum };
}

function addMagnitudes(samples: Float32Array, start: number, window: number, bins: number[], out: number[]) {
  const { weights, sum } = exactBlackman(window);
  for (const [slot, bin] of bins.entries()) {
    let re = 0;
    let im = 0;
    for (let n = 0; n < window; n++) {
      const weighted = (samples[start + n] ?? 0) * weights[n];
      const a = (2 * Math.PI * n * bin) / window;
      re += weighted * Math.cos(a);
      im -= weighted * Math.sin(a);
    }
    out[slot] += (Math.hypot(re, im) / sum) * 0.42;
  }
}

// The bar values at `seconds` of a sound track (mono, at ANALYSIS_RATE), as the renderer's
// frame there has them: the mean spectrum of the window from this frame's instant and those
// of the frames before it that the smoothing averages (fewer at the start), in the
// analyser's byte scale (-100 dB to 0, -30 dB to 255), read into bars as the live bins are.
export function levelsAt(samples: Float32Array, seconds: number, barCount: number, smoothing: number, fps: number): number[] {
  const window = fftSizeFor(barCount);
  const step = Math.max(1, Math.floor(window / 2 / barCount));
  const bins = Array.from({ length: barCount }, (_, i) => i * step);
  const sum = new Array<number>(barCount).fill(0);
  const frame = Math.floor(seconds * fps + 1e-6);
  const averaged = Math.min(averagingFrames(smoothing, fps), frame + 1);
  for (let k = 0; k < averaged; k++) addMagnitudes(samples, Math.round(((frame - k) * ANALYSIS_RATE) / fps), window, bins, sum);
  const bytes = new Array<number>(window / 2).fill(0);
  bins.forEach((bin, slot) => {
    const db = 20 * Math.log10(sum[slot] / averaged);
    bytes[bin] = Math.max(0, Math.min(255, Math.floor((255 / (MAX_DB - MIN_DB)) * (db - MIN_DB))));
  });
  return barValues(bytes, barCount);
}
