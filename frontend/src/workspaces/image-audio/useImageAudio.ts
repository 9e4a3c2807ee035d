import { useEffect, useState } from 'react';
import { accepts, AUDIO_ACCEPT, fileName, IMAGE_ACCEPT } from '../../lib/media';
import { NO_CROP } from '../../lib/crop';
import { VideoService, type Quality } from '../../services/video';
import { useHandoff } from '../../shell/handoff';
import { useAudioTrack } from '../shared/useAudioTrack';
import { useExport } from '../shared/useExport';
import { useKeyFlags } from '../shared/useKeyFlags';
import { useVisualInput, type VisualData } from '../shared/useVisualInput';
import type { DropRouter } from '../shared/useWorkspaceDrop';

async function readImage(path: string): Promise<VisualData | null> {
  try {
    const [info, preview] = await Promise.all([VideoService.GetMediaInfo(path), VideoService.GetFileDataURL(path)]);
    return { preview, width: info.width, height: info.height };
  } catch (error) {
    console.error('Failed to get image info:', error);
    return null;
  }
}

export function useImageAudio() {
  const [error, setError] = useState<string | null>(null);
  const [volume, setVolume] = useState(1.1);
  const [quality, setQuality] = useState<Quality>('high');
  const image = useVisualInput(readImage);
  const audio = useAudioTrack(setError);
  const keys = useKeyFlags();
  const handoff = useHandoff();

  const loadImage = (path: string, name: string, prompt = '') => {
    setError(null);
    return image.loadOriginal(path, name, prompt);
  };

  const { pendingImage, consumeImage } = handoff;
  useEffect(() => {
    if (!pendingImage) return;
    consumeImage();
    void loadImage(pendingImage.path, fileName(pendingImage.path) || 'generated.png', pendingImage.prompt);
    // Only a new hand-off should load; loadImage changes on every render.
  }, [pendingImage]);

  const crop = image.crop ?? NO_CROP;
  const exporter = useExport(
    (outputPath) =>
      VideoService.MakeVideoFromImage({
        imagePath: image.file!.path,
        audioPath: audio.audio!.path,
        outputPath,
        audioStart: audio.range.start,
        audioEnd: audio.range.end,
        cropX: crop.x,
        cropY: crop.y,
        cropW: crop.w,
        cropH: crop.h,
        volume,
        quality,
      }),
    setError,
  );

  const route: DropRouter = (path, name) => {
    if (accepts(IMAGE_ACCEPT, name)) return loadImage(path, name);
    if (accepts(AUDIO_ACCEPT, name)) return audio.load(path, name);
    return null;
  };

  return {
    error,
    volume,
    setVolume,
    quality,
    setQuality,
    image,
    loadImage,
    audio,
    keys,
    exporter,
    canExport: !!image.file && !!audio.audio,
    route,
    onRefined: (path: string, prompt: string) => image.addRefined(path, prompt, fileName(path) || 'refined.png'),
  };
}
