import { writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { expect, test, type Devhost } from './devhost';
import { chooseTemplate, dialogOf, hexColour, openStudio, pixels, previewOf, renderFromDialog, textPixels, type TextPixels } from './templates-studio';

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
