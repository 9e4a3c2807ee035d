import { useCallback, useEffect, useState } from 'react';
import { bridge } from '../../bridge/client';
import { GenAIService, type ImageModel, type VideoModel } from '../../services/genai';
import { PreferencesService, type OmniSettings } from '../../services/preferences';
import { RunwayService, type RunwayImageModel, type RunwayModel } from '../../services/runway';
import { useWorkspaceActive } from '../../shell/useWorkspaceActive';
import { studioGeneration } from './studioStore';

export type Keys = { google: boolean | null; runway: boolean | null };

export type Catalogues = {
  googleImage: ImageModel[];
  googleVideo: VideoModel[];
  runwayImage: RunwayImageModel[];
  runwayVideo: RunwayModel[];
  omni: OmniSettings | null;
};

const NONE: Catalogues = { googleImage: [], googleVideo: [], runwayImage: [], runwayVideo: [], omni: null };

// Everything the studio asks for each time it is shown, at the same time: the key flags,
// the four model lists and the Omni defaults (a key or a setting may have changed in another
// tab meanwhile); and the events that tell it how a generation goes.
export function useStudio() {
  const active = useWorkspaceActive();
  const [keys, setKeys] = useState<Keys>({ google: null, runway: null });
  const [catalogues, setCatalogues] = useState<Catalogues>(NONE);
  const [balance, setBalance] = useState<number | null>(null);

  useEffect(() => {
    if (!active) return;
    let live = true;
    const update = (change: Partial<Catalogues>) => live && setCatalogues((c) => ({ ...c, ...change }));
    Promise.all([PreferencesService.HasAPIKey(), PreferencesService.HasRunwayAPIKey()]).then(
      ([google, runway]) => live && setKeys({ google: google === true, runway: runway === true }),
      () => live && setKeys({ google: false, runway: false }),
    );
    Promise.all([GenAIService.GetAvailableImageModels(), GenAIService.GetAvailableVideoModels()]).then(
      ([googleImage, googleVideo]) => update({ googleImage, googleVideo }),
      (error) => console.error('[AIGenerate] Failed to load Google models:', error),
    );
    RunwayService.GetAvailableImageModels().then((runwayImage) => update({ runwayImage }), () => {});
    RunwayService.GetAvailableModels().then((runwayVideo) => update({ runwayVideo }), () => {});
    PreferencesService.GetOmniSettings().then((omni) => update({ omni }), (error) => console.error('[Omni] Failed to read settings:', error));
    return () => {
      live = false;
    };
  }, [active]);

  const refreshBalance = useCallback(() => {
    RunwayService.GetCreditBalance().then(
      (credits) => setBalance(typeof credits === 'number' ? credits : null),
      () => setBalance(null),
    );
  }, []);
  useEffect(() => {
    if (keys.runway) refreshBalance();
  }, [keys.runway, refreshBalance]);

  useEffect(() => {
    const b = bridge();
    const offs = [
      b.subscribe('genai:progress', (p) => studioGeneration.owns(p) && studioGeneration.setStatus(p?.status ?? null)),
      b.subscribe('runway:progress', (p) => studioGeneration.owns(p) && studioGeneration.setStatus(p?.status ?? null)),
      b.subscribe('omni:progress', (p) => studioGeneration.owns(p) && studioGeneration.setStatus(p?.message || p?.status || null)),
      b.subscribe('genai:error', (p) => p?.message && studioGeneration.owns(p) && studioGeneration.setError(p.message)),
      b.subscribe('omni:error', (p) => p?.message && studioGeneration.owns(p) && studioGeneration.setError(p.message)),
      b.subscribe('omni:turn-complete', (p) => console.info('[Omni] turn complete:', p)),
    ];
    return () => offs.forEach((off) => off());
  }, []);

  return { keys, setKeys, catalogues, balance, refreshBalance };
}

export type Studio = ReturnType<typeof useStudio>;
