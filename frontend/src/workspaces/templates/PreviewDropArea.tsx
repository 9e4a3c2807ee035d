import { useState, type ReactNode } from 'react';
import { Ban, Film, Image as ImageIcon, Loader2, Music } from 'lucide-react';
import { useDragDepth } from '../../hooks/useDragDepth';
import { useNativeDragActive } from '../../hooks/useNativeDragActive';
import { useNativeDrop } from '../../hooks/useNativeDrop';
import { readAsBase64 } from '../../lib/base64';
import { dropHint, type Slot } from '../../lib/dropKind';
import { fileName } from '../../lib/media';
import { VideoService } from '../../services/video';

export const PREVIEW_DROP_ID = 'templates-preview';
const ICONS = { image: ImageIcon, video: Film, audio: Music };

type Props = {
  slots: Slot[];
  // Places one file that is on disk; `type` is its media type when the page knows it.
  place: (path: string, name: string, type?: string) => void;
  onSaveFailed: (name: string) => void;
  children: ReactNode;
};

// The preview takes files dropped on it: every file of a drop goes to the template's
// file fields, by kind.
export function PreviewDropArea({ slots, place, onSaveFailed, children }: Props) {
  const [dragged, setDragged] = useState<string[]>([]);
  const [saving, setSaving] = useState(false);
  const hint = dropHint(slots, dragged);

  const drag = useDragDepth(async (files) => {
    if (!hint.accepted) return;
    setSaving(true);
    try {
      for (const file of Array.from(files)) {
        try {
          const path = await VideoService.SaveDroppedFile(file.name, await readAsBase64(file));
          place(path, file.name, file.type);
        } catch (error) {
          console.error('Saving a dropped file failed:', error);
          onSaveFailed(file.name);
        }
      }
    } finally {
      setSaving(false);
    }
  });
  const nativeOver = useNativeDragActive(PREVIEW_DROP_ID);

  useNativeDrop(PREVIEW_DROP_ID, (paths) => {
    for (const path of paths) place(path, fileName(path));
  });

  const handlers = {
    ...drag.handlers,
    onDragEnter(event: React.DragEvent) {
      setDragged(Array.from(event.dataTransfer.items ?? []).map((item) => item.type));
      drag.handlers.onDragEnter(event);
    },
    onDrop(event: React.DragEvent) {
      drag.handlers.onDrop(event);
      setDragged([]);
    },
    onDragOver(event: React.DragEvent) {
      drag.handlers.onDragOver(event);
      if (!hint.accepted) event.dataTransfer.dropEffect = 'none';
    },
  };
  const over = drag.over || nativeOver;
  const kinds = [...new Set(slots.map((slot) => slot.kind))];

  return (
    <div className="tpl-drop" data-file-drop-target data-native-drop-id={PREVIEW_DROP_ID} {...handlers}>
      {children}
      {(over || saving) && (
        <div className={hint.accepted || saving ? 'tpl-drop__overlay' : 'tpl-drop__overlay tpl-drop__overlay--refused'}>
          {saving ? (
            <>
              <Loader2 className="spin" size={28} aria-hidden />
              <span>Loading…</span>
            </>
          ) : (
            <>
              <span className="tpl-drop__icons">
                {hint.accepted ? kinds.map((kind) => { const Icon = ICONS[kind]; return <Icon key={kind} size={26} aria-hidden />; }) : <Ban size={26} aria-hidden />}
              </span>
              <strong>{hint.title}</strong>
              <span className="tpl-drop__hint">{hint.hint}</span>
            </>
          )}
        </div>
      )}
    </div>
  );
}

