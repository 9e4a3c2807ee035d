import path from 'node:path';
import type { Page } from '@playwright/test';
import type { Devhost } from './devhost';
import { expect, RUNWAY_KEY, test, type FakeApi } from './fakeapi';
import { makeMedia } from './media';

// Polls of a Runway task come every 5 s in the devhost.
test.setTimeout(120_000);

async function withRunwayKey(devhost: Devhost, app: Page) {
  await devhost.call('PreferencesService', 'SetRunwayAPIKey', RUNWAY_KEY);
  await app.reload();
}

async function loadWorkspaceImage(app: Page, devhost: Devhost) {
  const media = makeMedia(path.join(devhost.home, 'media'));
  const workspace = app.getByRole('region', { name: 'Image + Audio' });
  await devhost.queueDialogs(media.image);
  await workspace.getByRole('button', { name: 'Image: drop file or click to browse' }).click();
  await expect(workspace.getByRole('group', { name: /^Image: / })).toBeVisible();
  return { workspace };
}

const bodies = async (fake: FakeApi, route: string) => (await fake.requests(route)).map((r) => JSON.parse(r.body) as Record<string, unknown>);

test("a Runway refinement with Gen-4 Image Turbo asks for the size nearest the picture's 16:9 and adds a version", async ({ app, devhost, fake }) => {
  await withRunwayKey(devhost, app);
  const { workspace } = await loadWorkspaceImage(app, devhost);
  const refine = workspace.getByRole('region', { name: 'AI Refine' });
  await expect(refine.getByRole('button', { name: /^Runway/, pressed: true })).toBeVisible();
  await expect(refine.getByRole('button', { name: /^Google\s*No key$/ })).toBeVisible();
  await refine.getByRole('combobox', { name: 'Model' }).selectOption({ label: 'Gen-4 Image Turbo (2 credits)' });
  await refine.getByRole('textbox', { name: 'Refinement prompt' }).fill('Snow on the ground');
  await refine.getByRole('button', { name: 'Refine', exact: true }).click();
  await expect(workspace.getByRole('listbox', { name: 'History' }).getByRole('option')).toHaveCount(2, { timeout: 60_000 });

  const [sent] = await bodies(fake, 'text_to_image');
  // The picture is 1920 x 1080; the model's first size would be the square 1024:1024.
  expect(sent).toMatchObject({ model: 'gen4_image_turbo', promptText: 'Snow on the ground', ratio: '1920:1080' });
  expect(JSON.stringify(sent)).toContain('data:image/png;base64,');
});

test('Cancel during a Runway refinement shows the backend cancellation and cancels the task remotely', async ({ app, devhost, fake }) => {
  await withRunwayKey(devhost, app);
  await fake.runway({ neverFinishes: true });
  const { workspace } = await loadWorkspaceImage(app, devhost);
  const refine = workspace.getByRole('region', { name: 'AI Refine' });
  await refine.getByRole('textbox', { name: 'Refinement prompt' }).fill('Make it night');
  await refine.getByRole('button', { name: 'Refine', exact: true }).click();
  await expect(refine.getByRole('status')).toHaveText(/Generating image|Submitting image task|Preparing image request/);
  await expect.poll(async () => (await fake.requests('text_to_image')).length).toBe(1);
  await refine.getByRole('button', { name: 'Cancel' }).click();
  await expect(refine.getByRole('button', { name: 'Refine', exact: true })).toBeVisible();
  await expect(refine.getByRole('alert')).toHaveText(/^image generation cancelled/);
  await expect.poll(async () => (await fake.requests('cancel')).length).toBe(1);
  await expect(refine.getByRole('textbox', { name: 'Refinement prompt' })).toHaveValue('Make it night');
  await expect(workspace.getByRole('listbox', { name: 'History' })).toHaveCount(0);
});

