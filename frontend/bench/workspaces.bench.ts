import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from '../e2e/devhost';

// How quickly the workspaces answer the user, in Chromium against the real backend: a tab
// switch until the new workspace is painted, an image chosen until its crop presets and its
// picture are on screen, and hover scrubbing until the picture shows the last hovered moment.

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const summary = (values: number[]) =>
  `median ${median(values).toFixed(0)} ms, max ${Math.max(...values).toFixed(0)} ms (${values.length} runs)`;

type Scrub = { lastMove: number; seeks: number[]; frames: { at: number; picture: number | null }[] };

function ffmpeg(...args: string[]) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
}

// Resolves with the time from the next click on `selector` to the first frame painted once
// an element matches `readySelector`, in page time. (The page's policy forbids building code
// from text, so the condition is a selector.)
function clickToPaint(app: Page, selector: string, readySelector: string) {
  return app.evaluate(
    ({ selector, readySelector }) =>
      new Promise<number>((resolve) => {
        document.querySelector(selector)!.addEventListener(
          'click',
          (event) => {
            const start = event.timeStamp;
            const poll = () => {
              if (!document.querySelector(readySelector)) return void requestAnimationFrame(poll);
              // The frame that shows it is the one after the change is seen.
              requestAnimationFrame((painted) => resolve(painted - start));
            };
            requestAnimationFrame(poll);
          },
          { capture: true, once: true },
        );
      }),
    { selector, readySelector },
  );
}

test('tab switch to the new workspace painted', async ({ app }) => {
  const times: number[] = [];
  for (let i = 0; i < 12; i++) {
    const [from, to] = i % 2 === 0 ? ['image-audio', 'replace-audio'] : ['replace-audio', 'image-audio'];
    await expect(app.locator(`#workspace-${from}`)).toBeVisible();
    // The panel chosen is visible (and fading in) from the frame its class changes.
    const measured = clickToPaint(app, `#tab-${to}`, `#workspace-${to}.workspace-frame--active`);
    await app.locator(`#tab-${to}`).click();
    times.push(await measured);
    await app.waitForTimeout(300);
  }
  console.log(`tab switch, click to new workspace painted: ${summary(times)}`);
});

