import { ImageIcon, Music } from 'lucide-react';
import { Cropper } from '../../components/Cropper';
import { DropZone } from '../../components/DropZone';
import { ExportBlock } from '../../components/ExportBlock';
import { ProgressBar } from '../../components/ProgressBar';
import { QualitySelect } from '../../components/QualitySelect';
import { RefinePanel } from '../../components/refineSlot';
import { AudioTrimmer } from '../../components/trimmer/AudioTrimmer';
import { VersionStrip } from '../../components/VersionStrip';
import { VolumeSlider } from '../../components/VolumeSlider';
import { AUDIO_ACCEPT, IMAGE_ACCEPT } from '../../lib/media';
import { formatDuration } from '../../lib/time';
import { PreviewPlaceholder, SidebarSection } from '../shared/Sections';
import { WorkspaceArea } from '../shared/WorkspaceArea';
import { useImageAudio } from './useImageAudio';

export function ImageAudioWorkspace() {
  const ws = useImageAudio();
  const { image, audio } = ws;
  const audioDuration = audio.audio && audio.audio.duration > 0 ? formatDuration(audio.audio.duration) : undefined;

  const imageZone = (compact: boolean) => (
    <DropZone
      label="Image"
      dropId="image-audio-image"
      accept={IMAGE_ACCEPT}
      file={image.file}
      onChoose={(path, name) => ws.loadImage(path, name)}
      onClear={image.clear}
      icon={<ImageIcon size={compact ? 18 : 36} />}
      compact={compact}
      preview={image.data?.preview}
      previewKind="image"
    />
  );
  const audioZone = (compact: boolean) => (
    <DropZone
      label="Audio"
      dropId="image-audio-audio"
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

  const empty = !image.file && !audio.audio;
  const data = image.data;

  return (
    <WorkspaceArea label="Image + Audio" dropId="image-audio-workspace" overlayText="Drop image or audio file" route={ws.route}>
      {empty ? (
        <div className="start-zones">
          {imageZone(false)}
          {audioZone(false)}
        </div>
      ) : (
        <div className="workspace__grid">
          <div className="workspace__main">
            <div className="preview">
              <VersionStrip versions={image.versions} activeId={image.activeId} onSelect={image.select} />
              {data?.preview && data.width > 0 ? (
                <Cropper
                  key={image.activeId}
                  natural={{ width: data.width, height: data.height }}
                  onCrop={image.setCrop}
                  renderMedia={(shown) => (
                    <img src={data.preview} alt={image.file?.name ?? 'Preview'} width={shown.width} height={shown.height} draggable={false} />
                  )}
                />
              ) : (
                <PreviewPlaceholder text="Load an image to preview" />
              )}
            </div>
            {audio.audio && audio.audio.duration > 0 && (
              <AudioTrimmer
                src={audio.audio.url}
                duration={audio.audio.duration}
                peaks={audio.audio.peaks}
                range={audio.range}
                onRange={audio.setRange}
              />
            )}
            {ws.exporter.exporting && <ProgressBar />}
          </div>
          <aside className="sidebar">
            <SidebarSection title="Files">
              {imageZone(true)}
              {audioZone(true)}
            </SidebarSection>
            {RefinePanel && image.file && (
              <RefinePanel
                mediaKind="image"
                mediaPath={image.file.path}
                initialPrompt={image.startPrompt}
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
