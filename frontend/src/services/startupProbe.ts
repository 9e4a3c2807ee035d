import { bridge } from '../bridge/client';

// The backend's start-up probe (the bridge knows it as "DemoService"): any answer means the
// backend serves calls.
export type StartupState = { active: boolean };

export const StartupProbe = {
  GetState: () => bridge().call<StartupState>('DemoService', 'GetState'),
};
