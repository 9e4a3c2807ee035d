import { useEffect, useState } from 'react';
import { PreferencesService } from '../../services/preferences';
import { useWorkspaceActive } from '../../shell/useWorkspaceActive';

// Whether the two web-service keys are stored, asked each time the workspace is shown
// (a key may have been set in another tab meanwhile).
export function useKeyFlags() {
  const active = useWorkspaceActive();
  const [flags, setFlags] = useState({ google: false, runway: false });
  useEffect(() => {
    if (!active) return;
    let live = true;
    const ask = (query: () => Promise<boolean>) => query().then((yes) => yes === true, () => false);
    Promise.all([ask(PreferencesService.HasAPIKey), ask(PreferencesService.HasRunwayAPIKey)]).then(([google, runway]) => {
      if (live) setFlags({ google, runway });
    });
    return () => {
      live = false;
    };
  }, [active]);
  return flags;
}
