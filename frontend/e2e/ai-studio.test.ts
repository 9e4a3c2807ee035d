import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { makeMedia, probe, screenshotFolder } from './media';
import { expect, GOOGLE_KEY, test } from './fakeapi';
import type { Devhost } from './devhost';
import { loadImageAndAudio } from './workspace';

const RUNWAY_KEY = 'e2e-runway-key-93ab';

async function openStudio(app: Page) {
  await app.locator('#tab-ai-generate').click();
  const studio = app.getByRole('region', { name: 'AI Generate' });
  await expect(studio).toBeVisible();
  return studio;
}

// The workspaces ask for the key flags when they are shown, so the page starts again.
async function withGoogleKey(devhost: Devhost, app: Page) {
  await devhost.call('PreferencesService', 'SetAPIKey', GOOGLE_KEY);
  await app.reload();
}

test('with no key the studio opens on the key form; a Runway key alone leaves Google without one, and no key reaches the page', async ({ app, devhost }) => {
  const studio = await openStudio(app);
  const form = studio.getByRole('form', { name: 'API Keys' });
  await expect(form).toBeVisible();
  await expect(form.getByRole('button', { name: 'Cancel' })).toHaveCount(0);
  await expect(form.getByRole('button', { name: 'Save Keys' })).toBeDisabled();

  const runwayInput = form.getByRole('textbox', { name: 'Runway API Key' });
  await runwayInput.fill(`  ${RUNWAY_KEY}  `);
  await expect(runwayInput).toHaveAttribute('type', 'password');
  await form.getByRole('button', { name: 'Show Runway API Key' }).click();
  await expect(runwayInput).toHaveAttribute('type', 'text');
  await form.getByRole('button', { name: 'Save Keys' }).click();

  await expect(form).toHaveCount(0);
  expect(await devhost.call('PreferencesService', 'HasRunwayAPIKey')).toBe(true);
  expect(await devhost.call('PreferencesService', 'HasAPIKey')).toBe(false);
  await expect(studio.getByRole('button', { name: /^Google\s*No key$/ })).toBeVisible();
  await expect(studio.getByText('Google API key required for Google image generation.')).toBeVisible();

  await studio.getByRole('button', { name: 'API Keys' }).click();
  await expect(form.getByRole('textbox', { name: 'Runway API Key' })).toHaveAttribute('placeholder', '(key saved)');
  await expect(form.getByRole('textbox', { name: 'Runway API Key' })).toHaveValue('');
  await expect(form.getByText('Key already saved. Leave blank to keep it.')).toBeVisible();
  await expect(form.getByRole('button', { name: 'Cancel' })).toBeVisible();
  expect(await app.content()).not.toContain(RUNWAY_KEY);
});

test('typed prompts, the chosen panel and its provider survive the other panel, another tab and the key form', async ({ app, devhost }) => {
  await withGoogleKey(devhost, app);
  const studio = await openStudio(app);
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('A lighthouse at dusk');
  await studio.getByRole('tab', { name: 'Video Generation' }).click();
  await studio.getByRole('textbox', { name: 'Prompt', exact: true }).fill('Waves against the rocks');

  await app.getByRole('tab', { name: 'Templates' }).click();
  await app.locator('#tab-ai-generate').click();
  await expect(studio.getByRole('tab', { name: 'Video Generation' })).toHaveAttribute('aria-selected', 'true');
  await expect(studio.getByRole('textbox', { name: 'Prompt', exact: true })).toHaveValue('Waves against the rocks');

  await studio.getByRole('button', { name: 'API Keys' }).click();
  const form = studio.getByRole('form', { name: 'API Keys' });
  await expect(form).toBeVisible();
  await form.getByRole('button', { name: 'Cancel' }).click();
  await expect(studio.getByRole('textbox', { name: 'Prompt', exact: true })).toHaveValue('Waves against the rocks');
  await studio.getByRole('tab', { name: 'Image Generation' }).click();
  await expect(studio.getByRole('textbox', { name: 'Prompt', exact: true })).toHaveValue('A lighthouse at dusk');
});

