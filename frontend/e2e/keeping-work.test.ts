import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from './devhost';
import { makeMedia, probe } from './media';
import { loadImageAndAudio } from './workspace';

test('a press on the picture keeps the chosen crop, arrow keys move it by source pixels, and the export is cropped there', async ({ app, devhost }) => {
  const workspace = await loadImageAndAudio(app, devhost);
  const preset = workspace.getByRole('button', { name: '9:16' });
  await preset.click();
  await expect(workspace.getByText('Crop: 608 x 1080 px')).toBeVisible();

  // Outside the centred frame, near the picture's left edge.
  const picture = (await workspace.locator('.cropper__stage img').boundingBox())!;
  await app.mouse.click(picture.x + 10, picture.y + picture.height / 2);
  await expect(workspace.getByText('Crop: 608 x 1080 px')).toBeVisible();
  await expect(preset).toHaveAttribute('aria-pressed', 'true');
  // The keyboard moves the frame by source pixels: three right, then ten left with Shift and
  // a hundred left with Ctrl.
  await workspace.locator('.ReactCrop__crop-selection').focus();
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'Shift+ArrowLeft', 'Control+ArrowLeft']) await app.keyboard.press(key);

  // Where the preview sits at every change of the page during the export: the progress bar
  // appears in the export block, so nothing above it moves.
  await app.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { previewBoxes: string[] }).previewBoxes = seen;
    new MutationObserver(() => {
      const box = document.querySelector('.preview')!.getBoundingClientRect();
      const bar = document.querySelector('.export [role="progressbar"]') ? 'bar' : '';
      seen.push(`${box.top},${box.height},${bar}`);
    }).observe(document.body, { subtree: true, childList: true, attributes: true });
  });
  const output = path.join(devhost.home, 'cropped.mp4');
  await devhost.queueDialogs(output);
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });
  const result = probe(output);
  expect([result.width, result.height]).toEqual([1080, 1920]);
  expect(devhost.log()).toContain('crop=608:1080:549:0,scale=1080:1920:flags=lanczos');
  const boxes = await app.evaluate(() => (window as unknown as { previewBoxes: string[] }).previewBoxes);
  expect(boxes.some((box) => box.endsWith(',bar'))).toBe(true);
  expect(new Set(boxes.map((box) => box.replace(/,(bar)?$/, ''))).size).toBe(1);
});

test('leaving a tab keeps its files and its running export', async ({ app, devhost }) => {
  // Two exports one after the other: on a busy machine they outlast one test's usual minute.
  test.slow();
  const workspace = await loadImageAndAudio(app, devhost);
  await workspace.getByRole('button', { name: '1:1' }).click();
  const output = path.join(devhost.home, 'exports', 'kept.mp4');
  mkdirSync(path.dirname(output));
  await devhost.queueDialogs(output);
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByRole('button', { name: 'Exporting...' })).toBeVisible();

  await app.getByRole('tab', { name: 'Replace Audio' }).click();
  await expect(app.getByRole('region', { name: 'Replace Audio' })).toBeVisible();
  await expect(workspace).toBeHidden();
  await app.getByRole('tab', { name: 'Image + Audio' }).click();

  // The export went on while the tab was away, and says so when it ends.
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });
  expect(existsSync(output)).toBe(true);
  await expect(workspace.getByText('Crop: 1080 x 1080 px')).toBeVisible();
  await expect(workspace.getByLabel('End')).toHaveValue('10.0');
  // And the next export is not refused as if one were still running.
  const second = path.join(devhost.home, 'exports', 'again.mp4');
  await devhost.queueDialogs(second);
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect.poll(() => existsSync(second), { timeout: 120_000 }).toBe(true);
  await expect(workspace.getByRole('alert')).toHaveCount(0);
});

test('a volume of 0 % exports silence', async ({ app, devhost }) => {
  const workspace = await loadImageAndAudio(app, devhost);
  await workspace.getByRole('slider', { name: 'Volume' }).focus();
  await app.keyboard.press('Home');
  await expect(workspace.getByText('0%', { exact: true })).toBeVisible();
  const output = path.join(devhost.home, 'silent.mp4');
  await devhost.queueDialogs(output);
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });
  // volumedetect reports on the error stream; a silent track peaks at -91 dB or "-inf".
  const report = spawnSync('ffmpeg', ['-hide_banner', '-i', output, '-af', 'volumedetect', '-f', 'null', '-'], {
    encoding: 'utf8',
  }).stderr;
  const peak = /max_volume: (-inf|-?[\d.]+) dB/.exec(report)?.[1];
  expect(peak).toBeDefined();
  expect(peak === '-inf' || Number(peak) <= -90).toBe(true);
});

test('the save dialog suggests a free name where the last export went; a taken name is refused at once', async ({ app, devhost }) => {
  const workspace = await loadImageAndAudio(app, devhost);
  const folder = path.join(devhost.home, 'exports');
  mkdirSync(folder);
  const exportButton = workspace.getByRole('button', { name: 'Export Video' });
  await devhost.queueDialogs(path.join(folder, 'output.mp4'));
  await exportButton.click();
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });

  // Asked again (and cancelled): the same folder, and a name not taken there.
  await exportButton.click();
  await expect(exportButton).toBeEnabled();
  const asked = await devhost.dialogs();
  expect(asked.at(-1)).toMatchObject({ defaultName: 'output-2.mp4', defaultFolder: folder });

  // Choosing the taken name anyway: refused before any work, and the file stays as it was.
  const before = statSync(path.join(folder, 'output.mp4')).mtimeMs;
  await devhost.queueDialogs(path.join(folder, 'output.mp4'));
  await exportButton.click();
  await expect(workspace.getByRole('alert')).toHaveText(`output.mp4 already exists in ${folder}; choose another name`);
  expect(statSync(path.join(folder, 'output.mp4')).mtimeMs).toBe(before);
});

test('the keyboard alone goes from the first file to the export button', async ({ app, devhost }) => {
  const media = makeMedia(path.join(devhost.home, 'media'));
  const workspace = app.getByRole('region', { name: 'Image + Audio' });
  await devhost.queueDialogs(media.image);
  await workspace.getByRole('button', { name: 'Image: drop file or click to browse' }).focus();
  await app.keyboard.press('Enter');
  // The large zone that was pressed is gone; the keyboard moves on to the audio's zone.
  await expect(workspace.getByRole('button', { name: 'Audio: drop file or click to browse' })).toBeFocused();
  await devhost.queueDialogs(media.audio);
  await app.keyboard.press('Enter');
  await expect(workspace.getByRole('button', { name: 'Export Video' })).toBeFocused();
});
