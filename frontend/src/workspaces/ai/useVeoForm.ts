import { useEffect, useMemo, useState } from 'react';
import { DEFAULT_VEO_MODEL, FALLBACK_VEO_MODELS, keepVeoDuration, keepVeoModel, veoDurations, veoModels } from '../../lib/aiRules';
import { GenAIService, type VideoModel } from '../../services/genai';
import { startVideoGeneration, type VideoInputs } from './videoInputs';

type Options = { catalogue: VideoModel[]; shown: boolean; hasKey: boolean; inputs: VideoInputs };

// Google Veo's choices, kept to what the chosen model offers, and its generation.
export function useVeoForm({ catalogue, shown, hasKey, inputs }: Options) {
  const [aspect, setAspect] = useState('16:9');
  const [duration, setDuration] = useState(8);
  const [model, setModel] = useState(DEFAULT_VEO_MODEL);

  const offered = useMemo(() => veoModels(catalogue), [catalogue]);
  const durations = useMemo(() => veoDurations(offered.find((m) => m.id === model)), [offered, model]);
  useEffect(() => setModel((m) => keepVeoModel(m, catalogue)), [catalogue]);
  // Only while Veo is shown: another provider's panel does not move a choice the user
  // cannot see.
  useEffect(() => {
    if (shown) setDuration((d) => keepVeoDuration(d, durations));
  }, [shown, durations]);

  const { prompt, mode, source } = inputs;
  const imageMode = mode === 'image-to-video';
  const ready = prompt.trim() !== '' && hasKey && (!imageMode || !!source);

  const submit = () => {
    startVideoGeneration(GenAIService.CancelGeneration, prompt, (job) => {
      const options = { aspectRatio: aspect, duration, model, job };
      return imageMode && source ? GenAIService.GenerateVideoFromImage(source.path, prompt, options) : GenAIService.GenerateVideoFromText(prompt, options);
    });
  };

  return { aspect, setAspect, duration, setDuration, model, setModel, models: offered.length > 0 ? offered : FALLBACK_VEO_MODELS, durations, ready, submit };
}

export type VeoForm = ReturnType<typeof useVeoForm>;
