import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import AxeBuilder from '@axe-core/playwright';
import path from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { expect, test, type Devhost } from './devhost';
import { makeMedia, probe, screenshotFolder } from './media';
import { chooseTemplate, dialogOf, dragOver, dropInPage, openStudio, PREVIEW_DROP, previewOf, recordProgress, renderFromDialog } from './templates-studio';

// Still pictures of three plain colours, so each slideshow image is told apart at a glance.
function makeImages(folder: string) {
  mkdirSync(folder, { recursive: true });
  return ['red', 'green', 'blue'].map((colour) => {
    const file = path.join(folder, `${colour}.png`);
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `color=c=${colour}:s=640x480`, '-frames:v', '1', file]);
    return file;
  });
}

async function setUp(app: Page, devhost: Devhost) {
  const media = makeMedia(path.join(devhost.home, 'media'));
  const images = makeImages(path.join(devhost.home, 'media'));
  const studio = await openStudio(app, devhost);
  return { media, images, studio };
}

async function seriousFindings(app: Page) {
  const scan = await new AxeBuilder({ page: app }).analyze();
  return scan.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

// The render dialog says the size, and the rendered file has it.
async function expectRenderedAt(app: Page, studio: Locator, width: number, height: number) {
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  await expect(dialogOf(app).locator('.tpl-summary')).toContainText(`${width} x ${height}`);
  await app.keyboard.press('Escape');
  const rendered = probe(await renderFromDialog(app, studio));
  expect([rendered.width, rendered.height]).toEqual([width, height]);
}

const sha256 = (file: string) => createHash('sha256').update(readFileSync(file)).digest('hex');

type Templates = 'Text Overlay' | 'Animated Caption' | 'Slideshow (Ken Burns)' | 'Waveform Visualizer';

test('each template renders from the page: progress, the playing result, the file and its record', async ({ app, devhost }) => {
  test.setTimeout(300_000);
  const { media, images, studio } = await setUp(app, devhost);
  const prepare: Record<Templates, () => Promise<void>> = {
    'Text Overlay': async () => {
      await studio.getByRole('slider', { name: 'Duration' }).fill('10');
    },
    'Animated Caption': async () => {
      await studio.getByLabel('Caption text').fill('one two three four five six seven eight nine ten eleven twelve');
    },
    'Slideshow (Ken Burns)': async () => {
      await devhost.drop(PREVIEW_DROP, ...images);
      await expect(studio.getByText('Images (3)')).toBeVisible();
    },
    'Waveform Visualizer': async () => {
      await devhost.drop(PREVIEW_DROP, media.audio);
      await expect(studio.getByRole('group', { name: 'Audio file: tone.wav' })).toBeVisible();
    },
  };
  for (const [label, before] of Object.entries(prepare) as [Templates, () => Promise<void>][]) {
    await chooseTemplate(studio, label);
    await studio.getByRole('button', { name: 'FB Cover' }).click();
    await before();
    const frames = Math.round(Number((await studio.getByTestId('template-duration').textContent())!.replace('s', '')) * 30);
    const progress = await recordProgress(app);
    const output = await renderFromDialog(app, studio);

    const seen = await progress();
    expect(seen[0], label).toBe(0);
    expect(seen.length, `${label}: ${seen.join(', ')}`).toBeGreaterThan(1);
    expect(seen.every((value, i) => i === 0 || value >= seen[i - 1]), `${label}: ${seen.join(', ')}`).toBe(true);

    const video = dialogOf(app).locator('video');
    await expect(video).toHaveAttribute('src', `/_media/?path=${encodeURIComponent(output)}`);
    await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.readyState >= 2 && !v.paused && v.currentTime > 0), { timeout: 20_000 }).toBe(true);
    expect(await video.evaluate((v: HTMLVideoElement) => [v.videoWidth, v.videoHeight])).toEqual([820, 312]);

    expect(output.startsWith(path.join(devhost.home, 'Videos/Kadrilux/'))).toBe(true);
    const probed = probe(output);
    expect([probed.width, probed.height]).toEqual([820, 312]);
    expect(probed.duration).toBeCloseTo(frames / 30, 0);
    const record = JSON.parse(readFileSync(`${output}.provenance.json`, 'utf8')) as { output_sha256: string; sources: { file: string; sha256: string }[] };
    expect(record.output_sha256).toBe(sha256(output));
    expect(record.sources.length, label).toBeGreaterThan(0);
    for (const source of record.sources) expect(sha256(path.join(`${output}.provenance`, source.file))).toBe(source.sha256);

    if (label === 'Waveform Visualizer') {
      await app.screenshot({ path: path.join(screenshotFolder, 'templates-dialog-done-1100x750.png') });
    }
    await dialogOf(app).getByRole('button', { name: 'Close' }).click();
    await expect(dialogOf(app)).toBeHidden();
  }
});

