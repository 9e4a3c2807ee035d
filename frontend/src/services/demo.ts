import { bridge } from '../bridge/client';

export type DemoState = { active: boolean };

export const DemoService = {
  GetState: () => bridge().call<DemoState>('DemoService', 'GetState'),
};
