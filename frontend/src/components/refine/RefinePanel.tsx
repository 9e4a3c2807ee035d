import { useEffect, useState } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { Sparkles } from 'lucide-react';
import { bridge } from '../../bridge/client';
import { nearestSize } from '../../lib/aiSizes';
import type { Size } from '../../lib/crop';
import { GenAIService } from '../../services/genai';
import { RunwayService, type RunwayImageModel } from '../../services/runway';
import { ProgressBar } from '../ProgressBar';
import { Generation, useGeneration } from './generation';
import { PromptBox } from './PromptBox';
import { KeyMissing, ProviderButtons, Running } from './ProviderButtons';
import '../../styles/ai.css';

type Provider = 'google' | 'runway';

export type RefinePanelProps = {
  mediaKind: 'image' | 'video';
  mediaPath: string;
  // The file loaded and decoded: only such a file is sent to a provider, which charges for it.
  mediaReady: boolean;
  // The picture's pixel size, whose shape a Runway refinement keeps; unknown: 0 x 0.
  mediaSize: Size;
  initialPrompt: string;
  hasGoogleKey: boolean;
  hasRunwayKey: boolean;
  onRefined: (path: string, prompt: string) => void;
  // The workspaces give none: there a missing key is only named.
  onOpenKeyForm?: () => void;
};

// Sends the workspace's current picture or video with a prompt to a provider and hands the
// result back, which the workspace keeps as a new version.
export function RefinePanel({ mediaKind, mediaPath, mediaReady, mediaSize, initialPrompt, hasGoogleKey, hasRunwayKey, onRefined, onOpenKeyForm }: RefinePanelProps) {
  // Until the user picks a provider, the panel follows the keys: a kept workspace asks for
  // them again when it is shown, and a handed-over image can arrive before the answer.
  const [picked, setPicked] = useState<Provider | null>(null);
  const provider: Provider = mediaKind === 'image' ? (picked ?? (hasGoogleKey ? 'google' : 'runway')) : 'runway';
  const [prompt, setPrompt] = useState(initialPrompt);
  const [collapsed, setCollapsed] = useState(false);
  const [models, setModels] = useState<RunwayImageModel[]>([]);
  const [model, setModel] = useState('gen4_image');
  const [generation] = useState(() => new Generation());
  const { busy, status, error } = useGeneration(generation);

  useEffect(() => {
    if (initialPrompt) setPrompt(initialPrompt);
  }, [initialPrompt]);
  useEffect(() => {
    if (mediaKind !== 'image') return;
    let live = true;
    RunwayService.GetAvailableImageModels().then(
      (list) => {
        if (!live) return;
        setModels(list);
        setModel((id) => (list.length === 0 || list.some((m) => m.id === id) ? id : list[0].id));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [mediaKind]);
  useEffect(() => {
    const event = provider === 'google' ? 'genai:progress' : 'runway:progress';
    return bridge().subscribe(event, (payload) => generation.owns(payload) && generation.setStatus(payload?.status ?? null));
  }, [provider, generation]);

  const hasKey = provider === 'google' ? hasGoogleKey : hasRunwayKey;
  const canRefine = !!mediaPath && mediaReady && prompt.trim() !== '' && hasKey && !busy;

  const refine = () => {
    if (!canRefine) return;
    const cancel = provider === 'google' ? GenAIService.CancelGeneration : RunwayService.CancelGeneration;
    void generation.start(
      cancel,
      async (job) => {
        let path: string;
        if (mediaKind === 'video') {
          path = await RunwayService.GenerateVideoRefinement({ videoPath: mediaPath, promptText: prompt, referenceImagePath: '', seed: 0, job });
        } else if (provider === 'google') {
          const results = await GenAIService.EditImage(mediaPath, prompt, '', {
            model: '',
            aspectRatio: '',
            numResults: 1,
            negativePrompt: '',
            outputFormat: 'png',
            job,
          });
          if (results.length === 0) throw new Error('No image returned');
          path = results[0].filePath;
        } else {
          const chosen = models.find((m) => m.id === model);
          path = await RunwayService.GenerateImage({
            model,
            promptText: prompt,
            ratio: nearestSize(chosen?.ratios ?? [], mediaSize) ?? chosen?.ratios[0] ?? '1024:1024',
            seed: 0,
            referenceImagePath: mediaPath,
            job,
          });
        }
        if (path) onRefined(path, prompt);
      },
      'Refinement failed',
    );
  };

  return (
    <section className="refine" aria-label="AI Refine">
      <button type="button" className="refine__header" aria-expanded={!collapsed} onClick={() => setCollapsed(!collapsed)}>
        <Sparkles size={14} aria-hidden />
        <span className="refine__title">AI Refine</span>
        <span className={collapsed ? 'refine__chevron' : 'refine__chevron refine__chevron--open'} aria-hidden>
          ›
        </span>
      </button>
      <AnimatePresence initial={false}>
        {!collapsed && (
          <motion.div
            className="refine__body"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: 'auto', opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.2 }}
          >
            {mediaKind === 'image' ? (
              <ProviderButtons
                options={[
                  { key: 'google', label: 'Google', hasKey: hasGoogleKey },
                  { key: 'runway', label: 'Runway', hasKey: hasRunwayKey },
                ]}
                selected={provider}
                onSelect={setPicked}
                disabled={busy}
              />
            ) : (
              <p className="refine__note">
                Video refinement uses Runway <span className="mono">gen4_aleph</span>. Each refinement consumes credits — see Runway pricing.
              </p>
            )}
            {!hasKey ? (
              <KeyMissing text={provider === 'google' ? 'Google API key required.' : 'Runway API key required.'} onSetKey={onOpenKeyForm} />
            ) : (
              <>
                {mediaKind === 'image' && provider === 'runway' && models.length > 0 && (
                  <label className="field">
                    <span className="field__label">Model</span>
                    <select value={model} disabled={busy} onChange={(event) => setModel(event.target.value)}>
                      {models.map((m) => (
                        <option key={m.id} value={m.id}>
                          {m.name} ({m.creditsPerGen} credits)
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                <div className="field">
                  <span className="field__label">Refinement prompt</span>
                  <PromptBox
                    value={prompt}
                    onChange={setPrompt}
                    label="Refinement prompt"
                    placeholder={mediaKind === 'image' ? 'Describe the change to apply...' : 'Describe the visual transformation...'}
                    maxLength={1000}
                    disabled={busy}
                  />
                </div>
                {busy ? (
                  <Running status={status} onCancel={() => generation.cancel()}>
                    <ProgressBar event={provider === 'google' ? 'genai:progress' : 'runway:progress'} label="Refinement progress" />
                  </Running>
                ) : (
                  <button type="button" className="button button--primary" disabled={!canRefine} onClick={refine}>
                    Refine
                  </button>
                )}
              </>
            )}
            <AnimatePresence>
              {error && (
                <motion.p className="ai-error" role="alert" initial={{ opacity: 0 }} animate={{ opacity: 1 }} exit={{ opacity: 0 }}>
                  {error}
                </motion.p>
              )}
            </AnimatePresence>
          </motion.div>
        )}
      </AnimatePresence>
    </section>
  );
}
