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
