import { useCallback, useState } from 'react';
import { errorCodeOf } from '../../bridge/errors';
import { VideoService } from '../../services/video';

// The export flow shared by both workspaces: choose a location, run the export call,
// keep its result; failures go to the workspace's error. A cancelled export ends calmly:
// its answer is the cancellation itself, not an error to show.
export function useExport(run: (outputPath: string) => Promise<string>, setError: (error: string | null) => void) {
  const [exporting, setExporting] = useState(false);
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [cancelled, setCancelled] = useState(false);

  const start = async () => {
    setExporting(true);
    setError(null);
    setResult(null);
    setCancelled(false);
    try {
      const outputPath = await VideoService.PickSaveLocation('output.mp4');
      if (!outputPath) return;
      setRunning(true);
      setResult(await run(outputPath));
    } catch (failure) {
      if (errorCodeOf(failure) === 'cancelled') setCancelled(true);
      else setError((failure as Error).message || 'Export failed');
    } finally {
      setExporting(false);
      setRunning(false);
    }
  };

  const cancel = async () => {
    try {
      await VideoService.CancelJob();
    } catch (failure) {
      setError((failure as Error).message);
    }
  };

  // A result describes the inputs it was made from; once one of them changes it is old news.
  // Stable, so the workspaces can clear the result from an effect keyed on their inputs.
  const clearResult = useCallback(() => setResult(null), []);

  return { exporting, running, result, cancelled, start, cancel, clearResult };
}
