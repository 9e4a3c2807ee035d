// The instant an exact frame is taken at: whole frames of the render, from the first to
// the last one, so the backend never refuses what the slider offers.

// The last frame's instant of a video of `frames` frames.
export function lastInstant(frames: number, fps: number): number {
  return Math.max(0, frames - 1) / fps;
}

// `seconds` on the frame that shows at that instant, inside the video.
export function frameInstant(seconds: number, frames: number, fps: number): number {
  const frame = Math.floor(seconds * fps + 1e-6);
  return Math.min(Math.max(0, frame), Math.max(0, frames - 1)) / fps;
}

// Where the slider starts: the middle, past any fade-in.
export function middleInstant(frames: number, fps: number): number {
  return frameInstant(frames / fps / 2, frames, fps);
}

// "2.43s"
export const instantLabel = (seconds: number) => `${seconds.toFixed(2)}s`;
