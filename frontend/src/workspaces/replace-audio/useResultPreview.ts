import { useCallback, useEffect, useRef, useState } from 'react';
import { useWorkspaceActive } from '../../shell/useWorkspaceActive';

type Preview = {
  video: HTMLVideoElement | null;
  audioUrl: string;
  videoStart: number;
  audioStart: number;
  length: number;
  volume: number;
};

// The export heard before it is made: the trimmed video (muted, as in the preview) and the
// trimmed new sound track started together and stopped together after the output's length.
// A media element plays no louder than its recording, so volumes above 100 % preview at 100 %.
const audible = (volume: number) => Math.min(1, Math.max(0, volume));

export function useResultPreview({ video, audioUrl, videoStart, audioStart, length, volume }: Preview) {
  const [playing, setPlaying] = useState(false);
  const shown = useWorkspaceActive();
  const sound = useRef<HTMLAudioElement | null>(null);

  const stop = useCallback(() => {
    video?.pause();
    sound.current?.pause();
    setPlaying(false);
  }, [video]);

  const start = async () => {
    if (!video || !audioUrl || length <= 0) return;
    const audio = (sound.current ??= new Audio());
    if (audio.getAttribute('src') !== audioUrl) audio.src = audioUrl;
    audio.volume = audible(volume);
    video.currentTime = videoStart;
    audio.currentTime = audioStart;
    setPlaying(true);
    try {
      await Promise.all([video.play(), audio.play()]);
    } catch (error) {
      console.error('Result preview failed:', error);
      stop();
    }
  };

  // Ends at the output's length, or when the video stops for any other reason.
  useEffect(() => {
    if (!playing || !video) return;
    const end = videoStart + length;
    let frame = requestAnimationFrame(function tick() {
      if (video.currentTime >= end || video.paused || video.ended) {
        stop();
        return;
      }
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing, video, videoStart, length, stop]);

  // A change of what would be exported, or leaving the workspace, ends the preview.
  useEffect(() => () => stop(), [stop, audioUrl, videoStart, audioStart, length, shown]);
  useEffect(() => {
    if (sound.current) sound.current.volume = audible(volume);
  }, [volume]);

  return { playing, toggle: () => (playing ? stop() : void start()) };
}
