import { bridge } from '../bridge/client';

const call = <T>(method: string) => bridge().call<T>('PreferencesService', method);

export const PreferencesService = {
  GetVersion: () => call<string>('GetVersion'),
  HasAPIKey: () => call<boolean>('HasAPIKey'),
  HasRunwayAPIKey: () => call<boolean>('HasRunwayAPIKey'),
};
