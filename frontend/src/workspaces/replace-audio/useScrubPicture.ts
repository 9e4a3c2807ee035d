import { useEffect, useRef } from 'react';
import { stripPicture, type ScrubStrip } from '../../lib/scrubStrip';

// While hovering, the strip's nearest picture covers the video at once; it gives way when
// the video's own seek to the latest hovered moment lands (or the pointer leaves). The
// element is updated directly: pointer moves come at the screen's rate, and a render of
// the workspace for each would cost more than the picture saves.
export function useScrubPicture(strip: ScrubStrip | null, media: HTMLMediaElement | null) {
  const element = useRef<HTMLDivElement>(null);
  const awaiting = useRef<number | null>(null);

  const hide = () => {
    awaiting.current = null;
    if (element.current) element.current.hidden = true;
  };

  useEffect(() => {
    if (!media) return;
    const landed = () => {
      if (awaiting.current !== null && Math.abs(media.currentTime - awaiting.current) < 0.01) hide();
    };
    media.addEventListener('seeked', landed);
    return () => media.removeEventListener('seeked', landed);
  }, [media]);

  const show = (time: number | null) => {
    const target = element.current;
    if (time === null || !strip || !target) return hide();
    const picture = stripPicture(strip, time);
    awaiting.current = time;
    target.style.backgroundPosition = picture.backgroundPosition;
    target.dataset.time = String(picture.time);
    target.hidden = false;
  };

  return { ref: element, show };
}
