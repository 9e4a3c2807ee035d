// The rules that keep the AI studio's choices valid and its costs honest.
import { errorCodeOf } from '../bridge/errors';
import type { ImageModel, OmniConversation, VideoModel } from '../services/genai';
import type { RunwayModel } from '../services/runway';
import { accepts, AI_PICTURE_ACCEPT } from './media';

export const OMNI_MODEL = 'gemini-omni-flash';
export const DEFAULT_VEO_MODEL = 'veo-3.1-generate-preview';
export const DEFAULT_VEO_DURATIONS = [4, 6, 8];
export const FALLBACK_VEO_MODELS: VideoModel[] = [
  { id: DEFAULT_VEO_MODEL, name: 'Veo 3.1', description: '', aspectRatios: ['16:9', '9:16'], durations: DEFAULT_VEO_DURATIONS },
  { id: 'veo-3.1-fast-generate-preview', name: 'Veo 3.1 Fast', description: '', aspectRatios: ['16:9', '9:16'], durations: DEFAULT_VEO_DURATIONS },
];

// Omni has its own panel; it is never offered as a Veo model.
export function veoModels(models: readonly VideoModel[]): VideoModel[] {
  return models.filter((m) => m.id !== OMNI_MODEL);
}

export function keepVeoModel(selected: string, models: readonly VideoModel[]): string {
  const offered = veoModels(models);
  if (selected !== OMNI_MODEL && (offered.length === 0 || offered.some((m) => m.id === selected))) return selected;
  return offered[0]?.id ?? DEFAULT_VEO_MODEL;
}

export function veoDurations(model: VideoModel | undefined): number[] {
  return model && model.durations.length > 0 ? model.durations : DEFAULT_VEO_DURATIONS;
}

// A duration the model does not offer becomes 8 when it does, else its first.
export function keepVeoDuration(selected: number, offered: readonly number[]): number {
  if (offered.includes(selected)) return selected;
  if (offered.includes(8)) return 8;
  return offered[0] ?? 8;
}

export function maxResults(model: ImageModel | undefined): number {
  return model && model.maxResults > 0 ? model.maxResults : 4;
}

export function keepResultCount(selected: number, max: number): number {
  return Math.min(selected, max);
}

export type RunwayVideoChoice = { model: RunwayModel | undefined; imageMode: boolean; hasImage: boolean; duration: number };

// Without an image a model may accept only some sizes.
export function runwayTextOnly({ model, imageMode, hasImage }: RunwayVideoChoice): boolean {
  return !!model && !model.requiresImage && (!imageMode || !hasImage);
}

export function runwayVideoSizes(choice: RunwayVideoChoice): string[] {
  const model = choice.model;
  if (!model) return [];
  const textOnly = model.ratiosTextOnly ?? [];
  return runwayTextOnly(choice) && textOnly.length > 0 ? textOnly : model.ratios;
}

export function runwayVideoCost(model: RunwayModel | undefined, duration: number): number | null {
  return model ? model.creditsPerSec * duration : null;
}

export function runwayMaxDuration(model: RunwayModel | undefined): number {
  return model ? model.maxDuration : 10;
}

export function conversationLabel(conversation: OmniConversation): string {
  const turns = conversation.turns ?? [];
  return conversation.prompt || turns[turns.length - 1]?.prompt || conversation.id;
}

export function turnsText(count: number): string {
  return `${count} ${count === 1 ? 'turn' : 'turns'}`;
}

export function lastResult(conversation: OmniConversation | undefined): string | null {
  const turns = conversation?.turns ?? [];
  return turns[turns.length - 1]?.resultPath || null;
}

// A dialog the user closed answers with a cancellation.
export function isCancelled(error: unknown): boolean {
  return errorCodeOf(error) === 'cancelled';
}

export function errorText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || fallback;
}

export function credits(value: number): string {
  return value.toLocaleString();
}

export const MAX_IMAGE_REFERENCES = 5;

// What a native drop on the references grid takes as an image: a picture the providers
// are sent labelled with its type (core/media_kinds), by the name's ending in any case.
export function isReferenceImageName(name: string): boolean {
  return accepts(AI_PICTURE_ACCEPT, name);
}

// The dropped names the grid takes: images only, in order, up to the free places.
export function takeReferenceImages(names: readonly string[], held: number): string[] {
  return names.filter(isReferenceImageName).slice(0, Math.max(0, MAX_IMAGE_REFERENCES - held));
}
