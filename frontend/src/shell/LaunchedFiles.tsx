import { useEffect, useState } from 'react';
import { X } from 'lucide-react';
import { fileName } from '../lib/media';
import { LaunchService } from '../services/launch';
import { useHandoff } from './handoff';

// Opens the files the program was started with, and names those it could not open.
export function LaunchedFiles() {
  const { openLaunched } = useHandoff();
  const [ignored, setIgnored] = useState<string[]>([]);
  useEffect(() => {
    LaunchService.TakeOpenedFiles().then(
      (files) => {
        openLaunched(files);
        setIgnored(files.ignored);
      },
      (error) => console.error('Could not ask for the files to open:', error),
    );
    // Once, at start: the backend gives them only once.
  }, []);

  if (ignored.length === 0) return null;
  return (
    <div className="launch-notice" role="status">
      <span>
        Not opened: {ignored.map(fileName).join(', ')}. Kadrilux opens one image, one sound and one video at a
        time.
      </span>
      <button type="button" className="launch-notice__close" aria-label="Dismiss" onClick={() => setIgnored([])}>
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}
