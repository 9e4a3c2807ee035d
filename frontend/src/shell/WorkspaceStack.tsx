import { useState } from 'react';
import { AIStudio } from '../workspaces/ai/AIStudio';
import { ImageAudioWorkspace } from '../workspaces/image-audio/ImageAudioWorkspace';
import { ReplaceAudioWorkspace } from '../workspaces/replace-audio/ReplaceAudioWorkspace';
import { TemplateStudio } from '../workspaces/templates/TemplateStudio';
import { TABS, type TabKey } from './tabs';
import { WorkspaceActive } from './useWorkspaceActive';

// Work in these survives leaving the tab: a half-made video, or an export still running.
const KEPT: TabKey[] = ['image-to-video', 'replace-audio'];

function Workspace({ tab }: { tab: TabKey }) {
  switch (tab) {
    case 'image-to-video':
      return <ImageAudioWorkspace />;
    case 'replace-audio':
      return <ReplaceAudioWorkspace />;
    case 'ai-generate':
      return <AIStudio />;
    case 'templates':
      return <TemplateStudio />;
    default:
      return (
        <div className="workspace-unavailable">
          <p>{TABS.find((t) => t.key === tab)?.label} is not part of this build yet.</p>
        </div>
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
