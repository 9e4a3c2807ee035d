import { useState } from 'react';
import { Clapperboard } from 'lucide-react';
import { Cropper } from '../../components/Cropper';
import { Trimmer } from '../../components/trimmer/Trimmer';
import { VIDEO_ACCEPT } from '../../lib/media';
import { sharedLength } from '../../lib/trimmer';
import { PreviewPlaceholder, previewWaitText } from '../shared/Sections';
import { SoundtrackLayout } from '../shared/SoundtrackLayout';
import { ResultSection } from './ResultSection';
import { useReplaceAudio } from './useReplaceAudio';
import { useResultPreview } from './useResultPreview';

export function ReplaceAudioWorkspace() {
  const ws = useReplaceAudio();
  const video = ws.visual;
  const [player, setPlayer] = useState<HTMLVideoElement | null>(null);
  const data = video.data;
  const track = ws.audio.audio;
  const length = sharedLength(ws.videoRange, ws.audio.range);
  const resultPreview = useResultPreview({
    video: player,
    audioUrl: track?.url ?? '',
    videoStart: ws.videoRange.start,
    audioStart: ws.audio.range.start,
    length,
    volume: ws.volume,
  });

  // The playing video when it can be streamed, else its first frame.
  const preview =
    data && data.width > 0 ? (
      <Cropper
        key={video.activeId}
        natural={{ width: data.width, height: data.height }}
        onCrop={video.setCrop}
        renderMedia={(shown) =>
          data.url ? (
            <video
              ref={setPlayer}
              src={data.url}
              poster={data.preview || undefined}
              muted
              playsInline
              preload="auto"
              width={shown.width}
              height={shown.height}
              aria-label="Video preview"
            />
          ) : (
            <img src={data.preview} alt={video.file?.name ?? 'Video thumbnail'} width={shown.width} height={shown.height} draggable={false} />
          )
        }
      />
    ) : (
      <PreviewPlaceholder text={previewWaitText(video, 'Load a video to preview')} />
    );

  return (
    <SoundtrackLayout
      ws={ws}
      label="Replace Audio"
      dropIdPrefix="replace-audio"
      overlayText="Drop video or audio file"
      picture={{ kind: 'video', label: 'Video', accept: VIDEO_ACCEPT, icon: Clapperboard, duration: data?.duration }}
      preview={preview}
      result={
        data && ws.audio.ready ? (
          <ResultSection
            length={length}
            playing={resultPreview.playing}
            canPreview={!!player && !!data.url && length > 0}
            onToggle={resultPreview.toggle}
          />
        ) : null
      }
      pictureTrimmer={
        data && data.duration > 0 ? (
          <Trimmer
            label="Video"
            compact
            scrubOnHover
            duration={data.duration}
            peaks={data.peaks}
            range={ws.videoRange}
            onRange={ws.setVideoRange}
            media={player}
            playErrorLog="Video playback failed:"
          />
        ) : null
      }
    />
  );
}
