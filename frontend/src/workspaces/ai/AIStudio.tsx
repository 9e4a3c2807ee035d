import { useState } from 'react';
import { motion } from 'motion/react';
import { KeyRound } from 'lucide-react';
import { useGeneration } from '../../components/refine/generation';
import { useWorkspaceActive, WorkspaceActive } from '../../shell/useWorkspaceActive';
import { ImagePanel } from './ImagePanel';
import { KeyForm } from './KeyForm';
import { studioGeneration } from './studioStore';
import { useStudio } from './useStudio';
import { VideoPanel } from './VideoPanel';

type Panel = 'image' | 'video';

const PANELS: { key: Panel; label: string }[] = [
  { key: 'image', label: 'Image Generation' },
  { key: 'video', label: 'Video Generation' },
];

export function AIStudio() {
  const active = useWorkspaceActive();
  const studio = useStudio();
  const { keys, setKeys } = studio;
  const generation = useGeneration(studioGeneration);
  const [formOpen, setFormOpen] = useState(false);
  const [panel, setPanel] = useState<Panel>('image');
  const openForm = () => setFormOpen(true);

  const checking = keys.google === null || keys.runway === null;
  const showForm = !checking && (formOpen || (!keys.google && !keys.runway));
  // Both panels stay mounted under the key form and each other, so a typed prompt, a
  // chosen model or a result outlives a look at the other panel or at the keys; only the
  // one on screen counts as shown (a hidden one plays nothing).
  const body = checking ? (
    <p className="ai-studio__checking">Checking API keys...</p>
  ) : (
    <>
      {showForm && (
        <KeyForm keys={keys} error={generation.error} onSaved={(saved) => setKeys((k) => ({ ...k, ...saved }))} onClose={() => setFormOpen(false)} />
      )}
      <div className="ai-studio__panels" hidden={showForm}>
        <header className="ai-studio__header">
          <div className="segmented segmented--wide" role="tablist" aria-label="Panel">
            {PANELS.map((p) => (
              <button
                key={p.key}
                type="button"
                role="tab"
                aria-selected={p.key === panel}
                className={p.key === panel ? 'segmented__item segmented__item--on' : 'segmented__item'}
                onClick={() => setPanel(p.key)}
              >
                {p.key === panel && <motion.span layoutId="ai-panel-highlight" className="segmented__highlight" transition={{ duration: 0.2 }} />}
                <span className="segmented__text">{p.label}</span>
              </button>
            ))}
          </div>
          <button type="button" className="button" title="Change API Keys" onClick={openForm}>
            <KeyRound size={14} aria-hidden /> API Keys
          </button>
        </header>
        {PANELS.map((p) => (
          <div key={p.key} className="ai-studio__panel" hidden={p.key !== panel}>
            <WorkspaceActive.Provider value={active && !showForm && p.key === panel}>
              {p.key === 'image' ? (
                <ImagePanel studio={studio} generation={generation} onSetKey={openForm} />
              ) : (
                <VideoPanel studio={studio} generation={generation} onSetKey={openForm} />
              )}
            </WorkspaceActive.Provider>
          </div>
        ))}
      </div>
    </>
  );
  return (
    <section className="ai-studio" aria-label="AI Generate">
      {body}
    </section>
  );
}
