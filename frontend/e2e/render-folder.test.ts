import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, test } from './devhost';
import { dialogOf, openStudio } from './templates-studio';

// A desktop whose videos folder is not ~/Videos, named the way xdg-user-dirs names it.
const desktop = mkdtempSync(path.join(tmpdir(), 'kadrilux-e2e-xdg-'));
const videos = path.join(desktop, 'Filme');
writeFileSync(path.join(desktop, 'user-dirs.dirs'), `XDG_VIDEOS_DIR="${videos}"\n`);
test.use({ devhostEnv: { XDG_CONFIG_HOME: desktop } });

const sha256 = (file: string) => createHash('sha256').update(readFileSync(file)).digest('hex');

test('renders go to Kadrilux in the desktop videos folder until "Change..." picks another; "Save a copy" brings the records', async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const studio = await openStudio(app, devhost);
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  const dialog = dialogOf(app);
  const folder = dialog.getByLabel('Output folder');
  await expect(folder).toHaveText(path.join(videos, 'Kadrilux'));

  const chosen = path.join(devhost.home, 'Renders');
  mkdirSync(chosen);
  await devhost.queueDialogs(chosen);
  await dialog.getByRole('button', { name: 'Change...' }).click();
  await expect(folder).toHaveText(chosen);
  const preferences = JSON.parse(readFileSync(path.join(devhost.home, '.config/kadrilux/preferences.json'), 'utf8'));
  expect(preferences.renderOutputDir).toBe(chosen);

  await dialog.getByRole('button', { name: 'Render', exact: true }).click();
  await expect(dialog.getByText('Render complete.')).toBeVisible({ timeout: 90_000 });
  const output = (await dialog.locator('.tpl-done__path').textContent()) ?? '';
  expect(path.dirname(output)).toBe(chosen);

  const copy = path.join(devhost.home, 'Desktop', 'keep.mp4');
  mkdirSync(path.dirname(copy));
  await devhost.queueDialogs(copy);
  await dialog.getByRole('button', { name: 'Save a copy' }).click();
  await expect(dialog.getByRole('status')).toHaveText(`Copy saved: ${copy}`);
  const asked = (await devhost.dialogs()).at(-1)!;
  expect([asked.title, asked.defaultName]).toEqual(['Save a copy', path.basename(output)]);
  expect(readdirSync(path.dirname(copy)).sort()).toEqual(['keep.mp4', 'keep.mp4.provenance', 'keep.mp4.provenance.json']);
  expect(sha256(copy)).toBe(sha256(output));
  expect(readFileSync(`${copy}.provenance.json`, 'utf8')).toBe(readFileSync(`${output}.provenance.json`, 'utf8'));
  expect(readdirSync(`${copy}.provenance`)).toEqual(readdirSync(`${output}.provenance`));
});
