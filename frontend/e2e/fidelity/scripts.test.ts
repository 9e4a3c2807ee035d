import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, test } from '../devhost';
import { dialogOf, openStudio, pixels, previewOf, renderFromDialog, type Pixels } from '../templates-studio';

// Emoji, Arabic and Japanese in the headline preview draw the same glyphs as the video: in
// a screenshot of the preview and the rendered frame at the same scale, every word has the
// same number of ink clusters (groups of adjacent inked columns). A missing glyph would be
// one box per character; Arabic drawn unjoined or reversed would break its words apart or
// into other groups; and the emoji is coloured in both.
const BACKGROUND = '#000000';

// Columns holding a pixel clearly lighter or more coloured than the black background.
function inkColumns(picture: Pixels): boolean[] {
  const ink = new Array<boolean>(picture.width).fill(false);
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const i = (y * picture.width + x) * 3;
      if (picture.data[i] + picture.data[i + 1] + picture.data[i + 2] > 150) ink[x] = true;
    }
  }
  return ink;
}

type Cluster = { x0: number; x1: number };

function clustersOf(ink: boolean[]): Cluster[] {
  const clusters: Cluster[] = [];
  ink.forEach((on, x) => {
    if (!on) return;
    const last = clusters[clusters.length - 1];
    if (last && last.x1 === x - 1) last.x1 = x;
    else clusters.push({ x0: x, x1: x });
  });
  return clusters;
}

// The clusters of each of `words` words: the line is cut at its words - 1 widest gaps.
function clustersPerWord(ink: boolean[], words: number): Cluster[][] {
  const clusters = clustersOf(ink);
  const gaps = clusters.slice(1).map((c, k) => ({ after: k, width: c.x0 - clusters[k].x1 }));
  const cuts = gaps
    .sort((a, b) => b.width - a.width)
    .slice(0, words - 1)
    .map((g) => g.after)
    .sort((a, b) => a - b);
  const out: Cluster[][] = [];
  let from = 0;
  for (const cut of [...cuts, clusters.length - 1]) {
    out.push(clusters.slice(from, cut + 1));
    from = cut + 1;
  }
  return out;
}

// Distinct hues (24 bins) among the clearly coloured pixels between columns x0 and x1.
function huesBetween(picture: Pixels, x0: number, x1: number): number {
  const hues = new Set<number>();
  for (let y = 0; y < picture.height; y++) {
    for (let x = x0; x <= x1; x++) {
      const i = (y * picture.width + x) * 3;
      const [r, g, b] = [picture.data[i], picture.data[i + 1], picture.data[i + 2]];
      const hi = Math.max(r, g, b);
      const lo = Math.min(r, g, b);
      if (hi - lo < 60) continue;
      let h = hi === r ? ((g - b) / (hi - lo) + 6) % 6 : hi === g ? (b - r) / (hi - lo) + 2 : (r - g) / (hi - lo) + 4;
      h = Math.floor((h * 60) / 15);
      hues.add(h);
    }
  }
  return hues.size;
}

const CASES = [
  { name: 'emoji', text: 'Fire 🔥 sale', words: 3, emoji: 1 },
  { name: 'arabic', text: 'مرحبا بالعالم', words: 2 },
  { name: 'japanese', text: 'こんにちは世界', words: 1 },
];

test('text overlay: emoji, Arabic and Japanese are the same glyphs in the preview and the video', async ({ app, devhost }) => {
  test.setTimeout(300_000);
  const studio = await openStudio(app, devhost);
  await studio.getByRole('button', { name: '16:9', exact: true }).click();
  await studio.getByRole('switch', { name: 'Gradient text' }).click();
  await studio.getByLabel('Text color', { exact: true }).fill('#ffffff');
  await studio.getByLabel('Background', { exact: true }).fill(BACKGROUND);
  await studio.getByRole('slider', { name: /^Font size/ }).fill('200');
  const frame = previewOf(studio);

  for (const { name, text, words, emoji } of CASES) {
    await studio.getByLabel('Text', { exact: true }).fill(text);
    // The preview's own pixels decide the compared size: the video is scaled down to them.
    const file = path.join(devhost.home, `scripts-${name}.png`);
    writeFileSync(file, await frame.screenshot());
    const box = (await frame.boundingBox())!;
    const size = { width: Math.round(box.width / 2) * 2, height: Math.round(box.height / 2) * 2 };
    const preview = pixels(file, size.width, size.height);
    const output = await renderFromDialog(app, studio);
    await dialogOf(app).getByRole('button', { name: 'Close' }).click();
    const video = pixels(output, size.width, size.height, 2.5);

    const shown = clustersPerWord(inkColumns(preview), words);
    const rendered = clustersPerWord(inkColumns(video), words);
    const counts = (perWord: Cluster[][]) => perWord.map((w) => w.length);
    expect(counts(rendered).every((n) => n > 0), `${name}: every word has ink in the video`).toBe(true);
    expect(counts(shown), `${name}: ink clusters per word, preview against video`).toEqual(counts(rendered));
    if (emoji !== undefined) {
      for (const [picture, perWord, where] of [
        [preview, shown, 'preview'],
        [video, rendered, 'video'],
      ] as const) {
        const cell = perWord[emoji];
        expect(huesBetween(picture, cell[0].x0, cell[cell.length - 1].x1), `${name}: the emoji's colours in the ${where}`).toBeGreaterThanOrEqual(3);
      }
    }
  }
});
