import { bridge } from '../bridge/client';
import { complete, list } from '../lib/records';

export type ImageModel = {
  id: string;
  name: string;
  description: string;
  maxResults: number;
  aspectRatios: string[];
  supportsEdit: boolean;
  supportsImage: boolean;
};

export type VideoModel = { id: string; name: string; description: string; aspectRatios: string[]; durations: number[] };

export type GeneratedFile = { filePath: string; mimeType: string };

// `job` names the call for CancelGeneration and for the events it sends (see Generation).
export type ImageOptions = { model: string; aspectRatio: string; numResults: number; negativePrompt: string; outputFormat: 'png'; job: string };
export type VideoOptions = { aspectRatio: string; duration: number; model: string; job: string };

export type OmniReferenceKind = 'image' | 'video' | 'audio';
export type OmniReference = { kind: OmniReferenceKind; filePath: string; text: string };

export type OmniRequest = {
  prompt: string;
  references: OmniReference[];
  durationSec: number;
  aspectRatio: string;
  negativePrompt: string;
  useAvatar: boolean;
  conversationId: string;
  job: string;
};

export type OmniResult = { conversationId: string; turnIndex: number; filePath: string; mimeType: string };
export type OmniTurn = { index: number; prompt: string; resultPath: string; createdAt: number };
export type OmniConversation = {
  id: string;
  createdAt: number;
  prompt: string;
  aspectRatio: string;
  durationSec: number;
  references: OmniReference[] | null;
  turns: OmniTurn[] | null;
};

const NO_OMNI_RESULT: OmniResult = { conversationId: '', turnIndex: 0, filePath: '', mimeType: '' };

const call = <T>(method: string, ...args: unknown[]) => bridge().call<T>('GenAIService', method, ...args);
const files = (raw: GeneratedFile[] | null) => list(raw).map((f) => complete({ filePath: '', mimeType: '' }, f));

export const GenAIService = {
  CancelGeneration: (job: string) => call<null>('CancelGeneration', job),
  GetAvailableImageModels: async () => list(await call<ImageModel[] | null>('GetAvailableImageModels')),
  GetAvailableVideoModels: async () => list(await call<VideoModel[] | null>('GetAvailableVideoModels')),
  GenerateImage: async (prompt: string, opts: ImageOptions) => files(await call<GeneratedFile[] | null>('GenerateImage', prompt, opts)),
  EditImage: async (path: string, prompt: string, maskPath: string, opts: ImageOptions) =>
    files(await call<GeneratedFile[] | null>('EditImage', path, prompt, maskPath, opts)),
  GenerateImageVariation: async (path: string, prompt: string, opts: ImageOptions) =>
    files(await call<GeneratedFile[] | null>('GenerateImageVariation', path, prompt, opts)),
  GenerateVideoFromText: (prompt: string, opts: VideoOptions) => call<string>('GenerateVideoFromText', prompt, opts),
  GenerateVideoFromImage: (path: string, prompt: string, opts: VideoOptions) => call<string>('GenerateVideoFromImage', path, prompt, opts),
  GenerateOmniVideo: async (request: OmniRequest) => complete(NO_OMNI_RESULT, await call<OmniResult | null>('GenerateOmniVideo', request)),
  EditOmniVideo: async (conversationId: string, instruction: string, job: string) =>
    complete(NO_OMNI_RESULT, await call<OmniResult | null>('EditOmniVideo', { conversationId, instruction, job })),
  ListOmniConversations: async () => list(await call<OmniConversation[] | null>('ListOmniConversations')),
  DeleteOmniConversation: (id: string) => call<null>('DeleteOmniConversation', id),
};
