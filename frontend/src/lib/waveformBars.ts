// The waveform preview's analyser arithmetic: its transform size and the bar values it
// reads from the frequency bins on each frame.

export const FIRST_VALUE = 0.12;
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
