import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { expect, test, type Devhost } from '../devhost';
import {
  chooseTemplate,
  dialogOf,
  hexColour,
  openStudio,
  pixels,
  PREVIEW_DROP,
  previewOf,
  renderFromDialog,
  textPixels,
  type Pixels,
  type TextPixels,
} from '../templates-studio';

// The live preview must look like the video: a screenshot of the preview and the rendered
// frame at the same moment, both scaled to the same size, put their text in the same place
// (bounding box within 3 % of the frame) in the same colours (mean within 10 %).
const COMPARED_WIDTH = 320;

function expectAlike(preview: TextPixels, rendered: TextPixels, width: number, height: number, what: string) {
  expect(preview.count, `${what}: text in the preview`).toBeGreaterThan(50);
  expect(rendered.count, `${what}: text in the video`).toBeGreaterThan(50);
  const edges = [
    ['left', preview.box.x0, rendered.box.x0, width],
    ['right', preview.box.x1, rendered.box.x1, width],
    ['top', preview.box.y0, rendered.box.y0, height],
    ['bottom', preview.box.y1, rendered.box.y1, height],
  ] as const;
  for (const [edge, a, b, size] of edges) {
    expect(Math.abs(a - b) / size, `${what}: ${edge} edge at ${a} in the preview, ${b} in the video`).toBeLessThanOrEqual(0.03);
  }
  preview.mean.forEach((channel, c) => {
    expect(Math.abs(channel - rendered.mean[c]) / 255, `${what}: mean colour ${preview.mean} against ${rendered.mean}`).toBeLessThanOrEqual(0.1);
  });
}

async function previewPixels(devhost: Devhost, frame: Locator, name: string, size: { width: number; height: number }) {
  const file = path.join(devhost.home, `${name}.png`);
  writeFileSync(file, await frame.screenshot());
  return pixels(file, size.width, size.height);
}

async function comparedSize(frame: Locator) {
  const box = (await frame.boundingBox())!;
  return { width: COMPARED_WIDTH, height: Math.round((COMPARED_WIDTH * box.height) / box.width / 2) * 2 };
}

async function closeDialog(app: Page) {
  await dialogOf(app).getByRole('button', { name: 'Close' }).click();
}

test('text overlay: the preview places and colours the headline as the video does', async ({ app, devhost }) => {
  test.setTimeout(240_000);
  const studio = await openStudio(app, devhost);
  const frame = previewOf(studio);
  const cases = [
    { name: 'gradient', set: async () => {} },
    {
      name: 'plain, left, regular weight',
      set: async () => {
        await studio.getByRole('switch', { name: 'Gradient text' }).click();
        await studio.getByLabel('Text color', { exact: true }).fill('#ff8040');
        await studio.getByRole('button', { name: 'Left', exact: true }).click();
        await studio.getByRole('button', { name: '400', exact: true }).click();
        await studio.getByLabel('Text', { exact: true }).fill('A quote that wraps onto more than one line of the frame');
      },
    },
  ];
  for (const { name, set } of cases) {
    await set();
    const size = await comparedSize(frame);
    const preview = await previewPixels(devhost, frame, `text-${name}`, size);
    const output = await renderFromDialog(app, studio);
    await closeDialog(app);
    // Half way through, the headline has faded fully in.
    const video = pixels(output, size.width, size.height, 2.5);
    const background = hexColour('#0f1523');
    expectAlike(textPixels(preview, background), textPixels(video, background), size.width, size.height, `text overlay, ${name}`);
  }
});

