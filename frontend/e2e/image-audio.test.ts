import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from './devhost';
import { makeMedia, probe } from './media';
import { loadImageAndAudio } from './workspace';

// Every value the progress bar shows, kept by the page itself so that a fast export
// cannot slip between two polls of the test.
async function recordProgress(page: Page) {
  await page.evaluate(() => {
    const seen: number[] = [];
    (window as unknown as { progressSeen: number[] }).progressSeen = seen;
    new MutationObserver(() => {
      const bar = document.querySelector('[role="progressbar"]');
      const value = Number(bar?.getAttribute('aria-valuenow') ?? NaN);
      if (bar && seen[seen.length - 1] !== value) seen.push(value);
    }).observe(document.body, { subtree: true, childList: true, attributes: true });
  });
  return () => page.evaluate(() => (window as unknown as { progressSeen: number[] }).progressSeen);
}

test('an image and a sound track become a cropped, trimmed video with its record', async ({ app, devhost }) => {
  const media = makeMedia(path.join(devhost.home, 'media'));
  const output = path.join(devhost.home, 'exports', 'short.mp4');
  mkdirSync(path.dirname(output));
  const workspace = app.getByRole('region', { name: 'Image + Audio' });

  await devhost.queueDialogs(media.image);
  await workspace.getByRole('button', { name: 'Image: drop file or click to browse' }).click();
  await expect(workspace.getByRole('button', { name: '9:16' })).toBeVisible();

  await devhost.queueDialogs(media.audio);
  await workspace.getByRole('button', { name: 'Audio: drop file or click to browse' }).click();
  const waveform = workspace.getByRole('img', { name: 'Audio waveform' });
  await expect(waveform).toBeVisible();
  await expect(workspace.getByLabel('End')).toHaveValue('10.0');

  await workspace.getByRole('button', { name: '9:16' }).click();
  await expect(workspace.getByText('Crop: 608 x 1080 px')).toBeVisible();

  // The start handle sits at the left edge; a quarter of the way along is 2.5 s.
  const box = (await waveform.boundingBox())!;
  await app.mouse.move(box.x + 2, box.y + box.height / 2);
  await app.mouse.down();
  await app.mouse.move(box.x + box.width * 0.15, box.y + box.height / 2, { steps: 5 });
  await app.mouse.move(box.x + box.width * 0.25, box.y + box.height / 2, { steps: 5 });
  await app.mouse.up();
  await expect(workspace.getByLabel('Start')).toHaveValue('2.5');
  await expect(workspace.getByText('Trim:')).toContainText('00:07.5');

  const volume = workspace.getByRole('slider', { name: 'Volume' });
  await volume.focus();
  for (let i = 0; i < 4; i++) await app.keyboard.press('ArrowLeft');
  await expect(workspace.getByText('90%')).toBeVisible();

  const progress = await recordProgress(app);
  await devhost.queueDialogs(output);
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByRole('button', { name: 'Exporting...' })).toBeDisabled();
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });
  await expect(workspace.getByRole('button', { name: 'Export Video' })).toBeEnabled();
  await expect(workspace.getByRole('progressbar')).toHaveCount(0);

  const shown = await progress();
  expect(shown.length).toBeGreaterThan(0);
  expect(shown).toEqual([...shown].sort((a, b) => a - b));

  expect(existsSync(output)).toBe(true);
  const record = JSON.parse(readFileSync(`${output}.provenance.json`, 'utf8'));
  expect(record.sources).toHaveLength(2);
  const result = probe(output);
  // The 9:16 button says 1080 x 1920, and that is what the file has.
  expect([result.width, result.height]).toEqual([1080, 1920]);
  expect(result.duration).toBeGreaterThan(7.3);
  expect(result.duration).toBeLessThan(7.7);
  // What reached ffmpeg is what the screen showed: the crop at its centred place, the trim
  // from 2.5 s for 7.5 s, and the volume at 90 %.
  const command = devhost.log().split('\n').find((line) => line.includes('Creating video from image')) ?? '';
  expect(command).toContain('crop=608:1080:656:0,scale=1080:1920:flags=lanczos');
  expect(command).toContain('-ss 2.500');
  expect(command).toContain('-t 7.500');
  expect(command).toContain('volume=0.90');

  // Show in Files opens the folder that holds the export in the file manager.
  await workspace.getByRole('button', { name: 'Show in Files' }).click();
  await expect.poll(() => devhost.opened()).toEqual([path.dirname(output)]);
});

