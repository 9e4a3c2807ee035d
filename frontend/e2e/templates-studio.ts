import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import type { Locator, Page } from '@playwright/test';
import { expect, type Devhost } from './devhost';

// The template studio as the tests drive it.

export const PREVIEW_DROP = 'templates-preview';

export async function openStudio(app: Page, devhost: Devhost) {
  await expect
    .poll(async () => (await devhost.call<{ state: string }>('FFmpegService', 'GetStatus')).state, { timeout: 30_000 })
    .toBe('ready');
  await app.getByRole('tab', { name: 'Templates' }).click();
  // The studio's script is fetched when the tab first opens: a drop sent before it shows
  // would find no one listening.
  const studio = app.getByRole('region', { name: 'Templates' });
  await expect(studio).toBeVisible();
  return studio;
}

export async function chooseTemplate(studio: Locator, label: string) {
  await studio.getByRole('button', { name: new RegExp(`^${label.replace(/[()]/g, '\\$&')}`) }).click();
}

export const previewOf = (studio: Locator) => studio.locator('.tpl-frame');
export const dialogOf = (app: Page) => app.getByRole('dialog', { name: 'Render to MP4' });

// Every value the render dialog's progress bar shows, recorded in the page as it changes.
export async function recordProgress(app: Page) {
  await app.evaluate(() => {
    const seen: number[] = [];
    (window as unknown as { __progress: number[] }).__progress = seen;
    new MutationObserver(() => {
      const bar = document.querySelector('[aria-label="Render progress"]');
      const value = Number(bar?.getAttribute('aria-valuenow'));
      if (bar && seen[seen.length - 1] !== value) seen.push(value);
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-valuenow'] });
  });
  return () => app.evaluate(() => (window as unknown as { __progress: number[] }).__progress);
}

// Renders from the open studio through the dialog, and returns the published file.
export async function renderFromDialog(app: Page, studio: Locator, timeout = 120_000) {
  await studio.getByRole('button', { name: 'Render to MP4' }).click();
  const dialog = dialogOf(app);
  await dialog.getByRole('button', { name: 'Render', exact: true }).click();
  await expect(dialog.getByText('Render complete.')).toBeVisible({ timeout });
  return (await dialog.locator('.tpl-done__path').textContent()) ?? '';
}

// A file dropped inside the page: its bytes travel in a DataTransfer, as a browser's drag does.
export async function dropInPage(app: Page, target: Locator, file: string, name: string, type: string) {
  const base64 = readFileSync(file).toString('base64');
  const transfer = await app.evaluateHandle(
    ({ base64, name, type }) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], name, { type }));
      return data;
    },
    { base64, name, type },
  );
  for (const event of ['dragenter', 'dragover', 'drop']) await target.dispatchEvent(event, { dataTransfer: transfer });
}

// A dragged file held over the target, without dropping it.
export async function dragOver(app: Page, target: Locator, type: string) {
  const transfer = await app.evaluateHandle((type) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(4)], 'dragged', { type }));
    return data;
  }, type);
  await target.dispatchEvent('dragenter', { dataTransfer: transfer });
  await target.dispatchEvent('dragover', { dataTransfer: transfer });
  return async () => target.dispatchEvent('dragleave', { dataTransfer: transfer });
}

// A picture as raw RGB at a given size, decoded and scaled by the real ffmpeg; `at` picks
// the moment of a video.
export type Pixels = { width: number; height: number; data: Buffer };

export function pixels(input: string, width: number, height: number, at?: number): Pixels {
  const seek = at === undefined ? [] : ['-ss', at.toFixed(3)];
  const data = execFileSync(
    'ffmpeg',
    ['-hide_banner', '-loglevel', 'error', ...seek, '-i', input, '-frames:v', '1', '-vf', `scale=${width}:${height}:flags=area`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    { maxBuffer: 64 * 1024 * 1024 },
  );
  return { width, height, data };
}

export type TextPixels = { count: number; box: { x0: number; y0: number; x1: number; y1: number }; mean: [number, number, number] };

// The pixels that differ clearly from the plain background: their bounding box and mean colour.
export function textPixels(picture: Pixels, background: [number, number, number], threshold = 90): TextPixels {
  const box = { x0: picture.width, y0: picture.height, x1: -1, y1: -1 };
  const sum = [0, 0, 0];
  let count = 0;
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const i = (y * picture.width + x) * 3;
      const rgb = [picture.data[i], picture.data[i + 1], picture.data[i + 2]];
      const distance = Math.abs(rgb[0] - background[0]) + Math.abs(rgb[1] - background[1]) + Math.abs(rgb[2] - background[2]);
      if (distance <= threshold) continue;
      count++;
      for (let c = 0; c < 3; c++) sum[c] += rgb[c];
      box.x0 = Math.min(box.x0, x);
      box.y0 = Math.min(box.y0, y);
      box.x1 = Math.max(box.x1, x);
      box.y1 = Math.max(box.y1, y);
    }
  }
  const mean = sum.map((s) => (count ? s / count : 0)) as [number, number, number];
  return { count, box, mean };
}

export const hexColour = (hex: string): [number, number, number] => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
