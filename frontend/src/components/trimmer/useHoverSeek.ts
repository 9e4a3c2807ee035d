import { useEffect, useRef } from 'react';

// Hover scrubbing: pointer moves arrive far faster than a video can seek, and every seek
// asked for is decoded in turn, so the picture trails the pointer by seconds. Only the
// latest position is kept, sent at most once per animation frame, and not while the
// previous seek is still being decoded.
export function useHoverSeek(media: HTMLMediaElement | null) {
  const pending = useRef<number | null>(null);
  const frame = useRef(0);
  const target = useRef(media);
  target.current = media;

  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const flush = () => {
    frame.current = 0;
    const element = target.current;
    if (!element || pending.current === null) return;
    if (element.seeking) {
      frame.current = requestAnimationFrame(flush);
      return;
    }
    element.currentTime = pending.current;
    pending.current = null;
  };

  return (time: number) => {
    pending.current = time;
    if (!frame.current) frame.current = requestAnimationFrame(flush);
  };
}
