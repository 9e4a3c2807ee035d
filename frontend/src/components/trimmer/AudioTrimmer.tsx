import { useState } from 'react';
import { Trimmer, type TrimmerProps } from './Trimmer';

// The audio trimmer plays through an element of its own.
export function AudioTrimmer({ src, ...props }: Omit<TrimmerProps, 'media' | 'label' | 'playErrorLog'> & { src: string }) {
  const [audio, setAudio] = useState<HTMLAudioElement | null>(null);
  return (
    <>
      <audio ref={setAudio} src={src} preload="auto" />
      <Trimmer {...props} label="Audio" media={audio} playErrorLog="Audio playback failed:" />
    </>
  );
}
