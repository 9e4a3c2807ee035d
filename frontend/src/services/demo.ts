import { backend } from '../bridge/methods';

// Written by hand on the backend; the page's type says what it reads.
export type DemoState = { active: boolean };

export const DemoService = {
  GetState: async () => (await backend.DemoService.GetState()) as DemoState,
};
