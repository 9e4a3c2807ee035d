import { bridge } from '../bridge/client';

export const PackageSmokeService = {
  Ready: () => bridge().call<null>('PackageSmokeService', 'Ready'),
};
