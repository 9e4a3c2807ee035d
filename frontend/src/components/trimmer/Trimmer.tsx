import { useEffect, useRef, useState } from 'react';
import { Pause, Play } from 'lucide-react';
import { useElementSize } from '../../hooks/useElementSize';
import { formatClock } from '../../lib/time';
import { clampEnd, clampStart, dragTo, handleAt, keyStep, timeAtX, xAtTime, type Handle, type Range } from '../../lib/trimmer';
import { drawWaveform } from './drawWaveform';
import { NumberField } from './NumberField';
import { useHoverSeek } from './useHoverSeek';
import { useTrimPlayback } from './useTrimPlayback';

export type TrimmerProps = {
  label: string;
  duration: number;
  peaks: readonly number[];
  range: Range;
  onRange: (range: Range) => void;
  media: HTMLMediaElement | null;
  compact?: boolean;
  // The video trimmer shows the hovered frame in the preview while paused, and tells
  // `onScrub` each moment it asks for (null when the pointer leaves).
  scrubOnHover?: boolean;
  onScrub?: (time: number | null) => void;
  playErrorLog: string;
};

export function Trimmer({
  label,
  duration,
  peaks,
  range,
  onRange,
  media,
  compact = false,
  scrubOnHover = false,
  onScrub,
  playErrorLog,
}: TrimmerProps) {
  const hoverSeek = useHoverSeek(media);
  const [box, setBox] = useState<HTMLDivElement | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  // The wave's height is the style sheet's: it gives way in short windows.
  const { width, height } = useElementSize(box);
  const [hoverX, setHoverX] = useState<number | null>(null);
  const drag = useRef<Handle | null>(null);
  const playback = useTrimPlayback(media, range, playErrorLog);

  useEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext('2d');
    if (!element || !ctx || width <= 0 || height <= 0) return;
    const ratio = window.devicePixelRatio || 1;
    if (element.width !== Math.round(width * ratio) || element.height !== Math.round(height * ratio)) {
      element.width = Math.round(width * ratio);
      element.height = Math.round(height * ratio);
    }
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    drawWaveform(ctx, width, height, {
      peaks,
      duration,
      range,
      position: playback.position,
      playing: playback.playing,
      hoverX,
      compact,
    });
  }, [peaks, duration, range, playback.position, playback.playing, hoverX, width, height, compact]);

  const localX = (event: React.PointerEvent) => event.clientX - event.currentTarget.getBoundingClientRect().left;

  const onPointerDown = (event: React.PointerEvent<HTMLCanvasElement>) => {
    const handle = handleAt(localX(event), width, duration, range);
    if (!handle) return;
    drag.current = handle;
    event.currentTarget.setPointerCapture(event.pointerId);
  };

  const onPointerMove = (event: React.PointerEvent<HTMLCanvasElement>) => {
    const x = localX(event);
    if (drag.current) {
      onRange(dragTo(drag.current, x, width, duration, range));
      return;
    }
    const clamped = Math.min(Math.max(x, 0), width);
    setHoverX(clamped);
    if (scrubOnHover && media && media.paused) {
      const time = timeAtX(clamped, width, duration);
      onScrub?.(time);
      hoverSeek(time);
    }
  };

  const onPointerUp = (event: React.PointerEvent<HTMLCanvasElement>) => {
    if (drag.current) {
      drag.current = null;
      event.currentTarget.releasePointerCapture(event.pointerId);
      return;
    }
    playback.seek(timeAtX(localX(event), width, duration));
  };

  const fields = (
    <div className="trimmer__fields">
      <NumberField label="Start" value={range.start} onCommit={(v) => onRange({ ...range, start: clampStart(v, range) })} />
      <NumberField label="End" value={range.end} onCommit={(v) => onRange({ ...range, end: clampEnd(v, range, duration) })} />
    </div>
  );

  return (
    <section className={compact ? 'trimmer trimmer--compact' : 'trimmer'} aria-label={`${label} trimmer`}>
      <div className="trimmer__header">
        <button
          type="button"
          className="icon-button icon-button--round"
          aria-label={playback.playing ? `Pause ${label.toLowerCase()}` : `Play ${label.toLowerCase()}`}
          onClick={playback.toggle}
        >
          {playback.playing ? <Pause size={14} aria-hidden /> : <Play size={14} aria-hidden />}
        </button>
        {compact && <span className="trimmer__label">{label}</span>}
        <span className="trimmer__time mono">
          {formatClock(playback.position)} / {formatClock(duration)}
        </span>
        {compact && fields}
        <span className="trimmer__length">
          Trim: <span className="mono">{formatClock(range.end - range.start)}</span>
        </span>
      </div>
      <div className="trimmer__wave" ref={setBox}>
        <canvas
          ref={canvas}
          role="img"
          aria-label={`${label} waveform`}
          style={{ width, height }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerLeave={() => {
            setHoverX(null);
            onScrub?.(null);
          }}
        />
        {(['start', 'end'] as Handle[]).map((handle) => (
          <div
            key={handle}
            className="trimmer__handle"
            role="slider"
            tabIndex={0}
            aria-label={`${label} ${handle === 'start' ? 'in' : 'out'} point`}
            aria-valuemin={0}
            aria-valuemax={duration}
            aria-valuenow={range[handle]}
            aria-valuetext={formatClock(range[handle])}
            style={{ left: xAtTime(range[handle], width, duration) }}
            onKeyDown={(event) => {
              const next = keyStep(handle, event.key, event.shiftKey, duration, range);
              if (!next) return;
              event.preventDefault();
              onRange(next);
            }}
          />
        ))}
      </div>
      {!compact && fields}
    </section>
  );
}
