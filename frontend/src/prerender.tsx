import { renderToString } from 'react-dom/server';
import { Shell } from './shell/Shell';

// The shell as it first appears, before any backend answer; see tools/prerenderShell.ts.
export function renderShell(): string {
  return renderToString(<Shell />);
}
