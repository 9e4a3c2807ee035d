import { useState } from 'react';
import { useElementSize } from '../../hooks/useElementSize';
import type { Assets, Values } from '../../lib/templateAssets';
import type { Frame } from '../../lib/textLayout';
import type { TemplateId } from './definitions';
import { CaptionPreview } from './previews/CaptionPreview';
import { SlideshowPreview } from './previews/SlideshowPreview';
import { TextOverlayPreview } from './previews/TextOverlayPreview';
import { WaveformPreview } from './previews/WaveformPreview';

const PREVIEWS = {
  TextOverlay: TextOverlayPreview,
  AnimatedCaption: CaptionPreview,
  KenBurnsSlideshow: SlideshowPreview,
  WaveformVisualizer: WaveformPreview,
};

const MAX_WIDTH = 720;

// `time`: the instant the preview draws, the frame slider's; `exact`: the renderer's picture of
// that instant, laid over the live preview while it still pictures the current settings.
type Props = {
  id: TemplateId;
  values: Values;
  assets: Assets;
  frame: Frame;
  seconds: number;
  frames: number;
  fps: number;
  time: number;
  playing: boolean;
  exact?: string | null;
};

// The frame of the render's aspect ratio, as large as the room allows up to 720 pixels
// wide, holding the selected template's live preview.
export function TemplatePreview({ id, exact, ...drawn }: Props) {
  const { frame } = drawn;
  const [room, setRoom] = useState<HTMLDivElement | null>(null);
  const space = useElementSize(room);
  const scale = Math.max(0, Math.min(space.width / frame.width, space.height / frame.height, MAX_WIDTH / frame.width));
  const shown = { width: Math.floor(frame.width * scale), height: Math.floor(frame.height * scale) };
  const Preview = PREVIEWS[id];
  return (
    <div ref={setRoom} className="tpl-room">
      {shown.width > 0 && (
        <div className="tpl-frame" style={shown} data-template={id} aria-label={`${id} preview`} role="group">
          <Preview key={id} {...drawn} shown={shown} />
          {exact && <img className="tpl-layer tpl-exact-frame" src={exact} alt="Exact frame" />}
        </div>
      )}
    </div>
  );
}
