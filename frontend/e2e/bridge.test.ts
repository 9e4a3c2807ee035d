import { Devhost, expect, test } from './devhost';

test('the page loads from the devhost and a call travels the bridge', async ({ app }) => {
  await expect(app.locator('.titlebar__title')).toHaveText('Kadrilux');
  // The version comes from PreferencesService.GetVersion over the HTTP bridge.
  await expect(app.locator('.titlebar__version')).toHaveText('v0.4.39');
});

test('an event a service sends after ready reaches the component that listens', async ({ page }) => {
  // Without ffmpeg on the PATH the FFmpeg service ends its detection "missing" and says
  // so in an "ffmpeg:status" event after the page reported ready.
  const devhost = await Devhost.start({ PATH: '/nonexistent' });
  try {
    await page.goto(`${devhost.origin}/?token=${devhost.token}`);
    const notice = page.getByRole('alertdialog');
    await expect(notice).toBeVisible();
    await expect(notice.getByRole('button', { name: 'Download FFmpeg' })).toBeVisible();
  } finally {
    await devhost.stop();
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
  expect(unknown).toEqual({ ok: false, error: 'unknown method DemoService.Nope' });
  const malformed = await fetch(`${devhost.origin}/_bridge/call`, {
    method: 'POST',
    headers: { 'X-Kadrilux-Token': devhost.token },
    body: '{not json',
  });
  expect(malformed.status).toBe(400);
});
