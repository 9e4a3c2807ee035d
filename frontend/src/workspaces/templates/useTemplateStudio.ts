import { useCallback, useState } from 'react';
import { type Slot } from '../../lib/dropKind';
import {
  appendListEntry,
  removeListEntry,
  setListEntry,
  setSingleFile,
  type Assets,
  type TemplateFiles,
  type Values,
} from '../../lib/templateAssets';
import { frameCount, TEMPLATE_FPS } from '../../lib/templateTiming';
import { formatSize } from '../../lib/formats';
import { CUSTOM, definitionOf, TEMPLATES, type TemplateDefinition, type TemplateId } from './definitions';

type Size = { width: number; height: number };
export type TemplateState = { values: Values; assets: Assets; preset: string; custom: Size; seconds: number };

const initialState = (t: TemplateDefinition): TemplateState => {
  const { width, height } = formatSize(t.preset);
  return {
    values: structuredClone(t.initial),
    assets: {},
    preset: t.preset,
    custom: { width, height },
    seconds: t.derivedSeconds?.(t.initial) ?? t.baseSeconds,
  };
};

function patchValues(values: Values, patch: Values): Values {
  const out = { ...values, ...patch };
  for (const [key, value] of Object.entries(patch)) if (value === undefined) delete out[key];
  return out;
}

// The template's length: the derived one when the settings imply it, else the chosen one.
export const secondsOf = (t: TemplateDefinition, state: TemplateState) => t.derivedSeconds?.(state.values) ?? state.seconds;

export function slotsOf(t: TemplateDefinition, state: TemplateState): Slot[] {
  return t.fields.flatMap((field) =>
    field.kind === 'file' || field.kind === 'files'
      ? [{ key: field.key, label: field.label, kind: field.media, list: field.kind === 'files', filled: field.key in state.assets }]
      : [],
  );
}

// Every template's settings, kept for as long as the studio is open, so switching
// templates keeps each one's edits.
export function useTemplateStudio() {
  const [selected, setSelected] = useState<TemplateId>('TextOverlay');
  const [states, setStates] = useState<Record<TemplateId, TemplateState>>(
    () => Object.fromEntries(TEMPLATES.map((t) => [t.id, initialState(t)])) as Record<TemplateId, TemplateState>,
  );
  const template = definitionOf(selected);
  const state = states[selected];

  const update = useCallback(
    (change: (state: TemplateState) => TemplateState) => setStates((all) => ({ ...all, [selected]: change(all[selected]) })),
    [selected],
  );
  const files = useCallback(
    (change: (files: TemplateFiles) => TemplateFiles) => update((s) => ({ ...s, ...change({ values: s.values, assets: s.assets }) })),
    [update],
  );

  const seconds = secondsOf(template, state);
  const size = state.preset === CUSTOM ? state.custom : formatSize(state.preset);
  return {
    template,
    state,
    seconds,
    frames: frameCount(seconds),
    width: size.width,
    height: size.height,
    fps: TEMPLATE_FPS,
    select: setSelected,
    setValue: (key: string, value: unknown) => update((s) => ({ ...s, values: { ...s.values, [key]: value } })),
    // Several values at once; a key set to undefined is removed.
    setValues: (patch: Values) => update((s) => ({ ...s, values: patchValues(s.values, patch) })),
    setFile: (key: string, path: string | null) => files((f) => setSingleFile(f, key, path)),
    setEntry: (key: string, n: number, path: string) => files((f) => setListEntry(f, key, n, path)),
    addEntry: (key: string, path?: string) => files((f) => appendListEntry(f, key, path)),
    removeEntry: (key: string, n: number) => files((f) => removeListEntry(f, key, n)),
    setPreset: (preset: string) => update((s) => ({ ...s, preset })),
    // The custom size is each template's own and outlives choosing a preset in between.
    setCustom: (change: Partial<Size>) => update((s) => ({ ...s, custom: { ...s.custom, ...change } })),
    setSeconds: (value: number) => update((s) => ({ ...s, seconds: value })),
    reset: () => update(() => initialState(template)),
  };
}

export type TemplateStudio = ReturnType<typeof useTemplateStudio>;
