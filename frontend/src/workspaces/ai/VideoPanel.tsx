import { useEffect, useState } from 'react';
import { ImageIcon } from 'lucide-react';
import { DropZone, type PickedFile } from '../../components/DropZone';
import { ProgressBar } from '../../components/ProgressBar';
import { SelectField } from '../../components/SelectField';
import type { GenerationState } from '../../components/refine/generation';
import { PromptBox } from '../../components/refine/PromptBox';
import { KeyMissing, ProviderButtons, Running } from '../../components/refine/ProviderButtons';
import {
  credits,
  DEFAULT_VEO_MODEL,
  FALLBACK_VEO_MODELS,
  keepVeoDuration,
  keepVeoModel,
  lastResult,
  runwayMaxDuration,
  runwayVideoCost,
  runwayVideoSizes,
  veoDurations,
  veoModels,
} from '../../lib/aiRules';
import { keepSize, sizeChoices } from '../../lib/aiSizes';
import { AI_PICTURE_ACCEPT } from '../../lib/media';
import { GenAIService, type OmniConversation } from '../../services/genai';
import { RunwayService } from '../../services/runway';
import { pickImage, SeedInput } from './ImagePanel';
import { OmniConversations } from './OmniConversations';
import { OmniReferences, type Reference } from './OmniReferences';
import { setResults, studioGeneration, useStudioResults } from './studioStore';
import type { Studio } from './useStudio';
import { VideoResult } from './VideoResult';

type Provider = 'google-omni' | 'google-veo' | 'runway';
type Mode = 'text-to-video' | 'image-to-video';

const PROGRESS = { 'google-omni': 'omni:progress', 'google-veo': 'genai:progress', runway: 'runway:progress' } as const;

type Props = { studio: Studio; generation: GenerationState; onSetKey: () => void };