test('image 1920 x 1080 chosen until the crop presets and the picture are on screen', async ({ app, devhost }) => {
  const folder = path.join(devhost.home, 'media');
  mkdirSync(folder, { recursive: true });
  const original = path.join(folder, 'photo.png');
  // A busy picture compresses badly, as photographs do: about 5 MB of PNG.
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=1920x1080,noise=alls=40:allf=t', '-frames:v', '1', original);
  const workspace = app.getByRole('region', { name: 'Image + Audio' });
  const presets: number[] = [];
  const pictures: number[] = [];
  for (let i = 0; i < 7; i++) {
    // A new file each time: nothing comes from a cache.
    const image = path.join(folder, `photo-${i}.png`);
    copyFileSync(original, image);
    await devhost.queueDialogs(image);
    const zone = workspace.getByRole('button', { name: 'Image: drop file or click to browse' });
    await zone.evaluate((element) => element.setAttribute('data-bench-zone', ''));
    const shownPresets = clickToPaint(app, '[data-bench-zone]', '[aria-label="Crop presets"]');
    const shownPicture = app.evaluate(() => {
      const start = performance.now();
      return new Promise<number>((resolve) => {
        const poll = () => {
          const img = document.querySelector<HTMLImageElement>('.cropper__stage img');
          if (img && img.complete && img.naturalWidth > 0) return void requestAnimationFrame((t) => resolve(t - start));
          requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
      });
    });
    await zone.click();
    presets.push(await shownPresets);
    pictures.push(await shownPicture);
    await workspace.getByRole('button', { name: 'Remove image' }).click();
  }
  console.log(`image chosen to crop presets shown: ${summary(presets)}; to the picture drawn: ${summary(pictures)}`);
});

test('hover scrubbing on a 60 s 1080p clip settles after the last move', async ({ app, devhost }) => {
  test.setTimeout(300_000);
  const clip = path.join(devhost.home, 'long.mp4');
  ffmpeg(
    '-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=25:duration=60',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=60',
    // A key frame every 2 s, as cameras and phones write them.
    '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '50', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', clip,
  );
  await app.getByRole('tab', { name: 'Replace Audio' }).click();
  const workspace = app.getByRole('region', { name: 'Replace Audio' });
  await devhost.queueDialogs(clip);
  await workspace.getByRole('button', { name: 'Video: drop file or click to browse' }).click();
  const wave = workspace.getByRole('region', { name: 'Video trimmer' }).getByRole('img', { name: 'Video waveform' });
  await wave.waitFor();
  const box = (await wave.boundingBox())!;
  const video = workspace.locator('video');
  await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.readyState)).toBeGreaterThanOrEqual(2);
  // The scrub strip is made once per video, in the background; hovering uses it once it is there.
  const stripStart = Date.now();
  await expect(workspace.locator('.scrub-frame__picture')).toHaveCSS('background-image', /url\(/, { timeout: 60_000 });
  console.log(`scrub strip of the 60 s 1080p clip ready ${Date.now() - stripStart} ms after the video could play`);

  // Page-side clocks: the last pointer move the waveform saw, every seek the page asked of
  // the video (its currentTime set), and what the strip's picture showed at every animation
  // frame, so the page's share (asking for the last position, showing the strip's picture)
  // and the decoder's share (the video's own frame) are told apart.
  await video.evaluate((v: HTMLVideoElement) => {
    const w = window as unknown as { scrub: Scrub };
    w.scrub = { lastMove: 0, seeks: [], frames: [] };
    const picture = document.querySelector<HTMLElement>('.scrub-frame__picture')!;
    const record = () => {
      w.scrub.frames.push({ at: performance.now(), picture: picture.hidden ? null : Number(picture.dataset.time) });
      requestAnimationFrame(record);
    };
    requestAnimationFrame(record);
    document.querySelector('[aria-label="Video waveform"]')!.addEventListener('pointermove', () => (w.scrub.lastMove = performance.now()), {
      capture: true,
    });
    const time = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'currentTime')!;
    Object.defineProperty(v, 'currentTime', {
      configurable: true,
      get() {
        return time.get!.call(this);
      },
      set(value: number) {
        w.scrub.seeks.push(performance.now());
        time.set!.call(this, value);
      },
    });
  });

  const asked: number[] = [];
  const shown: number[] = [];
  const shownFrames: number[] = [];
  const settled: number[] = [];
  for (let run = 0; run < 5; run++) {
    const y = box.y + box.height / 2;
    const from = run % 2 === 0 ? 0.1 : 0.9;
    const to = run % 2 === 0 ? 0.85 : 0.15;
    for (let i = 0; i <= 20; i++) await app.mouse.move(box.x + box.width * (from + ((to - from) * i) / 20), y);
    // From the last move until the video has its own frame (not seeking, at that time);
    // the preview shows the moment from the first animation frame whose strip picture is
    // the nearest one (or from the video's frame, if that came first).
    const result = await video.evaluate(
      (v: HTMLVideoElement, expected: number) =>
        new Promise<{ asked: number; shown: number; shownFrames: number; settled: number }>((resolve) => {
          const { scrub } = window as unknown as { scrub: Scrub };
          const poll = () => {
            const now = performance.now();
            if (v.seeking || Math.abs(v.currentTime - expected) >= 0.5) return void requestAnimationFrame(poll);
            const after = scrub.frames.filter((frame) => frame.at >= scrub.lastMove && frame.at <= now);
            const first = after.findIndex((frame) => frame.picture !== null && Math.abs(frame.picture - expected) <= 0.125);
            resolve({
              asked: scrub.seeks[scrub.seeks.length - 1] - scrub.lastMove,
              shown: (first < 0 ? now : after[first].at) - scrub.lastMove,
              shownFrames: first < 0 ? after.length : first + 1,
              settled: now - scrub.lastMove,
            });
          };
          requestAnimationFrame(poll);
        }),
      to * 60,
    );
    asked.push(result.asked);
    shown.push(result.shown);
    shownFrames.push(result.shownFrames);
    settled.push(result.settled);
    await app.mouse.move(box.x + box.width / 2, box.y - 60);
    await app.waitForTimeout(500);
  }
  console.log(
    `hover scrub, 21 moves, from the last move: the page asks for its moment after ${summary(asked)}; ` +
      `the preview shows it after ${summary(shown)}, in animation frame ${shownFrames.join(', ')}; ` +
      `the video's own frame after ${summary(settled)}`,
  );
});
