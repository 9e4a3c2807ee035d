import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { test } from '../e2e/devhost';

// Redraws of the audio trimmer while its start handle is dragged: 800 peaks on a canvas
// 1100 css pixels wide, in Chromium against the real backend. Prints the redraw rate and the
// frame intervals seen during the drag.
test('trimmer redraw rate while dragging', async ({ app, devhost }) => {
  const audio = path.join(devhost.home, 'noise.wav');
  // Noise under a slow swell, so the 800 peaks differ from bar to bar.
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'anoisesrc=d=60:a=0.5,volume=0.5+0.5*sin(t/3):eval=frame', audio]);
  await app.setViewportSize({ width: 1500, height: 900 });
  await devhost.queueDialogs(audio);
  await app.getByRole('button', { name: 'Audio: drop file or click to browse' }).click();
  const canvas = app.getByRole('slider', { name: 'Audio waveform' });
  await canvas.waitFor();
  const width = async () => (await canvas.boundingBox())!.width;
  await app.setViewportSize({ width: Math.round(1500 + 1100 - (await width())), height: 900 });
  await app.waitForTimeout(300);
  const box = (await canvas.boundingBox())!;

  await app.evaluate(() => {
    const w = window as unknown as { draws: number[]; frames: number[]; counting: boolean };
    w.draws = [];
    w.frames = [];
    w.counting = true;
    const clear = CanvasRenderingContext2D.prototype.clearRect;
    CanvasRenderingContext2D.prototype.clearRect = function (...args) {
      w.draws.push(performance.now());
      return clear.apply(this, args);
    };
    const frame = (time: number) => {
      w.frames.push(time);
      if (w.counting) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });

  const y = box.y + box.height / 2;
  await app.mouse.move(box.x + 2, y);
  await app.mouse.down();
  const started = Date.now();
  const moves = 600;
  for (let i = 1; i <= moves; i++) await app.mouse.move(box.x + 2 + (box.width * 0.8 * i) / moves, y);
  const seconds = (Date.now() - started) / 1000;
  await app.mouse.up();

  const { draws, frames } = await app.evaluate(() => {
    const w = window as unknown as { draws: number[]; frames: number[]; counting: boolean };
    w.counting = false;
    return { draws: w.draws, frames: w.frames };
  });
  const intervals = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const at = (q: number) => intervals[Math.min(intervals.length - 1, Math.floor(q * intervals.length))];
  const span = (draws[draws.length - 1] - draws[0]) / 1000;
  console.log(
    `trimmer drag, canvas ${Math.round(box.width)} px, 800 peaks, ${moves} moves in ${seconds.toFixed(2)} s: ` +
      `${draws.length} redraws, ${(draws.length / span).toFixed(1)} redraws/s; ` +
      `frame interval median ${at(0.5).toFixed(1)} ms (${(1000 / at(0.5)).toFixed(1)} fps), p95 ${at(0.95).toFixed(1)} ms, ` +
      `longest ${intervals[intervals.length - 1].toFixed(1)} ms`,
  );
});
