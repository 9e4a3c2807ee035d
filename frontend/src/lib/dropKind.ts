// What kind of media a dropped file is, and which slot of a template takes it.
import { MEDIA_TYPES, type MediaKind } from '../generated/mediaKinds';
import { acceptOf, extensionOf, kindRefusal } from './media';

export type { MediaKind };

const AUDIO_TYPES = ['audio/wave', 'audio/vnd.wave', 'audio/x-wav', 'audio/x-flac', 'audio/x-m4a', 'audio/x-aiff', 'audio/aiff', 'audio/mpeg3'];

export function kindOfType(mediaType: string): MediaKind | null {
  const type = mediaType.toLowerCase();
  if (AUDIO_TYPES.includes(type)) return 'audio';
  for (const kind of ['image', 'video', 'audio'] as const) if (type.startsWith(`${kind}/`)) return kind;
  return null;
}

export function kindOfName(name: string): MediaKind | null {
  const extension = `.${extensionOf(name)}`;
  return MEDIA_TYPES.find((type) => type.extension === extension)?.kind ?? null;
}

// The media type decides when it names a kind; the extension otherwise.
export function kindOf(name: string, mediaType = ''): MediaKind | null {
  return kindOfType(mediaType) ?? kindOfName(name);
}

// A file field of a template as a drop slot: its key, the words the form shows for it, its
// kind, whether it is a list, and whether (for a single slot) it already holds a file.
export type Slot = { key: string; label: string; kind: MediaKind; list: boolean; filled: boolean };

export type Placement = { ok: true; slot: Slot } | { ok: false; message: string };

// The list slot of the kind, else its first empty single slot, else its first single slot.
export function placeFile(slots: Slot[], name: string, mediaType = ''): Placement {
  const kind = kindOf(name, mediaType);
  if (!kind) return { ok: false, message: `Unsupported file type: ${name}` };
  const fitting = slots.filter((slot) => slot.kind === kind);
  if (fitting.length === 0) {
    return { ok: false, message: `${kind} files don't fit this template (expects ${acceptedKinds(slots).join(' / ')})` };
  }
  // A media type can name a kind the render then refuses by its extension ("image/avif").
  const refusal = kindRefusal(kind, acceptOf('templates', kind), name);
  if (refusal) return { ok: false, message: refusal };
  const slot = fitting.find((s) => s.list) ?? fitting.find((s) => !s.filled) ?? fitting[0];
  return { ok: true, slot };
}

export function acceptedKinds(slots: Slot[]): MediaKind[] {
  return [...new Set(slots.map((slot) => slot.kind))];
}

// What the drag overlay says: either where the files will go, or that the dragged kind
// is not taken. `dragged` holds the media types the drag announces (may be unknown).
export function dropHint(slots: Slot[], dragged: string[]): { accepted: boolean; title: string; hint: string } {
  const kinds = acceptedKinds(slots);
  const refused = dragged.map(kindOfType).find((kind) => kind !== null && !kinds.includes(kind));
  if (refused) return { accepted: false, title: 'Not supported', hint: `This template doesn't accept ${refused} files` };
  const target = slots.length > 1 ? 'an asset' : slots[0]?.key ?? 'an asset';
  return { accepted: true, title: 'Drop to add to template', hint: `Drop ${kinds.join(' / ')} to use as ${target}` };
}
