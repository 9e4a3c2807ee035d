import { useCallback, useMemo, useRef } from 'react';
import { mediaAddress } from '../../../lib/media';
import { placeHeadline } from '../../../lib/textLayout';
import {
  barHeightPercent,
  barSlot,
  FIRST_VALUE,
  levelsAt,
  LONGEST_SPOKE_PERCENT,
  MAX_DRAWN_BARS,
  ROUND_COVER_SHARE,
  spokeLengthPercent,
} from '../../../lib/waveformBars';
import { faceOn, fillTextFrom, useFrameCanvas } from './frameCanvas';
import { colour, number, text, type PreviewProps } from './types';
import { useDecodedSound } from './useDecodedSound';
import { useSyncedMedia } from './useSyncedMedia';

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

function Visual({ values, assets, audioPath, barCount, smoothing, shown, fps, time, playing }: VisualProps) {
  const audio = useRef<HTMLAudioElement>(null);
  useSyncedMedia(audio, time, playing);
  const samples = useDecodedSound(audioPath);
  const amplitude = number(values.amplitude, 2.5);
  const circle = text(values.mode, 'bars') === 'circle';
  const drawn = Math.min(barCount, MAX_DRAWN_BARS);
  const levels = useMemo(
    () => (samples ? levelsAt(samples, time, barCount, smoothing, fps) : new Array<number>(barCount).fill(FIRST_VALUE)),
    [samples, time, barCount, smoothing, fps],
  );

  // The gradient is as tall as the frame (bars) or the longest spoke, anchored at a bar's foot.
  const paint = {
    backgroundImage: `linear-gradient(to top, ${colour(values.primaryColor, '#64ffda')}, ${colour(values.secondaryColor, '#48b8e0')})`,
    backgroundSize: `100% ${circle ? (shown.height * LONGEST_SPOKE_PERCENT) / 100 : shown.height}px`,
    backgroundPosition: 'bottom',
    backgroundRepeat: 'no-repeat',
  };
  const cover = assets.coverImage && mediaAddress(assets.coverImage);
  const disc = ROUND_COVER_SHARE * Math.min(shown.width, shown.height);
  return (
    <>
      {cover && !circle && <img className="tpl-cover-centre" src={cover} alt="" />}
      <div className={circle ? 'tpl-layer tpl-spokes' : 'tpl-layer tpl-bars'} data-bars={drawn}>
        {Array.from({ length: drawn }, (_, i) => {
          if (circle) {
            const height = `${spokeLengthPercent(levels[i], amplitude)}%`;
            return <div key={i} className="tpl-spoke" style={{ ...paint, height, transform: `rotate(${(i / drawn) * 360}deg)` }} />;
          }
          const slot = barSlot(i, drawn);
          return <div key={i} className="tpl-bar" style={{ ...paint, height: `${barHeightPercent(levels[i], amplitude)}%`, left: `${slot.left}%`, width: `${slot.width}%` }} />;
        })}
      </div>
      {cover && circle && (
        <img
          className="tpl-cover-centre tpl-cover-centre--round"
          style={{ width: disc, height: disc, left: `calc(50% - ${disc / 2}px)`, top: `calc(50% - ${disc / 2}px)` }}
          src={cover}
          alt=""
        />
      )}
      <audio ref={audio} src={mediaAddress(audioPath)} loop />
    </>
  );
}
