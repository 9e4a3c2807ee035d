import {
  backend,
  type RunwayGenerateOpts,
  type RunwayImageModel,
  type RunwayImageOpts,
  type RunwayVideoRefineOpts,
} from '../bridge/methods';
import { list } from '../lib/records';

export type { RunwayGenerateOpts, RunwayImageModel, RunwayImageOpts, RunwayVideoRefineOpts };

// The model list is written by hand on the backend; the page's type says what it reads.

export type RunwayModel = {
  id: string;
  name: string;
  creditsPerSec: number;
  requiresImage: boolean;
  supportsTextOnly: boolean;
  ratios: string[];
  ratiosTextOnly: string[] | null;
  maxDuration: number;
};

const api = backend.RunwayService;

export const RunwayService = {
  GetAvailableModels: async () => list((await api.GetAvailableModels()) as RunwayModel[] | null),
  GetAvailableImageModels: async () => list(await api.GetAvailableImageModels()),
  GetCreditBalance: () => api.GetCreditBalance(),
  CancelGeneration: (job: string) => api.CancelGeneration(job),
  GenerateImage: (opts: RunwayImageOpts) => api.GenerateImage(opts),
  GenerateVideo: (opts: RunwayGenerateOpts) => api.GenerateVideo(opts),
  GenerateVideoRefinement: (opts: RunwayVideoRefineOpts) => api.GenerateVideoRefinement(opts),
};
