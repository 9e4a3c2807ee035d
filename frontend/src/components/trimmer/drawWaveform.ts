import { BAR_WIDTH, waveformBars, xAtTime, type Range } from '../../lib/trimmer';

const ACCENT = '#64ffda';
const GRIP_LINE = '#0a192f';

export type WaveformScene = {
  peaks: readonly number[];
  duration: number;
  range: Range;
  position: number;
  playing: boolean;
  hoverX: number | null;
  compact: boolean;
};

// Draws in css pixels on a canvas whose backing store is scaled by the pixel ratio.
export function drawWaveform(ctx: CanvasRenderingContext2D, width: number, height: number, scene: WaveformScene) {
  ctx.clearRect(0, 0, width, height);
  const bars = waveformBars(scene.peaks, width, height, scene.duration, scene.range, scene.position);
  let colour = '';
  ctx.beginPath();
  for (const bar of bars) {
    if (bar.colour !== colour) {
      ctx.fill();
      ctx.beginPath();
      colour = bar.colour;
      ctx.fillStyle = colour;
    }
    ctx.roundRect(bar.x, bar.top, BAR_WIDTH, bar.height, BAR_WIDTH / 2);
  }
  ctx.fill();

  const startX = xAtTime(scene.range.start, width, scene.duration);
  const endX = xAtTime(scene.range.end, width, scene.duration);
  drawHandle(ctx, startX, width, height, scene.compact);
  drawHandle(ctx, endX - 3, width, height, scene.compact);

  if (scene.playing) marker(ctx, xAtTime(scene.position, width, scene.duration), height, 'rgba(255,255,255,0.85)');
  if (scene.hoverX !== null) marker(ctx, scene.hoverX, height, 'rgba(100,255,218,0.6)');
}

// The grip is kept inside the canvas so a handle at either end stays whole and grabbable.
function drawHandle(ctx: CanvasRenderingContext2D, lineX: number, width: number, height: number, compact: boolean) {
  const [gw, gh] = compact ? [11, 16] : [13, 28];
  ctx.fillStyle = ACCENT;
  ctx.fillRect(lineX, 0, 3, height);
  const gx = Math.min(Math.max(lineX + 1.5 - gw / 2, 0), width - gw);
  const centre = gx + gw / 2;
  const gy = (height - gh) / 2;
  ctx.beginPath();
  ctx.roundRect(gx, gy, gw, gh, 3);
  ctx.fill();
  ctx.fillStyle = GRIP_LINE;
  const lineH = gh * 0.5;
  ctx.fillRect(centre - 2.5, gy + (gh - lineH) / 2, 1, lineH);
  ctx.fillRect(centre + 1.5, gy + (gh - lineH) / 2, 1, lineH);
}

function marker(ctx: CanvasRenderingContext2D, x: number, height: number, colour: string) {
  ctx.fillStyle = colour;
  ctx.fillRect(Math.round(x) - 1, 0, 2, height);
}
