import { useState, type ReactNode } from 'react';
import { FileIcon, Loader2, Music, X } from 'lucide-react';
import { useFileDrop } from '../hooks/useFileDrop';
import { fileName, kindRefusal, shortName, type Accept } from '../lib/media';

export type PickedFile = { path: string; name: string };

type Props = {
  label: string;
  dropId: string;
  accept: Accept;
  file: PickedFile | null;
  // Asks the user for a file (the chooser); null when cancelled.
  onBrowse: () => Promise<string | null>;
  onChoose: (path: string, name: string) => void | Promise<void>;
  onClear: () => void;
  icon: ReactNode;
  compact?: boolean;
  preview?: string;
  previewKind?: 'image' | 'video' | 'audio';
  durationText?: string;
  // The workspace is still reading the current file (which may have arrived elsewhere).
  busy?: boolean;
  // Why the current file could not be read, shown beside it.
  error?: string;
};

export function DropZone(props: Props) {
  const { label, dropId, accept, file, onBrowse, onChoose, onClear, icon, compact = false } = props;
  const [taking, setTaking] = useState<{ name: string } | null>(null);
  const [refused, setRefused] = useState<string | null>(null);
  const loading = taking ?? (props.busy && file ? { name: file.name } : null);
  const problem = refused ?? (loading ? undefined : props.error);

  const take = async (path: string, name: string) => {
    const refusal = kindRefusal(label, accept, name);
    setRefused(refusal);
    if (refusal) return;
    setTaking({ name });
    try {
      await onChoose(path, name);
    } finally {
      setTaking(null);
    }
  };

  const choosable = !file && !loading;
  const browse = async () => {
    if (!choosable) return;
    try {
      const path = await onBrowse();
      if (path) await take(path, fileName(path));
    } catch (error) {
      console.error('File chooser failed:', error);
    }
  };

  const drag = useFileDrop(dropId, take, 'Failed to save dropped file:');

  const classes = ['drop-zone', compact ? 'drop-zone--compact' : '', file ? 'drop-zone--filled' : '', drag.over ? 'drop-zone--over' : '']
    .filter(Boolean)
    .join(' ');

  return (
    <div
      className={classes}
      // Only an empty zone browses; a filled one is a group around its file and its own
      // remove button (a button may not hold another).
      role={choosable ? 'button' : 'group'}
      tabIndex={choosable ? 0 : -1}
      aria-label={file ? `${label}: ${file.name}` : `${label}: drop file or click to browse`}
      aria-busy={!!loading}
      data-file-drop-target
      data-native-drop-id={dropId}
      onClick={browse}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
        event.preventDefault();
        void browse();
      }}
      {...drag.handlers}
    >
      {loading ? (
        <div className="drop-zone__loading">
          <Loader2 className="spin" size={compact ? 16 : 24} aria-hidden />
          <span>{loading.name ? `Loading ${shortName(loading.name)}` : 'Loading...'}</span>
        </div>
      ) : file ? (
        <Filled {...props} file={file} onClear={onClear} />
      ) : (
        <div className="drop-zone__empty">
          <span className="drop-zone__icon">{icon}</span>
          <span className="drop-zone__label">{label}</span>
          <span className="drop-zone__hint">{drag.over ? 'Drop here' : 'Drop file or click to browse'}</span>
        </div>
      )}
      {problem && (
        <p className="drop-zone__error" role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}

function Filled({ label, file, compact, preview, previewKind, durationText, onClear }: Props & { file: PickedFile }) {
  return (
    <div className="drop-zone__filled">
      {!compact && previewKind && (
        <div className="drop-zone__preview">
          {previewKind === 'image' && preview && <img src={preview} alt={file.name || 'Preview'} draggable={false} />}
          {previewKind === 'video' && preview && (
            <>
              <img src={preview} alt={file.name || 'Video thumbnail'} draggable={false} />
              <span className="badge">Video</span>
            </>
          )}
          {previewKind === 'audio' && (
            <div className="drop-zone__audio">
              <Music size={40} aria-hidden />
              {durationText && <span className="mono">{durationText}</span>}
            </div>
          )}
        </div>
      )}
      <div className="drop-zone__file">
        <FileIcon size={14} aria-hidden className="drop-zone__file-icon" />
        <span className="drop-zone__name" title={file.name}>
          {shortName(file.name, compact ? 28 : 40)}
        </span>
        {compact && durationText && <span className="drop-zone__duration mono">{durationText}</span>}
        <button
          type="button"
          className="icon-button"
          title={`Remove ${label.toLowerCase()}`}
          aria-label={`Remove ${label.toLowerCase()}`}
          onClick={(event) => {
            event.stopPropagation();
            onClear();
          }}
        >
          <X size={14} aria-hidden />
        </button>
      </div>
    </div>
  );
}
