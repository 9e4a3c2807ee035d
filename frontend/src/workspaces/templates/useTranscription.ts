import { useEffect, useState } from 'react';
import { bridge } from '../../bridge/client';
import { CaptionService, captionProgressOf, type CaptionProgress, type TimedWord, type TranscribeEngine } from '../../services/captions';

export type Transcription =
  | { state: 'idle' }
  | { state: 'running'; progress: CaptionProgress }
  | { state: 'error'; message: string };

// One transcription at a time: progress follows "captions:progress" while it runs, and
// the words go to onWords when it ends.
export function useTranscription(onWords: (words: TimedWord[]) => void) {
  const [run, setRun] = useState<Transcription>({ state: 'idle' });
  const running = run.state === 'running';

  useEffect(() => {
    if (!running) return;
    return bridge().subscribe('captions:progress', (payload) =>
      setRun((r) => (r.state === 'running' ? { state: 'running', progress: captionProgressOf(payload) } : r)),
    );
  }, [running]);

  const start = async (mediaPath: string, engine: TranscribeEngine) => {
    setRun({ state: 'running', progress: { percent: 0, stage: 'Starting' } });
    try {
      const words = await CaptionService.Transcribe(mediaPath, engine);
      setRun({ state: 'idle' });
      onWords(words);
    } catch (error) {
      setRun({ state: 'error', message: (error as Error).message });
    }
  };

  const cancel = () => {
    CaptionService.Cancel().catch((error: Error) => setRun({ state: 'error', message: error.message }));
  };

  return { run, running, start, cancel };
}
