import path from 'node:path';
import type { Locator } from '@playwright/test';
import { expect, GOOGLE_KEY, test } from './fakeapi';
import { probe } from './media';
import { loadImageAndAudio } from './workspace';

// The frame on screen, as fractions of the picture it sits on.
async function frame(workspace: Locator) {
  const picture = (await workspace.locator('.cropper__stage img').boundingBox())!;
  const selection = (await workspace.locator('.ReactCrop__crop-selection').boundingBox())!;
  return {
    x: (selection.x - picture.x) / picture.width,
    y: (selection.y - picture.y) / picture.height,
    w: selection.width / picture.width,
    h: selection.height / picture.height,
  };
}

async function expectFrame(workspace: Locator, expected: { x: number; y: number; w: number; h: number }) {
  const shown = await frame(workspace);
  for (const key of ['x', 'y', 'w', 'h'] as const) expect(shown[key]).toBeCloseTo(expected[key], 2);
}

async function pick(workspace: Locator, version: string) {
  const history = workspace.getByRole('listbox', { name: 'History' });
  await history.getByRole('option', { name: new RegExp(`^${version}`) }).click();
  await expect(history.getByRole('option', { selected: true })).toContainText(version);
  await expect(workspace.locator('.cropper__stage img')).toBeVisible();
}

test('each version keeps its own crop: Original, v1 and back show and export what was set on them', async ({ app, devhost }) => {
  await devhost.call('PreferencesService', 'SetAPIKey', GOOGLE_KEY);
  await app.reload();
  const workspace = await loadImageAndAudio(app, devhost);
  const presets = workspace.getByRole('group', { name: 'Crop presets' });

  // On the 1920 x 1080 original: 9:16, centred at x 656, then three hundred pixels left.
  await presets.getByRole('button', { name: '9:16' }).click();
  await expect(workspace.getByText('Crop: 608 x 1080 px')).toBeVisible();
  await workspace.locator('.ReactCrop__crop-selection').focus();
  for (let i = 0; i < 3; i++) await app.keyboard.press('Control+ArrowLeft');
  const original = { x: 356 / 1920, y: 0, w: 608 / 1920, h: 1 };
  await expectFrame(workspace, original);

  // A refinement (the fake's 64 x 64 picture) is v1, and starts with no crop of its own.
  const refine = workspace.getByRole('region', { name: 'AI Refine' });
  await refine.getByRole('textbox', { name: 'Refinement prompt' }).fill('Make the sky purple');
  await refine.getByRole('button', { name: 'Refine', exact: true }).click();
  await expect(workspace.getByRole('listbox', { name: 'History' }).getByRole('option', { selected: true })).toContainText('v1');
  await expect(presets.getByRole('button', { pressed: true })).toHaveCount(0);
  await presets.getByRole('button', { name: '16:9' }).first().click();
  await expect(workspace.getByText('Crop: 64 x 36 px')).toBeVisible();
  const refined = { x: 0, y: 14 / 64, w: 1, h: 36 / 64 };
  await expectFrame(workspace, refined);

  for (const [version, preset, size, place] of [
    ['Original', '9:16', 'Crop: 608 x 1080 px', original],
    ['v1', '16:9', 'Crop: 64 x 36 px', refined],
    ['Original', '9:16', 'Crop: 608 x 1080 px', original],
  ] as const) {
    await pick(workspace, version);
    await expect(presets.getByRole('button', { pressed: true })).toHaveAttribute('title', preset === '9:16' ? '1080 x 1920' : '1920 x 1080');
    await expect(workspace.getByText(size)).toBeVisible();
    await expectFrame(workspace, place);
  }

  // The export is the original's, cut where its frame was left and scaled to 9:16's size.
  const output = path.join(devhost.home, 'versions.mp4');
  await devhost.queueDialogs(output);
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });
  const result = probe(output);
  expect([result.width, result.height]).toEqual([1080, 1920]);
  const command = devhost.log().split('\n').find((line) => line.includes('Creating video from image')) ?? '';
  expect(command).toContain('crop=608:1080:356:0,scale=1080:1920');
  expect(command).toContain('landscape.png');
});
