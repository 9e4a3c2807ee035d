import { useEffect, useState } from 'react';
import { X } from 'lucide-react';
import { fileName } from '../lib/media';
import { LaunchService } from '../services/launch';
import { useHandoff } from './handoff';

// Opens the files the program was started with, and names those it could not open.
export function LaunchedFiles() {
  const { openLaunched } = useHandoff();
  const [refused, setRefused] = useState<{ notMedia: string[]; extra: string[] }>({ notMedia: [], extra: [] });
  useEffect(() => {
    LaunchService.TakeOpenedFiles().then(
      (files) => {
        openLaunched(files);
        setRefused({ notMedia: files.notMedia, extra: files.ignored.filter((path) => !files.notMedia.includes(path)) });
      },
      (error) => console.error('Could not ask for the files to open:', error),
    );
    // Once, at start (the backend gives them only once): openLaunched keeps its identity.
  }, [openLaunched]);

  const names = (paths: string[]) => paths.map(fileName).join(', ');
  const why = [
    refused.notMedia.length > 0 && `${names(refused.notMedia)}: not an image, sound or video.`,
    refused.extra.length > 0 && `${names(refused.extra)}: Kadrilux opens one image, one sound and one video at a time.`,
  ].filter(Boolean);
  if (why.length === 0) return null;
  return (
    <div className="launch-notice" role="status">
      <span>Not opened: {why.join(' ')}</span>
      <button type="button" className="launch-notice__close" aria-label="Dismiss" onClick={() => setRefused({ notMedia: [], extra: [] })}>
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}
