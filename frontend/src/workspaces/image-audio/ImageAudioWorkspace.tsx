import { ImageIcon } from 'lucide-react';
import { Cropper } from '../../components/Cropper';
import { IMAGE_ACCEPT } from '../../lib/media';
import { PreviewPlaceholder, previewWaitText } from '../shared/Sections';
import { SoundtrackLayout } from '../shared/SoundtrackLayout';
import { useImageAudio } from './useImageAudio';

export function ImageAudioWorkspace() {
  const ws = useImageAudio();
  const image = ws.visual;
  const data = image.data;

  const preview =
    data?.preview && data.width > 0 ? (
      <Cropper
        key={image.activeId}
        natural={{ width: data.width, height: data.height }}
        initial={image.cropChoice}
        onCrop={image.setCrop}
        renderMedia={(shown) => (
          <img src={data.preview} alt={image.file?.name ?? 'Preview'} width={shown.width} height={shown.height} draggable={false} />
        )}
      />
    ) : (
      <PreviewPlaceholder text={previewWaitText(image, 'Load an image to preview')} />
    );

  return (
    <SoundtrackLayout
      ws={ws}
      label="Image + Audio"
      dropIdPrefix="image-audio"
      overlayText="Drop image or audio file"
      picture={{ kind: 'image', label: 'Image', accept: IMAGE_ACCEPT, icon: ImageIcon }}
      preview={preview}
    />
  );
}
