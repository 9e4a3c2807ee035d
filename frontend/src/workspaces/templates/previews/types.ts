import type { Assets, Values } from '../../../lib/templateAssets';
import type { Frame } from '../../../lib/textLayout';

// What every preview is drawn from: the template's values and files, the render's frame
// size, its size on screen, the video's length in seconds and frames, and the instant shown
// (the slider's time) and whether it is playing.
export type PreviewProps = {
  values: Values;
  assets: Assets;
  frame: Frame;
  shown: Frame;
  seconds: number;
  frames: number;
  fps: number;
  time: number;
  playing: boolean;
};

export const text = (value: unknown, fallback = '') => (typeof value === 'string' ? value : fallback);
export const number = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
export const colour = (value: unknown, fallback: string) => (typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value : fallback);
