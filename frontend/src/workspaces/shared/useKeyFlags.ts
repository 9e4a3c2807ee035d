import { useEffect, useState } from 'react';
import { PreferencesService } from '../../services/preferences';

// Whether the two web-service keys are stored, asked once when the workspace opens.
export function useKeyFlags() {
  const [flags, setFlags] = useState({ google: false, runway: false });
  useEffect(() => {
    let live = true;
    const ask = (query: () => Promise<boolean>) => query().then((yes) => yes === true, () => false);
    Promise.all([ask(PreferencesService.HasAPIKey), ask(PreferencesService.HasRunwayAPIKey)]).then(([google, runway]) => {
      if (live) setFlags({ google, runway });
    });
    return () => {
      live = false;
    };
  }, []);
  return flags;
}
