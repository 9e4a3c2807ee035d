import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from './devhost';
import { makeMedia, probe } from './media';

test('a video and a new sound track, both trimmed, dropped by the shell and exported', async ({ app, devhost }) => {
  const media = makeMedia(path.join(devhost.home, 'media'));
  const output = path.join(devhost.home, 'exports', 'replaced.mp4');
  mkdirSync(path.dirname(output));
  await app.getByRole('tab', { name: 'Replace Audio' }).click();
  const workspace = app.getByRole('region', { name: 'Replace Audio' });
  await expect(workspace.getByRole('button', { name: 'Video: drop file or click to browse' })).toBeVisible();

  // The video on its own zone, the audio anywhere on the workspace.
  await devhost.drop('replace-audio-video', media.video);
  const videoTrimmer = workspace.getByRole('region', { name: 'Video trimmer' });
  await expect(videoTrimmer.getByLabel('End')).toHaveValue('8.0');
  await devhost.drop('replace-audio-workspace', media.audio);
  const audioTrimmer = workspace.getByRole('region', { name: 'Audio trimmer' });
  await expect(audioTrimmer.getByLabel('End')).toHaveValue('10.0');
  await expect(workspace.getByRole('group', { name: 'Video: clip.mp4' })).toBeVisible();
  await expect(workspace.getByRole('group', { name: 'Audio: tone.wav' })).toBeVisible();

  // Hovering the video's waveform while paused shows that moment in the preview: the scrub
  // strip's nearest picture at once, then the video itself when its seek lands.
  const picture = workspace.locator('.scrub-frame__picture');
  await expect(picture).toHaveCSS('background-image', /url\(/);
  await picture.evaluate((element: HTMLElement) => {
    const seen: string[] = [];
    (window as unknown as { scrubSeen: string[] }).scrubSeen = seen;
    new MutationObserver(() => seen.push(element.hidden ? 'hidden' : `shown ${element.dataset.time}`)).observe(element, {
      attributes: true,
    });
  });
  const videoWave = videoTrimmer.getByRole('img', { name: 'Video waveform' });
  const videoBox = (await videoWave.boundingBox())!;
  await app.mouse.move(videoBox.x + videoBox.width / 2, videoBox.y + videoBox.height / 2);
  await expect.poll(() => workspace.locator('video').evaluate((v: HTMLVideoElement) => v.currentTime)).toBeCloseTo(4, 0);
  await expect(picture).toBeHidden();
  const seen = await app.evaluate(() => (window as unknown as { scrubSeen: string[] }).scrubSeen);
  expect(seen.slice(seen.indexOf('shown 4'))).toContain('hidden');
  await app.mouse.move(videoBox.x + videoBox.width / 2, videoBox.y - 40);

  // Video 1.0 to 6.0 by keyboard in the number fields; audio from 2.0 by its handle.
  const videoEnd = videoTrimmer.getByLabel('End');
  await videoEnd.fill('6');
  await videoEnd.press('Enter');
  const videoStart = videoTrimmer.getByLabel('Start');
  for (let i = 0; i < 10; i++) await videoStart.press('ArrowUp');
  await expect(videoStart).toHaveValue('1.0');
  await expect(videoEnd).toHaveValue('6.0');

  const audioWave = audioTrimmer.getByRole('img', { name: 'Audio waveform' });
  const audioBox = (await audioWave.boundingBox())!;
  await app.mouse.move(audioBox.x + 2, audioBox.y + audioBox.height / 2);
  await app.mouse.down();
  await app.mouse.move(audioBox.x + audioBox.width * 0.2, audioBox.y + audioBox.height / 2, { steps: 8 });
  await app.mouse.up();
  await expect(audioTrimmer.getByLabel('Start')).toHaveValue('2.0');

  // Before the export: its length, and the result seen and heard together from both in points.
  await expect(workspace.getByText('Output length:')).toContainText('00:05.0');
  await app.evaluate(() => {
    const plays: string[] = [];
    (window as unknown as { plays: string[] }).plays = plays;
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      plays.push(`${this.tagName} ${decodeURIComponent(this.src).split('/').pop()} ${this.currentTime.toFixed(1)}`);
      return play.call(this);
    };
  });
  await workspace.getByRole('button', { name: 'Preview result' }).click();
  await expect(workspace.getByRole('button', { name: 'Stop preview' })).toBeVisible();
  await expect.poll(() => workspace.locator('video').evaluate((v: HTMLVideoElement) => v.currentTime)).toBeGreaterThan(2);
  // It ends by itself once the output's five seconds have played.
  await expect(workspace.getByRole('button', { name: 'Preview result' })).toBeVisible({ timeout: 15_000 });
  expect(await workspace.locator('video').evaluate((v: HTMLVideoElement) => v.paused)).toBe(true);
  const plays = await app.evaluate(() => (window as unknown as { plays: string[] }).plays);
  expect(plays.sort()).toEqual(['AUDIO tone.wav 2.0', 'VIDEO clip.mp4 1.0']);

  await devhost.queueDialogs(output);
  await workspace.getByRole('button', { name: 'Export Video' }).click();
  await expect(workspace.getByText('Exported!')).toBeVisible({ timeout: 120_000 });

  expect(existsSync(`${output}.provenance.json`)).toBe(true);
  const result = probe(output);
  expect([result.width, result.height]).toEqual([640, 360]);
  expect(result.codecs.sort()).toEqual(['aac', 'h264']);
  expect(result.duration).toBeGreaterThan(4.8);
  expect(result.duration).toBeLessThan(5.2);
  const command = devhost.log().split('\n').find((line) => line.includes('Replacing audio')) ?? '';
  expect(command).toMatch(/-ss 1\.000 -i \S+clip\.mp4 -ss 2\.000 -i \S+tone\.wav/);
  expect(command).toContain('-t 5.000');
});