test('a slideshow of three dropped images, the second removed, sends the first and the third as images.0 and images.1', async ({ app, devhost }) => {
  const { images, studio } = await setUp(app, devhost);
  await chooseTemplate(studio, 'Slideshow (Ken Burns)');
  await expect(previewOf(studio)).toContainText('Drop images on the preview to build a slideshow');
  await devhost.drop(PREVIEW_DROP, ...images);
  await expect(studio.getByText('Images (3)')).toBeVisible();
  await expect(studio.getByTestId('template-duration')).toHaveText('7.8s');
  await expect(studio.getByRole('slider', { name: 'Duration' })).toBeDisabled();

  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  await expect(dialogOf(app)).toContainText('7.8s at 30 fps');
  await expect(dialogOf(app)).toContainText('1080 x 1080');
  await app.keyboard.press('Escape');
  await expect(dialogOf(app)).toBeHidden();

  await studio.getByRole('button', { name: 'Remove images 2' }).click();
  await expect(studio.getByText('Images (2)')).toBeVisible();
  await expect(studio.getByRole('group', { name: 'Images 2: blue.png' })).toBeVisible();
  await expect(studio.getByTestId('template-duration')).toHaveText('5.4s');

  const requests: unknown[] = [];
  app.on('request', (request) => {
    const body = request.postDataJSON() as { method?: string; args?: unknown[] } | null;
    if (request.url().endsWith('/_bridge/call') && body?.method === 'Render') requests.push(body.args?.[0]);
  });
  await renderFromDialog(app, studio);
  expect(requests).toHaveLength(1);
  const sent = requests[0] as { assets: Record<string, string>; props: Record<string, unknown>; durationInFrames: number; templateId: string };
  expect(sent.assets).toEqual({ 'images.0': images[0], 'images.1': images[2] });
  expect(sent.props).not.toHaveProperty('images');
  expect(sent.props).toMatchObject({ secondsPerImage: 3, transitionDuration: 0.6, transitionType: 'fade', vignette: true });
  expect(sent).toMatchObject({ templateId: 'KenBurnsSlideshow', durationInFrames: 162 });
});

test('drops on the preview go by kind: a video does not fit a slideshow, a second audio file replaces the first', async ({ app, devhost }) => {
  const { media, studio } = await setUp(app, devhost);
  await chooseTemplate(studio, 'Slideshow (Ken Burns)');
  const drop = studio.locator(`[data-native-drop-id="${PREVIEW_DROP}"]`);

  // Dragged inside the page, the kind is known before the drop, and refused at once.
  const leave = await dragOver(app, drop, 'video/mp4');
  await expect(drop).toContainText('Not supported');
  await expect(drop).toContainText("This template doesn't accept video files");
  await leave();
  const stay = await dragOver(app, drop, 'image/png');
  await expect(drop).toContainText('Drop to add to template');
  await expect(drop).toContainText('Drop image / audio to use as an asset');
  await stay();

  await devhost.drop(PREVIEW_DROP, media.video);
  await expect(studio.getByRole('status')).toHaveText("video files don't fit this template (expects image / audio)");
  await expect(studio.getByText('Images (0)')).toBeVisible();

  await chooseTemplate(studio, 'Waveform Visualizer');
  await expect(previewOf(studio)).toContainText('Drop an audio file on the preview');
  await dropInPage(app, drop, media.audio, 'first tone.wav', 'audio/wav');
  await expect(studio.getByRole('status')).toHaveText('Added first tone.wav → Audio file');
  await expect(studio.getByRole('group', { name: 'Audio file: first tone.wav' })).toBeVisible();
  await expect(previewOf(studio).locator('audio')).toHaveCount(1);

  const second = path.join(devhost.home, 'media', 'second.mp3');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3', second]);
  await devhost.drop(PREVIEW_DROP, second);
  await expect(studio.getByRole('status')).toHaveText('Added second.mp3 → Audio file');
  await expect(studio.getByRole('group', { name: 'Audio file: second.mp3' })).toBeVisible();
  await expect(studio.getByRole('group', { name: 'Audio file: first tone.wav' })).toBeHidden();
  await expect(previewOf(studio).locator('audio')).toHaveAttribute('src', `/_media/?path=${encodeURIComponent(second)}`);

  // Back on the slideshow, its own state is still there; text edits survive a switch too.
  await chooseTemplate(studio, 'Text Overlay');
  await studio.getByLabel('Text', { exact: true }).fill('Kept across switches');
  await chooseTemplate(studio, 'Slideshow (Ken Burns)');
  await chooseTemplate(studio, 'Text Overlay');
  await expect(studio.getByLabel('Text', { exact: true })).toHaveValue('Kept across switches');
  await studio.getByRole('button', { name: 'Reset template' }).click();
  await expect(studio.getByLabel('Text', { exact: true })).toHaveValue('Make videos\nwith Kadrilux');
});

