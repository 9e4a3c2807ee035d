import { CheckCircle2, FolderOpen, Film } from 'lucide-react';
import { fileName, shortName } from '../lib/media';
import { VideoService } from '../services/video';
import { ProgressBar } from './ProgressBar';

type Props = { canExport: boolean; exporting: boolean; result: string | null; error: string | null; onExport: () => void };

function folderOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut > 0 ? path.slice(0, cut) : '/';
}

export function ExportBlock({ canExport, exporting, result, error, onExport }: Props) {
  return (
    <div className="export">
      <button type="button" className="button button--primary button--wide" disabled={!canExport || exporting} onClick={onExport}>
        <Film size={16} aria-hidden />
        {exporting ? 'Exporting...' : 'Export Video'}
      </button>
      {/* Here, under its button, the bar appears without moving the preview or the trimmers. */}
      {exporting && <ProgressBar />}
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
