import { useState } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { KeyRound } from 'lucide-react';
import { useGeneration } from '../../components/refine/generation';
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
  const studio = useStudio();
  const { keys, setKeys } = studio;
  const generation = useGeneration(studioGeneration);
  const [formOpen, setFormOpen] = useState(false);
  const [panel, setPanel] = useState<Panel>('image');
  const openForm = () => setFormOpen(true);

  let body;
  if (keys.google === null || keys.runway === null) {
    body = <p className="ai-studio__checking">Checking API keys...</p>;
  } else if (formOpen || (!keys.google && !keys.runway)) {
    body = (
      <KeyForm keys={keys} error={generation.error} onSaved={(saved) => setKeys((k) => ({ ...k, ...saved }))} onClose={() => setFormOpen(false)} />
    );
  } else {
    body = (
      <>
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
        <AnimatePresence mode="wait" initial={false}>
          <motion.div key={panel} className="ai-studio__panel" initial={{ opacity: 0 }} animate={{ opacity: 1 }} exit={{ opacity: 0 }} transition={{ duration: 0.2 }}>
            {panel === 'image' ? (
              <ImagePanel studio={studio} generation={generation} onSetKey={openForm} />
            ) : (
              <VideoPanel studio={studio} generation={generation} onSetKey={openForm} />
            )}
          </motion.div>
        </AnimatePresence>
      </>
    );
  }
  return (
    <section className="ai-studio" aria-label="AI Generate">
      {body}
    </section>
  );
}