export function VideoPanel({ studio, generation, onSetKey }: Props) {
  const { keys, catalogues, balance, refreshBalance } = studio;
  const { busy, status, error } = generation;
  const results = useStudioResults();
  const [provider, setProvider] = useState<Provider>('google-veo');
  const [mode, setMode] = useState<Mode>('text-to-video');
  const [prompt, setPrompt] = useState('');
  const [source, setSource] = useState<PickedFile | null>(null);
  // Veo
  const [veoAspect, setVeoAspect] = useState('16:9');
  const [veoDuration, setVeoDuration] = useState(8);
  const [veoModel, setVeoModel] = useState(DEFAULT_VEO_MODEL);
  // Omni
  const [references, setReferences] = useState<Reference[]>([]);
  const [omniAspect, setOmniAspect] = useState('9:16');
  const [omniDuration, setOmniDuration] = useState(10);
  const [omniNegative, setOmniNegative] = useState('');
  const [useAvatar, setUseAvatar] = useState(false);
  const [conversation, setConversation] = useState<string | null>(null);
  const [instruction, setInstruction] = useState('');
  const [refresh, setRefresh] = useState(0);
  // Runway
  const [runwayModel, setRunwayModel] = useState('gen4.5');
  const [size, setSize] = useState('1280:720');
  const [runwayDuration, setRunwayDuration] = useState(5);
  const [seed, setSeed] = useState(0);

  const omni = catalogues.omni;
  const avatarConfigured = !!omni && omni.avatarEnabled && omni.avatarRefImagePath !== '';
  useEffect(() => {
    if (!omni) return;
    if (omni.defaultAspectRatio) setOmniAspect(omni.defaultAspectRatio);
    if (omni.defaultDuration) setOmniDuration(omni.defaultDuration);
    if (!avatarConfigured) setUseAvatar(false);
  }, [omni, avatarConfigured]);

  const offeredVeo = veoModels(catalogues.googleVideo);
  const veoList = offeredVeo.length > 0 ? offeredVeo : FALLBACK_VEO_MODELS;
  const durations = veoDurations(offeredVeo.find((m) => m.id === veoModel));
  useEffect(() => setVeoModel((m) => keepVeoModel(m, catalogues.googleVideo)), [catalogues.googleVideo]);
  useEffect(() => {
    if (provider === 'google-veo') setVeoDuration((d) => keepVeoDuration(d, durations));
  }, [provider, durations.join(',')]); // eslint-disable-line react-hooks/exhaustive-deps

  const chosenRunway = catalogues.runwayVideo.find((m) => m.id === runwayModel);
  const requiresImage = !!chosenRunway?.requiresImage;
  const sizes = sizeChoices(runwayVideoSizes({ model: chosenRunway, imageMode: mode === 'image-to-video', hasImage: !!source, duration: runwayDuration }));
  const sizeKey = sizes.map((s) => s.size).join(',');
  useEffect(() => setSize((s) => keepSize(s, sizes, '1280:720')), [sizeKey]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (provider === 'runway' && requiresImage) setMode('image-to-video');
  }, [provider, requiresImage]);

  const hasKey = provider === 'runway' ? keys.runway : keys.google;
  const editing = provider === 'google-omni' && conversation !== null;
  const imageMode = mode === 'image-to-video';
  const showSource = (provider === 'google-veo' && imageMode) || (provider === 'runway' && (imageMode || requiresImage));
  const blank = prompt.trim() === '';
  let disabled: boolean;
  if (provider === 'google-omni') disabled = !keys.google || (editing ? instruction.trim() === '' && blank : blank && references.length === 0);
  else if (provider === 'runway') disabled = blank || !keys.runway || (requiresImage && !source);
  else disabled = blank || !keys.google || (imageMode && !source);

  const selectConversation = (c: OmniConversation | null) => {
    setConversation(c?.id ?? null);
    setInstruction('');
    studioGeneration.setError(null);
    if (c) setResults({ video: lastResult(c) });
    else {
      setPrompt('');
      setReferences([]);
      setResults({ video: null });
    }
  };

  const generate = () => {
    if (disabled || busy) return;
    const asked = prompt;
    if (provider === 'google-omni') {
      void studioGeneration.start(GenAIService.CancelGeneration, async () => {
        try {
          await runOmni(asked);
        } catch (failure) {
          console.error('[Omni] generation error:', failure);
          throw failure;
        } finally {
          setRefresh((n) => n + 1);
        }
      }, 'Omni generation failed');
      return;
    }
    const cancel = provider === 'runway' ? RunwayService.CancelGeneration : GenAIService.CancelGeneration;
    void studioGeneration.start(
      cancel,
      async () => {
        setResults({ video: null });
        let path: string;
        if (provider === 'runway') {
          if (requiresImage && !source) return;
          const imagePath = imageMode || requiresImage ? (source?.path ?? '') : '';
          path = await RunwayService.GenerateVideo({ model: runwayModel, promptText: asked, imagePath, ratio: size, duration: runwayDuration, seed });
          refreshBalance();
        } else {
          const options = { aspectRatio: veoAspect, duration: veoDuration, model: veoModel };
          if (imageMode && !source) return;
          path = imageMode ? await GenAIService.GenerateVideoFromImage(source!.path, asked, options) : await GenAIService.GenerateVideoFromText(asked, options);
        }
        if (path) setResults({ video: path, videoPrompt: asked });
      },
      'Video generation failed',
    );
  };

  const runOmni = async (asked: string) => {
    if (conversation) {
      const text = (instruction.trim() ? instruction : asked).trim();
      if (!text) throw new Error('Enter an edit instruction (e.g. "make the violin invisible").');
      const result = await GenAIService.EditOmniVideo(conversation, text);
      if (!result.filePath) throw new Error('Omni edit returned no video. See the application log for details.');
      setResults({ video: result.filePath, videoPrompt: text });
      setInstruction('');
      return;
    }
    setResults({ video: null });
    const result = await GenAIService.GenerateOmniVideo({
      prompt: asked,
      references: references.map((r) => ({ kind: r.kind, filePath: r.filePath, text: '' })),
      durationSec: omniDuration,
      aspectRatio: omniAspect,
      negativePrompt: omniNegative,
      useAvatar: avatarConfigured && useAvatar,
      conversationId: '',
    });
    if (result.filePath) setResults({ video: result.filePath, videoPrompt: asked });
    if (result.conversationId) setConversation(result.conversationId);
    if (!result.filePath) throw new Error('Omni generation returned no video. See the application log for details.');
  };

  return (
    <div className="ai-panel">
      <ProviderButtons
        options={[
          {
            key: 'google-omni',
            label: 'Gemini Omni',
            hasKey: !!keys.google,
            title: 'Gemini Omni — multimodal video with conversational editing',
            badge: <span className="badge badge--new">New</span>,
          },
          { key: 'google-veo', label: 'Google Veo', hasKey: !!keys.google },
          { key: 'runway', label: 'Runway', hasKey: !!keys.runway },
        ]}
        selected={provider}
        disabled={busy}
        onSelect={setProvider}
      />
      {!hasKey ? (
        <KeyMissing
          text={provider === 'runway' ? 'Runway API key required for Runway video generation.' : 'Google API key required for Gemini video generation.'}
          onSetKey={onSetKey}
        />
      ) : (
        <>
          {provider === 'google-omni' ? (
            <p className="field__hint">
              Gemini Omni accepts up to 5 image references plus optional video and voice references. Generate once, then refine with
              conversational edits.
            </p>
          ) : provider === 'runway' && requiresImage ? (
            <p className="field__hint">{chosenRunway?.name} requires a source image.</p>
          ) : (
            <div className="segmented" role="group" aria-label="Mode">
              {(['text-to-video', 'image-to-video'] as const).map((m) => (
                <button
                  key={m}
                  type="button"
                  className={m === mode ? 'segmented__item segmented__item--on' : 'segmented__item'}
                  aria-pressed={m === mode}
                  disabled={m === 'text-to-video' && (busy || (provider === 'runway' && requiresImage))}
                  onClick={() => setMode(m)}
                >
                  {m === 'text-to-video' ? 'Text to Video' : 'Image to Video'}
                </button>
              ))}
            </div>
          )}
          {provider === 'google-omni' && (
            <>
              <OmniConversations
                active={conversation}
                refresh={refresh}
                onSelect={selectConversation}
                onDeleted={(id) => id === conversation && selectConversation(null)}
              />
              {!editing && <OmniReferences references={references} onChange={setReferences} busy={busy} />}
            </>
          )}
          {showSource && (
            <div className="field">
              <span className="field__label">Source Image{provider === 'runway' && requiresImage ? ' (required)' : ''}</span>
              <DropZone
                compact
                label="Source Image"
                dropId="ai-video-source"
                accept={AI_PICTURE_ACCEPT}
                file={source}
                icon={<ImageIcon size={18} aria-hidden />}
                onBrowse={pickImage}
                onChoose={(path, name) => setSource({ path, name })}
                onClear={() => setSource(null)}
              />
            </div>
          )}
          <div className="field">
            <span className="field__label">{editing ? 'Edit instruction' : 'Prompt'}</span>
            <PromptBox
              value={editing ? instruction : prompt}
              onChange={editing ? setInstruction : setPrompt}
              label={editing ? 'Edit instruction' : 'Prompt'}
              placeholder={
                editing
                  ? 'e.g. Make the violin invisible. Change camera angle to over the shoulder.'
                  : provider === 'google-omni'
                    ? 'Describe the video you want, or attach references above...'
                    : 'A slow cinematic drone shot over a misty forest at sunrise...'
              }
              maxLength={provider === 'runway' ? 1000 : 2000}
              disabled={busy}
            />
          </div>
          {provider === 'google-omni' && !editing && (
            <div className="ai-settings">
              <SelectField label="Aspect Ratio" value={omniAspect} options={['9:16', '16:9', '1:1']} onChange={setOmniAspect} disabled={busy} />
              <Slider label="Duration:" value={omniDuration} min={1} max={10} onChange={setOmniDuration} busy={busy} />
              <label className="field">
                <span className="field__label">Negative prompt (optional)</span>
                <input type="text" value={omniNegative} placeholder="Things to avoid..." disabled={busy} onChange={(e) => setOmniNegative(e.target.value)} />
              </label>
              <label
                className="checkbox"
                title={avatarConfigured ? 'Use your configured digital avatar' : 'Configure an avatar reference in Preferences to enable this'}
              >
                <input type="checkbox" checked={useAvatar} disabled={!avatarConfigured || busy} onChange={(e) => setUseAvatar(e.target.checked)} />
                Use my AI avatar {!avatarConfigured && <span className="field__hint">(not configured)</span>}
              </label>
            </div>
          )}
          {provider === 'runway' && (
            <div className="ai-settings">
              <SelectField
                label="Model"
                value={runwayModel}
                options={catalogues.runwayVideo.map((m) => ({ value: m.id, label: `${m.name} (${m.creditsPerSec} credits/s)` }))}
                onChange={setRunwayModel}
                disabled={busy}
              />
              <SelectField label="Aspect Ratio" value={size} options={sizes.map((s) => ({ value: s.size, label: s.label }))} onChange={setSize} disabled={busy} />
              <Slider label="Duration:" value={runwayDuration} min={2} max={runwayMaxDuration(chosenRunway)} onChange={setRunwayDuration} busy={busy} />
              <SeedInput seed={seed} setSeed={setSeed} disabled={busy} />
              <p className="ai-cost">
                {balance !== null && (
                  <>
                    Balance: <strong>{credits(balance)}</strong> credits{' '}
                  </>
                )}
                {chosenRunway && (
                  <>
                    Estimated cost: <strong>{runwayVideoCost(chosenRunway, runwayDuration)}</strong> credits
                  </>
                )}
              </p>
            </div>
          )}
          {provider === 'google-veo' && (
            <div className="ai-settings">
              <SelectField label="Aspect Ratio" value={veoAspect} options={['16:9', '9:16']} onChange={setVeoAspect} disabled={busy} />
              <div className="field">
                <span className="field__label">Duration</span>
                <div className="segmented" role="group" aria-label="Duration">
                  {durations.map((d) => (
                    <button
                      key={d}
                      type="button"
                      className={d === veoDuration ? 'segmented__item segmented__item--on' : 'segmented__item'}
                      aria-pressed={d === veoDuration}
                      disabled={busy}
                      onClick={() => setVeoDuration(d)}
                    >
                      {d}s
                    </button>
                  ))}
                </div>
              </div>
              <SelectField label="Model" value={veoModel} options={veoList.map((m) => ({ value: m.id, label: m.name }))} onChange={setVeoModel} disabled={busy} />
            </div>
          )}
          {busy ? (
            <Running status={status} onCancel={() => studioGeneration.cancel()}>
              <ProgressBar event={PROGRESS[provider]} label="Generation progress" />
            </Running>
          ) : (
            <button type="button" className="button button--primary" disabled={disabled} onClick={generate}>
              {editing ? 'Apply Edit' : 'Generate Video'}
            </button>
          )}
        </>
      )}
      {error && (
        <p className="ai-error" role="alert">
          {error}
        </p>
      )}
      {results.video && <VideoResult path={results.video} prompt={prompt.trim() ? prompt : results.videoPrompt} />}
    </div>
  );
}

function Slider({ label, value, min, max, onChange, busy }: { label: string; value: number; min: number; max: number; onChange: (v: number) => void; busy: boolean }) {
  return (
    <label className="field">
      <span className="field__label">
        {label} <span className="mono">{value}s</span>
      </span>
      <input type="range" min={min} max={max} step={1} value={value} disabled={busy} aria-label={label.replace(':', '')} onChange={(e) => onChange(Number(e.target.value))} />
    </label>
  );
}
