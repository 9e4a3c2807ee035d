import { lazy, Suspense, useState } from 'react';
import { ImageAudioWorkspace } from '../workspaces/image-audio/ImageAudioWorkspace';
import { ReplaceAudioWorkspace } from '../workspaces/replace-audio/ReplaceAudioWorkspace';
import { TABS, type TabKey } from './tabs';
import { WorkspaceActive } from './useWorkspaceActive';

// The studios' scripts are fetched when a studio first opens: the first screen's script,
// parsed and run before the window shows anything, carries only the two workspaces.
const AIStudio = lazy(() => import('../workspaces/ai/AIStudio').then((module) => ({ default: module.AIStudio })));
const TemplateStudio = lazy(() =>
  import('../workspaces/templates/TemplateStudio').then((module) => ({ default: module.TemplateStudio })),
);

// Work in these survives leaving the tab: a half-made video, a template's fields and
// transcript, the AI studio's prompts and choices, or an export or render still running.
const KEPT: TabKey[] = ['image-audio', 'replace-audio', 'ai-generate', 'templates'];

function Workspace({ tab }: { tab: TabKey }) {
  switch (tab) {
    case 'image-audio':
      return <ImageAudioWorkspace />;
    case 'replace-audio':
      return <ReplaceAudioWorkspace />;
    case 'ai-generate':
      return (
        <Suspense fallback={null}>
          <AIStudio />
        </Suspense>
      );
    case 'templates':
      return (
        <Suspense fallback={null}>
          <TemplateStudio />
        </Suspense>
      );
  }
}

// Every panel shares one grid cell; the one shown fades in while the one left fades out,
// a single 0.2 s cross-fade (the style sheet's), never two phases one after the other.
export function WorkspaceStack({ tab }: { tab: TabKey }) {
  const [visited, setVisited] = useState<TabKey[]>([tab]);
  if (KEPT.includes(tab) && !visited.includes(tab)) setVisited([...visited, tab]);
  // The first screen appears as it is; only a switch fades.
  const [initial] = useState(tab);
  const [switched, setSwitched] = useState(false);
  if (tab !== initial && !switched) setSwitched(true);
  const panels = TABS.map((t) => t.key).filter((key) => key === tab || (KEPT.includes(key) && visited.includes(key)));

  return (
    <div className={switched ? 'workspace-stack workspace-stack--switched' : 'workspace-stack'}>
      {panels.map((key) => {
        const active = key === tab;
        return (
          <div
            key={key}
            id={`workspace-${key}`}
            role="tabpanel"
            aria-labelledby={`tab-${key}`}
            className={active ? 'workspace-frame workspace-frame--active' : 'workspace-frame'}
            inert={!active}
          >
            <WorkspaceActive.Provider value={active}>
              <Workspace tab={key} />
            </WorkspaceActive.Provider>
          </div>
        );
      })}
    </div>
  );
}
