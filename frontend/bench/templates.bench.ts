import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test, type Devhost } from '../e2e/devhost';
import { makeMedia } from '../e2e/media';
import { chooseTemplate, openStudio, PREVIEW_DROP } from '../e2e/templates-studio';

// The live previews in Chromium against the real backend at 1100 x 750: how often each
// moves to a new instant while it plays a 1080 x 1920 format, and caption typing drawn by
// the next frame.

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
  await expect(studio.getByText('Images (3)')).toBeVisible();
  await chooseTemplate(studio, 'Waveform Visualizer');
  await devhost.drop(PREVIEW_DROP, media.audio, media.image);
  await chooseTemplate(studio, 'Animated Caption');
  await devhost.drop(PREVIEW_DROP, media.video);
  await chooseTemplate(studio, 'Text Overlay');
  await devhost.drop(PREVIEW_DROP, media.image);
  return studio;
}

// Over five seconds, as the page sees them: animation frames, and how often the playing
// preview moved to a new instant (the frame slider's time label changing).
function frameRate(app: Page) {
  return app.evaluate(
    () =>
      new Promise<{ fps: number; updates: number; worst: number }>((resolve) => {
        const label = document.querySelector('[data-testid="exact-frame-time"]')!;
        let updates = 0;
        const watch = new MutationObserver(() => updates++);
        watch.observe(label, { subtree: true, childList: true, characterData: true });
        const stamps: number[] = [];
        const tick = (now: number) => {
          stamps.push(now);
          if (now - stamps[0] < 5000) requestAnimationFrame(tick);
          else {
            watch.disconnect();
            const seconds = (now - stamps[0]) / 1000;
            const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
            resolve({ fps: (stamps.length - 1) / seconds, updates: updates / seconds, worst: Math.max(...gaps) });
          }
        };
        requestAnimationFrame(tick);
      }),
  );
}

test("previews play at 1080 x 1920 at 30 frames a second or more, showing each of the video's 30 frames a second", async ({ app, devhost }) => {
  test.setTimeout(180_000);
  const studio = await filledStudio(app, devhost);
  for (const label of ['Text Overlay', 'Animated Caption', 'Slideshow (Ken Burns)', 'Waveform Visualizer']) {
    await chooseTemplate(studio, label);
    await studio.getByRole('button', { name: '9:16', exact: true }).click();
    await studio.getByRole('button', { name: 'Play' }).click();
    await app.waitForTimeout(500);
    const { fps, updates, worst } = await frameRate(app);
    await studio.getByRole('button', { name: 'Pause' }).click();
    console.log(
      `${label} playing at 1080 x 1920: ${updates.toFixed(1)} instants a second, ${fps.toFixed(1)} frames a second, longest frame ${worst.toFixed(1)} ms`,
    );
    // The instant moves a video frame at a time, so 30 a second is every frame; a rare one
    // missed (two instants in one page frame) is allowed.
    expect(fps, label).toBeGreaterThanOrEqual(30);
    expect(updates, label).toBeGreaterThanOrEqual(28);
  }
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
