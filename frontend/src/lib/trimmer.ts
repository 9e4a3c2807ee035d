// Geometry and rules of the waveform trimmer, free of the DOM so they can be tested.

export const GRAB_DISTANCE = 16;
export const MIN_GAP = 0.1;
export const BAR_WIDTH = 2;
const BAR_PITCH = 3;

export const COLOURS = {
  played: '#64ffda',
  inRange: '#546e8a',
  outside: '#263040',
} as const;

export type Range = { start: number; end: number };
export type Handle = 'start' | 'end';

// Tenths are the trimmer's unit; rounding through integers keeps 0.1 steps exact.
export function roundTenth(seconds: number): number {
  return Math.round(seconds * 10) / 10;
}

export function timeAtX(x: number, width: number, duration: number): number {
  if (width <= 0 || duration <= 0) return 0;
  return (Math.min(Math.max(x, 0), width) / width) * duration;
}

export function xAtTime(time: number, width: number, duration: number): number {
  return duration > 0 ? (time / duration) * width : 0;
}

// The handle a press grabs: the nearer of the two within the grab distance, or none.
export function handleAt(x: number, width: number, duration: number, range: Range): Handle | null {
  const toStart = Math.abs(x - xAtTime(range.start, width, duration));
  const toEnd = Math.abs(x - xAtTime(range.end, width, duration));
  const best: Handle = toStart <= toEnd ? 'start' : 'end';
  return Math.min(toStart, toEnd) <= GRAB_DISTANCE ? best : null;
}

// The tenth at or below (above) a time; the small allowance absorbs binary fractions, so
// 67.2 - 0.1 still counts as 67.1.
const floorTenth = (seconds: number) => Math.floor(seconds * 10 + 1e-6) / 10;
const ceilTenth = (seconds: number) => Math.ceil(seconds * 10 - 1e-6) / 10;

// Times arrive in tenths; the limits are applied after that rounding, so a handle never
// comes nearer the other than the gap nor goes past the end of the file (whose length need
// not be a whole tenth).
export function clampStart(start: number, range: Range): number {
  return Math.max(0, Math.min(start, floorTenth(range.end - MIN_GAP)));
}

export function clampEnd(end: number, range: Range, duration: number): number {
  return Math.min(duration, Math.max(end, ceilTenth(range.start + MIN_GAP)));
}

// Moving a grabbed handle to the pointer: the time under it, clamped to the waveform and
// rounded to a tenth, then kept inside the rules for that handle.
export function dragTo(handle: Handle, x: number, width: number, duration: number, range: Range): Range {
  const time = roundTenth(timeAtX(x, width, duration));
  return handle === 'start'
    ? { start: clampStart(time, range), end: range.end }
    : { start: range.start, end: clampEnd(time, range, duration) };
}

// A typed number field value, in tenths of a second: text that is not a number counts as 0.
export function parseTyped(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? roundTenth(value) : 0;
}

// Where play starts: from the start when the position is before it or at (or past) the end.
export function playFrom(position: number, range: Range): number {
  return position < range.start || position >= range.end - 0.05 ? range.start : position;
}

export type Bar = { x: number; top: number; height: number; colour: string };

// The bars of a waveform `width` css pixels wide and `height` high.
export function waveformBars(
  peaks: readonly number[],
  width: number,
  height: number,
  duration: number,
  range: Range,
  position: number,
): Bar[] {
  const count = Math.floor(width / BAR_PITCH);
  if (count <= 0 || peaks.length === 0) return [];
  const bars: Bar[] = new Array(count);
  const half = height / 2;
  for (let i = 0; i < count; i++) {
    const peak = peaks[Math.floor((i / count) * peaks.length)] ?? 0;
    const halfHeight = Math.max(2, peak * (half - 4));
    const x = i * BAR_PITCH;
    const time = (x / width) * duration;
    const inside = time >= range.start && time <= range.end;
    const colour = !inside ? COLOURS.outside : time < position ? COLOURS.played : COLOURS.inRange;
    bars[i] = { x, top: half - halfHeight, height: halfHeight * 2, colour };
  }
  return bars;
}

// A handle moved from the keyboard: arrows by a tenth of a second, with Shift by a second,
// Home and End to their limits; null for any other key.
export function keyStep(handle: Handle, key: string, shift: boolean, duration: number, range: Range): Range | null {
  const step = shift ? 1 : 0.1;
  const current = handle === 'start' ? range.start : range.end;
  const moves: Record<string, number> = { ArrowLeft: -step, ArrowDown: -step, ArrowRight: step, ArrowUp: step };
  let wanted: number;
  if (key in moves) wanted = roundTenth(current + moves[key]);
  else if (key === 'Home') wanted = 0;
  else if (key === 'End') wanted = duration;
  else return null;
  return handle === 'start' ? { ...range, start: clampStart(wanted, range) } : { ...range, end: clampEnd(wanted, range, duration) };
}

// A replaced sound track ends with the shorter of the two trimmed spans.
export function sharedLength(video: Range, audio: Range): number {
  return Math.max(0, Math.min(video.end - video.start, audio.end - audio.start));
}
