import { bridge } from './client';

export type DemoState = { active: boolean };

export const DemoService = {
  GetState: () => bridge().call<DemoState>('DemoService', 'GetState'),
  MarkUIReady: (ids: string[]) => bridge().call<null>('DemoService', 'MarkUIReady', ids),
};