test("leaving the tab keeps every template's fields, files and format, and the hidden studio plays nothing", async ({ app, devhost }) => {
  const { media, images, studio } = await setUp(app, devhost);
  await studio.getByLabel('Text', { exact: true }).fill('Kept across tabs');
  await studio.getByRole('button', { name: '16:9', exact: true }).click();
  await chooseTemplate(studio, 'Slideshow (Ken Burns)');
  await devhost.drop(PREVIEW_DROP, ...images);
  await expect(studio.getByText('Images (3)')).toBeVisible();
  await chooseTemplate(studio, 'Waveform Visualizer');
  await devhost.drop(PREVIEW_DROP, media.audio);
  await expect(previewOf(studio).locator('audio')).toHaveCount(1);

  await app.getByRole('tab', { name: 'Image + Audio' }).click();
  await expect(app.locator('#workspace-templates audio, #workspace-templates video')).toHaveCount(0);
  await app.getByRole('tab', { name: 'Templates' }).click();

  await expect(studio.getByRole('group', { name: 'Audio file: tone.wav' })).toBeVisible();
  await expect(previewOf(studio).locator('audio')).toHaveCount(1);
  await chooseTemplate(studio, 'Slideshow (Ken Burns)');
  await expect(studio.getByText('Images (3)')).toBeVisible();
  await chooseTemplate(studio, 'Text Overlay');
  await expect(studio.getByLabel('Text', { exact: true })).toHaveValue('Kept across tabs');
  await expect(studio.getByRole('button', { name: '16:9', exact: true })).toHaveAttribute('aria-pressed', 'true');
});

test("Custom takes a size of the user's own, refuses one the renderer cannot make, keeps it per template, and renders it", async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const { studio } = await setUp(app, devhost);
  await studio.getByRole('slider', { name: 'Duration' }).fill('1');
  await studio.getByRole('button', { name: 'Custom' }).click();
  await expect(studio.getByRole('button', { name: 'Custom' })).toHaveAttribute('aria-pressed', 'true');
  const size = studio.getByRole('group', { name: 'Custom size' });
  await size.getByLabel('Width in pixels').fill('641');
  await expect(size.getByRole('alert')).toHaveText('Width and height must be even numbers from 16 to 4096.');
  await expect(studio.getByRole('button', { name: 'Render to MP4' })).toBeDisabled();
  await size.getByLabel('Width in pixels').fill('640');
  await size.getByLabel('Height in pixels').fill('360');
  await expect(size).toContainText('Shape 16:9');

  await chooseTemplate(studio, 'Waveform Visualizer');
  await expect(studio.getByRole('group', { name: 'Custom size' })).toHaveCount(0);
  await chooseTemplate(studio, 'Text Overlay');
  await expect(size.getByLabel('Width in pixels')).toHaveValue('640');

  await expectRenderedAt(app, studio, 640, 360);
});

test("X's 16:9 format renders, at the size the dialog says", async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const { studio } = await setUp(app, devhost);
  await studio.getByRole('slider', { name: 'Duration' }).fill('1');
  await studio.getByRole('button', { name: '16:9 X' }).click();
  await expect(studio.getByRole('button', { name: '16:9 X' })).toHaveAttribute('title', /^1200 x 676/);
  await expectRenderedAt(app, studio, 1200, 676);
});

