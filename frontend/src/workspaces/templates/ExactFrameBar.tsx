import { Loader2, Pause, Play, ScanEye } from 'lucide-react';
import { instantLabel } from '../../lib/exactFrame';
import type { ExactFrame } from './useExactFrame';
import type { Playback } from './usePlayback';

// Beside the live preview: play and pause, the instant to draw, and the button that asks the
// renderer for its exact picture of it.
export function ExactFrameBar({ exact, playback }: { exact: ExactFrame; playback: Playback }) {
  return (
    <div className="tpl-exact" role="group" aria-label="Exact frame">
      <button
        type="button"
        className="icon-button icon-button--round"
        onClick={playback.toggle}
        aria-label={playback.playing ? 'Pause' : 'Play'}
        title={playback.playing ? 'Pause' : 'Play the preview with sound'}
      >
        {playback.playing ? <Pause size={16} aria-hidden /> : <Play size={16} aria-hidden />}
      </button>
      <input
        type="range"
        aria-label="Frame time"
        min={0}
        max={exact.last}
        step={exact.step}
        value={exact.at}
        onChange={(e) => exact.setAt(Number(e.target.value))}
      />
      <span className="volume__value mono" data-testid="exact-frame-time">
        {instantLabel(exact.at)}
      </span>
      <button
        type="button"
        className="button"
        onClick={() => {
          playback.stop();
          void exact.take();
        }}
        disabled={exact.busy}
        aria-busy={exact.busy}
      >
        {exact.busy ? <Loader2 className="spin" size={16} aria-hidden /> : <ScanEye size={16} aria-hidden />}
        Exact frame
      </button>
      {exact.busy && (
        <span className="tpl-exact__status" role="status">
          Rendering the exact frame…
        </span>
      )}
    </div>
  );
}
