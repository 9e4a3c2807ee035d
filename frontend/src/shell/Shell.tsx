import { useCallback, useEffect, useRef, useState } from 'react';
import { AlertTriangle } from 'lucide-react';
import { Disclosure } from './Disclosure';
import { FFmpegNotice } from './FFmpegNotice';
import { HandoffProvider } from './handoff';
import { LaunchedFiles } from './LaunchedFiles';
import { NoticesBlock } from './NoticesBlock';
import { noticeMessage } from './noticeMessage';
import { TabBar } from './TabBar';
import { type TabKey } from './tabs';
import { useFFmpeg } from './useFFmpeg';
import { useStartup } from './useStartup';
import { WorkspaceStack } from './WorkspaceStack';
import { onTitleBarMouseDown } from './windowDrag';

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
  // Before useStartup: its effect, run after this one's, tells the host the page is ready.
  const ffmpeg = useFFmpeg();
  const startup = useStartup();
  const [tab, setTab] = useState<TabKey>('image-audio');
  const [noticeDismissed, setNoticeDismissed] = useState(false);
  const ffmpegMissing = noticeMessage(ffmpeg.status) !== null;
  const select = useCallback((next: TabKey) => setTab(next), []);
  const disabled = (key: TabKey) => key === 'ai-generate' && !startup.startupAnswered;
  useSwallowStrayDrops();
  // Dismissed, the notice hands the focus to the badge that brings it back.
  const badge = useRef<HTMLButtonElement | null>(null);
  useEffect(() => {
    if (noticeDismissed) badge.current?.focus();
  }, [noticeDismissed]);

  return (
    <HandoffProvider select={select}>
      <div className="shell">
        <NoticesBlock />
        <header className="titlebar" onMouseDown={onTitleBarMouseDown}>
          <div className="titlebar__side" />
          <TabBar selected={tab} onSelect={(key) => !disabled(key) && select(key)} disabled={disabled} />
          <div className="titlebar__side titlebar__brand">
            {ffmpegMissing && noticeDismissed && (
              <button
                ref={badge}
                type="button"
                className="titlebar__badge"
                title="FFmpeg is unavailable: show the notice"
                onClick={() => setNoticeDismissed(false)}
              >
                <AlertTriangle size={12} aria-hidden /> FFmpeg
              </button>
            )}
            <span className="titlebar__title">Kadrilux</span>
            {startup.version && <span className="titlebar__version">v{startup.version}</span>}
          </div>
        </header>
        <main className="content">
          <FFmpegNotice ffmpeg={ffmpeg} dismissed={noticeDismissed} onDismiss={() => setNoticeDismissed(true)} />
          <Disclosure />
          <LaunchedFiles />
          <WorkspaceStack tab={tab} />
        </main>
      </div>
    </HandoffProvider>
  );
}
