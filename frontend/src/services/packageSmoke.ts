import { backend } from '../bridge/methods';

export const PackageSmokeService = {
  Ready: () => backend.PackageSmokeService.Ready(),
};
