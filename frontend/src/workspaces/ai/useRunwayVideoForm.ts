import { useEffect, useMemo, useState } from 'react';
import { runwayVideoSizes } from '../../lib/aiRules';
import { keepSize, sizeChoices } from '../../lib/aiSizes';
import { RunwayService, type RunwayModel } from '../../services/runway';
import { startVideoGeneration, type VideoInputs, type VideoMode } from './videoInputs';

type Options = {
  catalogue: RunwayModel[];
  shown: boolean;
  hasKey: boolean;
  inputs: VideoInputs;
  setMode: (mode: VideoMode) => void;
  refreshBalance: () => void;
};

// Runway's choices: the sizes follow the model, the mode, the image and the duration, and a
// model that needs an image puts the panel in image mode.
export function useRunwayVideoForm({ catalogue, shown, hasKey, inputs, setMode, refreshBalance }: Options) {
  const [model, setModel] = useState('gen4.5');
  const [size, setSize] = useState('1280:720');
  const [duration, setDuration] = useState(5);
  const [seed, setSeed] = useState(0);

  const { prompt, mode, source } = inputs;
  const imageMode = mode === 'image-to-video';
  const hasImage = !!source;
  const chosen = catalogue.find((m) => m.id === model);
  const requiresImage = !!chosen?.requiresImage;
  const sizes = useMemo(() => sizeChoices(runwayVideoSizes({ model: chosen, imageMode, hasImage, duration })), [chosen, imageMode, hasImage, duration]);
  useEffect(() => setSize((s) => keepSize(s, sizes, '1280:720')), [sizes]);
  useEffect(() => {
    if (shown && requiresImage) setMode('image-to-video');
  }, [shown, requiresImage, setMode]);

  const ready = prompt.trim() !== '' && hasKey && (!requiresImage || hasImage);

  const submit = () => {
    // An image chosen in image mode stays behind when the user goes back to text mode.
    const imagePath = imageMode || requiresImage ? (source?.path ?? '') : '';
    const request = { model, promptText: prompt, imagePath, ratio: size, duration, seed };
    startVideoGeneration(RunwayService.CancelGeneration, prompt, async (job) => {
      const path = await RunwayService.GenerateVideo({ ...request, job });
      refreshBalance();
      return path;
    });
  };

  return { model, setModel, chosen, requiresImage, size, setSize, sizes, duration, setDuration, seed, setSeed, ready, submit };
}

export type RunwayVideoForm = ReturnType<typeof useRunwayVideoForm>;
