import { allInOrder } from '../../lib/inOrder';
import { IMAGE_ACCEPT, noPictureError } from '../../lib/media';
import { VideoService } from '../../services/video';
import { useHandoff } from '../../shell/handoff';
import { useSoundtrackWorkspace } from '../shared/useSoundtrackWorkspace';
import type { VisualData } from '../shared/useVisualInput';

// The picture is shown from the media route, decoded by the browser as it streams in: a
// data address would carry the whole file through the bridge first, a third larger.
async function readImage(path: string): Promise<VisualData> {
  const [info, preview] = await allInOrder([VideoService.GetMediaInfo(path), VideoService.GetMediaURL(path)]);
  if (!(info.width > 0 && info.height > 0)) throw noPictureError();
  return { preview, width: info.width, height: info.height };
}

export function useImageAudio() {
  const { pendingImage, consumeImage, pendingSound, consumeSound } = useHandoff();
  return useSoundtrackWorkspace({
    visualKind: 'image',
    visualAccept: IMAGE_ACCEPT,
    read: readImage,
    handoff: {
      pending: pendingImage,
      consume: consumeImage,
      sound: pendingSound?.tab === 'image-audio' ? pendingSound.path : null,
      consumeSound,
    },
    names: { generated: 'generated.png', picked: 'image.png', refined: 'refined.png' },
    exportVideo: (imagePath, shared) => VideoService.MakeVideoFromImage({ imagePath, ...shared }),
  });
}
