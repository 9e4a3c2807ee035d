import { useCallback, useRef } from 'react';
import { mediaAddress } from '../../../lib/media';
import { placeHeadline } from '../../../lib/textLayout';
import { barHeightPercent, MAX_DRAWN_BARS, spokeLengthPercent } from '../../../lib/waveformBars';
import { faceOn, fillTextFrom, useFrameCanvas } from './frameCanvas';
import { colour, number, text, type PreviewProps } from './types';
import { useAnalyser } from './useAnalyser';

export function WaveformPreview(props: PreviewProps) {
  const { values, assets, frame, shown } = props;
  const audioPath = assets.audioPath;
  const title = text(values.title);
  const primary = colour(values.primaryColor, '#64ffda');
  const background = colour(values.backgroundColor, '#0d1117');
  const titleSize = Math.max(32, Math.trunc(frame.height / 18));

  const draw = useCallback(
    (ctx: CanvasRenderingContext2D) => {
      if (!title) return;
      const face = faceOn(ctx, titleSize, true);
      ctx.fillStyle = primary;
      for (const line of placeHeadline(title, frame, titleSize, 'center', 'top', face.metrics, face.measure)) {
        fillTextFrom(ctx, line.text, line.x, line.baseline, line.direction);
      }
    },
    [title, titleSize, primary, frame],
  );
  const canvas = useFrameCanvas(frame, shown, draw);

  if (!audioPath) {
    return (
      <div className="tpl-layer tpl-message" style={{ background }}>
        {title ? <canvas ref={canvas} className="tpl-layer" aria-label={title} /> : 'Drop an audio file on the preview'}
      </div>
    );
  }
  const barCount = Math.max(1, Math.round(number(values.barCount, 64)));
  const smoothing = number(values.smoothing, 0.7);
  return (
    <div className="tpl-layer" style={{ background }}>
      <Visual
        // A media element feeds one audio graph for its whole life, so new analyser
        // settings get a new element.
        key={`${audioPath}|${barCount}|${smoothing}`}
        {...props}
        audioPath={audioPath}
        barCount={barCount}
        smoothing={smoothing}
      />
      {title && <canvas ref={canvas} className="tpl-layer" aria-label={title} />}
    </div>
  );
}

type VisualProps = PreviewProps & { audioPath: string; barCount: number; smoothing: number };

function Visual({ values, assets, audioPath, barCount, smoothing }: VisualProps) {
  const audio = useRef<HTMLAudioElement>(null);
  const bars = useRef<HTMLDivElement>(null);
  const amplitude = number(values.amplitude, 2.5);
  const circle = text(values.mode, 'bars') === 'circle';
  const drawn = Math.min(barCount, MAX_DRAWN_BARS);

  // Bars are moved by style, not by render: sixty updates a second stay out of React.
  const onFrame = useCallback(
    (levels: number[]) => {
      const children = bars.current?.children;
      if (!children) return;
      for (let i = 0; i < children.length; i++) {
        const style = (children[i] as HTMLElement).style;
        if (circle) style.height = `${spokeLengthPercent(levels[i], amplitude)}%`;
        else style.height = `${barHeightPercent(levels[i], amplitude)}%`;
      }
    },
    [amplitude, circle],
  );
  useAnalyser(audio, audioPath, barCount, smoothing, onFrame);

  const gradient = `linear-gradient(to top, ${colour(values.primaryColor, '#64ffda')}, ${colour(values.secondaryColor, '#48b8e0')})`;
  return (
    <>
      {assets.coverImage && <img className={circle ? 'tpl-cover-centre tpl-cover-centre--round' : 'tpl-cover-centre'} src={mediaAddress(assets.coverImage)} alt="" />}
      <div ref={bars} className={circle ? 'tpl-layer tpl-spokes' : 'tpl-layer tpl-bars'} data-bars={drawn}>
        {Array.from({ length: drawn }, (_, i) => (
          <div
            key={i}
            className={circle ? 'tpl-spoke' : 'tpl-bar'}
            style={circle ? { background: gradient, transform: `rotate(${(i / drawn) * 360}deg)` } : { background: gradient }}
          />
        ))}
      </div>
      <audio ref={audio} className="tpl-audio" src={mediaAddress(audioPath)} controls autoPlay loop />
    </>
  );
}
