import { useCallback, useMemo, useRef } from 'react';
import { captionCues, cueAt, paginate } from '../../../lib/captionCues';
import { mediaAddress } from '../../../lib/media';
import { frameAt, litWordAt } from '../../../lib/templateMotion';
import { wordsOf } from '../../../lib/timedWords';
import { outlineByDefault, outlineFor, outlineWidth, placeCaption, splitWords, subtitleBand, wordBox, type Frame, type Rect } from '../../../lib/textLayout';
import type { TimedWord } from '../../../services/captions';
import { faceOn, fillTextFrom, measuringContext, strokeTextFrom, useFacesLoaded, useFrameCanvas } from './frameCanvas';
import { colour, number, text, type PreviewProps } from './types';
import { useSyncedMedia } from './useSyncedMedia';

// The renderer's size and face for each caption style.
const STYLE_SIZE: Record<string, number> = { tiktok: 64, reels: 56, minimal: 44, subtitle: 38 };
const REGULAR_STYLES = ['minimal', 'subtitle'];
const INK = '#101010';
// The caption's lines leave this much of the frame's width free on each side.
const SIDE_MARGIN = 80;

const fillRect = (ctx: CanvasRenderingContext2D, r: Rect) =>
  ctx.fillRect(Math.min(r.x0, r.x1), Math.min(r.y0, r.y1), Math.abs(r.x1 - r.x0), Math.abs(r.y1 - r.y0));

type Shown = { words: string[]; lit: number | null; first: number };

// Spoken words in the renderer's pages and cues, measured in the caption's face.
function useSpokenCues(timed: TimedWord[] | null, size: number, bold: boolean, frame: Frame, perPage: number, fps: number, frames: number) {
  const loaded = useFacesLoaded();
  return useMemo(() => {
    const ctx = timed && measuringContext();
    if (!timed || !ctx) return null;
    const face = faceOn(ctx, size, bold);
    const widths = timed.map((w) => face.measure(w.text));
    const pages = paginate(timed, widths, face.measure(' '), frame.width - 2 * SIDE_MARGIN, perPage);
    return { pages, cues: captionCues(timed, pages, fps, frames) };
    // `loaded`: widths measured before the faces arrive are the fallback face's.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [timed, size, bold, frame.width, perPage, fps, frames, loaded]);
}

export function CaptionPreview({ values, assets, frame, shown, fps, frames, time, playing }: PreviewProps) {
  const video = useRef<HTMLVideoElement>(null);
  const audio = useRef<HTMLAudioElement>(null);
  useSyncedMedia(video, time, playing);
  useSyncedMedia(audio, time, playing);
  const caption = text(values.caption);
  const timed = useMemo(() => wordsOf(values.words), [values.words]);
  const style = text(values.style, 'tiktok');
  const position = text(values.position, 'middle');
  const base = colour(values.baseColor, '#ffffff');
  const highlight = colour(values.highlightColor, '#ffd93d');
  const size = STYLE_SIZE[style] ?? STYLE_SIZE.tiktok;
  const bold = !REGULAR_STYLES.includes(style);
  const outline = values.outline === undefined ? outlineByDefault(style) : values.outline === true;
  const spoken = useSpokenCues(timed, size, bold, frame, number(values.wordsPerPage, 4), fps, frames);

  const all = useMemo(() => (timed ? timed.map((w) => w.text) : splitWords(caption)), [timed, caption]);
  const showing = useMemo((): Shown => {
    if (!spoken) return { words: all, lit: all.length > 0 ? litWordAt(time, all.length, number(values.wordDuration, 8), fps) : null, first: 0 };
    const lit = cueAt(spoken.cues, frameAt(time, fps));
    const page = lit === null ? undefined : spoken.pages.find((p) => lit < p.first + p.count);
    return page ? { words: all.slice(page.first, page.first + page.count), lit, first: page.first } : { words: [], lit: null, first: 0 };
  }, [spoken, all, time, fps, values.wordDuration]);
  const { words, lit, first } = showing;
  const current = lit === null ? -1 : lit - first;

  const draw = useCallback(
    (ctx: CanvasRenderingContext2D) => {
      if (words.length === 0) return;
      const face = faceOn(ctx, size, bold);
      const layout = placeCaption(words, frame, size, position, face.metrics, face.measure);
      if (style === 'subtitle') {
        ctx.fillStyle = 'rgba(0, 0, 0, 0.6275)';
        fillRect(ctx, subtitleBand(frame, layout, face.metrics));
      }
      const inkOf = (index: number) => (index !== current ? base : style === 'tiktok' ? INK : highlight);
      // Every rim before any letters, so no rim crosses a neighbouring word; a tiktok
      // word on its box has none.
      if (outline) {
        ctx.lineWidth = 2 * outlineWidth(size);
        ctx.lineJoin = 'round';
        for (const word of layout.words) {
          if (word.index === current && style === 'tiktok') continue;
          ctx.strokeStyle = outlineFor(inkOf(word.index));
          strokeTextFrom(ctx, word.text, word.left, word.baseline, layout.direction);
        }
      }
      for (const word of layout.words) {
        if (word.index === current && style === 'tiktok') {
          ctx.fillStyle = highlight;
          fillRect(ctx, wordBox(word, face.metrics));
        }
        ctx.fillStyle = inkOf(word.index);
        fillTextFrom(ctx, word.text, word.left, word.baseline, layout.direction);
      }
    },
    [words, frame, size, bold, position, style, current, base, highlight, outline],
  );
  const canvas = useFrameCanvas(frame, shown, draw);

  // The render's sound is the music when there is some, else the video's own.
  return (
    <div className="tpl-layer" data-word={lit ?? ''} style={{ background: colour(values.backgroundColor, '#000000') }}>
      {assets.videoPath && (
        <video ref={video} className="tpl-layer tpl-cover" src={mediaAddress(assets.videoPath)} muted={!!assets.audioPath} loop playsInline />
      )}
      {assets.audioPath && <audio ref={audio} src={mediaAddress(assets.audioPath)} loop />}
      <canvas ref={canvas} className="tpl-layer" aria-hidden />
    </div>
  );
}
