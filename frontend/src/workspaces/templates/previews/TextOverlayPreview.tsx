import { useCallback, useState } from 'react';
import { mediaAddress } from '../../../lib/media';
import { frameAt, headlineOpacity, headlineZoom } from '../../../lib/templateMotion';
import { placeHeadline } from '../../../lib/textLayout';
import { faceOn, fillTextFrom, useFrameCanvas } from './frameCanvas';
import { colour, number, text, type PreviewProps } from './types';

export function TextOverlayPreview({ values, assets, frame, shown, seconds, frames, fps, time }: PreviewProps) {
  const image = assets.imagePath;
  const [broken, setBroken] = useState<string | null>(null);
  const headline = text(values.text);
  const size = Math.trunc(number(values.fontSize, 96));
  const align = text(values.textAlign, 'center');
  const bold = values.fontWeight !== '400';
  const gradient = values.gradient === true;
  const from = colour(values.gradientFrom, '#64ffda');
  const to = colour(values.gradientTo, '#48b8e0');
  const plain = colour(values.textColor, '#ffffff');

  const draw = useCallback(
    (ctx: CanvasRenderingContext2D) => {
      const face = faceOn(ctx, size, bold);
      if (gradient) {
        // Across the whole frame, not the text, as the renderer spans it.
        const fill = ctx.createLinearGradient(0, 0, Math.max(1, frame.width - 1), 0);
        fill.addColorStop(0, from);
        fill.addColorStop(1, to);
        ctx.fillStyle = fill;
      } else {
        ctx.fillStyle = plain;
      }
      for (const line of placeHeadline(headline, frame, size, align, 'middle', face.metrics, face.measure)) {
        fillTextFrom(ctx, line.text, line.x, line.baseline, line.direction);
      }
    },
    [headline, size, align, bold, gradient, from, to, plain, frame],
  );
  const canvas = useFrameCanvas(frame, shown, draw);
  const showImage = image && broken !== image;

  return (
    <>
      <div className="tpl-layer" style={{ background: colour(values.backgroundColor, '#0d1117') }} />
      {showImage && (
        <img
          className="tpl-layer tpl-cover tpl-zoom"
          style={{ transform: `scale(${values.kenBurns === true ? headlineZoom(frameAt(time, fps), frames) : 1})` }}
          src={mediaAddress(image)}
          alt=""
          onError={() => setBroken(image)}
        />
      )}
      <canvas ref={canvas} className="tpl-layer" style={{ opacity: headlineOpacity(time, seconds) }} aria-hidden />
      {image && !showImage && <span className="tpl-problem">The image could not be loaded</span>}
    </>
  );
}
