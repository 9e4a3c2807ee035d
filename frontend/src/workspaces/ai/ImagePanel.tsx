import { useEffect, useMemo, useState } from 'react';
import type { PickedFile } from '../../components/DropZone';
import { ProgressBar } from '../../components/ProgressBar';
import { SelectField } from '../../components/SelectField';
import type { GenerationState } from '../../components/refine/generation';
import { PromptBox } from '../../components/refine/PromptBox';
import { KeyMissing, ProviderButtons, Running } from '../../components/refine/ProviderButtons';
import { credits, keepResultCount, maxResults } from '../../lib/aiRules';
import { keepSize, sizeChoices } from '../../lib/aiSizes';
import { GenAIService, type ImageOptions } from '../../services/genai';
import { RunwayService } from '../../services/runway';
import { Gallery } from './Gallery';
import { SeedInput } from './SeedInput';
import { SourceImageField } from './SourceImageField';
import { setResults, studioGeneration, useStudioResults } from './studioStore';
import type { Studio } from './useStudio';

type Provider = 'google' | 'runway';
type Mode = 'text-to-image' | 'edit' | 'variation';

const ASPECTS = ['1:1', '16:9', '9:16', '4:3', '3:4'];
const MODES: { key: Mode; label: string }[] = [
  { key: 'text-to-image', label: 'Text to Image' },
  { key: 'edit', label: 'Edit' },
  { key: 'variation', label: 'Variation' },
];
const PLACEHOLDERS: Record<Mode, string> = {
  'text-to-image': 'A serene landscape with mountains at golden hour...',
  edit: 'Describe the changes you want to make...',
  variation: 'Optionally guide the variation...',
};

type Props = { studio: Studio; generation: GenerationState; onSetKey: () => void };