test('a Runway image from the studio: the balance, the cost, the chosen size and the result', async ({ app, devhost, fake }) => {
  await fake.runway({ creditBalance: 0, credits: 1250 });
  await withRunwayKey(devhost, app);
  await app.locator('#tab-ai-generate').click();
  const studio = app.getByRole('region', { name: 'AI Generate' });
  await studio.getByRole('button', { name: /^Runway/ }).click();
  await expect(studio.getByText(/Balance:/)).toHaveText(/Balance: 1,250 credits · Cost: 8 credits/);
  await expect(studio.getByRole('combobox', { name: 'Aspect Ratio' }).locator('option')).toHaveText(['1:1', '4:3', '16:9', '3:4', '21:9', '9:16']);
  await studio.getByRole('combobox', { name: 'Aspect Ratio' }).selectOption({ label: '21:9' });
  await studio.getByRole('spinbutton', { name: 'Seed (0 = random)' }).fill('42');
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('A desert road');
  await studio.getByRole('button', { name: 'Generate Image' }).click();
  await expect(studio.getByRole('region', { name: 'Results' }).getByRole('button', { name: 'Use in Image+Audio' })).toBeVisible({ timeout: 60_000 });
  const [sent] = await bodies(fake, 'text_to_image');
  expect(sent).toMatchObject({ model: 'gen4_image', promptText: 'A desert road', ratio: '2112:912', seed: 42 });
  expect(sent).not.toHaveProperty('referenceImages');
  // The balance is asked again after the generation.
  await expect.poll(async () => (await fake.requests('organization')).length).toBeGreaterThanOrEqual(2);
});

test('Runway Gen-4 Turbo forces image mode and keeps Generate disabled until an image is set', async ({ app, devhost, fake }) => {
  await withRunwayKey(devhost, app);
  const media = makeMedia(path.join(devhost.home, 'media'));
  await app.locator('#tab-ai-generate').click();
  const studio = app.getByRole('region', { name: 'AI Generate' });
  await studio.getByRole('tab', { name: 'Video Generation' }).click();
  await studio.getByRole('button', { name: /^Runway/ }).click();
  await expect(studio.getByRole('combobox', { name: 'Aspect Ratio' }).locator('option')).toHaveText(['16:9', '9:16']);
  await studio.getByRole('combobox', { name: 'Model' }).selectOption({ label: 'Gen-4 Turbo (5 credits/s)' });
  await expect(studio.getByText('Gen-4 Turbo requires a source image.')).toBeVisible();
  await expect(studio.getByText('Source Image (required)')).toBeVisible();
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('The flag waves');
  await expect(studio.getByRole('button', { name: 'Generate Video' })).toBeDisabled();
  await expect(studio.getByText(/Estimated cost:/)).toContainText('Estimated cost: 25 credits');

  await devhost.queueDialogs(media.image);
  await studio.getByRole('button', { name: 'Source Image: drop file or click to browse' }).click();
  await expect(studio.getByRole('button', { name: 'Generate Video' })).toBeEnabled();
  await studio.getByRole('button', { name: 'Generate Video' }).click();
  await expect(studio.getByRole('region', { name: 'Result' })).toBeVisible({ timeout: 60_000 });
  const [sent] = await bodies(fake, 'image_to_video');
  expect(sent).toMatchObject({ model: 'gen4_turbo', promptText: 'The flag waves', ratio: '1280:720', duration: 5 });
  expect(await fake.requests('text_to_video')).toHaveLength(0);
});

test("Cancel in the refine panel stops its own generation and leaves the studio's running", async ({ app, devhost, fake }) => {
  await withRunwayKey(devhost, app);
  await fake.runway({ neverFinishes: true });
  const { workspace } = await loadWorkspaceImage(app, devhost);
  const refine = workspace.getByRole('region', { name: 'AI Refine' });
  await refine.getByRole('textbox', { name: 'Refinement prompt' }).fill('Make it night');
  await refine.getByRole('button', { name: 'Refine', exact: true }).click();
  await expect.poll(async () => (await fake.requests('text_to_image')).length).toBe(1);

  // The studio's generation starts second, so a cancel that stops "the latest" would stop it.
  await app.locator('#tab-ai-generate').click();
  const studio = app.getByRole('region', { name: 'AI Generate' });
  await studio.getByRole('button', { name: /^Runway/ }).click();
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('A desert road');
  await studio.getByRole('button', { name: 'Generate Image' }).click();
  await expect.poll(async () => (await fake.requests('text_to_image')).length).toBe(2);

  await app.getByRole('tab', { name: 'Image + Audio' }).click();
  await refine.getByRole('button', { name: 'Cancel' }).click();
  await expect(refine.getByRole('alert')).toHaveText(/^image generation cancelled/);
  await expect.poll(async () => (await fake.requests('cancel')).length).toBe(1);

  await app.locator('#tab-ai-generate').click();
  await expect(studio.getByRole('button', { name: 'Cancel' })).toBeVisible();
  await expect(studio.getByRole('alert')).toHaveCount(0);
  await studio.getByRole('button', { name: 'Cancel' }).click();
  await expect(studio.getByRole('button', { name: 'Generate Image' })).toBeVisible();
  const cancels = (await fake.requests('cancel')).map((r) => r.path);
  expect(cancels).toHaveLength(2);
  expect(new Set(cancels).size).toBe(2);
});
