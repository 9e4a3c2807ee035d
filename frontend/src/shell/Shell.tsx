import { useCallback, useEffect, useState } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { ImageAudioWorkspace } from '../workspaces/image-audio/ImageAudioWorkspace';
import { ReplaceAudioWorkspace } from '../workspaces/replace-audio/ReplaceAudioWorkspace';
import { Disclosure } from './Disclosure';
import { FFmpegNotice } from './FFmpegNotice';
import { HandoffProvider } from './handoff';
import { NoticesBlock } from './NoticesBlock';
import { TabBar } from './TabBar';
import { TABS, type TabKey } from './tabs';
import { useStartup } from './useStartup';
import { onTitleBarMouseDown } from './windowDrag';

function Workspace({ tab }: { tab: TabKey }) {
  switch (tab) {
    case 'image-to-video':
      return <ImageAudioWorkspace />;
    case 'replace-audio':
      return <ReplaceAudioWorkspace />;
    default:
      return (
        <div className="workspace-unavailable">
          <p>{TABS.find((t) => t.key === tab)?.label} is not part of this build yet.</p>
        </div>
      );
  }
}

// A file dropped outside every drop target must not make the page navigate to it.
function useSwallowStrayDrops() {
  useEffect(() => {
    const stop = (event: DragEvent) => event.preventDefault();
    window.addEventListener('dragover', stop);
    window.addEventListener('drop', stop);
    return () => {
      window.removeEventListener('dragover', stop);
      window.removeEventListener('drop', stop);
    };
  }, []);
}

export function Shell() {
  const startup = useStartup();
  const [tab, setTab] = useState<TabKey>('image-to-video');
  const select = useCallback((next: TabKey) => setTab(next), []);
  const disabled = (key: TabKey) => key === 'ai-generate' && !startup.startupAnswered;
  useSwallowStrayDrops();

  return (
    <HandoffProvider select={select}>
      <div className="shell">
        <NoticesBlock />
        <FFmpegNotice
          status={startup.status}
          setStatus={startup.setStatus}
          downloadPercent={startup.downloadPercent}
          setDownloadPercent={startup.setDownloadPercent}
        />
        <header className="titlebar" onMouseDown={onTitleBarMouseDown}>
          <div className="titlebar__side" />
          <TabBar selected={tab} onSelect={(key) => !disabled(key) && select(key)} disabled={disabled} />
          <div className="titlebar__side titlebar__brand">
            <span className="titlebar__title">Kadrilux</span>
            {startup.version && <span className="titlebar__version">v{startup.version}</span>}
          </div>
        </header>
        <main className="content">
          <Disclosure />
          <AnimatePresence mode="wait" initial={false}>
            <motion.div
              key={tab}
              id="workspace"
              role="tabpanel"
              aria-labelledby={`tab-${tab}`}
              className="workspace-frame"
              initial={{ opacity: 0, y: 6 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -6 }}
              transition={{ duration: 0.2, ease: 'easeOut' }}
            >
              <Workspace tab={tab} />
            </motion.div>
          </AnimatePresence>
        </main>
      </div>
    </HandoffProvider>
  );
}
