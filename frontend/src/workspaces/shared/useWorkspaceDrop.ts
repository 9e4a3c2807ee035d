import { useState } from 'react';
import { useFileDrop } from '../../hooks/useFileDrop';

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

  const drag = useFileDrop(dropId, take, 'Drop failed:');

  return { over: drag.over, handlers: drag.handlers, loading };
}
