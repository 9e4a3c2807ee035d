import { useEffect, useState } from 'react';
import { allInOrder } from '../../lib/inOrder';
import { noPictureError, VIDEO_ACCEPT } from '../../lib/media';
import type { Range } from '../../lib/trimmer';
import { VideoService } from '../../services/video';
import { useHandoff } from '../../shell/handoff';
import { useSoundtrackWorkspace } from '../shared/useSoundtrackWorkspace';
import type { VisualData } from '../shared/useVisualInput';

export type VideoData = VisualData & { url: string; duration: number; peaks: number[] };

const PEAKS = 800;

// All three first answers or none of them: a partly read video would show a size without
// a duration, or a range without a picture. The thumbnail only adds a picture: without it
// the preview still plays the video.
async function readVideo(path: string): Promise<VideoData> {
  const [info, peaks, url] = await allInOrder([
    VideoService.GetMediaInfo(path),
    VideoService.GenerateVideoWaveformData(path, PEAKS),
    VideoService.GetMediaURL(path),
  ]);
  // Sound alone is no video: its trimmer would offer a Play button with nothing to show.
  if (!(info.width > 0 && info.height > 0)) throw noPictureError();
  let preview = '';
  try {
    preview = await VideoService.GetMediaURL(await VideoService.GetVideoThumbnail(path, 0));
  } catch (error) {
    console.error('Failed to process video:', error);
  }
  return { preview, width: info.width, height: info.height, url, duration: info.duration, peaks };
}

export function useReplaceAudio() {
  const [videoRange, setVideoRange] = useState<Range>({ start: 0, end: 0 });
  const { pendingVideo, consumeVideo, pendingSound, consumeSound } = useHandoff();
  const workspace = useSoundtrackWorkspace({
    visualKind: 'video',
    visualAccept: VIDEO_ACCEPT,
    read: readVideo,
    onRead: (data) => setVideoRange({ start: 0, end: data.duration }),
    onClear: () => setVideoRange({ start: 0, end: 0 }),
    handoff: {
      pending: pendingVideo,
      consume: consumeVideo,
      sound: pendingSound?.tab === 'replace-audio' ? pendingSound.path : null,
      consumeSound,
    },
    names: { generated: 'generated.mp4', picked: 'video.mp4', refined: 'refined.mp4' },
    exportVideo: (videoPath, shared) =>
      VideoService.ReplaceVideoAudio({ videoPath, ...shared, videoStart: videoRange.start, videoEnd: videoRange.end }),
  });
  const { clearResult } = workspace.exporter;
  useEffect(clearResult, [clearResult, videoRange.start, videoRange.end]);
  return { ...workspace, videoRange, setVideoRange };
}
