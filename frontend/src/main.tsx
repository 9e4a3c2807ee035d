import { createRoot, hydrateRoot } from 'react-dom/client';
import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/500.css';
import './styles/theme.css';
import './styles/shell.css';
import './styles/controls.css';
import './styles/workspace.css';
import { Shell } from './shell/Shell';

// No StrictMode: its doubled effects in development would ask the start-up questions twice.
// The built page carries the shell prerendered (tools/prerenderShell.ts); the development
// server's page does not.
const root = document.getElementById('root')!;
if (root.hasChildNodes()) hydrateRoot(root, <Shell />);
else createRoot(root).render(<Shell />);