test('a Google image appears in the gallery and opens in Image + Audio with its prompt', async ({ app, devhost, fake }) => {
  await withGoogleKey(devhost, app);
  const studio = await openStudio(app);
  const prompt = 'A lighthouse on a cliff at dusk';
  await studio.getByRole('textbox', { name: 'Prompt' }).fill(prompt);
  await expect(studio.getByText(`${prompt.length}/2000`)).toBeVisible();
  await studio.getByRole('button', { name: 'Generate Image' }).click();

  const results = studio.getByRole('region', { name: 'Results' });
  await expect(results.getByRole('img', { name: 'Generated image 1' })).toBeVisible();
  const sent = await fake.requests('generateContent');
  expect(sent).toHaveLength(1);
  expect(sent[0].path).toContain('gemini-3.1-flash-image');
  expect(sent[0].body).toContain(prompt);
  await app.screenshot({ path: path.join(screenshotFolder, 'ai-studio-image-results-1100x750.png') });

  await results.getByRole('button', { name: 'Use in Image+Audio' }).click();
  const workspace = app.getByRole('region', { name: 'Image + Audio' });
  await expect(app.locator('#workspace-image-audio')).toHaveClass(/workspace-frame--active/);
  await expect(workspace.getByRole('group', { name: /^Image: / })).toBeVisible();
  await expect(workspace.getByRole('textbox', { name: 'Refinement prompt' })).toHaveValue(prompt);
});

test('an edit and a variation of a 16:9 picture ask for no aspect ratio, so the picture keeps its shape', async ({ app, devhost, fake }) => {
  await withGoogleKey(devhost, app);
  const media = makeMedia(path.join(devhost.home, 'media'));
  const studio = await openStudio(app);
  // The aspect choice is disabled outside text to image, where it still holds its 1:1.
  for (const [n, mode] of ['Edit', 'Variation'].entries()) {
    await studio.getByRole('button', { name: mode, exact: true }).click();
    await expect(studio.getByRole('combobox', { name: 'Aspect Ratio' })).toBeDisabled();
    await expect(studio.getByRole('combobox', { name: 'Aspect Ratio' })).toHaveValue('1:1');
    if (mode === 'Edit') {
      await devhost.queueDialogs(media.image);
      await studio.getByRole('button', { name: 'Source Image: drop file or click to browse' }).click();
    }
    await studio.getByRole('textbox', { name: /^Prompt/ }).fill(`${mode}: add snow`);
    await studio.getByRole('button', { name: 'Generate Image' }).click();
    await expect.poll(async () => (await fake.requests('generateContent')).length).toBe(n + 1);
    await expect(studio.getByRole('region', { name: 'Results' }).getByRole('img', { name: 'Generated image 1' })).toBeVisible();
    const last = JSON.parse((await fake.requests('generateContent'))[n].body) as { contents: unknown; generationConfig?: unknown };
    expect(JSON.stringify(last.contents)).toContain(`${mode}: add snow`);
    expect(JSON.stringify(last.contents)).toContain('inlineData');
    expect(last.generationConfig).toEqual({ responseModalities: ['IMAGE'] });
  }
});

