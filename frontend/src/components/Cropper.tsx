import { useRef, useState, type KeyboardEvent, type ReactElement } from 'react';
import { useElementSize } from '../hooks/useElementSize';
import ReactCrop, { type PercentCrop, type PixelCrop } from 'react-image-crop';
import 'react-image-crop/dist/ReactCrop.css';
import { CROP_PRESETS, fitInside, nudgeCrop, presetCrop, selectionToSource, type CropChoice, type CropPreset, type CropRect, type Size } from '../lib/crop';

const ARROWS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

function toPercent(crop: CropRect, natural: Size): PercentCrop {
  return {
    unit: '%',
    x: (crop.x / natural.width) * 100,
    y: (crop.y / natural.height) * 100,
    width: (crop.w / natural.width) * 100,
    height: (crop.h / natural.height) * 100,
  };
}

type Props = {
  natural: Size;
  // What it shows first: a picture's version comes back with the crop left on it.
  initial: CropChoice;
  // Every change of the preset or the frame.
  onCrop: (choice: CropChoice) => void;
  // The picture (an image or a video element) drawn at the given on-screen size.
  renderMedia: (shown: Size) => ReactElement;
};

// A fresh Cropper (a new key) starts from `initial`.
export function Cropper({ natural, initial, onCrop, renderMedia }: Props) {
  const [stage, setStage] = useState<HTMLDivElement | null>(null);
  const shown = fitInside(natural, useElementSize(stage));
  const [preset, setPreset] = useState(initial.preset);
  const [aspect, setAspect] = useState(() => CROP_PRESETS.find((p) => p.label === initial.preset)?.ratio);
  const [selection, setSelection] = useState(() => (initial.rect ? toPercent(initial.rect, natural) : undefined));

  // The crop in source pixels as last given to the workspace: the keyboard moves this one.
  const current = useRef(initial.rect);
  // The chosen preset's size: a frame moved or redrawn in its shape still exports at it.
  const output = useRef(initial.output);
  const give = (rect: CropRect | null, pressed = preset) => {
    current.current = rect;
    onCrop({ preset: pressed, rect, output: rect ? output.current : null });
  };

  const choose = (chosen: CropPreset) => {
    const crop = presetCrop(natural.width, natural.height, chosen.ratio);
    output.current = chosen.output;
    setPreset(chosen.label);
    setAspect(chosen.ratio);
    setSelection(toPercent(crop, natural));
    give(crop, chosen.label);
  };

  const custom = () => {
    output.current = null;
    setPreset('Custom');
    setAspect(undefined);
    setSelection(undefined);
    give(null, 'Custom');
  };

  // A press on the picture (to play a video, say) starts a new selection of no size; it must
  // not take the frame, or the crop, away. Dragging still draws a new one.
  const change = (percent: PercentCrop) => {
    if (percent.width > 0 && percent.height > 0) setSelection(percent);
  };
  const complete = (pixels: PixelCrop) => {
    const crop = selectionToSource(pixels, shown, natural);
    if (crop) give(crop);
  };

  // The frame moves by one source pixel a key press (ten with Shift, a hundred with Ctrl),
  // however small the picture is drawn: the library's own step is a screen pixel, several
  // source pixels.
  const nudge = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = ARROWS[event.key];
    const target = event.target as HTMLElement;
    if (!step || !current.current || !target.classList.contains('ReactCrop__crop-selection')) return;
    event.preventDefault();
    event.stopPropagation();
    const by = event.ctrlKey ? 100 : event.shiftKey ? 10 : 1;
    const moved = nudgeCrop(current.current, step[0] * by, step[1] * by, natural);
    setSelection(toPercent(moved, natural));
    give(moved);
  };

  const hasSelection = !!selection && selection.width > 0 && selection.height > 0;
  const sourceWidth = hasSelection ? Math.round((selection.width / 100) * natural.width) : 0;
  const sourceHeight = hasSelection ? Math.round((selection.height / 100) * natural.height) : 0;

  return (
    <div className="cropper">
      <div className="presets" role="group" aria-label="Crop presets">
        {CROP_PRESETS.map((p) => (
          <button
            key={p.label}
            type="button"
            className={preset === p.label ? 'preset preset--active' : 'preset'}
            aria-pressed={preset === p.label}
            title={p.size}
            onClick={() => choose(p)}
          >
            <span className="preset__label">{p.label}</span>
            <span className="preset__size">{p.size}</span>
          </button>
        ))}
        <button
          type="button"
          className={preset === 'Custom' ? 'preset preset--active' : 'preset'}
          aria-pressed={preset === 'Custom'}
          title="Custom crop"
          onClick={custom}
        >
          <span className="preset__label">Custom</span>
        </button>
      </div>
      <div className="cropper__stage" ref={setStage} onKeyDownCapture={nudge}>
        {shown.width > 0 && (
          <ReactCrop
            crop={selection}
            aspect={aspect}
            onChange={(_, percent) => change(percent)}
            onComplete={complete}
            ruleOfThirds
          >
            {renderMedia(shown)}
          </ReactCrop>
        )}
      </div>
      <p className="cropper__info mono" aria-live="polite">
        {hasSelection ? `Crop: ${sourceWidth} x ${sourceHeight} px` : '\u00a0'}
      </p>
    </div>
  );
}
