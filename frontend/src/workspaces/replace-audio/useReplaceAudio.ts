import { useEffect, useState } from 'react';
import { NO_CROP } from '../../lib/crop';
import { accepts, AUDIO_ACCEPT, fileName, VIDEO_ACCEPT } from '../../lib/media';
import type { Range } from '../../lib/trimmer';
import { VideoService, type Quality } from '../../services/video';
import { useHandoff } from '../../shell/handoff';
import { useAudioTrack } from '../shared/useAudioTrack';
import { useExport } from '../shared/useExport';
import { useKeyFlags } from '../shared/useKeyFlags';
import { useVisualInput, type VisualData } from '../shared/useVisualInput';
import type { DropRouter } from '../shared/useWorkspaceDrop';

export type VideoData = VisualData & { url: string; duration: number; peaks: number[] };

const PEAKS = 800;

// All three first answers or none of them: a partly read video would show a size without
// a duration, or a range without a picture.
async function readVideo(path: string): Promise<VideoData | null> {
  try {
    const [info, peaks, url] = await Promise.all([
      VideoService.GetMediaInfo(path),
      VideoService.GenerateVideoWaveformData(path, PEAKS),
      VideoService.GetMediaURL(path),
    ]);
    const thumbnail = await VideoService.GetVideoThumbnail(path, 0);
    const preview = await VideoService.GetFileDataURL(thumbnail);
    return { preview, width: info.width, height: info.height, url, duration: info.duration, peaks };
  } catch (error) {
    console.error('Failed to process video:', error);
    return null;
  }
}

export function useReplaceAudio() {
  const [error, setError] = useState<string | null>(null);
  const [volume, setVolume] = useState(1.1);
  const [quality, setQuality] = useState<Quality>('high');
  const [videoRange, setVideoRange] = useState<Range>({ start: 0, end: 0 });
  const video = useVisualInput(readVideo, (data) => setVideoRange({ start: 0, end: data.duration }));
  const audio = useAudioTrack(setError);
  const keys = useKeyFlags();
  const { pendingVideo, consumeVideo } = useHandoff();

  const loadVideo = (path: string, name: string, prompt = '') => {
    setError(null);
    return video.loadOriginal(path, name, prompt);
  };

  const clearVideo = () => {
    video.clear();
    setVideoRange({ start: 0, end: 0 });
  };

  useEffect(() => {
    if (!pendingVideo) return;
    consumeVideo();
    void loadVideo(pendingVideo.path, fileName(pendingVideo.path) || 'generated.mp4', pendingVideo.prompt);
    // Only a new hand-off should load; loadVideo changes on every render.
  }, [pendingVideo]);

  const crop = video.crop ?? NO_CROP;
  const exporter = useExport(
    (outputPath) =>
      VideoService.ReplaceVideoAudio({
        videoPath: video.file!.path,
        audioPath: audio.audio!.path,
        outputPath,
        audioStart: audio.range.start,
        audioEnd: audio.range.end,
        videoStart: videoRange.start,
        videoEnd: videoRange.end,
        cropX: crop.x,
        cropY: crop.y,
        cropW: crop.w,
        cropH: crop.h,
        volume,
        quality,
      }),
    setError,
  );

  const route: DropRouter = (path, name) => {
    if (accepts(VIDEO_ACCEPT, name)) return loadVideo(path, name);
    if (accepts(AUDIO_ACCEPT, name)) return audio.load(path, name);
    return null;
  };

  return {
    error,
    volume,
    setVolume,
    quality,
    setQuality,
    video,
    videoRange,
    setVideoRange,
    loadVideo,
    clearVideo,
    audio,
    keys,
    exporter,
    canExport: !!video.file && !!audio.audio,
    route,
    onRefined: (path: string, prompt: string) => video.addRefined(path, prompt, fileName(path) || 'refined.mp4'),
  };
}
