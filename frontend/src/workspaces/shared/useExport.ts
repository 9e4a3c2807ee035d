import { useState } from 'react';
import { VideoService } from '../../services/video';

// The export flow shared by both workspaces: choose a location, run the export call,
// keep its result; failures go to the workspace's error.
export function useExport(run: (outputPath: string) => Promise<string>, setError: (error: string | null) => void) {
  const [exporting, setExporting] = useState(false);
  const [result, setResult] = useState<string | null>(null);

  const start = async () => {
    setExporting(true);
    setError(null);
    setResult(null);
    try {
      const outputPath = await VideoService.PickSaveLocation('output.mp4');
      if (!outputPath) return;
      setResult(await run(outputPath));
    } catch (failure) {
      setError((failure as Error).message || 'Export failed');
    } finally {
      setExporting(false);
    }
  };

  // A result describes the inputs it was made from; once one of them changes it is old news.
  const clearResult = () => setResult(null);

  return { exporting, result, start, clearResult };
}
