import { backend, type StartupState } from '../bridge/methods';

// The backend's start-up probe (the bridge knows it as "DemoService"): any answer means the
// backend serves calls.
export type { StartupState };

export const StartupProbe = {
  GetState: () => backend.DemoService.GetState(),
};
