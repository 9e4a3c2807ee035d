import { bridge } from '../bridge/client';
import { list } from '../lib/records';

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

export type RunwayImageModel = { id: string; name: string; creditsPerGen: number; ratios: string[] };

// `job` names the call for CancelGeneration and for the events it sends (see Generation).
export type RunwayImageOpts = { model: string; promptText: string; ratio: string; seed: number; referenceImagePath: string; job: string };
export type RunwayGenerateOpts = { model: string; promptText: string; imagePath: string; ratio: string; duration: number; seed: number; job: string };
export type RunwayVideoRefineOpts = { videoPath: string; promptText: string; referenceImagePath: string; seed: number; job: string };

const call = <T>(method: string, ...args: unknown[]) => bridge().call<T>('RunwayService', method, ...args);

export const RunwayService = {
  GetAvailableModels: async () => list(await call<RunwayModel[] | null>('GetAvailableModels')),
  GetAvailableImageModels: async () => list(await call<RunwayImageModel[] | null>('GetAvailableImageModels')),
  GetCreditBalance: () => call<number>('GetCreditBalance'),
  CancelGeneration: (job: string) => call<null>('CancelGeneration', job),
  GenerateImage: (opts: RunwayImageOpts) => call<string>('GenerateImage', opts),
  GenerateVideo: (opts: RunwayGenerateOpts) => call<string>('GenerateVideo', opts),
  GenerateVideoRefinement: (opts: RunwayVideoRefineOpts) => call<string>('GenerateVideoRefinement', opts),
};
