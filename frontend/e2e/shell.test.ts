import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Devhost, expect, test } from './devhost';

type Status = { state: string };

test('the FFmpeg notice follows the status until it is dismissed', async ({ page }) => {
  // A PATH holding nothing at first; the real tools are linked into it later.
  const bin = mkdtempSync(path.join(tmpdir(), 'kadrilux-path-'));
  const devhost = await Devhost.start({ PATH: bin });
  try {
    await page.goto(`${devhost.origin}/?token=${devhost.token}`);
    const notice = page.getByRole('alertdialog');
    await expect(notice).toContainText('FFmpeg unavailable');
    await expect(notice).toContainText('FFmpeg was not found, so videos cannot be generated yet.');
    await expect(notice.getByRole('button', { name: 'Download FFmpeg' })).toBeVisible();
    // The system's own package is the other way to get it, said in the system's words.
    await expect(notice).toContainText('sudo apt install ffmpeg');
    await expect(notice).toContainText('sudo dnf install ffmpeg');
    await notice.getByText('Details').click();
    // The folders of PATH are among those searched, not only the app's own.
    await expect(notice.getByRole('listitem').filter({ hasText: bin })).toBeVisible();
    const searched = notice.getByRole('listitem').filter({ hasText: path.join(devhost.home, '.config/kadrilux/bin') });
    await expect(searched).toBeVisible();
    expect(await searched.evaluate((item) => getComputedStyle(item).fontFamily)).toContain('JetBrains Mono');

    for (const tool of ['ffmpeg', 'ffprobe']) symlinkSync(`/usr/bin/${tool}`, path.join(bin, tool));
    await notice.getByRole('button', { name: 'Check again' }).click();
    await expect(notice).toBeHidden();
    await expect.poll(async () => (await devhost.call<Status>('FFmpegService', 'GetStatus')).state, { timeout: 30_000 }).toBe('ready');
    await expect(notice).toBeHidden();

    // Gone again: a new "missing" status brings the notice back, until it is dismissed.
    rmSync(path.join(bin, 'ffmpeg'));
    rmSync(path.join(bin, 'ffprobe'));
    await devhost.call('FFmpegService', 'Redetect');
    await expect(notice).toBeVisible({ timeout: 30_000 });
    await notice.getByRole('button', { name: 'Dismiss' }).click();
    await expect(notice).toBeHidden();
    // The focus goes to the title bar's badge, which keeps the status within reach.
    const badge = page.getByRole('button', { name: 'FFmpeg', exact: true });
    await expect(badge).toBeFocused();
    await devhost.call('FFmpegService', 'Redetect');
    await expect.poll(async () => (await devhost.call<Status>('FFmpegService', 'GetStatus')).state, { timeout: 30_000 }).toBe('missing');
    await page.waitForTimeout(300);
    await expect(notice).toBeHidden();

    // The badge brings the notice back: it takes the focus, sits 60 px below the title bar,
    // and Escape sends it away to the badge again.
    await badge.click();
    await expect(notice).toBeFocused();
    const gap = () =>
      page.evaluate(
        () => document.querySelector('.ffmpeg-notice')!.getBoundingClientRect().top - document.querySelector('.titlebar')!.getBoundingClientRect().bottom,
      );
    await expect.poll(gap).toBe(60);
    await page.keyboard.press('Escape');
    await expect(notice).toBeHidden();
    await expect(badge).toBeFocused();
  } finally {
    await devhost.stop();
    rmSync(bin, { recursive: true, force: true });
  }
});

test('"AI Generate" stays disabled until the start-up state has answered', async ({ page, devhost }) => {
  // The backend is slow to answer the state query: the page must wait for it.
  let answer: () => void = () => {};
  const answered = new Promise<void>((resolve) => (answer = resolve));
  await page.route('**/_bridge/call', async (route) => {
    if (route.request().postData()?.includes('"DemoService"')) await answered;
    await route.continue();
  });
  await page.goto(`${devhost.origin}/?token=${devhost.token}`);
  const tab = page.getByRole('tab', { name: 'AI Generate' });
  await expect(page.locator('.titlebar__version')).toHaveText('v0.4.39');
  await expect(tab).toBeDisabled();
  await page.getByRole('tab', { name: 'Replace Audio' }).focus();
  // Arrow keys walk past it too.
  await page.keyboard.press('ArrowRight');
  await expect(page.getByRole('tab', { name: 'Templates' })).toHaveAttribute('aria-selected', 'true');
  answer();
  await expect(tab).toBeEnabled();
});

test('the notices are fetched once, the first time they are opened, and open over the window', async ({ app }) => {
  const fetched: string[] = [];
  app.on('request', (request) => {
    if (request.url().includes('/legal/')) fetched.push(request.url());
  });
  const titleBar = app.locator('.titlebar');
  const closedAt = (await titleBar.boundingBox())!.y;
  const summary = app.getByText('Third-party licenses and notices');
  await summary.click();
  const text = app.locator('.notices__text');
  await expect(text).toContainText('react');
  // The title bar is the window's drag handle: it stays where it was.
  expect((await titleBar.boundingBox())!.y).toBe(closedAt);
  await expect(text).toBeInViewport();
  await expect(text).toContainText('@fontsource/jetbrains-mono');
  // The FFmpeg whose source is offered is the one the app downloads: Linux x86-64.
  const source = app.getByRole('link', { name: /Source and rebuild materials of the downloadable FFmpeg \(Linux x86-64\)/ });
  await expect(source).toHaveAttribute('href', /ffmpeg-linux-x86_64-source\.tar\.xz$/);
  await summary.click();
  await summary.click();
  await expect(text).toContainText('react');
  expect(fetched).toHaveLength(1);
});

test('the shell arrives drawn in the page itself and the script takes it over in place', async ({ page, devhost }) => {
  const problems: string[] = [];
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  page.on('pageerror', (error) => problems.push(error.message));
  // Hold the script back: what shows until then is the page's own HTML.
  let release: () => void = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  await page.route(/\/assets\/index-[^/]+\.js$/, async (route) => {
    await released;
    await route.continue();
  });
  await page.goto(`${devhost.origin}/?token=${devhost.token}`, { waitUntil: 'commit' });
  await expect(page.getByRole('tab', { name: 'Image + Audio' })).toHaveAttribute('aria-selected', 'true');
  await expect(page.getByRole('button', { name: 'Image: drop file or click to browse' })).toBeVisible();
  await page.locator('.titlebar').evaluate((element) => element.setAttribute('data-drawn-before-script', ''));

  release();
  await expect(page.locator('.titlebar__version')).toHaveText('v0.4.39');
  // Hydrated, not redrawn: the element marked before the script ran is still the one shown.
  await expect(page.locator('.titlebar[data-drawn-before-script]')).toHaveCount(1);
  expect(problems).toEqual([]);
});
