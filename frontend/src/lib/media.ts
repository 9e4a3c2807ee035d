// Rules for turning local paths into names and addresses the page can use.
import { BridgeError, errorCodeOf } from '../bridge/errors';
import { TAKEN, type MediaKind, type Taker } from '../generated/mediaKinds';

const PASS_THROUGH = /^(https?:|data:|blob:|file:|\/_media\/)/i;

// Values that already are addresses stay as they are; anything else non-empty is a
// local path served through the media route.
export function mediaAddress(value: string | null | undefined): string | undefined {
  if (!value) return undefined;
  if (PASS_THROUGH.test(value)) return value;
  return `/_media/?path=${encodeURIComponent(value)}`;
}

// The display name of a path: what follows the last "/" or "\", or the whole path when
// that is empty (a path ending in a separator).
export function fileName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const last = path.slice(cut + 1);
  return last === '' ? path : last;
}

// The extension of a file name in lower case, without the dot; "" when there is none.
export function extensionOf(name: string): string {
  const base = fileName(name);
  const dot = base.lastIndexOf('.');
  return dot <= 0 ? '' : base.slice(dot + 1).toLowerCase();
}

// Accepted kinds: a media type pattern mapped to the file extensions it stands for.
export type Accept = Record<string, string[]>;

// What a place takes of a kind, from the backend's own table (core/media_kinds), which the
// build writes into generated/mediaKinds.ts.
export const acceptOf = (taker: Taker, kind: MediaKind): Accept => ({ [`${kind}/*`]: [...TAKEN[taker][kind]] });

export const IMAGE_ACCEPT = acceptOf('editor', 'image');
export const AUDIO_ACCEPT = acceptOf('editor', 'audio');
export const VIDEO_ACCEPT = acceptOf('editor', 'video');
export const AI_PICTURE_ACCEPT = acceptOf('aiPicture', 'image');

export function accepts(accept: Accept, name: string): boolean {
  const ext = extensionOf(name);
  return ext !== '' && Object.values(accept).some((list) => list.includes(`.${ext}`));
}

// The filter text of the native file chooser: "Image (*.png;*.jpg;*.jpeg;*.webp)".
export function chooserFilter(label: string, accept: Accept): string {
  const patterns = Object.values(accept)
    .flat()
    .map((ext) => `*${ext}`);
  return `${label} (${patterns.join(';')})`;
}

// Why a file cannot go into a slot for `label` files, in the user's words; null when its
// kind fits. Checked on every way a file arrives (chooser, in-page drop, native drop).
export function kindRefusal(label: string, accept: Accept, name: string): string | null {
  if (accepts(accept, name)) return null;
  const list = Object.values(accept).flat();
  const choices = list.length > 1 ? `${list.slice(0, -1).join(', ')} or ${list[list.length - 1]}` : list.join('');
  return `${fileName(name)} is not a supported ${label.toLowerCase()} file (use ${choices})`;
}

// A file that ffprobe reads but that holds no picture (a sound, say) is no image or video.
export const noPictureError = () => new BridgeError('there is no picture in it', 'invalid_input');

// What a zone says when its file could not be read, and why when the why is the file's
// (gone, a folder, unreadable, not media: the backend's words for those) or FFmpeg's
// absence, which the user can fix.
export function loadFailureText(kind: string, cause: unknown): string {
  const base = `Failed to load ${kind} file`;
  const code = errorCodeOf(cause);
  if (code === 'unavailable') return `${base}: FFmpeg is not available (see the FFmpeg notice)`;
  if ((code === 'not_found' || code === 'invalid_input') && cause instanceof Error) return `${base}: ${cause.message}`;
  return base;
}

// A long file name cut in the middle, so both its start and its extension stay readable:
// "my holiday vi…mber 2026.mp4".
export function shortName(name: string, max = 32): string {
  if (name.length <= max) return name;
  const ext = extensionOf(name);
  const tail = ext ? ext.length + 1 : 0;
  const keepEnd = Math.min(name.length - 1, tail + Math.floor((max - 1 - tail) / 3));
  const keepStart = max - 1 - keepEnd;
  return `${name.slice(0, keepStart)}\u2026${name.slice(name.length - keepEnd)}`;
}
