import { useCallback, useEffect, useMemo, useState } from 'react';
import { mediaAddress } from '../../../lib/media';
import { wordsOf } from '../../../lib/timedWords';
import { outlineByDefault, outlineFor, outlineWidth, placeCaption, splitWords, subtitleBand, wordBox, type Rect } from '../../../lib/textLayout';
import { faceOn, fillTextFrom, strokeTextFrom, useFrameCanvas } from './frameCanvas';
import { colour, number, text, type PreviewProps } from './types';

// The renderer's size and face for each caption style.
const STYLE_SIZE: Record<string, number> = { tiktok: 64, reels: 56, minimal: 44, subtitle: 38 };
const REGULAR_STYLES = ['minimal', 'subtitle'];
const INK = '#101010';

const fillRect = (ctx: CanvasRenderingContext2D, r: Rect) =>
  ctx.fillRect(Math.min(r.x0, r.x1), Math.min(r.y0, r.y1), Math.abs(r.x1 - r.x0), Math.abs(r.y1 - r.y0));

// The word that is shown highlighted, advancing every word's duration.
function useCurrentWord(count: number, wordDuration: number) {
  const [current, setCurrent] = useState(0);
  useEffect(() => {
    setCurrent(0);
    if (count < 2) return;
    const every = Math.max(100, (wordDuration / 30) * 1000);
    const timer = setInterval(() => setCurrent((k) => (k + 1) % count), every);
    return () => clearInterval(timer);
  }, [count, wordDuration]);
  return Math.min(current, Math.max(0, count - 1));
}

export function CaptionPreview({ values, assets, frame, shown }: PreviewProps) {
  const caption = text(values.caption);
  const timed = wordsOf(values.words);
  const all = useMemo(() => (timed ? timed.map((w) => w.text) : splitWords(caption)), [timed, caption]);
  const style = text(values.style, 'tiktok');
  const position = text(values.position, 'middle');
  const base = colour(values.baseColor, '#ffffff');
  const highlight = colour(values.highlightColor, '#ffd93d');
  const spoken = useCurrentWord(all.length, number(values.wordDuration, 8));
  // A transcript is shown a page of words at a time, as the render shows it.
  const perPage = timed ? number(values.wordsPerPage, 4) : all.length;
  const first = spoken - (spoken % Math.max(1, perPage));
  const words = useMemo(() => all.slice(first, first + perPage), [all, first, perPage]);
  const current = spoken - first;
  const size = STYLE_SIZE[style] ?? STYLE_SIZE.tiktok;
  const bold = !REGULAR_STYLES.includes(style);
  const outline = values.outline === undefined ? outlineByDefault(style) : values.outline === true;

  const draw = useCallback(
    (ctx: CanvasRenderingContext2D) => {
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

  return (
    <div className="tpl-layer" data-word={spoken} style={{ background: colour(values.backgroundColor, '#000000') }}>
      {assets.videoPath ? (
        <video className="tpl-layer tpl-cover" src={mediaAddress(assets.videoPath)} muted loop autoPlay playsInline />
      ) : (
        assets.audioPath && <audio src={mediaAddress(assets.audioPath)} loop autoPlay />
      )}
      <canvas ref={canvas} className="tpl-layer" aria-hidden />
    </div>
  );
}
