import { bridge } from '../bridge/client';
import { complete } from '../lib/records';

const call = <T>(method: string, ...args: unknown[]) => bridge().call<T>('PreferencesService', method, ...args);

export type OmniSettings = {
  defaultAspectRatio: string;
  defaultDuration: number;
  avatarEnabled: boolean;
  avatarRefImagePath: string;
  avatarRefAudioPath: string;
};

const NO_OMNI: OmniSettings = { defaultAspectRatio: '', defaultDuration: 0, avatarEnabled: false, avatarRefImagePath: '', avatarRefAudioPath: '' };

export const PreferencesService = {
  GetVersion: () => call<string>('GetVersion'),
  HasAPIKey: () => call<boolean>('HasAPIKey'),
  HasRunwayAPIKey: () => call<boolean>('HasRunwayAPIKey'),
  // Keys go in and never come back: the page can only ask whether one is stored.
  SetAPIKey: (key: string) => call<null>('SetAPIKey', key),
  SetRunwayAPIKey: (key: string) => call<null>('SetRunwayAPIKey', key),
  GetOmniSettings: async () => complete(NO_OMNI, await call<OmniSettings | null>('GetOmniSettings')),
};
