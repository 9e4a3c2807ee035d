import { useState } from 'react';
import { Clapperboard } from 'lucide-react';
import { Cropper } from '../../components/Cropper';
import { Trimmer } from '../../components/trimmer/Trimmer';
import { VIDEO_ACCEPT } from '../../lib/media';
import { PreviewPlaceholder, previewWaitText } from '../shared/Sections';
import { SoundtrackLayout } from '../shared/SoundtrackLayout';
import { useReplaceAudio } from './useReplaceAudio';

export function ReplaceAudioWorkspace() {
  const ws = useReplaceAudio();
  const video = ws.visual;
  const [player, setPlayer] = useState<HTMLVideoElement | null>(null);
  const data = video.data;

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