test('a .gif dropped on the workspace is ignored and an .mkv loads as the video', async ({ app, devhost }) => {
  const media = makeMedia(path.join(devhost.home, 'media'));
  await app.getByRole('tab', { name: 'Replace Audio' }).click();
  const workspace = app.getByRole('region', { name: 'Replace Audio' });
  const asked: string[] = [];
  app.on('request', (request) => {
    if (request.url().endsWith('/_bridge/call')) asked.push(request.postData() ?? '');
  });

  await expect(workspace.getByRole('button', { name: 'Video: drop file or click to browse' })).toBeVisible();
  await devhost.drop('replace-audio-workspace', media.video);
  await expect(workspace.getByRole('region', { name: 'Video trimmer' }).getByLabel('End')).toHaveValue('8.0');

  await devhost.drop('replace-audio-workspace', media.gif);
  await devhost.drop('replace-audio-workspace', media.mkv);
  await expect(workspace.getByRole('group', { name: 'Video: other clip.mkv' })).toBeVisible();
  await expect(workspace.getByRole('region', { name: 'Video trimmer' }).getByLabel('End')).toHaveValue('5.0');
  expect(asked.some((body) => body.includes('anim.gif'))).toBe(false);
  expect(asked.some((body) => body.includes('other clip.mkv'))).toBe(true);
});

test('sound is no video: an .mp3 on the video zone is refused, a sound-only .mp4 fails to load', async ({ app, devhost }) => {
  const media = makeMedia(path.join(devhost.home, 'media'));
  await app.getByRole('tab', { name: 'Replace Audio' }).click();
  const workspace = app.getByRole('region', { name: 'Replace Audio' });
  const videoZone = workspace.getByRole('button', { name: 'Video: drop file or click to browse' });
  const song = path.join(devhost.home, 'media', 'song.mp3');
  copyFileSync(media.audio, song);
  await devhost.drop('replace-audio-video', song);
  await expect(videoZone.getByRole('alert')).toHaveText(/song\.mp3 is not a supported video file/);
  await expect(workspace.getByRole('button', { name: 'Play' })).toHaveCount(0);

  const soundOnly = path.join(devhost.home, 'media', 'sound only.mp4');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-i', media.audio, '-c:a', 'aac', soundOnly]);
  await devhost.drop('replace-audio-video', soundOnly);
  await expect(workspace.getByRole('group', { name: 'Video: sound only.mp4' }).getByRole('alert')).toHaveText(
    'Failed to load video file: there is no picture in it',
  );
  await devhost.drop('replace-audio-workspace', media.audio);
  await expect(workspace.getByRole('button', { name: 'Export Video' })).toBeDisabled();
});
