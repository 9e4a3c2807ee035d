// Runway sizes ("width:height") shown by the shape a user knows them by.

const KNOWN: Record<string, string> = {};
const TABLE: [string, string[]][] = [
  ['16:9', ['1280:720', '1360:768', '1920:1080']],
  ['9:16', ['720:1280', '768:1360', '1080:1920']],
  ['1:1', ['1024:1024', '1080:1080', '720:720', '960:960']],
  ['4:3', ['1104:832', '960:720', '1168:880', '1440:1080']],
  ['3:4', ['832:1104', '720:960', '1080:1440']],
  ['21:9', ['1808:768', '2112:912', '1680:720', '1584:672']],
];
for (const [label, sizes] of TABLE) for (const size of sizes) KNOWN[size] = label;

function dimensions(size: string): [number, number] | null {
  const match = /^(\d+):(\d+)$/.exec(size);
  if (!match) return null;
  const width = Number(match[1]);
  const height = Number(match[2]);
  return width > 0 && height > 0 ? [width, height] : null;
}

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

export function sizeLabel(size: string): string {
  const known = KNOWN[size];
  if (known) return known;
  const wh = dimensions(size);
  if (!wh) return size;
  const d = gcd(wh[0], wh[1]);
  return `${wh[0] / d}:${wh[1] / d}`;
}

export type SizeChoice = { label: string; size: string };

// One choice per label, in the order the labels first appear; the widest size stands for
// its label (the first of equals).
export function sizeChoices(sizes: readonly string[]): SizeChoice[] {
  const choices: SizeChoice[] = [];
  for (const size of sizes) {
    const label = sizeLabel(size);
    const taken = choices.find((c) => c.label === label);
    if (!taken) choices.push({ label, size });
    else if ((dimensions(size)?.[0] ?? 0) > (dimensions(taken.size)?.[0] ?? 0)) taken.size = size;
  }
  return choices;
}

// A size still offered stays; otherwise the first offered, or the fallback when none is.
export function keepSize(selected: string, choices: readonly SizeChoice[], fallback: string): string {
  if (choices.some((c) => c.size === selected)) return selected;
  return choices[0]?.size ?? fallback;
}

// The size whose shape is nearest the picture's, so a refinement keeps the picture's frame:
// shapes compared by the logarithm of their ratio, which makes 2:1 and 1:2 equally far from
// 1:1; the first of equals. None when no size is offered or the picture's size is unknown.
export function nearestSize(sizes: readonly string[], picture: { width: number; height: number }): string | undefined {
  if (!(picture.width > 0 && picture.height > 0)) return undefined;
  const shape = Math.log(picture.width / picture.height);
  let nearest: string | undefined;
  let best = Infinity;
  for (const size of sizes) {
    const wh = dimensions(size);
    if (!wh) continue;
    const distance = Math.abs(Math.log(wh[0] / wh[1]) - shape);
    if (distance < best) {
      best = distance;
      nearest = size;
    }
  }
  return nearest;
}