test('animated caption: each style looks in the preview as it does in the video', async ({ app, devhost }) => {
  test.setTimeout(300_000);
  const studio = await openStudio(app, devhost);
  await chooseTemplate(studio, 'Animated Caption');
  await studio.getByRole('button', { name: 'FB Cover' }).click();
  await studio.getByLabel('Caption text').fill('Every caption style agrees with its video');
  // One word a second, so the preview's word is held long enough to be photographed.
  await studio.getByLabel(/^Frames per word/).fill('30');
  await expect(studio.getByTestId('template-duration')).toHaveText('8.0s');
  const frame = previewOf(studio);
  const layer = frame.locator('[data-word]');

  for (const style of ['Tiktok', 'Reels', 'Minimal', 'Subtitle']) {
    await studio.getByRole('button', { name: style, exact: true }).click();
    await studio.getByRole('button', { name: style === 'Minimal' ? 'Top' : style === 'Subtitle' ? 'Bottom' : 'Middle', exact: true }).click();
    const size = await comparedSize(frame);
    let word = -1;
    let preview = await previewPixels(devhost, frame, `caption-${style}`, size);
    for (let attempt = 0; attempt < 10; attempt++) {
      const before = await layer.getAttribute('data-word');
      preview = await previewPixels(devhost, frame, `caption-${style}`, size);
      if (before === (await layer.getAttribute('data-word'))) {
        word = Number(before);
        break;
      }
    }
    expect(word, 'the preview held one word while it was photographed').toBeGreaterThanOrEqual(0);
    const output = await renderFromDialog(app, studio);
    await closeDialog(app);
    const video = pixels(output, size.width, size.height, word + 0.5);
    const background = hexColour('#000000');
    expectAlike(textPixels(preview, background), textPixels(video, background), size.width, size.height, `caption ${style}, word ${word}`);
  }
});

// The picture with a band of 8 pixels along its edges set to `colour`.
function framed(picture: Pixels, colour: [number, number, number]): Pixels {
  const data = Buffer.from(picture.data);
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      if (x >= 8 && y >= 8 && x < picture.width - 8 && y < picture.height - 8) continue;
      data.set(colour, (y * picture.width + x) * 3);
    }
  }
  return { ...picture, data };
}

test('caption outline: words on a picture of their own colour keep their rim in the preview, the exact frame and the video', async ({ app, devhost }) => {
  test.setTimeout(240_000);
  const studio = await openStudio(app, devhost);
  await chooseTemplate(studio, 'Animated Caption');
  await studio.getByRole('button', { name: 'FB Cover' }).click();
  await studio.getByLabel('Caption text').fill('White words on white');
  for (const key of ['Highlight color', 'Word color', 'BG (no video)']) await studio.getByLabel(key, { exact: true }).fill('#ffffff');
  // Reels draws its words straight on the picture: the outline is on without being asked.
  await expect(studio.getByRole('switch', { name: 'Text outline' })).toHaveAttribute('aria-checked', 'true');
  const frame = previewOf(studio);
  const size = await comparedSize(frame);
  const white = hexColour('#ffffff');
  const preview = await previewPixels(devhost, frame, 'caption-outline', size);
  await studio.getByRole('button', { name: 'Exact frame' }).click();
  await expect(frame.getByRole('img', { name: 'Exact frame' })).toBeVisible({ timeout: 60_000 });
  const exact = await previewPixels(devhost, frame, 'caption-outline-exact', size);
  const instant = parseFloat((await studio.getByTestId('exact-frame-time').textContent()) ?? '');
  const output = await renderFromDialog(app, studio);
  await closeDialog(app);
  const video = pixels(output, size.width, size.height, instant);
  // Every word is white on white: what differs from the picture is the rim alone (and, in a
  // screenshot, the page behind the frame's rounded corners, which the edges are cleared of).
  const rims = (picture: Pixels) => textPixels(framed(picture, white), white);
  expectAlike(rims(preview), rims(video), size.width, size.height, 'caption rim, preview');
  expectAlike(rims(exact), rims(video), size.width, size.height, 'caption rim, exact frame');

  // Switched off, nothing of the words shows.
  await studio.getByRole('switch', { name: 'Text outline' }).click();
  const plain = await previewPixels(devhost, frame, 'caption-no-outline', size);
  expect(rims(plain).count, 'pixels other than white without the outline').toBeLessThan(20);
});

// The mean colour of the 3 x 3 pixels around a point given as fractions of the picture.
function colourAt(picture: Pixels, fx: number, fy: number): [number, number, number] {
  const cx = Math.floor(fx * picture.width);
  const cy = Math.floor(fy * picture.height);
  const sum = [0, 0, 0];
  for (let y = cy - 1; y <= cy + 1; y++) {
    for (let x = cx - 1; x <= cx + 1; x++) {
      const i = (y * picture.width + x) * 3;
      for (let c = 0; c < 3; c++) sum[c] += picture.data[i + c];
    }
  }
  return sum.map((s) => Math.round(s / 9)) as [number, number, number];
}

