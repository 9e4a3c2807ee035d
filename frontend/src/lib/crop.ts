// Crop arithmetic in source pixels.
import { FORMATS, formatSize } from './formats';

export type CropRect = { x: number; y: number; w: number; h: number };

// A platform format as a crop: the frame takes the platform's shape, and the export is
// scaled to `output`, the size `size` says.
export type CropPreset = { label: string; ratio: number; output: Size; size: string };

export const CROP_PRESETS: CropPreset[] = FORMATS.map((f) => {
  const output = formatSize(f.label);
  return { label: f.label, ratio: f.width / f.height, output, size: `${output.width} x ${output.height}` };
});

export const NO_CROP: CropRect = { x: 0, y: 0, w: 0, h: 0 };

// What a cropper was left showing: the preset pressed ("Custom" too; null: none), the frame
// in source pixels (null: none), and the size the export is scaled to (the preset's; null:
// the frame's own pixels).
export type CropChoice = { preset: string | null; rect: CropRect | null; output: Size | null };
export const NO_CHOICE: CropChoice = { preset: null, rect: null, output: null };

// Math.round rounds halves up, which is the rule for the centred frame.
export function presetCrop(width: number, height: number, ratio: number): CropRect {
  const wide = width / height > ratio;
  const w = wide ? Math.round(height * ratio) : width;
  const h = wide ? height : Math.round(width / ratio);
  return { x: Math.round((width - w) / 2), y: Math.round((height - h) / 2), w, h };
}

export type Size = { width: number; height: number };
export type Box = { x: number; y: number; width: number; height: number };

// The on-screen selection scaled to source pixels; none when the selection is empty or
// the image has not been laid out.
export function selectionToSource(selection: Box, shown: Size, natural: Size): CropRect | null {
  if (selection.width <= 0 || selection.height <= 0 || shown.width <= 0 || shown.height <= 0) return null;
  const sx = natural.width / shown.width;
  const sy = natural.height / shown.height;
  return {
    x: Math.round(selection.x * sx),
    y: Math.round(selection.y * sy),
    w: Math.round(selection.width * sx),
    h: Math.round(selection.height * sy),
  };
}

// The inverse, to show a crop chosen in source pixels on the shown image.
export function sourceToSelection(crop: CropRect, shown: Size, natural: Size): Box {
  const sx = shown.width / natural.width;
  const sy = shown.height / natural.height;
  return { x: crop.x * sx, y: crop.y * sy, width: crop.w * sx, height: crop.h * sy };
}

// A crop shifted by whole source pixels, kept inside the picture.
export function nudgeCrop(crop: CropRect, dx: number, dy: number, natural: Size): CropRect {
  const clamp = (value: number, max: number) => Math.min(Math.max(value, 0), Math.max(max, 0));
  return { ...crop, x: clamp(crop.x + dx, natural.width - crop.w), y: clamp(crop.y + dy, natural.height - crop.h) };
}

// The whole picture, as large as the stage allows.
export function fitInside(natural: Size, box: Size): Size {
  if (natural.width <= 0 || natural.height <= 0 || box.width <= 0 || box.height <= 0) return { width: 0, height: 0 };
  const scale = Math.min(box.width / natural.width, box.height / natural.height);
  return { width: Math.floor(natural.width * scale), height: Math.floor(natural.height * scale) };
}
