import { useState } from 'react';
import { VideoService } from '../../services/video';

export type CopyState = { kind: 'none' } | { kind: 'saved'; path: string } | { kind: 'failed'; message: string };

// "Save a copy": the native save dialog, then the copy with its records beside it.
export function useSaveCopy(path: string) {
  const [state, setState] = useState<CopyState>({ kind: 'none' });
  const save = () =>
    VideoService.SaveCopy(path).then(
      (copy) => setState(copy ? { kind: 'saved', path: copy } : { kind: 'none' }),
      (error: Error) => setState({ kind: 'failed', message: error.message }),
    );
  return { state, save };
}
