import { useEffect, useRef, type RefObject } from 'react';
import { ANALYSIS_RATE, barValues, fftSizeFor, FIRST_VALUE } from '../../../lib/waveformBars';

// A frequency analyser on the audio element, made for this element and these settings
// and closed when they change or the preview goes: an AudioContext holds an audio device.
// `onFrame` gets the bar values on every animation frame (the same array each time).
export function useAnalyser(
  audio: RefObject<HTMLAudioElement | null>,
  source: string,
  barCount: number,
  smoothing: number,
  onFrame: (values: number[]) => void,
) {
  const frameHandler = useRef(onFrame);
  frameHandler.current = onFrame;
  useEffect(() => {
    const element = audio.current;
    const values = new Array<number>(barCount).fill(FIRST_VALUE);
    frameHandler.current(values);
    if (!element || !source || typeof AudioContext === 'undefined') return;
    const context = new AudioContext({ sampleRate: ANALYSIS_RATE });
    let frame = 0;
    try {
      const analyser = context.createAnalyser();
      analyser.fftSize = fftSizeFor(barCount);
      analyser.smoothingTimeConstant = smoothing;
      const input = context.createMediaElementSource(element);
      input.connect(analyser);
      analyser.connect(context.destination);
      const bins = new Uint8Array(analyser.frequencyBinCount);
      const tick = () => {
        analyser.getByteFrequencyData(bins);
        frameHandler.current(barValues(bins, barCount, values));
        frame = requestAnimationFrame(tick);
      };
      frame = requestAnimationFrame(tick);
    } catch (error) {
      console.error('Audio analyser failed:', error);
    }
    // Pressing play is a user gesture, which lets a suspended context run.
    const resume = () => void context.resume();
    element.addEventListener('play', resume);
    return () => {
      element.removeEventListener('play', resume);
      cancelAnimationFrame(frame);
      void context.close();
    };
  }, [audio, source, barCount, smoothing]);
}
