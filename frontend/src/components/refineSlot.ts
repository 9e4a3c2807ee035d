import type { ComponentType } from 'react';
import { RefinePanel as Panel } from './refine/RefinePanel';

export type RefinePanelProps = {
  mediaKind: 'image' | 'video';
  mediaPath: string;
  // The file loaded and decoded: only such a file is sent to a provider, which charges for it.
  mediaReady: boolean;
  initialPrompt: string;
  hasGoogleKey: boolean;
  hasRunwayKey: boolean;
  onRefined: (path: string, prompt: string) => void;
  // The workspaces give none: there a missing key is only named.
  onOpenKeyForm?: () => void;
};

// Where the AI refine panel plugs into both workspaces' sidebars.
export const RefinePanel: ComponentType<RefinePanelProps> | null = Panel;
