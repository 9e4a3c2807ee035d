import { copyFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import type { Locator, Page } from '@playwright/test';
import type { Devhost } from './devhost';
import { expect, GOOGLE_KEY, test } from './fakeapi';
import { makeMedia, screenshotFolder } from './media';

// Polls of a long-running job come every 5 s in the devhost, so each video takes a few.
test.setTimeout(120_000);

async function openVideoPanel(app: Page, devhost: Devhost) {
  await devhost.call('PreferencesService', 'SetAPIKey', GOOGLE_KEY);
  await app.locator('#tab-ai-generate').click();
  const studio = app.getByRole('region', { name: 'AI Generate' });
  await studio.getByRole('tab', { name: 'Video Generation' }).click();
  return studio;
}

// Distinct image files, so each is a reference of its own.
function images(devhost: Devhost, count: number) {
  const media = makeMedia(path.join(devhost.home, 'media'));
  const files = Array.from({ length: count }, (_, i) => path.join(devhost.home, 'media', `ref-${i + 1}.png`));
  for (const file of files) copyFileSync(media.image, file);
  return { media, files };
}

async function addImage(devhost: Devhost, panel: Locator, file: string) {
  await devhost.queueDialogs(file);
  await panel.getByRole('button', { name: 'Add image' }).click();
  await expect(panel.getByRole('button', { name: `Remove ${path.basename(file)}` })).toBeVisible();
}

test('Omni: references start a conversation, an edit appends a turn, deleting it returns to a new generation', async ({ app, devhost, fake }) => {
  const studio = await openVideoPanel(app, devhost);
  const { media, files } = images(devhost, 2);
  await studio.getByRole('button', { name: /^Gemini Omni/ }).click();
  await expect(studio.getByText('No conversations yet. Generate a video to start one.')).toBeVisible();

  await addImage(devhost, studio, files[0]);
  await addImage(devhost, studio, files[1]);
  await expect(studio.getByText('Image references (2/5)')).toBeVisible();
  await devhost.queueDialogs(media.audio);
  await studio.getByRole('button', { name: 'Voice reference: drop file or click to browse' }).click();
  await expect(studio.getByRole('group', { name: 'Voice reference: tone.wav' })).toBeVisible();

  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('A violinist on a rooftop');
  await studio.getByRole('button', { name: 'Generate Video' }).click();
  await expect(studio.getByRole('button', { name: 'Cancel' })).toBeVisible();
  const conversations = studio.getByRole('region', { name: 'Conversations' });
  await expect(conversations.getByRole('button', { name: /A violinist on a rooftop\s*1 turn/ })).toBeVisible({ timeout: 60_000 });
  await expect(studio.getByRole('button', { name: 'Apply Edit' })).toBeVisible();
  await expect(studio.getByRole('region', { name: 'Result' })).toBeVisible();
  // A generated video plays with its own sound (Veo's and Omni's carry audio).
  const played = studio.getByLabel('Generated video');
  await expect(played).toHaveAttribute('autoplay', '');
  expect(await played.evaluate((video: HTMLVideoElement) => video.muted || video.defaultMuted)).toBe(false);

  const submitted = await fake.requests('predictLongRunning');
  expect(submitted).toHaveLength(1);
  const body = submitted[0].body;
  expect(body.match(/image\/png/g)).toHaveLength(2);
  expect(body).toContain('audio/wav');
  expect(body).toContain('A violinist on a rooftop');

  await studio.getByRole('textbox', { name: 'Edit instruction' }).fill('Make the violin invisible');
  await studio.getByRole('button', { name: 'Apply Edit' }).click();
  await expect(conversations.getByRole('button', { name: /A violinist on a rooftop\s*2 turns/ })).toBeVisible({ timeout: 60_000 });
  expect((await fake.requests('editVideoLongRunning'))[0].body).toContain('Make the violin invisible');
  await expect(studio.getByRole('textbox', { name: 'Edit instruction' })).toHaveValue('');
  await app.screenshot({ path: path.join(screenshotFolder, 'ai-studio-omni-conversation-1100x750.png') });

  await conversations.getByRole('button', { name: 'Delete conversation A violinist on a rooftop' }).click();
  await expect(conversations.getByText('No conversations yet. Generate a video to start one.')).toBeVisible();
  await expect(studio.getByRole('button', { name: 'Generate Video' })).toBeVisible();
  await expect(studio.getByText('Image references (0/5)')).toBeVisible();
  await expect(studio.getByRole('textbox', { name: 'Prompt', exact: true })).toHaveValue('');
  expect(await devhost.call('GenAIService', 'ListOmniConversations')).toEqual([]);
});

test('Omni: five image references hide the add tile, and a drop of three more adds none', async ({ app, devhost }) => {
  const studio = await openVideoPanel(app, devhost);
  const { files } = images(devhost, 8);
  await studio.getByRole('button', { name: /^Gemini Omni/ }).click();
  for (const file of files.slice(0, 4)) await addImage(devhost, studio, file);
  await expect(studio.getByRole('button', { name: 'Add image' })).toBeVisible();
  await addImage(devhost, studio, files[4]);
  await expect(studio.getByText('Image references (5/5)')).toBeVisible();
  await expect(studio.getByRole('button', { name: 'Add image' })).toHaveCount(0);

  await devhost.drop('ai-omni-images', ...files.slice(5));
  await studio.getByRole('button', { name: `Remove ${path.basename(files[0])}` }).click();
  await expect(studio.getByText('Image references (4/5)')).toBeVisible();
  await expect(studio.getByRole('button', { name: 'Remove ref-6.png' })).toHaveCount(0);
  // With a place free, a drop fills it with the first image and no more.
  await devhost.drop('ai-omni-images', ...files.slice(5));
  await expect(studio.getByText('Image references (5/5)')).toBeVisible();
  await expect(studio.getByRole('button', { name: 'Remove ref-6.png' })).toBeVisible();
  await expect(studio.getByRole('button', { name: 'Remove ref-7.png' })).toHaveCount(0);
});

test('Veo image to video: Generate waits for the source image, and the request carries it with the chosen options', async ({ app, devhost, fake }) => {
  const studio = await openVideoPanel(app, devhost);
  const { media } = images(devhost, 0);
  await expect(studio.getByRole('button', { name: 'Google Veo', pressed: true })).toBeVisible();
  await expect(studio.getByRole('button', { name: '8s', pressed: true })).toBeVisible();
  // Omni has a panel of its own and is never offered as a Veo model.
  await expect(studio.getByRole('combobox', { name: 'Model' }).locator('option')).toHaveText(['Veo 3.1', 'Veo 3.1 Fast', 'Veo 3.1 Lite']);

  await studio.getByRole('button', { name: 'Image to Video' }).click();
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('The waves roll in');
  await expect(studio.getByRole('button', { name: 'Generate Video' })).toBeDisabled();
  await devhost.queueDialogs(media.image);
  await studio.getByRole('button', { name: 'Source Image: drop file or click to browse' }).click();
  await expect(studio.getByRole('button', { name: 'Generate Video' })).toBeEnabled();
  await studio.getByRole('button', { name: '6s' }).click();
  await studio.getByRole('combobox', { name: 'Aspect Ratio' }).selectOption('9:16');
  await studio.getByRole('button', { name: 'Generate Video' }).click();
  await expect(studio.getByRole('region', { name: 'Result' })).toBeVisible({ timeout: 60_000 });

  const sent = await fake.requests('predictLongRunning');
  expect(sent).toHaveLength(1);
  expect(sent[0].path).toContain('veo-3.1-generate-preview');
  const parameters = (JSON.parse(sent[0].body) as { parameters: Record<string, unknown> }).parameters;
  expect(parameters).toMatchObject({ aspectRatio: '9:16', durationSeconds: 6 });
  expect(sent[0].body).toContain('bytesBase64Encoded');
});

test('a generation left running while another tab is shown still arrives in the studio', async ({ app, devhost }) => {
  const studio = await openVideoPanel(app, devhost);
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('Clouds over a valley');
  await studio.getByRole('button', { name: 'Generate Video' }).click();
  await expect(studio.getByRole('button', { name: 'Cancel' })).toBeVisible();
  await app.locator('#tab-image-audio').click();
  await expect(app.locator('#workspace-image-audio')).toHaveClass(/workspace-frame--active/);

  await app.locator('#tab-ai-generate').click();
  // Still running: its progress and Cancel are there again.
  await expect(studio.getByRole('button', { name: 'Cancel' })).toBeVisible();
  await studio.getByRole('tab', { name: 'Video Generation' }).click();
  await expect(studio.getByRole('region', { name: 'Result' })).toBeVisible({ timeout: 60_000 });
  await expect(studio.getByRole('button', { name: 'Use in Replace Audio' })).toBeVisible();
});

test('a Google error sent while the call is still out shows its message and keeps the prompt', async ({ app, devhost, fake }) => {
  const studio = await openVideoPanel(app, devhost);
  await fake.script('predictLongRunning', [
    { status: 429, body: { error: { code: 429, message: 'Resource has been exhausted (e.g. check quota).', status: 'RESOURCE_EXHAUSTED' } } },
  ]);
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('A city at night');
  await studio.getByRole('button', { name: 'Generate Video' }).click();
  await expect(studio.getByRole('alert')).toHaveText('rate limited: Resource has been exhausted (e.g. check quota).');
  await expect(studio.getByRole('button', { name: 'Generate Video' })).toBeEnabled();
  await expect(studio.getByRole('textbox', { name: 'Prompt', exact: true })).toHaveValue('A city at night');
  await expect(studio.getByRole('region', { name: 'Result' })).toHaveCount(0);
});

test('a reference that vanished before the generation fails with the backend message and keeps the references', async ({ app, devhost, fake }) => {
  const studio = await openVideoPanel(app, devhost);
  const { files } = images(devhost, 2);
  await studio.getByRole('button', { name: /^Gemini Omni/ }).click();
  await addImage(devhost, studio, files[0]);
  await addImage(devhost, studio, files[1]);
  // A cancelled chooser adds nothing and says nothing.
  await devhost.queueDialogs('');
  await studio.getByRole('button', { name: 'Add image' }).click();
  await expect(studio.getByText('Image references (2/5)')).toBeVisible();

  rmSync(files[1]);
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('Two friends waving');
  await studio.getByRole('button', { name: 'Generate Video' }).click();
  await expect(studio.getByRole('alert')).toContainText('ref-2.png');
  await expect(studio.getByText('Image references (2/5)')).toBeVisible();
  await expect(studio.getByRole('textbox', { name: 'Prompt', exact: true })).toHaveValue('Two friends waving');
  await expect(studio.getByRole('button', { name: 'Generate Video' })).toBeEnabled();
  expect(await fake.requests('predictLongRunning')).toHaveLength(0);
});
