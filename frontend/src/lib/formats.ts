// The platforms' video formats, one list for the template studio's formats and the
// workspaces' crop presets: what a button says is the size the file gets.

export type Format = { label: string; width: number; height: number };

export const FORMATS: Format[] = [
  { label: '1:1', width: 1080, height: 1080 },
  { label: '4:5', width: 1080, height: 1350 },
  { label: '9:16', width: 1080, height: 1920 },
  { label: '16:9', width: 1920, height: 1080 },
  { label: '16:9 X', width: 1200, height: 675 },
  { label: 'FB Cover', width: 820, height: 312 },
];

const formatOf = (label: string) => FORMATS.find((f) => f.label === label) ?? FORMATS[0];

// The size a format's file has: the platform's own, with an odd side grown by one pixel,
// since H.264 in 4:2:0 takes only even sizes (X's 1200 x 675 is made 1200 x 676).
export function formatSize(label: string) {
  const format = formatOf(label);
  return { width: format.width + (format.width % 2), height: format.height + (format.height % 2) };
}

// A format button's tooltip: the size the file gets, and the platform's when they differ.
export function formatTitle(label: string) {
  const format = formatOf(label);
  const { width, height } = formatSize(label);
  const made = `${width} x ${height}`;
  return width === format.width && height === format.height
    ? made
    : `${made} (${format.width} x ${format.height} made even for the video encoder)`;
}
