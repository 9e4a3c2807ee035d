import { useEffect, useRef, useState } from 'react';
import { ImageIcon, Mic, Plus, Video, X } from 'lucide-react';
import { DropZone } from '../../components/DropZone';
import { useDragDepth } from '../../hooks/useDragDepth';
import { useNativeDrop } from '../../hooks/useNativeDrop';
import { isCancelled, MAX_IMAGE_REFERENCES, takeReferenceImages } from '../../lib/aiRules';
import { readAsBase64 } from '../../lib/base64';
import { acceptOf, chooserFilter, fileName, shortName } from '../../lib/media';
import type { OmniReferenceKind } from '../../services/genai';
import { pickImage } from '../../services/pickImage';
import { VideoService } from '../../services/video';

export type Reference = { kind: OmniReferenceKind; filePath: string; fileName: string };

type Props = { references: Reference[]; onChange: (change: (references: Reference[]) => Reference[]) => void; busy: boolean };

const GRID_DROP_ID = 'ai-omni-images';
const OMNI_VIDEO_ACCEPT = acceptOf('omni', 'video');
const OMNI_VOICE_ACCEPT = acceptOf('omni', 'audio');

export function OmniReferences({ references, onChange, busy }: Props) {
  const images = references.filter((r) => r.kind === 'image');
  const video = references.find((r) => r.kind === 'video') ?? null;
  const voice = references.find((r) => r.kind === 'audio') ?? null;
  const count = useRef(images.length);
  count.current = images.length;

  const addImages = (paths: string[]) =>
    onChange((list) => {
      const held = list.filter((r) => r.kind === 'image').length;
      const taken = takeReferenceImages(paths, held).map((p): Reference => ({ kind: 'image', filePath: p, fileName: fileName(p) }));
      return [...list, ...taken];
    });
  const setSingle = (kind: OmniReferenceKind, path: string | null) =>
    onChange((list) => [...list.filter((r) => r.kind !== kind), ...(path ? [{ kind, filePath: path, fileName: fileName(path) }] : [])]);

  const drag = useDragDepth(async (files) => {
    if (busy) return;
    for (const file of Array.from(files)) {
      if (count.current >= MAX_IMAGE_REFERENCES) break;
      if (!file.type.startsWith('image/')) continue;
      try {
        const path = await VideoService.SaveDroppedFile(file.name, await readAsBase64(file));
        count.current += 1;
        addImages([path]);
      } catch (error) {
        console.error('[Omni] Failed to save dropped image:', error);
      }
    }
  });
  useNativeDrop(GRID_DROP_ID, (paths) => {
    if (!busy) addImages(paths);
  });

  const browse = async () => {
    try {
      const path = await pickImage();
      if (path) addImages([path]);
    } catch (error) {
      if (!isCancelled(error)) console.error('[Omni] Failed to pick image:', error);
    }
  };

  return (
    <div className="references">
      <h3 className="field__label">
        Image references ({images.length}/{MAX_IMAGE_REFERENCES})
      </h3>
      <div
        className={drag.over ? 'references__grid references__grid--over' : 'references__grid'}
        data-file-drop-target
        data-native-drop-id={GRID_DROP_ID}
        {...drag.handlers}
      >
        {images.map((r) => (
          <ReferenceTile key={r.filePath} reference={r} busy={busy} onRemove={() => onChange((list) => list.filter((x) => x !== r))} />
        ))}
        {images.length < MAX_IMAGE_REFERENCES && (
          <button type="button" className="references__add" title="Add image reference" disabled={busy} onClick={() => void browse()}>
            <Plus size={18} aria-hidden />
            <span>Add image</span>
          </button>
        )}
      </div>
      <div className="field">
        <span className="field__label">Video reference (optional)</span>
        <DropZone
          compact
          label="Video reference"
          dropId="ai-omni-video"
          accept={OMNI_VIDEO_ACCEPT}
          file={video && { path: video.filePath, name: video.fileName }}
          icon={<Video size={18} aria-hidden />}
          onBrowse={() => VideoService.PickFile('Select Video', chooserFilter('Videos', OMNI_VIDEO_ACCEPT))}
          onChoose={(path) => setSingle('video', path)}
          onClear={() => setSingle('video', null)}
        />
      </div>
      <div className="field">
        <span className="field__label">Voice reference (optional)</span>
        <DropZone
          compact
          label="Voice reference"
          dropId="ai-omni-voice"
          accept={OMNI_VOICE_ACCEPT}
          file={voice && { path: voice.filePath, name: voice.fileName }}
          icon={<Mic size={18} aria-hidden />}
          onBrowse={() => VideoService.PickFile('Select Audio', chooserFilter('Audio', OMNI_VOICE_ACCEPT))}
          onChoose={(path) => setSingle('audio', path)}
          onClear={() => setSingle('audio', null)}
        />
      </div>
    </div>
  );
}

function ReferenceTile({ reference, busy, onRemove }: { reference: Reference; busy: boolean; onRemove: () => void }) {
  const [url, setUrl] = useState<string | null>(null);
  const [broken, setBroken] = useState(false);
  useEffect(() => {
    let live = true;
    VideoService.GetMediaURL(reference.filePath).then(
      (address) => live && setUrl(address),
      () => live && setBroken(true),
    );
    return () => {
      live = false;
    };
  }, [reference.filePath]);
  return (
    <figure className="references__tile">
      {url && !broken ? (
        <img src={url} alt={reference.fileName} onError={() => setBroken(true)} />
      ) : (
        <div className="references__placeholder">
          <ImageIcon size={18} aria-hidden />
        </div>
      )}
      <button type="button" className="references__remove" title="Remove" aria-label={`Remove ${reference.fileName}`} disabled={busy} onClick={onRemove}>
        <X size={12} aria-hidden />
      </button>
      <figcaption title={reference.fileName}>{shortName(reference.fileName, 16)}</figcaption>
    </figure>
  );
}
