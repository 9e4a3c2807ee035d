import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Devhost, expect, test } from './devhost';

test('the page loads from the devhost and a call travels the bridge', async ({ app }) => {
  await expect(app.locator('.titlebar__title')).toHaveText('Kadrilux');
  // The version comes from PreferencesService.GetVersion over the HTTP bridge.
  await expect(app.locator('.titlebar__version')).toHaveText('v0.4.39');
});

test('an event a service sends after ready reaches the component that listens', async ({ page }) => {
  // FFmpeg is found at start, so the page's own status question answers "ready"; only the
  // "ffmpeg:status" events of a later detection can tell the page that it has gone.
  const bin = mkdtempSync(path.join(tmpdir(), 'kadrilux-path-'));
  for (const tool of ['ffmpeg', 'ffprobe']) symlinkSync(`/usr/bin/${tool}`, path.join(bin, tool));
  const devhost = await Devhost.start({ PATH: bin });
  try {
    // Events sent before the page reports ready are dropped by design: wait for it.
    const ready = page.waitForResponse('**/_bridge/ready');
    await page.goto(`${devhost.origin}/?token=${devhost.token}`);
    await ready;
    await expect(page.locator('.titlebar__version')).toHaveText('v0.4.39');
    const notice = page.getByRole('alertdialog');
    await expect(notice).toBeHidden();
    // A Redetect while the start's detection still runs is dropped (never doubled): the
    // tools go only once that one has ended.
    await expect
      .poll(async () => (await devhost.call<{ state: string }>('FFmpegService', 'GetStatus')).state, { timeout: 30_000 })
      .toBe('ready');
    rmSync(bin, { recursive: true });
    await devhost.call('FFmpegService', 'Redetect');
    await expect(notice).toBeVisible({ timeout: 30_000 });
    await expect(notice.getByRole('button', { name: 'Download FFmpeg' })).toBeVisible();
  } finally {
    await devhost.stop();
    rmSync(bin, { recursive: true, force: true });
  }
});

test('the bridge refuses strangers', async ({ devhost }) => {
  const response = await fetch(`${devhost.origin}/_bridge/call`, {
    method: 'POST',
    body: JSON.stringify({ service: 'DemoService', method: 'GetState', args: [] }),
  });
  expect(response.status).toBe(403);
  const answer = await devhost.post('/_bridge/call', { service: 'DemoService', method: 'GetState', args: [] });
  expect(answer).toEqual({ ok: true, result: { active: false } });
  const unknown = await devhost.post('/_bridge/call', { service: 'DemoService', method: 'Nope', args: [] });
  expect(unknown).toEqual({ ok: false, error: 'unknown method DemoService.Nope', code: 'not_found' });
  const malformed = await fetch(`${devhost.origin}/_bridge/call`, {
    method: 'POST',
    headers: { 'X-Kadrilux-Token': devhost.token },
    body: '{not json',
  });
  expect(malformed.status).toBe(400);
});

test('the devhost refuses bodies nested beyond 64 levels and goes on answering', async ({ devhost }) => {
  const deep = '['.repeat(100_000) + ']'.repeat(100_000);
  const post = (route: string, body: string) =>
    fetch(devhost.origin + route, { method: 'POST', headers: { 'X-Kadrilux-Token': devhost.token }, body });
  for (const [route, body] of [
    ['/_bridge/call', `{"service":"DemoService","method":"GetState","args":${deep}}`],
    ['/_devhost/drop', `{"paths":[],"details":${deep}}`],
  ]) {
    const response = await post(route, body);
    expect(response.status).toBe(400);
    expect(await response.json()).toEqual({ ok: false, error: 'request body is nested deeper than 64 levels' });
  }
  const answer = await devhost.post('/_bridge/call', { service: 'DemoService', method: 'GetState', args: [] });
  expect(answer).toEqual({ ok: true, result: { active: false } });
});