test('a picture that failed to load cannot be refined, and a new picture starts with an empty prompt', async ({ app, devhost, fake }) => {
  await withGoogleKey(devhost, app);
  const workspace = app.getByRole('region', { name: 'Image + Audio' });
  const broken = path.join(devhost.home, 'broken.png');
  writeFileSync(broken, 'not an image');
  await devhost.queueDialogs(broken);
  await workspace.getByRole('button', { name: 'Image: drop file or click to browse' }).click();
  await expect(workspace.getByRole('group', { name: 'Image: broken.png' }).getByRole('alert')).toContainText('Failed to load image file');
  const refine = workspace.getByRole('region', { name: 'AI Refine' });
  await refine.getByRole('textbox', { name: 'Refinement prompt' }).fill('Make the sky purple');
  await expect(refine.getByRole('button', { name: 'Refine', exact: true })).toBeDisabled();
  expect(await fake.requests('generateContent')).toHaveLength(0);

  const good = path.join(devhost.home, 'media', 'good.png');
  mkdirSync(path.dirname(good), { recursive: true });
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=320x240', '-frames:v', '1', good]);
  await devhost.drop('image-audio-image', good);
  await expect(workspace.getByRole('group', { name: 'Image: good.png' })).toBeVisible();
  await expect(refine.getByRole('textbox', { name: 'Refinement prompt' })).toHaveValue('');
  await refine.getByRole('textbox', { name: 'Refinement prompt' }).fill('Make the sky purple');
  await expect(refine.getByRole('button', { name: 'Refine', exact: true })).toBeEnabled();
});

test('refining the workspace image adds a version that exports like any other', async ({ app, devhost, fake }) => {
  await withGoogleKey(devhost, app);
  const workspace = await loadImageAndAudio(app, devhost);

  const refine = workspace.getByRole('region', { name: 'AI Refine' });
  await expect(refine.getByRole('button', { name: 'Google', pressed: true })).toBeVisible();
  const box = refine.getByRole('textbox', { name: 'Refinement prompt' });
  await box.fill('   ');
  await expect(refine.getByRole('button', { name: 'Refine', exact: true })).toBeDisabled();
  await box.fill('Make the sky purple');
  await refine.getByRole('button', { name: 'Refine', exact: true }).click();

  const history = workspace.getByRole('listbox', { name: 'History' });
  await expect(history.getByRole('option')).toHaveCount(2);
  await expect(history.getByRole('option', { selected: true })).toContainText('v1');
  const edits = await fake.requests('generateContent');
  expect(edits).toHaveLength(1);
  // The edit carries the workspace picture inline beside the prompt.
  expect(edits[0].body).toContain('inlineData');
  expect(edits[0].body).toContain('Make the sky purple');

  const output = path.join(devhost.home, 'refined.mp4');
  await devhost.queueDialogs(output);
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });
  const result = probe(output);
  expect(result.codecs).toContain('h264');
  expect(result.duration).toBeGreaterThan(9.5);
  const command = devhost.log().split('\n').find((line) => line.includes('Creating video from image')) ?? '';
  expect(command).toContain(path.join(devhost.home, '.config/kadrilux/generated'));
});

test('a Google refinement that fails shows the backend message and keeps the prompt; the busy state is on screen', async ({ app, devhost, fake }) => {
  await withGoogleKey(devhost, app);
  const workspace = await loadImageAndAudio(app, devhost);

  await fake.script('generateContent', [
    { status: 400, delayMs: 2500, body: { error: { code: 400, message: 'Image violates the usage policy.', status: 'INVALID_ARGUMENT' } } },
  ]);
  const refine = workspace.getByRole('region', { name: 'AI Refine' });
  await refine.getByRole('textbox', { name: 'Refinement prompt' }).fill('Add a red balloon');
  await refine.getByRole('button', { name: 'Refine', exact: true }).click();
  await expect(refine.getByRole('button', { name: 'Cancel' })).toBeVisible();
  await expect(refine.getByRole('progressbar', { name: 'Refinement progress' })).toBeVisible();
  await app.screenshot({ path: path.join(screenshotFolder, 'ai-refine-busy-1100x750.png') });

  await expect(refine.getByRole('alert')).toContainText('Image violates the usage policy.');
  await expect(refine.getByRole('textbox', { name: 'Refinement prompt' })).toHaveValue('Add a red balloon');
  await expect(refine.getByRole('button', { name: 'Refine', exact: true })).toBeEnabled();
  await expect(workspace.getByRole('listbox', { name: 'History' })).toHaveCount(0);
});
