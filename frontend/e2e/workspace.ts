import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, type Devhost } from './devhost';
import { makeMedia } from './media';

// The Image + Audio workspace with a fresh image and a 10 s sound track loaded through the
// chooser, as most of its workflows begin.
export async function loadImageAndAudio(app: Page, devhost: Devhost) {
  const media = makeMedia(path.join(devhost.home, 'media'));
  const workspace = app.getByRole('region', { name: 'Image + Audio' });
  await devhost.queueDialogs(media.image);
  await workspace.getByRole('button', { name: 'Image: drop file or click to browse' }).click();
  // The chooser's answers are a queue: the second may only be queued once the first was
  // taken, or a slow first click leaves the image's answer to the audio chooser.
  await expect(workspace.getByRole('group', { name: `Image: ${path.basename(media.image)}` })).toBeVisible();
  await devhost.queueDialogs(media.audio);
  await workspace.getByRole('button', { name: 'Audio: drop file or click to browse' }).click();
  await expect(workspace.getByLabel('End')).toHaveValue('10.0');
  return workspace;
}