export function ImagePanel({ studio, generation, onSetKey }: Props) {
  const { keys, catalogues, balance, refreshBalance } = studio;
  const { busy, status, error } = generation;
  const results = useStudioResults();
  const [provider, setProvider] = useState<Provider>('google');
  const [mode, setMode] = useState<Mode>('text-to-image');
  const [prompt, setPrompt] = useState('');
  const [negative, setNegative] = useState('');
  const [aspect, setAspect] = useState('1:1');
  const [count, setCount] = useState(1);
  const [model, setModel] = useState('gemini-3.1-flash-image');
  const [source, setSource] = useState<PickedFile | null>(null);
  const [runwayModel, setRunwayModel] = useState('gen4_image');
  const [size, setSize] = useState('1920:1080');
  const [seed, setSeed] = useState(0);

  const googleModels = catalogues.googleImage;
  const chosenGoogle = googleModels.find((m) => m.id === model);
  const runwayModels = catalogues.runwayImage;
  const chosenRunway = runwayModels.find((m) => m.id === runwayModel);
  const sizes = useMemo(() => sizeChoices(chosenRunway?.ratios ?? []), [chosenRunway]);
  const max = maxResults(chosenGoogle);

  useEffect(() => {
    if (googleModels.length > 0 && !googleModels.some((m) => m.id === model)) setModel(googleModels[0].id);
  }, [googleModels, model]);
  useEffect(() => setCount((n) => keepResultCount(n, max)), [max]);
  useEffect(() => {
    if (chosenRunway) setSize((s) => keepSize(s, sizes, '1920:1080'));
  }, [chosenRunway, sizes]);

  const hasKey = provider === 'google' ? keys.google : keys.runway;
  const canGenerate = !busy && (mode === 'text-to-image' || provider === 'runway' ? prompt.trim() !== '' : !!source);

  const generate = () => {
    if (!canGenerate) return;
    const cancel = provider === 'runway' ? RunwayService.CancelGeneration : GenAIService.CancelGeneration;
    const asked = prompt;
    void studioGeneration.start(
      cancel,
      async (job) => {
        setResults({ images: [] });
        if (provider === 'runway') {
          const path = await RunwayService.GenerateImage({ model: runwayModel, promptText: asked, ratio: size, seed, referenceImagePath: '', job });
          refreshBalance();
          if (path) setResults({ images: [{ filePath: path, mimeType: 'image/png' }], imagePrompt: asked });
          return;
        }
        const options: ImageOptions = { model, aspectRatio: aspect, numResults: count, negativePrompt: negative, outputFormat: 'png', job };
        // An edit or a variation keeps the source's shape: the aspect choice is disabled for
        // them, so what it still holds must not reach the model.
        const fromSource = { ...options, model: '', aspectRatio: '' };
        const images =
          mode === 'text-to-image'
            ? await GenAIService.GenerateImage(asked, options)
            : mode === 'edit'
              ? await GenAIService.EditImage(source!.path, asked, '', fromSource)
              : await GenAIService.GenerateImageVariation(source!.path, asked, fromSource);
        setResults({ images, imagePrompt: asked });
      },
      'Generation failed',
    );
  };

  return (
    <div className="ai-panel">
      <div className="ai-panel__form">
        <ProviderButtons
          options={[
            { key: 'google', label: 'Google', hasKey: !!keys.google },
            { key: 'runway', label: 'Runway', hasKey: !!keys.runway },
          ]}
          selected={provider}
          disabled={busy}
          onSelect={(p) => {
            setProvider(p);
            if (p === 'runway') setMode('text-to-image');
          }}
        />
        {!hasKey ? (
          <KeyMissing
            text={provider === 'google' ? 'Google API key required for Google image generation.' : 'Runway API key required for Runway image generation.'}
            onSetKey={onSetKey}
          />
        ) : (
          <>
            {provider === 'google' && (
              <div className="segmented" role="group" aria-label="Mode">
                {MODES.map((m) => (
                  <button
                    key={m.key}
                    type="button"
                    className={m.key === mode ? 'segmented__item segmented__item--on' : 'segmented__item'}
                    aria-pressed={m.key === mode}
                    disabled={busy}
                    onClick={() => setMode(m.key)}
                  >
                    {m.label}
                  </button>
                ))}
              </div>
            )}
            {provider === 'google' && mode !== 'text-to-image' && <SourceImageField dropId="ai-image-source" file={source} onChange={setSource} />}
            <div className="field">
              <span className="field__label">{mode === 'variation' && provider === 'google' ? 'Prompt (optional)' : 'Prompt'}</span>
              <PromptBox
                value={prompt}
                onChange={setPrompt}
                label="Prompt"
                placeholder={PLACEHOLDERS[provider === 'google' ? mode : 'text-to-image']}
                maxLength={2000}
                disabled={busy}
                negative={provider === 'google' ? { value: negative, onChange: setNegative } : undefined}
              />
            </div>
            {provider === 'google' ? (
              <GoogleSettings
                {...{ mode, models: googleModels, model, setModel, aspect, setAspect, count, setCount, max, busy }}
                description={chosenGoogle?.description ?? ''}
              />
            ) : (
              runwayModels.length > 0 && (
                <div className="ai-settings">
                  <SelectField
                    label="Model"
                    value={runwayModel}
                    options={runwayModels.map((m) => ({ value: m.id, label: `${m.name} (${m.creditsPerGen} credits)` }))}
                    onChange={setRunwayModel}
                    disabled={busy}
                  />
                  <SelectField label="Aspect Ratio" value={size} options={sizes.map((s) => ({ value: s.size, label: s.label }))} onChange={setSize} disabled={busy} />
                  <SeedInput seed={seed} setSeed={setSeed} disabled={busy} />
                  {balance !== null && (
                    <p className="ai-cost">
                      Balance: <strong>{credits(balance)}</strong> credits · Cost: <strong>{chosenRunway?.creditsPerGen ?? 0}</strong> credits
                    </p>
                  )}
                </div>
              )
            )}
            {busy ? (
              <Running status={status} onCancel={() => studioGeneration.cancel()}>
                <ProgressBar event={provider === 'runway' ? 'runway:progress' : 'genai:progress'} label="Generation progress" />
              </Running>
            ) : (
              <button type="button" className="button button--primary" disabled={!canGenerate} onClick={generate}>
                Generate Image
              </button>
            )}
          </>
        )}
        {error && (
          <p className="ai-error" role="alert">
            {error}
          </p>
        )}
      </div>
      {results.images.length > 0 && (
        <section className="ai-results" aria-label="Results">
          <h3>Results</h3>
          <Gallery results={results.images} prompt={prompt.trim() ? prompt : results.imagePrompt} />
        </section>
      )}
    </div>
  );
}

type GoogleProps = {
  mode: Mode;
  models: Studio['catalogues']['googleImage'];
  model: string;
  setModel: (m: string) => void;
  description: string;
  aspect: string;
  setAspect: (a: string) => void;
  count: number;
  setCount: (n: number) => void;
  max: number;
  busy: boolean;
};

function GoogleSettings({ mode, models, model, setModel, description, aspect, setAspect, count, setCount, max, busy }: GoogleProps) {
  return (
    <div className="ai-settings">
      {mode === 'text-to-image' ? (
        models.length > 0 && (
          <div className="field">
            <SelectField label="Model" value={model} options={models.map((m) => ({ value: m.id, label: m.name }))} onChange={setModel} disabled={busy} />
            {description && <span className="field__hint">{description}</span>}
          </div>
        )
      ) : (
        <p className="field__hint">Powered by Gemini 3.1 Flash Image. Mask channel is not used — describe the change in the prompt.</p>
      )}
      <SelectField label="Aspect Ratio" value={aspect} options={ASPECTS} onChange={setAspect} disabled={busy || mode !== 'text-to-image'} />
      <div className="field">
        <span className="field__label">Results</span>
        <div className="segmented" role="group" aria-label="Results">
          {[1, 2, 3, 4].map((n) => (
            <button
              key={n}
              type="button"
              className={n === count ? 'segmented__item segmented__item--on' : 'segmented__item'}
              aria-pressed={n === count}
              disabled={busy || n > max}
              onClick={() => setCount(n)}
            >
              {n}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