test('the dialog while rendering: Escape and the backdrop do nothing, Cancel says Cancelled calmly and offers to render again', async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const { studio } = await setUp(app, devhost);
  await studio.getByRole('slider', { name: 'Duration' }).fill('30');
  await studio.getByRole('button', { name: '16:9', exact: true }).click();
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  const dialog = dialogOf(app);

  // The render's answer is held back, so what the dialog shows before and after it can be seen.
  let release: () => void = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  await app.route('**/_bridge/call', async (route) => {
    if (!route.request().postData()?.includes('"Render"')) return route.continue();
    const response = await route.fetch({ timeout: 0 });
    await released;
    await route.fulfill({ response });
  });
  await dialog.getByRole('button', { name: 'Render', exact: true }).click();
  await expect(dialog).toContainText('Rendering, please keep this window open.');
  await expect(dialog.getByText(/^Frame \d+ of 900$/)).toBeVisible({ timeout: 30_000 });
  await expect(dialog.getByRole('button', { name: 'Close' })).toBeDisabled();
  await app.keyboard.press('Escape');
  await app.locator('.tpl-backdrop').click({ position: { x: 10, y: 400 } });
  await expect(dialog).toContainText('Rendering, please keep this window open.');

  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await expect(dialog.getByRole('status')).toHaveText(/^Cancelled/);
  // The backend's answer to a cancelled render is the cancellation: no warning, no error.
  const answered = app.waitForResponse((r) => r.url().endsWith('/_bridge/call') && (r.request().postData() ?? '').includes('"Render"'));
  release();
  await answered;
  await expect(dialog.getByRole('status')).toHaveText(/^Cancelled/);
  await expect(dialog.getByRole('alert')).toHaveCount(0);
  await expect(dialog.getByRole('button', { name: 'Try again' })).toHaveCount(0);
  await dialog.getByRole('button', { name: 'Render again' }).click();
  await expect(dialog.getByRole('button', { name: 'Render', exact: true })).toBeVisible();
  await expect(dialog).toContainText('Export this template with the selected format and duration.');
  await app.unrouteAll({ behavior: 'wait' });
});

test('progress from another render after this one is done does not bring the progress view back', async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const { studio } = await setUp(app, devhost);
  await studio.getByRole('button', { name: 'FB Cover' }).click();
  const output = await renderFromDialog(app, studio);
  const dialog = dialogOf(app);

  // A second listener on the page's event stream counts what reaches the page.
  await app.evaluate(() => {
    const received: string[] = [];
    (window as unknown as { __events: string[] }).__events = received;
    const source = new EventSource('/_bridge/events');
    source.onmessage = (message) => received.push(String(message.data));
    return new Promise<void>((resolve) => (source.onopen = () => resolve()));
  });
  // Another client renders: its "template:progress" events reach this page too.
  await devhost.call('TemplateService', 'Render', { templateId: 'TextOverlay', width: 320, height: 240, durationInFrames: 120, props: { text: 'again' } });
  await expect
    .poll(() => app.evaluate(() => (window as unknown as { __events: string[] }).__events.filter((e) => e.includes('template:progress')).length))
    .toBeGreaterThan(0);
  await expect(dialog).toContainText('Render complete.');
  await expect(dialog.getByRole('progressbar')).toHaveCount(0);
  await expect(dialog.locator('.tpl-done__path')).toHaveText(output);
  // A button to the save dialog (render-folder.test.ts), no longer a link WebKit would save unasked.
  await expect(dialog.getByRole('button', { name: 'Save a copy' })).toBeVisible();
  await dialog.getByRole('button', { name: 'Reveal in file manager' }).click();
  await expect.poll(() => devhost.opened()).toContain(path.dirname(output));
  await dialog.getByRole('button', { name: 'Render again' }).click();
  await expect(dialog).toContainText('Export this template with the selected format and duration.');
  await app.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
});

