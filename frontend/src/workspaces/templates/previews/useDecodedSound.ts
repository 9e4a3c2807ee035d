import { useEffect, useState } from 'react';
import { mediaAddress } from '../../../lib/media';
import { ANALYSIS_RATE } from '../../../lib/waveformBars';

// A sound file's samples, mixed down to one channel at the analysis rate, as the renderer's
// analyser hears it; null until decoded, and when it cannot be.
export function useDecodedSound(path: string): Float32Array | null {
  const [decoded, setDecoded] = useState<{ path: string; samples: Float32Array } | null>(null);
  useEffect(() => {
    const address = mediaAddress(path);
    if (!address) return;
    let live = true;
    fetch(address)
      .then((response) => response.arrayBuffer())
      .then((bytes) => new OfflineAudioContext(1, 1, ANALYSIS_RATE).decodeAudioData(bytes))
      .then((sound) => {
        const mixed = new Float32Array(sound.length);
        for (let c = 0; c < sound.numberOfChannels; c++) {
          const channel = sound.getChannelData(c);
          for (let i = 0; i < mixed.length; i++) mixed[i] += channel[i] / sound.numberOfChannels;
        }
        if (live) setDecoded({ path, samples: mixed });
      })
      .catch((error: unknown) => console.error('The sound could not be decoded for the preview:', error));
    return () => {
      live = false;
    };
  }, [path]);
  return decoded?.path === path ? decoded.samples : null;
}
