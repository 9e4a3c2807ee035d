import { CheckCircle2, FolderOpen, Film } from 'lucide-react';
import { fileName, shortName } from '../lib/media';
import { VideoService } from '../services/video';
import { ProgressBar } from './ProgressBar';

type Props = {
  canExport: boolean;
  exporting: boolean;
  // The export call is running (the save dialog has been answered): it can be cancelled.
  running: boolean;
  cancelled: boolean;
  result: string | null;
  error: string | null;
  onExport: () => void;
  onCancel: () => void;
};

function folderOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut > 0 ? path.slice(0, cut) : '/';
}

export function ExportBlock({ canExport, exporting, running, cancelled, result, error, onExport, onCancel }: Props) {
  return (
    <div className="export">
      <button type="button" className="button button--primary button--wide" disabled={!canExport || exporting} onClick={onExport}>
        <Film size={16} aria-hidden />
        {exporting ? 'Exporting...' : 'Export Video'}
      </button>
      {/* Here, under its button, the bar appears without moving the preview or the trimmers. */}
      {exporting && <ProgressBar />}
      {running && (
        <button type="button" className="button button--small" onClick={onCancel}>
          Cancel
        </button>
      )}
      {cancelled && (
        <p className="export__cancelled" role="status">
          Cancelled. Nothing was written.
        </p>
      )}
      {error && (
        <p className="export__error" role="alert">
          {error}
        </p>
      )}
      {result && (
        <div className="export__done" role="status">
          <span className="export__done-title">
            <CheckCircle2 size={16} aria-hidden /> Exported!
          </span>
          <span className="export__done-file" title={result}>
            {shortName(fileName(result))} in {folderOf(result)}
          </span>
          <button
            type="button"
            className="button button--small"
            title="Show in file manager"
            onClick={() => VideoService.OpenInFileManager(result).catch((e) => console.error('Show in Files failed:', e))}
          >
            <FolderOpen size={14} aria-hidden /> Show in Files
          </button>
        </div>
      )}
    </div>
  );
}
