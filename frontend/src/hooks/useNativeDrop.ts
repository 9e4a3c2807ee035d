import { useEffect, useRef } from 'react';
import { bridge } from '../bridge/client';

// The paths the shell dropped on the element marked with this drop identifier, all of them,
// in the order given (a target that takes one file takes the first). The handler called is
// the latest one given, so it sees the component's current state without a new subscription.
export function useNativeDrop(dropId: string, onPaths: (paths: string[]) => void) {
  const handler = useRef(onPaths);
  useEffect(() => {
    handler.current = onPaths;
  });
  useEffect(
    () =>
      bridge().subscribe('files-dropped', (payload) => {
        const files = payload?.files ?? [];
        if (payload?.details?.attributes?.['data-native-drop-id'] === dropId && files.length > 0) handler.current(files);
      }),
    [dropId],
  );
}
