import { useEffect, useRef } from 'react';
import { bridge } from '../bridge/client';

// Paths the shell dropped on the element marked with this drop identifier; the handler
// receives the first of them.
export function useNativeDrop(dropId: string, onPath: (path: string) => void) {
  const handler = useRef(onPath);
  handler.current = onPath;
  useEffect(
    () =>
      bridge().subscribe('files-dropped', (payload) => {
        const files = payload?.files ?? [];
        if (payload?.details?.attributes?.['data-native-drop-id'] === dropId && files.length > 0) {
          handler.current(files[0]);
        }
      }),
    [dropId],
  );
}
