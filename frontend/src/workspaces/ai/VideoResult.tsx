import { useEffect, useState } from 'react';
import { FolderOpen } from 'lucide-react';
import { VideoService } from '../../services/video';
import { useHandoff } from '../../shell/handoff';
import { useWorkspaceActive } from '../../shell/useWorkspaceActive';

export function VideoResult({ path, prompt }: { path: string; prompt: string }) {
  const [url, setUrl] = useState<string | null>(null);
  const { sendToReplaceAudio } = useHandoff();
  // Behind another tab or panel the result keeps its place but does not play.
  const shown = useWorkspaceActive();
  useEffect(() => {
    let live = true;
    setUrl(null);
    VideoService.GetMediaURL(path).then(
      (address) => live && setUrl(address),
      (error) => console.error('Failed to load the generated video:', error),
    );
    return () => {
      live = false;
    };
  }, [path]);
  return (
    <section className="ai-results" aria-label="Result">
      <h3>Result</h3>
      {!url ? <p>Loading video...</p> : shown && <video className="video-result" src={url} controls autoPlay loop aria-label="Generated video" />}
      <div className="gallery__actions">
        <button
          type="button"
          className="button"
          title="Show in Files"
          onClick={() => VideoService.OpenInFileManager(path).catch((error) => console.error('Failed to open file manager:', error))}
        >
          <FolderOpen size={14} aria-hidden /> Show in Files
        </button>
        <button type="button" className="button button--primary" onClick={() => sendToReplaceAudio({ path, prompt })}>
          Use in Replace Audio
        </button>
      </div>
    </section>
  );
}
