import { useEffect, useRef } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { AlertTriangle, Download, RefreshCw } from 'lucide-react';
import { noticeMessage } from './noticeMessage';
import type { FFmpeg } from './useFFmpeg';

type Props = {
  ffmpeg: FFmpeg;
  // Dismissing only hides the notice; the title bar's badge brings it back.
  dismissed: boolean;
  onDismiss: () => void;
};

export function FFmpegNotice({ ffmpeg, dismissed, onDismiss }: Props) {
  const { status, downloading, downloadPercent, downloadError, download, checkAgain } = ffmpeg;
  const message = noticeMessage(status);

  // The notice takes the focus when it opens, so the keyboard (and a screen reader) meets
  // it first; Escape dismisses it, and the focus goes back where it was.
  const open = !!message && !dismissed;
  const dialog = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (!open) return;
    const before = document.activeElement as HTMLElement | null;
    dialog.current?.focus();
    return () => {
      if (before?.isConnected && before !== document.body) before.focus();
    };
  }, [open]);

  const shownPercent = Math.round(Math.min(100, Math.max(0, downloadPercent)));
  const hasDetails = !!status && (status.searched.length > 0 || status.error !== '');

  return (
    <AnimatePresence>
      {open && (
        <motion.section
          ref={dialog}
          className="ffmpeg-notice"
          role="alertdialog"
          aria-labelledby="ffmpeg-notice-title"
          tabIndex={-1}
          onKeyDown={(event) => event.key === 'Escape' && onDismiss()}
          initial={{ opacity: 0, y: -8 }}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0, y: -8 }}
          transition={{ duration: 0.18, ease: 'easeOut' }}
        >
          <div className="ffmpeg-notice__head">
            <AlertTriangle className="ffmpeg-notice__icon" size={18} aria-hidden />
            <h2 id="ffmpeg-notice-title">FFmpeg unavailable</h2>
            <button type="button" className="icon-button" aria-label="Dismiss" title="Dismiss" onClick={onDismiss}>
              ×
            </button>
          </div>
          <p className="ffmpeg-notice__message">{message}</p>
          <p className="ffmpeg-notice__install">
            Or install it with your system&rsquo;s package manager: <code>sudo apt install ffmpeg</code> on Debian and
            Ubuntu, <code>sudo dnf install ffmpeg</code> on Fedora; then choose Check again.
          </p>
          {downloadError && <p className="ffmpeg-notice__error">{downloadError}</p>}
          {downloading && (
            <div className="progress" aria-label="FFmpeg download progress">
              <div className="progress__track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={shownPercent}>
                <div className="progress__fill" style={{ width: `${shownPercent}%` }} />
              </div>
              <span className="progress__value">{shownPercent}%</span>
            </div>
          )}
          {hasDetails && (
            <details className="ffmpeg-notice__details">
              <summary>Details</summary>
              <ul>
                {status.error && <li>{status.error}</li>}
                {status.searched.map((place) => (
                  <li key={place}>{place}</li>
                ))}
              </ul>
            </details>
          )}
          <div className="ffmpeg-notice__actions">
            {!downloading && (
              <button type="button" className="button button--primary" onClick={download}>
                <Download size={15} aria-hidden /> Download FFmpeg
              </button>
            )}
            <button type="button" className="button" onClick={checkAgain}>
              <RefreshCw size={15} aria-hidden /> Check again
            </button>
          </div>
        </motion.section>
      )}
    </AnimatePresence>
  );
}
