import { useEffect, useRef, useState } from 'react';

// The play button beside the frame slider: while playing, the slider's time runs on the
// wall clock from where it stood and starts over after the video's last frame, so the
// preview, which is drawn for the slider's time, plays the video as the render will.
export function usePlayback(at: number, setAt: (seconds: number) => void, length: number) {
  const [playing, setPlaying] = useState(false);
  const from = useRef(at);
  from.current = playing ? from.current : at;
  const move = useRef(setAt);
  move.current = setAt;

  useEffect(() => {
    if (!playing) return;
    const start = from.current;
    const began = performance.now();
    let frame = requestAnimationFrame(function tick(now) {
      move.current((start + (now - began) / 1000) % Math.max(length, 1e-3));
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing, length]);

  return { playing, toggle: () => setPlaying((p) => !p), stop: () => setPlaying(false) };
}

export type Playback = ReturnType<typeof usePlayback>;
