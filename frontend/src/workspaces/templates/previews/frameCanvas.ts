import { useEffect, useRef, useState } from 'react';
import type { Flow } from '../../../lib/bidi';
import { faceMetrics, type FaceMetrics, type Frame, type Measure } from '../../../lib/textLayout';

// Text is drawn the way the renderer draws it: in frame pixels, on the baseline, with the
// same Inter faces (bold is the renderer's one bold face), kerned as the renderer's shaping
// kerns. For characters Inter lacks, the families the renderer's fontconfig lookup picks
// here, in the same order, so both fall back to the same faces.
export type Face = { metrics: FaceMetrics; measure: Measure; font: string };

const FALLBACK_FAMILIES =
  '"DejaVu Sans", "Noto Sans CJK JP", "Noto Sans Devanagari", "Noto Sans Thai", "Noto Color Emoji", sans-serif';

export function faceOn(ctx: CanvasRenderingContext2D, size: number, bold: boolean): Face {
  const font = `${bold ? 700 : 400} ${size}px Inter, ${FALLBACK_FAMILIES}`;
  ctx.font = font;
  ctx.fontKerning = 'normal';
  const probe = ctx.measureText('Hg');
  return {
    font,
    metrics: faceMetrics(probe.fontBoundingBoxAscent, probe.fontBoundingBoxDescent),
    measure: (text) => ctx.measureText(text).width,
  };
}

// The layout gives the left end of every line or word, whichever way it reads (as the
// renderer places its pen); the direction orders the letters within it.
export function fillTextFrom(ctx: CanvasRenderingContext2D, text: string, left: number, baseline: number, direction: Flow) {
  ctx.direction = direction;
  ctx.textAlign = 'left';
  ctx.fillText(text, left, baseline);
}

// The same letters' outlines, in the stroke style set beforehand.
export function strokeTextFrom(ctx: CanvasRenderingContext2D, text: string, left: number, baseline: number, direction: Flow) {
  ctx.direction = direction;
  ctx.textAlign = 'left';
  ctx.strokeText(text, left, baseline);
}

// The faces arrive with the page's style sheets; text measured before they load would be
// laid out in a fallback face, so drawing waits for them and runs again once they are in.
export function useFacesLoaded() {
  const [loaded, setLoaded] = useState(() => typeof document === 'undefined' || !document.fonts);
  useEffect(() => {
    if (loaded) return;
    let live = true;
    Promise.all([document.fonts.load('400 32px Inter'), document.fonts.load('700 32px Inter')])
      .catch(() => undefined)
      .then(() => live && setLoaded(true));
    return () => {
      live = false;
    };
  }, [loaded]);
  return loaded;
}

// A context for measuring words outside any drawing, in the faces `faceOn` sets.
let scratch: CanvasRenderingContext2D | null = null;
export function measuringContext(): CanvasRenderingContext2D | null {
  scratch ??= document.createElement('canvas').getContext('2d');
  return scratch;
}

// A canvas over the preview frame, sized to its on-screen pixels, whose drawing calls
// are in frame pixels. `draw` runs again whenever it changes (callers memoise it).
export function useFrameCanvas(frame: Frame, shown: Frame, draw: (ctx: CanvasRenderingContext2D) => void) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const loaded = useFacesLoaded();
  useEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext('2d');
    if (!element || !ctx || shown.width <= 0 || frame.width <= 0) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(shown.width * ratio));
    const height = Math.max(1, Math.round(shown.height * ratio));
    if (element.width !== width) element.width = width;
    if (element.height !== height) element.height = height;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, width, height);
    ctx.setTransform(width / frame.width, 0, 0, height / frame.height, 0, 0);
    try {
      draw(ctx);
    } catch (error) {
      // Whatever the user typed, the preview keeps running; the render reports problems.
      console.error('Preview drawing failed:', error);
    }
  }, [frame.width, frame.height, shown.width, shown.height, draw, loaded]);
  return canvas;
}
