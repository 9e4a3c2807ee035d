import { useEffect, useState } from 'react';
import { DemoService, type DemoState } from './bridge/demo';
import { useBridgeEvent } from './bridge/useBridgeEvent';

type FilesDropped = { files: string[]; details: { attributes?: Record<string, string> } | null };

export function App() {
  const [state, setState] = useState<DemoState | null>(null);
  const [error, setError] = useState<string | null>(null);
  const dropped = useBridgeEvent<FilesDropped>('files-dropped');
  const ffmpeg = useBridgeEvent<{ state: string }>('ffmpeg:status');

  useEffect(() => {
    DemoService.GetState().then(setState, (e: Error) => setError(e.message));
  }, []);

  return (
    <main className="shell">
      <h1>Kadrilux</h1>
      <p data-testid="demo-state">{error ?? (state ? JSON.stringify(state) : 'connecting…')}</p>
      <p data-testid="ffmpeg-state">{ffmpeg ? ffmpeg.state : ''}</p>
      <div className="drop-zone" data-file-drop-target data-native-drop-id="placeholder" data-testid="drop-zone">
        {dropped && dropped.details?.attributes?.['data-native-drop-id'] === 'placeholder'
          ? dropped.files.join('\n')
          : 'Drop files here'}
      </div>
    </main>
  );
}
