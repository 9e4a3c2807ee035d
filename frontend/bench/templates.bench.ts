import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test, type Devhost } from '../e2e/devhost';
import { makeMedia } from '../e2e/media';
import { chooseTemplate, openStudio, PREVIEW_DROP, previewOf } from '../e2e/templates-studio';

// The live previews in Chromium against the real backend at 1100 x 750: frames per second
// while each plays, the waveform's audio graph released when the preview goes, and caption
// typing drawn by the next frame.

function ffmpeg(...args: string[]) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

async function filledStudio(app: Page, devhost: Devhost) {
  const folder = path.join(devhost.home, 'media');
  const media = makeMedia(folder);
  mkdirSync(folder, { recursive: true });
  const images = ['red', 'green', 'blue'].map((colour) => {
    const file = path.join(folder, `${colour}.png`);
    ffmpeg('-f', 'lavfi', '-i', `color=c=${colour}:s=1280x720`, '-frames:v', '1', file);
    return file;
  });
  const studio = await openStudio(app, devhost);
  await chooseTemplate(studio, 'Slideshow (Ken Burns)');
  await devhost.drop(PREVIEW_DROP, ...images, media.audio);
  await expect(previewOf(studio).locator('img')).toHaveCount(3);
  await chooseTemplate(studio, 'Waveform Visualizer');
  await devhost.drop(PREVIEW_DROP, media.audio, media.image);
  await chooseTemplate(studio, 'Animated Caption');
  await devhost.drop(PREVIEW_DROP, media.video);
  await chooseTemplate(studio, 'Text Overlay');
  await devhost.drop(PREVIEW_DROP, media.image);
  return studio;
}

// Animation frames over five seconds, as the page sees them.
function frameRate(app: Page) {
  return app.evaluate(
    () =>
      new Promise<{ fps: number; worst: number }>((resolve) => {
        const stamps: number[] = [];
        const tick = (now: number) => {
          stamps.push(now);
          if (now - stamps[0] < 5000) requestAnimationFrame(tick);
          else {
            const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
            resolve({ fps: (stamps.length - 1) / ((now - stamps[0]) / 1000), worst: Math.max(...gaps) });
          }
        };
        requestAnimationFrame(tick);
      }),
  );
}

test('previews play at 55 frames per second or more', async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const studio = await filledStudio(app, devhost);
  for (const label of ['Text Overlay', 'Animated Caption', 'Slideshow (Ken Burns)', 'Waveform Visualizer']) {
    await chooseTemplate(studio, label);
    await app.waitForTimeout(500);
    const { fps, worst } = await frameRate(app);
    console.log(`${label} preview: ${fps.toFixed(1)} frames per second, longest frame ${worst.toFixed(1)} ms`);
    expect(fps, label).toBeGreaterThanOrEqual(55);
  }
});

test('no audio context is left after 20 template switches', async ({ page, devhost }) => {
  test.setTimeout(120_000);
  // Every context the page makes is kept, to ask later which are still open.
  await page.addInitScript(() => {
    const Original = window.AudioContext;
    const made: AudioContext[] = [];
    (window as unknown as { __contexts: AudioContext[] }).__contexts = made;
    window.AudioContext = class extends Original {
      constructor(options?: AudioContextOptions) {
        super(options);
        made.push(this);
      }
    };
  });
  await page.goto(`${devhost.origin}/?token=${devhost.token}`);
  const studio = await filledStudio(page, devhost);
  for (let i = 0; i < 20; i++) {
    await chooseTemplate(studio, i % 2 === 0 ? 'Waveform Visualizer' : 'Text Overlay');
    if (i % 2 === 0) await expect(previewOf(studio).locator('audio')).toHaveCount(1);
  }
  await expect(previewOf(studio).locator('audio')).toHaveCount(0);
  const counts = () =>
    page.evaluate(() => {
      const made = (window as unknown as { __contexts: AudioContext[] }).__contexts;
      return { made: made.length, open: made.filter((c) => c.state !== 'closed').length };
    });
  await expect.poll(async () => (await counts()).open).toBe(0);
  const { made } = await counts();
  console.log(`audio contexts after 20 switches: ${made} made, 0 open`);
  expect(made).toBeGreaterThanOrEqual(10);
});

test('typing in the caption is drawn by the next frame', async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const studio = await openStudio(app, devhost);
  await chooseTemplate(studio, 'Animated Caption');
  const field = studio.getByLabel('Caption text');
  // One word, so the highlight never moves by itself and only typing changes the picture.
  await field.fill('Typewriter');
  await field.focus();
  // For each key: animation frames from the input until the canvas shows something else.
  // The watch is in place before the key is typed, and read once it has been.
  type Watched = { __typed: Promise<number> };
  const watch = () =>
    app.evaluate(() => {
      const canvas = document.querySelector('.tpl-frame canvas') as HTMLCanvasElement;
      const ctx = canvas.getContext('2d')!;
      const before = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      const changed = () => {
        const now = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 0; i < now.length; i += 4) if (now[i] !== before[i] || now[i + 3] !== before[i + 3]) return true;
        return false;
      };
      (window as unknown as Watched).__typed = new Promise<number>((resolve) => {
        document.addEventListener(
          'input',
          () => {
            let frames = 0;
            const tick = () => {
              frames++;
              if (changed() || frames > 30) resolve(frames);
              else requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);
          },
          { once: true, capture: true },
        );
      });
    });
  const frames: number[] = [];
  for (const key of 'Wxyzqk') {
    await watch();
    await app.keyboard.type(key);
    frames.push(await app.evaluate(() => (window as unknown as Watched).__typed));
  }
  console.log(`caption typing, frames until drawn: ${frames.join(', ')}`);
  expect(Math.max(...frames)).toBe(1);
});
