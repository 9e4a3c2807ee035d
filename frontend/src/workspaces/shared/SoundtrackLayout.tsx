import type { ReactNode } from 'react';
import { Music, type LucideIcon } from 'lucide-react';
import { DropZone } from '../../components/DropZone';
import { ExportBlock } from '../../components/ExportBlock';
import { QualitySelect } from '../../components/QualitySelect';
import { RefinePanel } from '../../components/refine/RefinePanel';
import { AudioTrimmer } from '../../components/trimmer/AudioTrimmer';
import { VersionStrip } from '../../components/VersionStrip';
import { VolumeSlider } from '../../components/VolumeSlider';
import { AUDIO_ACCEPT, chooserFilter, type Accept } from '../../lib/media';
import { VideoService } from '../../services/video';
import { formatDuration } from '../../lib/time';
import { SidebarSection } from './Sections';
import type { SoundtrackWorkspace } from './useSoundtrackWorkspace';
import { WorkspaceArea } from './WorkspaceArea';

// The picture a workspace puts the sound track under.
type Picture = { kind: 'image' | 'video'; label: string; accept: Accept; icon: LucideIcon; duration?: number };

type Props = {
  ws: SoundtrackWorkspace;
  label: string;
  // Drop identifiers are this prefix with "-workspace", "-audio" and the picture's kind.
  dropIdPrefix: string;
  overlayText: string;
  picture: Picture;
  preview: ReactNode;
  // A trimmer for the picture's own time line, shown above the audio trimmer; both are
  // then drawn compact.
  pictureTrimmer?: ReactNode;
  // What the export will be, shown above the export button.
  result?: ReactNode;
};

// The chooser, titled and filtered for one zone's kinds.
const browseFor = (label: string, accept: Accept) => () => VideoService.PickFile(`Select ${label}`, chooserFilter(label, accept));

// The frame both workspaces share: two large drop zones while empty; then the preview
// with its trimmers, and a sidebar with the files, the refine panel, settings and export.
export function SoundtrackLayout({ ws, label, dropIdPrefix, overlayText, picture, preview, pictureTrimmer, result }: Props) {
  const { visual, audio } = ws;
  const track = audio.audio;
  const stacked = pictureTrimmer !== undefined;

  const visualZone = (compact: boolean) => (
    <DropZone
      label={picture.label}
      dropId={`${dropIdPrefix}-${picture.kind}`}
      accept={picture.accept}
      file={visual.file}
      onBrowse={browseFor(picture.label, picture.accept)}
      onChoose={(path, name) => ws.loadVisual(path, name)}
      onClear={ws.clearVisual}
      icon={<picture.icon size={compact ? 18 : 36} />}
      compact={compact}
      preview={visual.data?.preview}
      previewKind={picture.kind}
      durationText={compact && picture.duration ? formatDuration(picture.duration) : undefined}
      busy={visual.loading}
      error={visual.failure ?? undefined}
    />
  );
  const audioZone = (compact: boolean) => (
    <DropZone
      label="Audio"
      dropId={`${dropIdPrefix}-audio`}
      accept={AUDIO_ACCEPT}
      file={track}
      onBrowse={browseFor('Audio', AUDIO_ACCEPT)}
      onChoose={audio.load}
      onClear={audio.clear}
      icon={<Music size={compact ? 18 : 36} />}
      compact={compact}
      previewKind="audio"
      durationText={track && track.duration > 0 ? formatDuration(track.duration) : undefined}
      busy={audio.loading}
      error={audio.failure ?? undefined}
    />
  );

  return (
    <WorkspaceArea
      label={label}
      dropId={`${dropIdPrefix}-workspace`}
      overlayText={overlayText}
      route={ws.route}
      busy={visual.loading || audio.loading}
    >
      {!visual.file && !track ? (
        <div className="start-zones">
          {visualZone(false)}
          {audioZone(false)}
        </div>
      ) : (
        <div className="workspace__grid">
          <div className="workspace__main" inert={ws.exporter.exporting}>
            <div className="preview">
              <VersionStrip versions={visual.versions} activeId={visual.activeId} onSelect={ws.selectVersion} />
              {preview}
            </div>
            <div className="trimmers">
              {pictureTrimmer}
              {track && track.duration > 0 && (
                <AudioTrimmer
                  compact={stacked}
                  src={track.url}
                  duration={track.duration}
                  peaks={track.peaks}
                  range={audio.range}
                  onRange={audio.setRange}
                />
              )}
            </div>
          </div>
          {/* Focusable: with the refine panel it can outgrow a short window, and while an export
              runs nothing inside it takes the focus, so the keyboard could not scroll it. */}
          <aside className="sidebar" tabIndex={0} aria-label="Sidebar">
            <div className="sidebar__inputs" inert={ws.exporter.exporting}>
              <SidebarSection title="Files">
                {visualZone(true)}
                {audioZone(true)}
              </SidebarSection>
              {/* A new input is a new panel, its prompt cleared; a refined version of the same
                  input keeps it. */}
              {visual.file && (
                <RefinePanel
                  key={visual.inputId}
                  mediaReady={visual.data !== null && !visual.failure}
                  mediaSize={{ width: visual.data?.width ?? 0, height: visual.data?.height ?? 0 }}
                  mediaKind={picture.kind}
                  mediaPath={visual.file.path}
                  initialPrompt={visual.startPrompt}
                  hasGoogleKey={ws.keys.google}
                  hasRunwayKey={ws.keys.runway}
                  onRefined={ws.onRefined}
                />
              )}
              <SidebarSection title="Settings">
                <VolumeSlider volume={ws.volume} onChange={ws.setVolume} />
                <QualitySelect quality={ws.quality} onChange={ws.setQuality} />
              </SidebarSection>
              {result}
            </div>
            <ExportBlock
              canExport={ws.canExport}
              exporting={ws.exporter.exporting}
              running={ws.exporter.running}
              cancelled={ws.exporter.cancelled}
              result={ws.exporter.result}
              error={ws.error}
              onExport={ws.exporter.start}
              onCancel={ws.exporter.cancel}
            />
          </aside>
        </div>
      )}
    </WorkspaceArea>
  );
}
