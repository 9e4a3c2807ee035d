import {
  backend,
  type GenAIResult,
  type ImageGenOpts,
  type ImageModel,
  type OmniConversation as StoredConversation,
  type OmniConversationTurn,
  type OmniEditTurn,
  type OmniGenerateRequest,
  type OmniGenerateResult,
  type VideoGenOpts,
  type VideoModel,
} from '../bridge/methods';
import { complete, list } from '../lib/records';

export type { ImageModel, VideoModel };
export type GeneratedFile = GenAIResult;

export type ImageOptions = Omit<ImageGenOpts, 'outputFormat'> & { outputFormat: 'png' };
export type VideoOptions = VideoGenOpts;

export type OmniReferenceKind = 'image' | 'video' | 'audio';
export type OmniReference = { kind: OmniReferenceKind; filePath: string; text: string };

// The page names a reference's kind as one of three; the backend's record takes any text
// (and leaves filePath or text out when empty).
export type OmniRequest = Omit<OmniGenerateRequest, 'references'> & { references: OmniReference[] };

export type OmniResult = OmniGenerateResult;
export type OmniTurn = OmniConversationTurn;
export type OmniConversation = Omit<StoredConversation, 'references'> & { references: OmniReference[] | null };

const NO_OMNI_RESULT: OmniResult = { conversationId: '', turnIndex: 0, filePath: '', mimeType: '' };

const api = backend.GenAIService;
const files = (raw: GeneratedFile[] | null) => list(raw).map((f) => complete({ filePath: '', mimeType: '' }, f));

export const GenAIService = {
  CancelGeneration: (job: string) => api.CancelGeneration(job),
  GetAvailableImageModels: async () => list(await api.GetAvailableImageModels()),
  GetAvailableVideoModels: async () => list(await api.GetAvailableVideoModels()),
  GenerateImage: async (prompt: string, opts: ImageOptions) => files(await api.GenerateImage(prompt, opts)),
  EditImage: async (path: string, prompt: string, maskPath: string, opts: ImageOptions) =>
    files(await api.EditImage(path, prompt, maskPath, opts)),
  GenerateImageVariation: async (path: string, prompt: string, opts: ImageOptions) =>
    files(await api.GenerateImageVariation(path, prompt, opts)),
  GenerateVideoFromText: (prompt: string, opts: VideoOptions) => api.GenerateVideoFromText(prompt, opts),
  GenerateVideoFromImage: (path: string, prompt: string, opts: VideoOptions) => api.GenerateVideoFromImage(path, prompt, opts),
  GenerateOmniVideo: async (request: OmniRequest) => complete(NO_OMNI_RESULT, await api.GenerateOmniVideo(request)),
  EditOmniVideo: async (conversationId: string, instruction: string, job: string) => {
    const turn: OmniEditTurn = { conversationId, instruction, job };
    return complete(NO_OMNI_RESULT, await api.EditOmniVideo(turn));
  },
  // The page reads each stored reference's kind as one of its three.
  ListOmniConversations: async () => list((await api.ListOmniConversations()) as OmniConversation[] | null),
  DeleteOmniConversation: (id: string) => api.DeleteOmniConversation(id),
};
