import type { ComponentType } from 'react';

export type RefinePanelProps = {
  mediaKind: 'image' | 'video';
  mediaPath: string;
  initialPrompt: string;
  hasGoogleKey: boolean;
  hasRunwayKey: boolean;
  onRefined: (path: string, prompt: string) => void;
};

// The AI refine panel plugs in here; until it exists the sidebar leaves its place empty.
export const RefinePanel: ComponentType<RefinePanelProps> | null = null;
