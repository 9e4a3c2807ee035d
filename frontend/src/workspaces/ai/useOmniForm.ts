import { useEffect, useState } from 'react';
import { lastResult } from '../../lib/aiRules';
import { GenAIService, type OmniConversation } from '../../services/genai';
import type { OmniSettings } from '../../services/preferences';
import type { Reference } from './OmniReferences';
import { setResults, studioGeneration } from './studioStore';

type Options = { settings: OmniSettings | null; hasKey: boolean; prompt: string; setPrompt: (prompt: string) => void };

// Gemini Omni: a first generation from a prompt and references, then edits of the chosen
// conversation by instruction.
export function useOmniForm({ settings, hasKey, prompt, setPrompt }: Options) {
  const [references, setReferences] = useState<Reference[]>([]);
  const [aspect, setAspect] = useState('9:16');
  const [duration, setDuration] = useState(10);
  const [negative, setNegative] = useState('');
  const [useAvatar, setUseAvatar] = useState(false);
  const [conversation, setConversation] = useState<string | null>(null);
  const [instruction, setInstruction] = useState('');
  // Bumped after every generation, so the conversation list shows the turn it added.
  const [refresh, setRefresh] = useState(0);

  const avatarConfigured = !!settings && settings.avatarEnabled && settings.avatarRefImagePath !== '';
  useEffect(() => {
    if (!settings) return;
    if (settings.defaultAspectRatio) setAspect(settings.defaultAspectRatio);
    if (settings.defaultDuration) setDuration(settings.defaultDuration);
    if (!avatarConfigured) setUseAvatar(false);
  }, [settings, avatarConfigured]);

  const editing = conversation !== null;
  const blank = prompt.trim() === '';
  const ready = hasKey && (editing ? instruction.trim() !== '' || !blank : !blank || references.length > 0);

  const selectConversation = (chosen: OmniConversation | null) => {
    setConversation(chosen?.id ?? null);
    setInstruction('');
    studioGeneration.setError(null);
    if (chosen) setResults({ video: lastResult(chosen) });
    else {
      setPrompt('');
      setReferences([]);
      setResults({ video: null });
    }
  };

  const edit = async (id: string, asked: string, job: string) => {
    const text = (instruction.trim() ? instruction : asked).trim();
    if (!text) throw new Error('Enter an edit instruction (e.g. "make the violin invisible").');
    const result = await GenAIService.EditOmniVideo(id, text, job);
    if (!result.filePath) throw new Error('Omni edit returned no video. See the application log for details.');
    setResults({ video: result.filePath, videoPrompt: text });
    setInstruction('');
  };

  const generate = async (asked: string, job: string) => {
    setResults({ video: null });
    const result = await GenAIService.GenerateOmniVideo({
      prompt: asked,
      references: references.map((r) => ({ kind: r.kind, filePath: r.filePath, text: '' })),
      durationSec: duration,
      aspectRatio: aspect,
      negativePrompt: negative,
      useAvatar: avatarConfigured && useAvatar,
      conversationId: '',
      job,
    });
    if (result.filePath) setResults({ video: result.filePath, videoPrompt: asked });
    if (result.conversationId) setConversation(result.conversationId);
    if (!result.filePath) throw new Error('Omni generation returned no video. See the application log for details.');
  };

  const submit = () => {
    const asked = prompt;
    void studioGeneration.start(
      GenAIService.CancelGeneration,
      async (job) => {
        try {
          await (conversation ? edit(conversation, asked, job) : generate(asked, job));
        } catch (failure) {
          console.error('[Omni] generation error:', failure);
          throw failure;
        } finally {
          setRefresh((n) => n + 1);
        }
      },
      'Omni generation failed',
    );
  };

  return {
    references,
    setReferences,
    aspect,
    setAspect,
    duration,
    setDuration,
    negative,
    setNegative,
    useAvatar,
    setUseAvatar,
    avatarConfigured,
    conversation,
    editing,
    instruction,
    setInstruction,
    refresh,
    selectConversation,
    ready,
    submit,
  };
}

export type OmniForm = ReturnType<typeof useOmniForm>;
