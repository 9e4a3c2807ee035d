// Where a template's moving parts stand at one instant of the video, computed as the
// renderer's filters compute them, so the live preview at the slider's time is the frame
// the render writes there: the headline's fades, the zoom of a still, the slideshow's
// images and transitions, and the caption word that is lit.

// The frame of the video shown at `seconds`.
export const frameAt = (seconds: number, fps: number) => Math.max(0, Math.floor(seconds * fps + 1e-6));

// The headline fades in over its first 0.35 s and out over its last.
export const HEADLINE_FADE_SECONDS = 0.35;

export function headlineOpacity(seconds: number, length: number): number {
  const fadingIn = seconds / HEADLINE_FADE_SECONDS;
  const fadingOut = (length - seconds) / HEADLINE_FADE_SECONDS;
  return Math.max(0, Math.min(1, fadingIn, fadingOut));
}

// A zooming still grows by `step` each frame from its first, up to `limit`, anchored at its
// top-left corner (the zoom filter's own origin).
export function stillZoom(frame: number, step: number, limit: number): number {
  return Math.min(1 + step * (frame + 1), limit);
}

// The text overlay's background image grows by 12% over the whole video.
export const headlineZoom = (frame: number, frames: number) => stillZoom(frame, 0.12 / Math.max(1, frames), 1.12);

// One image of a slideshow as it shows at an instant: its zoom, its opacity in a fade, and
// its shift in a slide as a share of the frame's width.
export type SlideLayer = { image: number; zoom: number; opacity: number; shift: number };

export type SlideshowTiming = { images: number; secondsPerImage: number; transition: number; zoomAmount: number; slide: boolean; fps: number };

// Image k enters at k × (seconds per image − transition): over the transition it fades in
// over the one before or pushes it off to the left, and from then on it holds until the next
// one enters; the last holds to the end. Each image's zoom counts the frames since it entered.
export function slideshowAt(seconds: number, t: SlideshowTiming): SlideLayer[] {
  if (t.images === 0) return [];
  const framesPerImage = Math.max(1, Math.round(t.fps * t.secondsPerImage));
  const step = t.zoomAmount / framesPerImage;
  const frame = frameAt(seconds, t.fps);
  const entered = (k: number) => Math.ceil(k * (t.secondsPerImage - t.transition) * t.fps - 1e-6);
  let current = 0;
  while (current + 1 < t.images && frame >= entered(current + 1)) current++;
  const layer = (image: number, opacity: number, shift: number): SlideLayer => ({
    image,
    zoom: stillZoom(frame - entered(image), step, 1 + t.zoomAmount),
    opacity,
    shift,
  });
  const progress = (frame - entered(current)) / (t.transition * t.fps);
  if (current === 0 || !(progress < 1)) return [layer(current, 1, 0)];
  if (t.slide) return [layer(current - 1, 1, -progress), layer(current, 1, 1 - progress)];
  return [layer(current - 1, 1, 0), layer(current, progress, 0)];
}

// Untimed caption words are lit one after another, `wordDuration` frames each, and the last
// stays lit to the end.
export function litWordAt(seconds: number, words: number, wordDuration: number, fps: number): number {
  if (words === 0) return 0;
  return Math.min(words - 1, Math.floor(frameAt(seconds, fps) / Math.max(1, wordDuration)));
}

// The renderer's vignette darkens a pixel to cos⁴(π/5 × d), d its distance from the centre
// over the half-diagonal: as a gradient of black growing opaque towards the corners.
export const VIGNETTE_GRADIENT = `radial-gradient(circle farthest-corner at center, ${Array.from({ length: 11 }, (_, k) => {
  const shade = Math.cos((Math.PI / 5) * (k / 10)) ** 4;
  return `rgba(0, 0, 0, ${(1 - shade).toFixed(4)}) ${k * 10}%`;
}).join(', ')})`;
