import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { Devhost, expect, test } from './devhost';
import { makeMedia, type Media } from './media';

// "kadrilux FILE..." as the devhost's --open stands in for it: the page asks once at start
// and puts each file where it belongs.
let folder = '';
let media: Media;
test.beforeAll(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'kadrilux-opened-'));
  media = makeMedia(folder);
  writeFileSync(path.join(folder, 'notes.txt'), 'not media');
  writeFileSync(path.join(folder, 'second.png'), 'a second picture');
});
test.afterAll(() => rmSync(folder, { recursive: true, force: true }));

async function openWith(page: Page, files: string[], run: (devhost: Devhost) => Promise<void>) {
  const devhost = await Devhost.start({}, files.flatMap((file) => ['--open', file]));
  try {
    await page.goto(`${devhost.origin}/?token=${devhost.token}`);
    await run(devhost);
  } finally {
    await devhost.stop();
  }
}

test('an image, a sound and a video open in their workspaces; the rest is named, and a reload opens nothing again', async ({ page }) => {
  const notes = path.join(folder, 'notes.txt');
  const second = path.join(folder, 'second.png');
  await openWith(page, [notes, media.image, media.audio, media.video, media.gif, second], async () => {
    const imageAudio = page.getByRole('region', { name: 'Image + Audio' });
    await expect(imageAudio.getByRole('group', { name: 'Image: landscape.png' })).toBeVisible();
    await expect(imageAudio.getByRole('group', { name: 'Audio: tone.wav' })).toBeVisible();
    await expect(imageAudio.getByLabel('End')).toHaveValue('10.0');
    // Each file that was not opened is named with why.
    await expect(page.getByRole('status').filter({ hasText: 'Not opened' })).toHaveText(
      'Not opened: notes.txt, anim.gif: not an image, sound or video. second.png: Kadrilux opens one image, one sound and one video at a time.',
    );

    await page.getByRole('tab', { name: 'Replace Audio' }).click();
    const replaceAudio = page.getByRole('region', { name: 'Replace Audio' });
    await expect(replaceAudio.getByRole('region', { name: 'Video trimmer' }).getByLabel('End')).toHaveValue('8.0');
    // The sound went with the image, not under the video as well.
    await expect(replaceAudio.getByRole('button', { name: 'Audio: drop file or click to browse' })).toBeVisible();

    await page.reload();
    await expect(page.getByRole('region', { name: 'Image + Audio' }).getByRole('button', {
      name: 'Image: drop file or click to browse',
    })).toBeVisible();
    await expect(page.getByText('Not opened')).toHaveCount(0);
  });
});

test('a video and a sound without an image open together in Replace Audio', async ({ page }) => {
  await openWith(page, [media.audio, media.video], async () => {
    await expect(page.getByRole('tab', { name: 'Replace Audio' })).toHaveAttribute('aria-selected', 'true');
    const replaceAudio = page.getByRole('region', { name: 'Replace Audio' });
    await expect(replaceAudio.getByRole('group', { name: 'Video: clip.mp4' })).toBeVisible();
    await expect(replaceAudio.getByRole('region', { name: 'Audio trimmer' }).getByLabel('End')).toHaveValue('10.0');
  });
});
