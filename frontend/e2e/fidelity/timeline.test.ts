import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Locator } from '@playwright/test';
import { expect, test, type Devhost } from '../devhost';
import { speakingClip } from '../speech';
import { chooseTemplate, openStudio, pixels, PREVIEW_DROP, previewOf, type Pixels } from '../templates-studio';

// The live preview is drawn for the frame slider's time with the renderer's own arithmetic:
// at the start, the middle and the end of every template, a screenshot of the preview and of
// the exact frame the renderer draws there, both scaled to 320 pixels wide, differ by under
// 8 of 255 a channel on average. (Fonts already match; what this holds is the zoom, the
// fades, the slideshow's images and transitions, the lit word and the bars.) The waveform's
// bars are read from a spectrum whose quietest bins, near the analyser's floor, move a bar
// a long way for a few decibels: its limit is 12; and its first frame is left out, where the
// renderer's analyser is still settling (every bar about two thirds up, whatever the sound).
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
  // Kept with the run's results (build/e2e-results), each preview beside the exact frame.
  await test.info().attach(name, { path: file, contentType: 'image/png' });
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
async function expectPreviewIsRender(studio: Locator, devhost: Devhost, name: string, { limit = MEAN_DIFFERENCE_LIMIT, fromStart = true } = {}) {
  const frame = previewOf(studio);
  const last = Number(await studio.getByLabel('Frame time').getAttribute('max'));
  const instants = [['start', 0], ['middle', Math.round((last / 2) * 30) / 30], ['end', 'end']] as const;
  for (const [where, at] of instants.slice(fromStart ? 0 : 1)) {
    const instant = await showInstant(studio, at);
    await expect(frame.getByRole('img', { name: 'Exact frame' })).toHaveCount(0);
    const preview = await shot(devhost, frame, `${name}-${where}-preview`);
    await studio.getByRole('button', { name: 'Exact frame' }).click();
    await expect(frame.getByRole('img', { name: 'Exact frame' })).toBeVisible({ timeout: 60_000 });
    const exact = await shot(devhost, frame, `${name}-${where}-exact`);
    const difference = meanDifference(preview, exact);
    expect.soft(difference, `${name} at the ${where} (${instant} s): mean difference of the preview from the exact frame`).toBeLessThan(limit);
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
    await expect(studio.getByText('Images (3)')).toBeVisible();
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
    await expectPreviewIsRender(studio, devhost, 'waveform', { limit: 12, fromStart: false });
  });
});

test('animated caption over a talking clip: the lit word at the slider time is the transcript word spoken then, and Play plays the clip with its sound', async ({ app, devhost }) => {
  test.setTimeout(300_000);
  const clip = speakingClip(path.join(devhost.home, 'media'), 'talk', 1);
  const studio = await openStudio(app, devhost);
  await chooseTemplate(studio, 'Animated Caption');
  await devhost.drop(PREVIEW_DROP, clip);
  await studio.getByRole('button', { name: 'Transcribe' }).click();
  const words = studio.getByRole('list', { name: 'Timed words' }).getByRole('listitem');
  await expect(words.first()).toBeVisible({ timeout: 60_000 });
  const starts = (await words.locator('.caption-words__time').allTextContents()).map((t) => parseFloat(t));
  expect(starts.length, 'words heard').toBeGreaterThanOrEqual(4);

  // Halfway between a word's start and the next one's, that word is lit (times shown to a
  // tenth of a second, so only words at least 0.3 s apart are asked).
  const asked = starts.flatMap((start, i) => (i + 1 < starts.length && starts[i + 1] - start >= 0.3 ? [i] : []));
  for (const i of [asked[0], asked[Math.floor(asked.length / 2)], asked[asked.length - 1]]) {
    await showInstant(studio, Math.round(((starts[i] + starts[i + 1]) / 2) * 30) / 30);
    await expect(previewOf(studio).locator('[data-word]')).toHaveAttribute('data-word', String(i));
  }
  await expectPreviewIsRender(studio, devhost, 'caption');

  // Play runs the slider's time and the clip with its own sound; Pause holds both.
  const video = previewOf(studio).locator('video');
  await showInstant(studio, 0);
  await studio.getByRole('button', { name: 'Play' }).click();
  await expect.poll(async () => parseFloat((await studio.getByTestId('exact-frame-time').textContent()) ?? '')).toBeGreaterThan(0.5);
  expect(await video.evaluate((v: HTMLVideoElement) => ({ paused: v.paused, muted: v.muted }))).toEqual({ paused: false, muted: false });
  await studio.getByRole('button', { name: 'Pause' }).click();
  const held = parseFloat((await studio.getByTestId('exact-frame-time').textContent()) ?? '');
  await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.paused)).toBe(true);
  const shown = await video.evaluate((v: HTMLVideoElement) => v.currentTime);
  expect(Math.abs(shown - held), `the clip at ${shown} s, the slider at ${held} s`).toBeLessThan(0.1);
});
