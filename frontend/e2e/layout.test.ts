import path from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { makeMedia } from './media';
import { expect, GOOGLE_KEY, RUNWAY_KEY, test } from './fakeapi';
import { loadImageAndAudio } from './workspace';
import type { Devhost } from './devhost';

// Where things sit, measured in the window creators use most and in the smallest it allows.
const WIDE = { width: 1280, height: 800 };
const NARROW = { width: 800, height: 600 };

type Box = { x: number; y: number; width: number; height: number };

const overlap = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

async function box(locator: Locator): Promise<Box> {
  const found = await locator.boundingBox();
  if (!found) throw new Error(`${locator.toString()} has no box`);
  return found;
}

// The box of a button's own name: its first text, without the badge that follows it.
function nameBox(button: Locator): Promise<Box> {
  return button.evaluate((element) => {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT, { acceptNode: (n) => (n.textContent?.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP) });
    const text = walker.nextNode();
    if (!text) throw new Error('the button has no text');
    const range = document.createRange();
    range.selectNodeContents(text);
    const { x, y, width, height } = range.getBoundingClientRect();
    return { x, y, width, height };
  });
}

async function withKeys(devhost: Devhost, app: Page, keys: { google?: boolean; runway?: boolean }) {
  if (keys.google) await devhost.call('PreferencesService', 'SetAPIKey', GOOGLE_KEY);
  if (keys.runway) await devhost.call('PreferencesService', 'SetRunwayAPIKey', RUNWAY_KEY);
  await app.reload();
}

async function openStudio(app: Page) {
  await app.locator('#tab-ai-generate').click();
  const studio = app.getByRole('region', { name: 'AI Generate' });
  await expect(studio.getByRole('tab', { name: 'Image Generation' })).toBeVisible();
  return studio;
}

test.describe('the AI studio', () => {
  // With only a Google key, Runway carries "No key" in both panels and Gemini Omni "New".
  const PANELS = [
    { tab: 'Image Generation', badged: ['Runway'] },
    { tab: 'Video Generation', badged: ['Gemini Omni', 'Runway'] },
  ];

  test('provider badges sit beside the provider names at both window sizes', async ({ app, devhost }) => {
    await withKeys(devhost, app, { google: true });
    const studio = await openStudio(app);
    for (const size of [WIDE, NARROW]) {
      await app.setViewportSize(size);
      for (const panel of PANELS) {
        await studio.getByRole('tab', { name: panel.tab }).click();
        const providers = studio.getByRole('group', { name: 'Provider' });
        for (const name of panel.badged) {
          const button = providers.getByRole('button', { name: new RegExp(`^${name}`) });
          const badges = button.locator('.badge');
          expect(await badges.count(), `${name} has a badge`).toBeGreaterThan(0);
          const label = await nameBox(button);
          const outline = await box(button);
          for (const badge of await badges.all()) {
            const drawn = await box(badge);
            const where = `${panel.tab}, ${name} at ${size.width} x ${size.height}`;
            expect(overlap(label, drawn), `${where}: badge over the name`).toBe(false);
            expect(drawn.x >= outline.x && drawn.x + drawn.width <= outline.x + outline.width, `${where}: badge inside its button`).toBe(true);
          }
        }
        await test.info().attach(`ai-studio-${panel.tab.split(' ')[0].toLowerCase()}-${size.width}x${size.height}.png`, {
          body: await app.screenshot(),
          contentType: 'image/png',
        });
      }
    }
  });

  test('the results sit beside the form in a wide window and below it in a narrow one', async ({ app, devhost }) => {
    await withKeys(devhost, app, { google: true });
    const studio = await openStudio(app);
    const prompt = studio.getByRole('textbox', { name: 'Prompt', exact: true });
    await prompt.fill('A lighthouse on a cliff at dusk');
    await studio.getByRole('button', { name: 'Generate Image' }).click();
    const results = studio.getByRole('region', { name: 'Results' });
    await expect(results.getByRole('img', { name: 'Generated image 1' })).toBeVisible();
    const generate = studio.getByRole('button', { name: 'Generate Image' });

    await app.setViewportSize(WIDE);
    const [wideForm, wideResults] = [await box(prompt), await box(results)];
    expect(wideResults.x, 'results right of the form at 1280 x 800').toBeGreaterThanOrEqual(wideForm.x + wideForm.width);
    expect(overlap(wideResults, await box(generate))).toBe(false);

    await app.setViewportSize(NARROW);
    const [button, narrowResults] = [await box(generate), await box(results)];
    expect(narrowResults.y, 'results below the form at 800 x 600').toBeGreaterThanOrEqual(button.y + button.height);
  });
});

