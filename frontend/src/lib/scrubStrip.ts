// The scrub strip: the backend's small pictures of a whole video, tiled row by row in one
// image, picture i showing the moment i × interval.
export type ScrubStrip = { url: string; count: number; interval: number; columns: number; rows: number };

export type StripPicture = { index: number; time: number; backgroundPosition: string };

// The picture nearest `time`, placed for an element showing the sheet at
// `columns × 100%` by `rows × 100%` of its own size.
export function stripPicture(strip: ScrubStrip, time: number): StripPicture {
  const index = Math.min(Math.max(Math.round(time / strip.interval), 0), strip.count - 1);
  const at = (cell: number, cells: number) => (cells > 1 ? (cell / (cells - 1)) * 100 : 0);
  const x = at(index % strip.columns, strip.columns);
  const y = at(Math.floor(index / strip.columns), strip.rows);
  return { index, time: index * strip.interval, backgroundPosition: `${x}% ${y}%` };
}

export const stripBackgroundSize = (strip: ScrubStrip) => `${strip.columns * 100}% ${strip.rows * 100}%`;
