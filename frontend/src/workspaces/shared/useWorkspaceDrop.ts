import { useState } from 'react';
import { useDragDepth } from '../../hooks/useDragDepth';
import { useNativeDrop } from '../../hooks/useNativeDrop';
import { readAsBase64 } from '../../lib/base64';
import { fileName } from '../../lib/media';
import { VideoService } from '../../services/video';

// Routes a dropped path to the loader its extension calls for; null ignores the file.
export type DropRouter = (path: string, name: string) => Promise<void> | null;

export function useWorkspaceDrop(dropId: string, route: DropRouter) {
  const [loading, setLoading] = useState<string | null>(null);

  const take = async (path: string, name: string) => {
    const loader = route(path, name);
    if (!loader) return;
    setLoading(name);
    try {
      await loader;
    } finally {
      setLoading(null);
    }
  };

  const drag = useDragDepth(async (files) => {
    const dropped = files[0];
    try {
      const path = await VideoService.SaveDroppedFile(dropped.name, await readAsBase64(dropped));
      await take(path, dropped.name);
    } catch (error) {
      console.error('Drop failed:', error);
    }
  });

  useNativeDrop(dropId, (path) => void take(path, fileName(path)));

  return { over: drag.over, handlers: drag.handlers, loading };
}
