import AxeBuilder from '@axe-core/playwright';
import path from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { expect, test, type Devhost } from '../devhost';
import { GOOGLE_KEY, test as withFakeApi } from '../fakeapi';
import { makeMedia, screenshotFolder, type Media } from '../media';

// Every state of both workspaces, drawn at the usual window size and at the window's
// minimum: each is saved as a build artefact and scanned for accessibility faults.
const SIZES = [
  { width: 1100, height: 750 },
  { width: 800, height: 600 },
];

type Workspace = {
  name: string;
  slug: string;
  zone: string;
  picture: (media: Media) => string;
  exportMethod: string;
};

const WORKSPACES: Workspace[] = [
  { name: 'Image + Audio', slug: 'image-audio', zone: 'Image', picture: (m) => m.image, exportMethod: 'MakeVideoFromImage' },
  { name: 'Replace Audio', slug: 'replace-audio', zone: 'Video', picture: (m) => m.video, exportMethod: 'ReplaceVideoAudio' },
];

async function seriousFindings(app: Page) {
  const scan = await new AxeBuilder({ page: app }).analyze();
  return scan.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

// Draws the state at each size, keeps the pictures, and checks the page at each.
async function record(app: Page, workspace: Locator, slug: string, state: string) {
  for (const size of SIZES) {
    await app.setViewportSize(size);
    await expect(workspace).toBeVisible();
    await app.screenshot({ path: path.join(screenshotFolder, `${slug}-${state}-${size.width}x${size.height}.png`) });
    expect(await seriousFindings(app), `${slug} ${state} at ${size.width} x ${size.height}`).toEqual([]);
  }
}

// Calls of `method` wait until `release` is called, so the state they end stays on screen.
async function holdCalls(app: Page, method: string) {
  let release: () => void = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  await app.route('**/_bridge/call', async (route) => {
    if (route.request().postData()?.includes(`"${method}"`)) await released;
    await route.continue();
  });
  return release;
}

async function walkStates(app: Page, devhost: Devhost, ws: Workspace) {
  const media = makeMedia(path.join(devhost.home, 'media'));
  await app.getByRole('tab', { name: ws.name }).click();
  const workspace = app.getByRole('region', { name: ws.name });
  await record(app, workspace, ws.slug, 'empty');

  const releaseRead = await holdCalls(app, 'GetMediaInfo');
  await devhost.queueDialogs(ws.picture(media));
  await workspace.getByRole('button', { name: `${ws.zone}: drop file or click to browse` }).click();
  const picture = path.basename(ws.picture(media));
  await expect(workspace.getByRole('group', { name: `${ws.zone}: ${picture}` })).toHaveAttribute('aria-busy', 'true');
  await record(app, workspace, ws.slug, 'loading');
  releaseRead();
  await app.unrouteAll({ behavior: 'wait' });
  await devhost.queueDialogs(media.audio);
  await workspace.getByRole('button', { name: 'Audio: drop file or click to browse' }).click();
  await expect(workspace.getByRole('button', { name: 'Export Video' })).toBeEnabled();
  await workspace.getByRole('button', { name: '9:16' }).click();
  await record(app, workspace, ws.slug, 'loaded');

  const releaseExport = await holdCalls(app, ws.exportMethod);
  await devhost.queueDialogs(path.join(devhost.home, `${ws.slug}.mp4`));
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByRole('progressbar')).toBeVisible();
  await record(app, workspace, ws.slug, 'exporting');
  releaseExport();
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });
  await record(app, workspace, ws.slug, 'exported');
}

for (const ws of WORKSPACES) {
  test(`${ws.name}: every state at both window sizes, with no serious accessibility findings`, async ({ app, devhost }) => {
    test.setTimeout(180_000);
    await walkStates(app, devhost, ws);
  });
}

// The AI studio's screens: the key form a first start opens on, then both panels with a key.
withFakeApi('AI studio: the key form and both panels at both window sizes, with no serious accessibility findings', async ({ app, devhost }) => {
  await app.locator('#tab-ai-generate').click();
  const studio = app.getByRole('region', { name: 'AI Generate' });
  await expect(studio.getByRole('form', { name: 'API Keys' })).toBeVisible();
  await record(app, studio, 'ai-studio', 'keys');

  await devhost.call('PreferencesService', 'SetAPIKey', GOOGLE_KEY);
  await app.reload();
  await app.locator('#tab-ai-generate').click();
  for (const panel of ['Image Generation', 'Video Generation']) {
    await studio.getByRole('tab', { name: panel }).click();
    await expect(studio.getByRole('textbox', { name: 'Prompt', exact: true })).toBeVisible();
    await record(app, studio, 'ai-studio', panel.split(' ')[0].toLowerCase());
  }
});
