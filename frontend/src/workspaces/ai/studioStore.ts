import { useSyncExternalStore } from 'react';
import { Generation } from '../../components/refine/generation';
import type { GeneratedFile } from '../../services/genai';

// What outlives the studio's tab: the generation running (with its Cancel) and the last
// results. The studio's inputs start fresh on every visit, but a generation the user left
// running still arrives here, and the studio shows it when they come back.
export const studioGeneration = new Generation();

// Each result keeps the prompt it was made with, which goes with it to a workspace when the
// studio's own prompt has been cleared since.
export type StudioResults = { images: GeneratedFile[]; imagePrompt: string; video: string | null; videoPrompt: string };

let results: StudioResults = { images: [], imagePrompt: '', video: null, videoPrompt: '' };
const listeners = new Set<() => void>();

export function setResults(change: Partial<StudioResults>) {
  results = { ...results, ...change };
  for (const listener of listeners) listener();
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};
const get = () => results;

export function useStudioResults(): StudioResults {
  return useSyncExternalStore(subscribe, get, get);
}
