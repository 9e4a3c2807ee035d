import { useState } from 'react';
import { Clapperboard } from 'lucide-react';
import { Cropper } from '../../components/Cropper';
import { Trimmer } from '../../components/trimmer/Trimmer';
import { VIDEO_ACCEPT } from '../../lib/media';
import { stripBackgroundSize } from '../../lib/scrubStrip';
import { sharedLength } from '../../lib/trimmer';
import { PreviewPlaceholder, previewWaitText } from '../shared/Sections';
import { SoundtrackLayout } from '../shared/SoundtrackLayout';
import { ResultSection } from './ResultSection';
import { useReplaceAudio } from './useReplaceAudio';
import { useResultPreview } from './useResultPreview';
import { useScrubPicture } from './useScrubPicture';
import { useScrubStrip } from './useScrubStrip';

export function ReplaceAudioWorkspace() {
  const ws = useReplaceAudio();
  const video = ws.visual;
  const [player, setPlayer] = useState<HTMLVideoElement | null>(null);
  const data = video.data;
  const track = ws.audio.audio;
  const length = sharedLength(ws.videoRange, ws.audio.range);
  const strip = useScrubStrip(data?.url ? (video.file?.path ?? null) : null);
  const scrub = useScrubPicture(strip, player);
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
        initial={video.cropChoice}
        onCrop={video.setCrop}
        renderMedia={(shown) =>
          data.url ? (
            <div className="scrub-frame">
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
              <div
                ref={scrub.ref}
                className="scrub-frame__picture"
                aria-hidden
                hidden
                style={strip ? { backgroundImage: `url("${strip.url}")`, backgroundSize: stripBackgroundSize(strip) } : undefined}
              />
            </div>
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
            onScrub={scrub.show}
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
