import { useState } from 'react';
import { Clapperboard, Music } from 'lucide-react';
import { Cropper } from '../../components/Cropper';
import { DropZone } from '../../components/DropZone';
import { ExportBlock } from '../../components/ExportBlock';
import { ProgressBar } from '../../components/ProgressBar';
import { QualitySelect } from '../../components/QualitySelect';
import { RefinePanel } from '../../components/refineSlot';
import { AudioTrimmer } from '../../components/trimmer/AudioTrimmer';
import { Trimmer } from '../../components/trimmer/Trimmer';
import { VersionStrip } from '../../components/VersionStrip';
import { VolumeSlider } from '../../components/VolumeSlider';
import { AUDIO_ACCEPT, VIDEO_ACCEPT } from '../../lib/media';
import { formatDuration } from '../../lib/time';
import { PreviewPlaceholder, SidebarSection } from '../shared/Sections';
import { WorkspaceArea } from '../shared/WorkspaceArea';
import { useReplaceAudio } from './useReplaceAudio';

export function ReplaceAudioWorkspace() {
  const ws = useReplaceAudio();
  const { video, audio } = ws;
  const [player, setPlayer] = useState<HTMLVideoElement | null>(null);
  const data = video.data;
  const audioDuration = audio.audio && audio.audio.duration > 0 ? formatDuration(audio.audio.duration) : undefined;
  const videoDuration = data && data.duration > 0 ? formatDuration(data.duration) : undefined;

  const videoZone = (compact: boolean) => (
    <DropZone
      label="Video"
      dropId="replace-audio-video"
      accept={VIDEO_ACCEPT}
      file={video.file}
      onChoose={(path, name) => ws.loadVideo(path, name)}
      onClear={ws.clearVideo}
      icon={<Clapperboard size={compact ? 18 : 36} />}
      compact={compact}
      preview={data?.preview}
      previewKind="video"
      durationText={compact ? videoDuration : undefined}
    />
  );
  const audioZone = (compact: boolean) => (
    <DropZone
      label="Audio"
      dropId="replace-audio-audio"
      accept={AUDIO_ACCEPT}
      file={audio.audio}
      onChoose={audio.load}
      onClear={audio.clear}
      icon={<Music size={compact ? 18 : 36} />}
      compact={compact}
      previewKind="audio"
      durationText={audioDuration}
    />
  );

  const preview = () => {
    if (!data || data.width <= 0) return <PreviewPlaceholder text="Load a video to preview" />;
    const natural = { width: data.width, height: data.height };
    return (
      <Cropper
        key={video.activeId}
        natural={natural}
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
    );
  };

  const empty = !video.file && !audio.audio;

  return (
    <WorkspaceArea label="Replace Audio" dropId="replace-audio-workspace" overlayText="Drop video or audio file" route={ws.route}>
      {empty ? (
        <div className="start-zones">
          {videoZone(false)}
          {audioZone(false)}
        </div>
      ) : (
        <div className="workspace__grid">
          <div className="workspace__main">
            <div className="preview">
              <VersionStrip versions={video.versions} activeId={video.activeId} onSelect={video.select} />
              {preview()}
            </div>
            <div className="trimmers">
              {data && data.duration > 0 && (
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
              )}
              {audio.audio && audio.audio.duration > 0 && (
                <AudioTrimmer
                  compact
                  src={audio.audio.url}
                  duration={audio.audio.duration}
                  peaks={audio.audio.peaks}
                  range={audio.range}
                  onRange={audio.setRange}
                />
              )}
            </div>
            {ws.exporter.exporting && <ProgressBar />}
          </div>
          <aside className="sidebar">
            <SidebarSection title="Files">
              {videoZone(true)}
              {audioZone(true)}
            </SidebarSection>
            {RefinePanel && video.file && (
              <RefinePanel
                mediaKind="video"
                mediaPath={video.file.path}
                initialPrompt={video.startPrompt}
                hasGoogleKey={ws.keys.google}
                hasRunwayKey={ws.keys.runway}
                onRefined={ws.onRefined}
              />
            )}
            <SidebarSection title="Settings">
              <VolumeSlider volume={ws.volume} onChange={ws.setVolume} />
              <QualitySelect quality={ws.quality} onChange={ws.setQuality} />
            </SidebarSection>
            <ExportBlock
              canExport={ws.canExport}
              exporting={ws.exporter.exporting}
              result={ws.exporter.result}
              error={ws.error}
              onExport={ws.exporter.start}
            />
          </aside>
        </div>
      )}
    </WorkspaceArea>
  );
}
