import { useEffect, useState } from 'react';
import { bridge } from '../bridge/client';
import { PackageSmokeService } from '../services/packageSmoke';
import { PreferencesService } from '../services/preferences';
import { StartupProbe } from '../services/startupProbe';

// The shell's other start-up questions, asked once side by side; then the page is ready for
// the host's events.
export function useStartup() {
  const [version, setVersion] = useState('');
  const [startupAnswered, setStartupAnswered] = useState(false);

  useEffect(() => {
    let live = true;
    PreferencesService.GetVersion().then(
      (text) => live && setVersion(text ?? ''),
      () => {},
    );
    StartupProbe.GetState().then(
      () => live && setStartupAnswered(true),
      (error) => console.error('Start-up state query failed:', error),
    );
    PackageSmokeService.Ready().catch(() => {});
    // Ready only now: the shell's effects run after those of every component it shows (and
    // this hook is the shell's last), so each listener of the first screen is subscribed
    // before the host releases its events.
    bridge().ready();
    return () => {
      live = false;
    };
  }, []);

  return { version, startupAnswered };
}
