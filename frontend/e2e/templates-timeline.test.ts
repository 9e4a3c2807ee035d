import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Locator } from '@playwright/test';
import { expect, test, type Devhost } from './devhost';
import { chooseTemplate, openStudio, pixels, PREVIEW_DROP, previewOf, type Pixels } from './templates-studio';

// The live preview is drawn for the frame slider's time with the renderer's own arithmetic:
// at the start, the middle and the end of every template, a screenshot of the preview and of
// the exact frame the renderer draws there, both scaled to 320 pixels wide, differ by under
// 8 of 255 a channel on average. (Fonts already match; what this holds is the zoom, the
// fades, the slideshow's images and transitions, the lit word and the bars.)
const MEAN_DIFFERENCE_LIMIT = 8;
const COMPARED_WIDTH = 320;

const make = (...args: string[]) => execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);

function meanDifference(a: Pixels, b: Pixels): number {
  let sum = 0;
  for (let i = 0; i < a.data.length; i++) sum += Math.abs(a.data[i] - b.data[i]);
  return sum / a.data.length;
}

async function shot(devhost: Devhost, frame: Locator, name: string) {
  const box = (await frame.boundingBox())!;
  const size = { width: COMPARED_WIDTH, height: Math.round((COMPARED_WIDTH * box.height) / box.width / 2) * 2 };
  const file = path.join(devhost.home, `${name}.png`);
  writeFileSync(file, await frame.screenshot());
  return pixels(file, size.width, size.height);
}

// Moves the frame slider as a drag does, and returns the instant it shows.
async function showInstant(studio: Locator, seconds: number | 'end') {
  const slider = studio.getByLabel('Frame time');
  const value = seconds === 'end' ? Number(await slider.getAttribute('max')) : seconds;
  await slider.fill(String(value));
  return parseFloat((await studio.getByTestId('exact-frame-time').textContent()) ?? '');
}

// The preview and the renderer's exact frame at the start, the middle and the end.
async function expectPreviewIsRender(studio: Locator, devhost: Devhost, name: string) {
  const frame = previewOf(studio);
  const last = Number(await studio.getByLabel('Frame time').getAttribute('max'));
  for (const [where, at] of [['start', 0], ['middle', Math.round((last / 2) * 30) / 30], ['end', 'end']] as const) {
    const instant = await showInstant(studio, at);
    await expect(frame.getByRole('img', { name: 'Exact frame' })).toHaveCount(0);
    const preview = await shot(devhost, frame, `${name}-${where}-preview`);
    await studio.getByRole('button', { name: 'Exact frame' }).click();
    await expect(frame.getByRole('img', { name: 'Exact frame' })).toBeVisible({ timeout: 60_000 });
    const exact = await shot(devhost, frame, `${name}-${where}-exact`);
    const difference = meanDifference(preview, exact);
    expect(difference, `${name} at the ${where} (${instant} s): mean difference of the preview from the exact frame`).toBeLessThan(
      MEAN_DIFFERENCE_LIMIT,
    );
  }
}

test.describe('the preview at the slider time is the renderer frame there', () => {
  test.setTimeout(300_000);

  test('text overlay with a zooming background image and fading headline', async ({ app, devhost }) => {
    const folder = path.join(devhost.home, 'media');
    mkdirSync(folder, { recursive: true });
    const picture = path.join(folder, 'scene.png');
    make('-f', 'lavfi', '-i', 'testsrc2=s=1280x720', '-frames:v', '1', picture);
    const studio = await openStudio(app, devhost);
    await devhost.drop(PREVIEW_DROP, picture);
    await expect(studio.getByRole('group', { name: 'Background image: scene.png' })).toBeVisible();
    await expectPreviewIsRender(studio, devhost, 'overlay');
  });

  test('slideshow of three images through its transitions', async ({ app, devhost }) => {
    const folder = path.join(devhost.home, 'media');
    mkdirSync(folder, { recursive: true });
    const pictures = ['testsrc2', 'smptebars', 'rgbtestsrc'].map((source, n) => {
      const file = path.join(folder, `slide-${n}.png`);
      make('-f', 'lavfi', '-i', `${source}=s=640x480`, '-frames:v', '1', file);
      return file;
    });
    const studio = await openStudio(app, devhost);
    await chooseTemplate(studio, 'Slideshow');
    await devhost.drop(PREVIEW_DROP, ...pictures);
    await expect(previewOf(studio).locator('img')).not.toHaveCount(0);
    await expectPreviewIsRender(studio, devhost, 'slideshow');
    // Halfway through the first fade and the second slide.
    for (const transition of ['fade', 'slide']) {
      await studio.getByRole('button', { name: transition === 'fade' ? 'Fade' : 'Slide', exact: true }).click();
      const frame = previewOf(studio);
      await showInstant(studio, transition === 'fade' ? 2.7 : 5.1);
      const preview = await shot(devhost, frame, `slideshow-${transition}-preview`);
      await studio.getByRole('button', { name: 'Exact frame' }).click();
      await expect(frame.getByRole('img', { name: 'Exact frame' })).toBeVisible({ timeout: 60_000 });
      const exact = await shot(devhost, frame, `slideshow-${transition}-exact`);
      expect(meanDifference(preview, exact), `halfway through a ${transition}`).toBeLessThan(MEAN_DIFFERENCE_LIMIT);
    }
  });

  test('waveform visualizer over a cover, its bars at each instant', async ({ app, devhost }) => {
    const folder = path.join(devhost.home, 'media');
    mkdirSync(folder, { recursive: true });
    const cover = path.join(folder, 'cover.png');
    const sound = path.join(folder, 'chord.wav');
    make('-f', 'lavfi', '-i', 'testsrc2=s=400x400', '-frames:v', '1', cover);
    // A tone that rises in steps, so each instant has bars of its own.
    make('-f', 'lavfi', '-i', "aevalsrc=0.3*sin(2*PI*(1500+1500*floor(t))*t):s=44100:d=6", sound);
    const studio = await openStudio(app, devhost);
    await chooseTemplate(studio, 'Waveform Visualizer');
    await devhost.drop(PREVIEW_DROP, sound, cover);
    await expect(previewOf(studio).locator('audio')).toHaveCount(1);
    await studio.getByLabel(/^Number of bars/).fill('16');
    await expectPreviewIsRender(studio, devhost, 'waveform');
  });
});
