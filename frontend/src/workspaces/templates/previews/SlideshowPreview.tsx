import { useRef } from 'react';
import { mediaAddress } from '../../../lib/media';
import { slideshowAt, VIGNETTE_GRADIENT } from '../../../lib/templateMotion';
import { colour, number, text, type PreviewProps } from './types';
import { useSyncedMedia } from './useSyncedMedia';

export function SlideshowPreview({ values, assets, fps, time, playing }: PreviewProps) {
  const audio = useRef<HTMLAudioElement>(null);
  useSyncedMedia(audio, time, playing);
  const images = Array.isArray(values.images)
    ? (values.images as unknown[]).map((_, n) => assets[`images.${n}`]).filter((path): path is string => !!path)
    : [];
  const layers = slideshowAt(time, {
    images: images.length,
    secondsPerImage: number(values.secondsPerImage, 3),
    transition: number(values.transitionDuration, 0.6),
    zoomAmount: number(values.zoomAmount, 0.15),
    slide: text(values.transitionType, 'fade') === 'slide',
    fps,
  });

  const background = colour(values.backgroundColor, '#000000');
  if (images.length === 0) {
    return (
      <div className="tpl-layer tpl-message" style={{ background }}>
        Drop images on the preview to build a slideshow
      </div>
    );
  }
  return (
    <div className="tpl-layer" style={{ background }}>
      {layers.map((layer) => (
        <div
          key={layer.image}
          className="tpl-layer tpl-slide"
          style={{ opacity: layer.opacity, transform: `translateX(${layer.shift * 100}%)` }}
          data-shown={layer.image}
        >
          {/* Each image is letterboxed on the background colour, then zoomed as a whole. */}
          <div className="tpl-layer tpl-zoom" style={{ background, transform: `scale(${layer.zoom})` }}>
            <img className="tpl-fit" src={mediaAddress(images[layer.image])} alt="" />
          </div>
        </div>
      ))}
      {values.vignette === true && <div className="tpl-layer tpl-vignette" style={{ backgroundImage: VIGNETTE_GRADIENT }} />}
      {assets.audioPath && <audio ref={audio} src={mediaAddress(assets.audioPath)} loop />}
    </div>
  );
}