test('a cancelled save dialog and a failing export keep every choice on screen', async ({ app, devhost }) => {
  const workspace = await loadImageAndAudio(app, devhost);
  await workspace.getByRole('button', { name: '1:1' }).click();

  // Cancelled: no error, no result, the button is back.
  await devhost.queueDialogs('');
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByRole('button', { name: 'Export Video' })).toBeEnabled();
  await expect(workspace.getByRole('alert')).toHaveCount(0);
  await expect(workspace.getByText('Exported!')).toHaveCount(0);

  // A folder that does not exist: the backend's own message, and the workspace unchanged.
  await devhost.queueDialogs(path.join(devhost.home, 'missing-folder', 'out.mp4'));
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  const alert = workspace.getByRole('alert');
  await expect(alert).toBeVisible({ timeout: 60_000 });
  expect((await alert.innerText()).length).toBeGreaterThan(0);
  await expect(alert).not.toHaveText('Export failed');
  await expect(workspace.getByText('Crop: 1080 x 1080 px')).toBeVisible();
  await expect(workspace.getByLabel('End')).toHaveValue('10.0');
  await expect(workspace.getByRole('button', { name: 'Export Video' })).toBeEnabled();
});

test('dropped files go where their kind says; other kinds are ignored', async ({ app, devhost }) => {
  const media = makeMedia(path.join(devhost.home, 'media'));
  const workspace = app.getByRole('region', { name: 'Image + Audio' });
  await devhost.drop('image-audio-workspace', media.gif);
  await devhost.drop('image-audio-workspace', media.audio);
  await expect(workspace.getByLabel('End')).toHaveValue('10.0');
  await expect(workspace.getByRole('button', { name: 'Image: drop file or click to browse' })).toBeVisible();

  // A file of the wrong kind on a zone is refused there, in words, and nothing is loaded.
  await devhost.drop('image-audio-image', media.audio);
  const imageZone = workspace.getByRole('button', { name: 'Image: drop file or click to browse' });
  await expect(imageZone.getByRole('alert')).toHaveText(/tone\.wav is not a supported image file/);
  await expect(workspace.getByLabel('End')).toHaveValue('10.0');
  const notes = path.join(devhost.home, 'media', 'notes.txt');
  writeFileSync(notes, 'text');
  await devhost.queueDialogs(notes);
  await imageZone.click();
  await expect(imageZone.getByRole('alert')).toHaveText(/notes\.txt is not a supported image file/);

  // Named like audio but unreadable: the failure shows beside the file, and there is
  // nothing to export until both inputs have loaded.
  await devhost.queueDialogs(media.image);
  await imageZone.click();
  await expect(workspace.getByRole('button', { name: '9:16' })).toBeVisible();
  const broken = path.join(devhost.home, 'media', 'broken.mp3');
  writeFileSync(broken, 'not audio');
  await devhost.drop('image-audio-workspace', broken);
  await expect(workspace.getByRole('group', { name: 'Audio: broken.mp3' }).getByRole('alert')).toHaveText(
    'Failed to load audio file: it is not a picture, sound or video FFmpeg can read (ffprobe failed: exit status 1)',
  );
  await expect(workspace.getByRole('button', { name: 'Export Video' })).toBeDisabled();
});

test('Cancel beside the progress ends a running export calmly and leaves nothing behind', async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const folder = path.join(devhost.home, 'long');
  mkdirSync(folder, { recursive: true });
  const image = path.join(folder, 'still.png');
  const tone = path.join(folder, 'ten minutes.wav');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1920x1080', '-frames:v', '1', image]);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=600', tone]);
  const workspace = app.getByRole('region', { name: 'Image + Audio' });
  await devhost.queueDialogs(image);
  await workspace.getByRole('button', { name: 'Image: drop file or click to browse' }).click();
  await expect(workspace.getByRole('group', { name: 'Image: still.png' })).toBeVisible();
  await devhost.queueDialogs(tone);
  await workspace.getByRole('button', { name: 'Audio: drop file or click to browse' }).click();
  await expect(workspace.getByLabel('End')).toHaveValue('600.0');

  const outputFolder = path.join(devhost.home, 'exports');
  mkdirSync(outputFolder);
  await devhost.queueDialogs(path.join(outputFolder, 'long.mp4'));
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByRole('progressbar')).toBeVisible();
  await workspace.getByRole('button', { name: 'Cancel', exact: true }).click();

  await expect(workspace.getByRole('status').filter({ hasText: 'Cancelled. Nothing was written.' })).toBeVisible({ timeout: 30_000 });
  await expect(workspace.getByRole('alert')).toHaveCount(0);
  await expect(workspace.getByRole('button', { name: 'Export Video' })).toBeEnabled();
  await expect(workspace.getByRole('button', { name: 'Cancel', exact: true })).toHaveCount(0);
  expect(readdirSync(outputFolder)).toEqual([]);
});
