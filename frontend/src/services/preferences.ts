import { backend, type OmniSettings } from '../bridge/methods';
import { complete } from '../lib/records';

const api = backend.PreferencesService;

export type { OmniSettings };

const NO_OMNI: OmniSettings = { defaultAspectRatio: '', defaultDuration: 0, avatarEnabled: false, avatarRefImagePath: '', avatarRefAudioPath: '' };

export const PreferencesService = {
  GetVersion: () => api.GetVersion(),
  HasAPIKey: () => api.HasAPIKey(),
  HasRunwayAPIKey: () => api.HasRunwayAPIKey(),
  // Keys go in and never come back: the page can only ask whether one is stored.
  SetAPIKey: (key: string) => api.SetAPIKey(key),
  SetRunwayAPIKey: (key: string) => api.SetRunwayAPIKey(key),
  GetOmniSettings: async () => complete(NO_OMNI, await api.GetOmniSettings()),
};
