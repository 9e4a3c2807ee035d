import { useEffect, useRef, useState } from 'react';
import { playFrom, type Range } from '../../lib/trimmer';

// Playback of a media element confined to the trimmed range: play starts at the range's
// start when the position is outside it, and stops at the end, returning to the start.
export function useTrimPlayback(media: HTMLMediaElement | null, range: Range, playErrorLog: string) {
  const [position, setPosition] = useState(0);
  const [playing, setPlaying] = useState(false);
  const rangeRef = useRef(range);
  rangeRef.current = range;

  useEffect(() => {
    if (!media) return;
    const sync = () => {
      setPlaying(!media.paused && !media.ended);
      setPosition(media.currentTime);
    };
    const events = ['play', 'pause', 'ended', 'seeked', 'timeupdate'] as const;
    events.forEach((name) => media.addEventListener(name, sync));
    sync();
    return () => events.forEach((name) => media.removeEventListener(name, sync));
  }, [media]);

  useEffect(() => {
    if (!media || !playing) return;
    let frame = requestAnimationFrame(function tick() {
      const { start, end } = rangeRef.current;
      if (media.currentTime >= end) {
        media.pause();
        media.currentTime = start;
        setPosition(start);
        return;
      }
      setPosition(media.currentTime);
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [media, playing]);

  const toggle = () => {
    if (!media) return;
    if (!media.paused) {
      media.pause();
      return;
    }
    const from = playFrom(media.currentTime, rangeRef.current);
    if (from !== media.currentTime) media.currentTime = from;
    media.play().catch((error) => console.error(playErrorLog, error));
  };

  const seek = (time: number) => {
    if (media) media.currentTime = time;
    setPosition(time);
  };

  return { position, playing, toggle, seek };
}
