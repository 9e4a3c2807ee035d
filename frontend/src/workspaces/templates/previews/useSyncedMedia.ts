import { useEffect, type RefObject } from 'react';

// How far a playing element may wander from the preview's time before it is put back.
const DRIFT_SECONDS = 0.15;

// A sound or video of the preview shows and plays the instant the preview is drawn for:
// paused, it stands at that instant (its own length looping, as the render loops it);
// playing, it plays along and is put back when it drifts.
export function useSyncedMedia(media: RefObject<HTMLMediaElement | null>, time: number, playing: boolean) {
  useEffect(() => {
    const element = media.current;
    if (!element) return;
    if (playing) element.play().catch(() => undefined);
    else element.pause();
  }, [media, playing]);

  useEffect(() => {
    const element = media.current;
    if (!element) return;
    const length = element.duration;
    const wanted = Number.isFinite(length) && length > 0 ? time % length : time;
    if (!playing || Math.abs(element.currentTime - wanted) > DRIFT_SECONDS) element.currentTime = wanted;
  }, [media, time, playing]);
}
