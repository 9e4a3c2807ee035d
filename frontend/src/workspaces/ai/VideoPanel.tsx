import { useState } from 'react';
import type { PickedFile } from '../../components/DropZone';
import { ProgressBar } from '../../components/ProgressBar';
import type { GenerationState } from '../../components/refine/generation';
import { PromptBox } from '../../components/refine/PromptBox';
import { KeyMissing, ProviderButtons, Running } from '../../components/refine/ProviderButtons';
import { OmniConversations } from './OmniConversations';
import { OmniReferences } from './OmniReferences';
import { OmniSettingsFields } from './OmniSettingsFields';
import { RunwayVideoSettings } from './RunwayVideoSettings';
import { SourceImageField } from './SourceImageField';
import { studioGeneration, useStudioResults } from './studioStore';
import { useOmniForm } from './useOmniForm';
import { useRunwayVideoForm } from './useRunwayVideoForm';
import type { Studio } from './useStudio';
import { useVeoForm } from './useVeoForm';
import { VeoSettings } from './VeoSettings';
import type { VideoMode } from './videoInputs';
import { VideoResult } from './VideoResult';

type Provider = 'google-omni' | 'google-veo' | 'runway';

const PROGRESS = { 'google-omni': 'omni:progress', 'google-veo': 'genai:progress', runway: 'runway:progress' } as const;

type Props = { studio: Studio; generation: GenerationState; onSetKey: () => void };

export function VideoPanel({ studio, generation, onSetKey }: Props) {
  const { keys, catalogues, balance, refreshBalance } = studio;
  const { busy, status, error } = generation;
  const results = useStudioResults();
  const [provider, setProvider] = useState<Provider>('google-veo');
  const [mode, setMode] = useState<VideoMode>('text-to-video');
  const [prompt, setPrompt] = useState('');
  const [source, setSource] = useState<PickedFile | null>(null);
  const inputs = { prompt, mode, source };

  const veo = useVeoForm({ catalogue: catalogues.googleVideo, shown: provider === 'google-veo', hasKey: !!keys.google, inputs });
  const runway = useRunwayVideoForm({
    catalogue: catalogues.runwayVideo,
    shown: provider === 'runway',
    hasKey: !!keys.runway,
    inputs,
    setMode,
    refreshBalance,
  });
  const omni = useOmniForm({ settings: catalogues.omni, hasKey: !!keys.google, prompt, setPrompt });
  const form = provider === 'google-omni' ? omni : provider === 'runway' ? runway : veo;

  const hasKey = provider === 'runway' ? keys.runway : keys.google;
  const editing = provider === 'google-omni' && omni.editing;
  const requiresImage = provider === 'runway' && runway.requiresImage;
  const imageMode = mode === 'image-to-video';
  const showSource = (provider === 'google-veo' && imageMode) || (provider === 'runway' && (imageMode || requiresImage));

  const generate = () => {
    if (form.ready && !busy) form.submit();
  };

  return (
    <div className="ai-panel">
      <div className="ai-panel__form">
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
            ) : requiresImage ? (
              <p className="field__hint">{runway.chosen?.name} requires a source image.</p>
            ) : (
              <div className="segmented" role="group" aria-label="Mode">
                {(['text-to-video', 'image-to-video'] as const).map((m) => (
                  <button
                    key={m}
                    type="button"
                    className={m === mode ? 'segmented__item segmented__item--on' : 'segmented__item'}
                    aria-pressed={m === mode}
                    disabled={m === 'text-to-video' && busy}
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
                  active={omni.conversation}
                  refresh={omni.refresh}
                  onSelect={omni.selectConversation}
                  onDeleted={(id) => id === omni.conversation && omni.selectConversation(null)}
                />
                {!editing && <OmniReferences references={omni.references} onChange={omni.setReferences} busy={busy} />}
              </>
            )}
            {showSource && <SourceImageField dropId="ai-video-source" file={source} onChange={setSource} required={requiresImage} />}
            <div className="field">
              <span className="field__label">{editing ? 'Edit instruction' : 'Prompt'}</span>
              <PromptBox
                value={editing ? omni.instruction : prompt}
                onChange={editing ? omni.setInstruction : setPrompt}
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
            {provider === 'google-omni' && !editing && <OmniSettingsFields form={omni} busy={busy} />}
            {provider === 'runway' && <RunwayVideoSettings form={runway} models={catalogues.runwayVideo} balance={balance} busy={busy} />}
            {provider === 'google-veo' && <VeoSettings form={veo} busy={busy} />}
            {busy ? (
              <Running status={status} onCancel={() => studioGeneration.cancel()}>
                <ProgressBar event={PROGRESS[provider]} label="Generation progress" />
              </Running>
            ) : (
              <button type="button" className="button button--primary" disabled={!form.ready} onClick={generate}>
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
      </div>
      {results.video && <VideoResult path={results.video} prompt={prompt.trim() ? prompt : results.videoPrompt} />}
    </div>
  );
}