test('the four previews and the dialog at 1100 x 750: saved as pictures, with no serious accessibility findings', async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const { media, images, studio } = await setUp(app, devhost);
  const shots: [Templates, string, () => Promise<void>][] = [
    ['Text Overlay', 'text-overlay', async () => {}],
    ['Animated Caption', 'animated-caption', async () => {
      await studio.getByRole('button', { name: 'Tiktok', exact: true }).click();
    }],
    ['Slideshow (Ken Burns)', 'slideshow', async () => {
      await devhost.drop(PREVIEW_DROP, ...images);
      await expect(studio.getByText('Images (3)')).toBeVisible();
    }],
    ['Waveform Visualizer', 'waveform', async () => {
      await devhost.drop(PREVIEW_DROP, media.audio, media.image);
      await studio.getByLabel('Title (optional)').fill('Night drive');
      await expect(previewOf(studio).locator('.tpl-bar')).toHaveCount(64);
    }],
  ];
  for (const [label, slug, fill] of shots) {
    await chooseTemplate(studio, label);
    await fill();
    await expect(previewOf(studio)).toBeVisible();
    await app.screenshot({ path: path.join(screenshotFolder, `templates-${slug}-1100x750.png`) });
    expect(await seriousFindings(app), label).toEqual([]);
  }
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  await app.screenshot({ path: path.join(screenshotFolder, 'templates-dialog-idle-1100x750.png') });
  expect(await seriousFindings(app), 'render dialog').toEqual([]);
});

test('bad input degrades the preview without breaking it; the dialog shows the backend message and the values stay', async ({ app, devhost }) => {
  test.setTimeout(120_000);
  const failures: string[] = [];
  app.on('pageerror', (error) => failures.push(error.message));
  const { studio } = await setUp(app, devhost);
  const folder = path.join(devhost.home, 'media');

  // An image that is not one, and an audio file with no audio in it.
  const broken = path.join(folder, 'broken.png');
  writeFileSync(broken, 'not a picture at all');
  await devhost.drop(PREVIEW_DROP, broken);
  await expect(previewOf(studio)).toContainText('The image could not be loaded');
  await expect(studio.getByRole('status')).toHaveText('Added broken.png → Background image');
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  // The summary speaks the form's words: the template's name and the files' names.
  const summary = dialogOf(app).locator('.tpl-summary');
  await expect(summary).toContainText('Text Overlay');
  await expect(summary).toContainText('broken.png');
  await expect(summary).not.toContainText('TextOverlay');
  await expect(summary).not.toContainText('Assets');
  await expect(studio).not.toContainText('TextOverlay');
  await dialogOf(app).getByRole('button', { name: 'Render', exact: true }).click();
  await expect(dialogOf(app).getByRole('alert')).toContainText('imagePath');
  await app.keyboard.press('Escape');
  await expect(studio.getByRole('group', { name: 'Background image: broken.png' })).toBeVisible();

  await chooseTemplate(studio, 'Waveform Visualizer');
  const silent = path.join(folder, 'silent.m4a');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=64x64:duration=1', '-c:v', 'libx264', '-f', 'mp4', silent]);
  await devhost.drop(PREVIEW_DROP, silent);
  await expect(studio.getByRole('group', { name: 'Audio file: silent.m4a' })).toBeVisible();
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  await dialogOf(app).getByRole('button', { name: 'Render', exact: true }).click();
  await expect(dialogOf(app).getByRole('alert')).toContainText('FFmpeg render failed');
  await app.keyboard.press('Escape');

  // A file deleted after it was chosen.
  rmSync(silent);
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  await dialogOf(app).getByRole('button', { name: 'Render', exact: true }).click();
  await expect(dialogOf(app).getByRole('alert')).toContainText('audioPath');
  await app.keyboard.press('Escape');

  // A caption far too long, with emoji and right-to-left words.
  await chooseTemplate(studio, 'Animated Caption');
  const caption = Array.from('שלום 👋🏽 مرحبا world '.repeat(300)).slice(0, 5000).join('');
  await studio.getByLabel('Caption text').fill(caption);
  await expect(previewOf(studio).locator('[data-word]')).toBeVisible();
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  await dialogOf(app).getByRole('button', { name: 'Render', exact: true }).click();
  await expect(dialogOf(app).getByRole('alert')).toContainText('caption must contain');
  await app.keyboard.press('Escape');
  await expect(studio.getByLabel('Caption text')).toHaveValue(caption);
  await chooseTemplate(studio, 'Text Overlay');
  await studio.getByLabel('Text', { exact: true }).fill('مرحبا 👋 שלום\nemoji 🎬🎞️ and right to left');
  await expect(previewOf(studio)).toBeVisible();
  await expect(studio.getByRole('group', { name: 'Background image: broken.png' })).toBeVisible();
  expect(failures).toEqual([]);
});
