import { useEffect, useState } from 'react';
import { mediaAddress } from '../../../lib/media';
import { colour, number, text, type PreviewProps } from './types';

export function SlideshowPreview({ values, assets }: PreviewProps) {
  const images = Array.isArray(values.images)
    ? (values.images as unknown[]).map((_, n) => assets[`images.${n}`]).filter((path): path is string => !!path)
    : [];
  const each = number(values.secondsPerImage, 3);
  const transition = number(values.transitionDuration, 0.6);
  const zoom = number(values.zoomAmount, 0.15);
  const slide = text(values.transitionType, 'fade') === 'slide';
  const [current, setCurrent] = useState(0);

  useEffect(() => {
    setCurrent(0);
    if (images.length < 2) return;
    const timer = setInterval(() => setCurrent((k) => (k + 1) % images.length), each * 1000);
    return () => clearInterval(timer);
  }, [images.length, each]);

  const background = colour(values.backgroundColor, '#000000');
  if (images.length === 0) {
    return (
      <div className="tpl-layer tpl-message" style={{ background }}>
        Drop images on the preview to build a slideshow
      </div>
    );
  }
  const shown = Math.min(current, images.length - 1);
  return (
    <div className="tpl-layer" style={{ background }}>
      {images.map((path, n) => {
        const offset = n === shown ? 0 : n === (shown + 1) % images.length ? 1 : -1;
        const motion = slide
          ? { transform: `translateX(${offset * 100}%)`, transition: `transform ${transition}s ease` }
          : { opacity: offset === 0 ? 1 : 0, transition: `opacity ${transition}s ease` };
        return (
          <div key={`${n}-${path}`} className="tpl-layer tpl-slide" style={motion} data-shown={offset === 0}>
            <img
              // Restarted for every turn, so each image zooms in from its start.
              key={offset === 0 ? `zoom-${current}` : 'rest'}
              className={offset === 0 ? 'tpl-fit tpl-zoom' : 'tpl-fit'}
              style={{ animationDuration: `${each}s`, ['--tpl-zoom' as string]: String(1 + zoom) }}
              src={mediaAddress(path)}
              alt=""
            />
          </div>
        );
      })}
      {values.vignette === true && <div className="tpl-layer tpl-vignette" />}
      {assets.audioPath && <audio src={mediaAddress(assets.audioPath)} loop autoPlay />}
    </div>
  );
}
