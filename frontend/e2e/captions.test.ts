import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Locator } from '@playwright/test';
import { expect, test, type Devhost } from './devhost';
import { speakingClip } from './speech';
import { chooseTemplate, openStudio, PREVIEW_DROP, renderFromDialog } from './templates-studio';

async function captionWithClip(app: Parameters<typeof openStudio>[0], devhost: Devhost, clip: string): Promise<Locator> {
  const studio = await openStudio(app, devhost);
  await chooseTemplate(studio, 'Animated Caption');
  await devhost.drop(PREVIEW_DROP, clip);
  await expect(studio.getByRole('group', { name: `Video: ${path.basename(clip)}` })).toBeVisible();
  return studio;
}

test('Transcribe fills the caption with the spoken words and their times, a word edit keeps its time, and the timed caption renders', async ({ app, devhost }) => {
  const clip = speakingClip(path.join(devhost.home, 'media'), 'talk', 1);
  const studio = await captionWithClip(app, devhost, clip);

  await studio.getByRole('button', { name: 'Transcribe' }).click();
  const words = studio.getByRole('list', { name: 'Timed words' });
  await expect(words).toBeVisible({ timeout: 60_000 });
  const caption = studio.getByLabel('Caption text');
  // The offline engine does not hear every word of a synthetic voice (how well it hears is
  // the engine's own tests' concern); some of the sentence's words it does.
  await expect(caption).toHaveValue(/over the lazy/);
  const heard = (await caption.inputValue()).split(' ');
  await expect(words.getByRole('listitem')).toHaveCount(heard.length);

  // The last word renamed: the caption follows, the word keeps its place in time.
  const last = words.getByRole('listitem').last();
  const time = await last.locator('.caption-words__time').textContent();
  await last.getByRole('textbox').fill('tonight');
  await expect(caption).toHaveValue([...heard.slice(0, -1), 'tonight'].join(' '));
  await expect(last.locator('.caption-words__time')).toHaveText(time!);

  // Subtitles are saved through a dialog of their own kind: its filter and ending are the
  // format's, not the video's (a name typed without an ending gets the format's).
  const subs = path.join(devhost.home, 'subs');
  mkdirSync(subs, { recursive: true });
  for (const format of ['SRT', 'VTT']) {
    await devhost.queueDialogs(path.join(subs, 'my words'));
    await studio.getByRole('button', { name: `Save subtitles (${format})` }).click();
    const saved = path.join(subs, `my words.${format.toLowerCase()}`);
    await expect(studio.getByRole('status').filter({ hasText: 'Subtitles saved to' })).toHaveText(`Subtitles saved to ${saved}`);
    expect(readFileSync(saved, 'utf8')).toContain('tonight');
    expect((await devhost.dialogs()).at(-1)!.defaultName).toBe(`captions.${format.toLowerCase()}`);
  }

  await studio.getByRole('button', { name: 'FB Cover' }).click();
  const output = await renderFromDialog(app, studio);
  // The words went with the request: the caption was drawn from their timed list, which
  // the record keeps among the render's inputs.
  const record = JSON.parse(readFileSync(`${output}.provenance.json`, 'utf8')) as { sources: { file: string }[] };
  expect(record.sources.map((s) => path.extname(s.file))).toEqual(['.mp4', '.ffconcat']);
});

test('Cancel ends a running transcription with the backend message and keeps the caption text', async ({ app, devhost }) => {
  const clip = speakingClip(path.join(devhost.home, 'media'), 'long talk', 15);
  const studio = await captionWithClip(app, devhost, clip);
  const caption = studio.getByLabel('Caption text');
  await caption.fill('my own words');

  await studio.getByRole('button', { name: 'Transcribe' }).click();
  await expect(studio.getByRole('progressbar', { name: 'Transcription progress' })).toBeVisible();
  await studio.getByRole('button', { name: 'Cancel' }).click();
  await expect(studio.getByRole('alert')).toHaveText('transcription cancelled', { timeout: 30_000 });
  await expect(caption).toHaveValue('my own words');
  await expect(studio.getByRole('list', { name: 'Timed words' })).toHaveCount(0);
  await expect(studio.getByRole('button', { name: 'Transcribe' })).toBeEnabled();
});