const DARK = 'rgb(26, 35, 56)';

// Every select on screen drawn by the page in the dark theme, not by the toolkit's own theme.
async function expectDarkSelects(scope: Locator, count: number) {
  const selects = scope.locator('select:visible');
  await expect(selects).toHaveCount(count);
  for (const select of await selects.all()) {
    await expect(select).toHaveCSS('appearance', 'none');
    await expect(select).toHaveCSS('background-color', DARK);
    // The arrow the toolkit no longer draws.
    await expect(select).toHaveCSS('background-image', /url\(/);
  }
}

test.describe('the selects', () => {
  test('are dark with a drawn arrow and a focus ring in the studio and the workspace, and the keyboard still chooses', async ({ app, devhost }) => {
    await withKeys(devhost, app, { google: true, runway: true });
    const studio = await openStudio(app);
    // Google's model and aspect ratio.
    await expectDarkSelects(studio, 2);
    await studio.getByRole('group', { name: 'Provider' }).getByRole('button', { name: 'Runway' }).click();
    // Runway's model and size.
    await expectDarkSelects(studio, 2);

    await app.getByRole('tab', { name: 'Image + Audio' }).click();
    const workspace = await loadImageAndAudio(app, devhost);
    const refine = workspace.getByRole('region', { name: 'AI Refine' });
    await refine.getByRole('button', { name: /^Runway/ }).click();
    // The refine panel's model and the quality.
    await expectDarkSelects(workspace, 2);

    const quality = workspace.getByRole('combobox', { name: 'Quality' });
    await workspace.getByRole('slider', { name: /volume/i }).focus();
    await app.keyboard.press('Tab');
    await expect(quality).toBeFocused();
    await expect(quality).toHaveCSS('outline-style', 'solid');
    await app.keyboard.press('ArrowDown');
    await expect(quality).toHaveValue('medium');
  });
});

test.describe('the export button', () => {
  const WORKSPACES = [
    {
      name: 'Image + Audio',
      // The Runway model picker of the refine panel is what pushed it out of sight.
      load: async (app: Page, devhost: Devhost) => {
        const workspace = await loadImageAndAudio(app, devhost);
        await expect(workspace.getByRole('region', { name: 'AI Refine' }).getByRole('combobox', { name: 'Model' })).toBeVisible();
        return workspace;
      },
    },
    {
      name: 'Replace Audio',
      load: async (app: Page, devhost: Devhost) => {
        const media = makeMedia(path.join(devhost.home, 'media'));
        await app.getByRole('tab', { name: 'Replace Audio' }).click();
        const workspace = app.getByRole('region', { name: 'Replace Audio' });
        await devhost.drop('replace-audio-video', media.video);
        await expect(workspace.getByRole('region', { name: 'Video trimmer' }).getByLabel('End')).toHaveValue('8.0');
        await devhost.drop('replace-audio-audio', media.audio);
        await expect(workspace.getByRole('region', { name: 'Audio trimmer' }).getByLabel('End')).toHaveValue('10.0');
        return workspace;
      },
    },
  ];

  // The usual window and the size the other page tests draw at, a little shorter.
  const SIZES = [WIDE, { width: 1100, height: 750 }];

  for (const ws of WORKSPACES) {
    test(`stays in sight in ${ws.name} with both files loaded`, async ({ app, devhost }) => {
      await withKeys(devhost, app, { runway: true });
      await app.setViewportSize(WIDE);
      await app.getByRole('tab', { name: ws.name }).click();
      const workspace = await ws.load(app, devhost);
      const exportButton = workspace.getByRole('button', { name: 'Export Video' });
      await expect(exportButton).toBeEnabled();
      for (const size of SIZES) {
        await app.setViewportSize(size);
        const drawn = await box(exportButton);
        const where = `${ws.name} at ${size.width} x ${size.height}`;
        expect(drawn.y, `${where}: top in the window`).toBeGreaterThanOrEqual(0);
        expect(drawn.y + drawn.height, `${where}: bottom in the window`).toBeLessThanOrEqual(size.height);
        // In sight also means inside what the sidebar shows before it is scrolled.
        const sidebar = workspace.getByRole('complementary', { name: 'Sidebar' });
        const shown = await sidebar.evaluate((e) => e.getBoundingClientRect().top + e.clientTop + e.clientHeight);
        expect(drawn.y + drawn.height, `${where}: inside the sidebar`).toBeLessThanOrEqual(shown);
      }
    });
  }
});