// The bar colour a share t of the way from its foot to the gradient's end.
const barColour = (t: number) => {
  const [foot, tip] = [hexColour('#64ffda'), hexColour('#48b8e0')];
  return foot.map((f, c) => Math.round(f * (1 - t) + tip[c] * t)) as [number, number, number];
};

test('waveform visualizer: preview, exact frame and video agree on background, bars and cover in both modes', async ({ app, devhost }) => {
  test.setTimeout(300_000);
  const folder = path.join(devhost.home, 'media');
  mkdirSync(folder, { recursive: true });
  const cover = path.join(folder, 'cover.png');
  const audio = path.join(folder, 'tone.wav');
  const make = (...args: string[]) => execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
  make('-f', 'lavfi', '-i', 'color=c=0xc03020:s=400x400', '-frames:v', '1', cover);
  // Recorded at 44.1 kHz, as most music is; both analysers hear it at their own 48 kHz, where
  // with 16 bars a bin is 1500 Hz and a steady tone sits in bin 4 (the fifth bar, the spoke
  // pointing right). Its skirt reaches bars 2 to 6 at this amplitude; the others stay at
  // their foot.
  make('-f', 'lavfi', '-i', 'sine=frequency=6000:sample_rate=44100:duration=6', audio);

  const studio = await openStudio(app, devhost);
  await chooseTemplate(studio, 'Waveform Visualizer');
  await devhost.drop(PREVIEW_DROP, audio, cover);
  const frame = previewOf(studio);
  await expect(frame.locator('audio')).toHaveCount(1);
  await studio.getByLabel(/^Number of bars/).fill('16');
  await studio.getByLabel(/^Amplitude/).fill('6');

  // Points as fractions of the frame, with the colour each must have (within 24 of 255 a
  // channel: a screenshot and an encoded video scaled to the same size).
  const background = hexColour('#0d1117');
  const red = hexColour('#c03020');
  const points: Record<string, [string, number, number, [number, number, number]][]> = {
    Bars: [
      ['background above the quiet bars', 0.06, 0.17, background],
      ['background halfway up quiet bar 1', 0.11, 0.5, background],
      ['the cover halfway up quiet bar 7', 0.47, 0.5, red],
      ['the foot of bar 0, 12% up', 0.05, 0.88, barColour(0.12)],
      ['the cover, centred in half the frame', 0.5, 0.4, red],
    ],
    Circle: [
      ['background beyond the longest spoke', 0.06, 0.17, background],
      ['spoke 4, pointing right', 0.8, 0.5, barColour(0.3 / 0.52)],
      ['the round cover, over the spokes', 0.5, 0.4, red],
      ['the round cover corner, between spokes', 0.7158, 0.5429, background],
    ],
  };
  for (const mode of ['Bars', 'Circle']) {
    await studio.getByRole('button', { name: mode, exact: true }).click();
    const box = (await frame.boundingBox())!;
    const size = { width: Math.round(box.width / 2) * 2, height: Math.round(box.height / 2) * 2 };
    const preview = await previewPixels(devhost, frame, `waveform-${mode}`, size);
    await studio.getByRole('button', { name: 'Exact frame' }).click();
    await expect(frame.getByRole('img', { name: 'Exact frame' })).toBeVisible({ timeout: 60_000 });
    const exact = await previewPixels(devhost, frame, `waveform-${mode}-exact`, size);
    const instant = parseFloat((await studio.getByTestId('exact-frame-time').textContent()) ?? '');
    const output = await renderFromDialog(app, studio);
    await closeDialog(app);
    const video = pixels(output, size.width, size.height, instant);
    for (const [what, fx, fy, want] of points[mode]) {
      for (const [source, picture] of [['preview', preview], ['exact frame', exact], ['video', video]] as const) {
        const got = colourAt(picture, fx, fy);
        got.forEach((channel, c) => {
          expect(Math.abs(channel - want[c]), `${mode}, ${what}, in the ${source}: ${got} against ${want}`).toBeLessThanOrEqual(24);
        });
      }
    }
  }
});
