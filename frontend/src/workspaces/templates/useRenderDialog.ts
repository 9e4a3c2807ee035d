import { useEffect, useRef, useState } from 'react';
import { bridge } from '../../bridge/client';
import { errorCodeOf } from '../../bridge/errors';
import { doneOutputOf, errorMessageOf, progressOf, TemplateService, type RenderProgress, type RenderRequest } from '../../services/templates';

export type RenderState =
  | { kind: 'idle' }
  | ({ kind: 'rendering' } & RenderProgress)
  | { kind: 'done'; output: string }
  | { kind: 'cancelled' }
  | { kind: 'error'; message: string };

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The dialog's states: idle → rendering → done, cancelled or error → idle. Events only
// move a render that is running, so a late progress report never reopens the progress view.
export function useRenderDialog(request: RenderRequest) {
  const [state, setState] = useState<RenderState>({ kind: 'idle' });
  const current = useRef(state);
  current.current = state;
  // Each render's answer applies only while it is the latest one started.
  const attempt = useRef(0);

  useEffect(() => {
    const rendering = () => current.current.kind === 'rendering';
    const off = [
      bridge().subscribe('template:progress', (payload) => {
        if (rendering()) setState({ kind: 'rendering', ...progressOf(payload) });
      }),
      bridge().subscribe('template:done', (payload) => {
        const output = doneOutputOf(payload);
        if (rendering() && output) setState({ kind: 'done', output });
      }),
      bridge().subscribe('template:error', (payload) => {
        if (rendering()) setState({ kind: 'error', message: errorMessageOf(payload) });
      }),
    ];
    return () => off.forEach((unsubscribe) => unsubscribe());
  }, []);

  const render = async () => {
    const mine = ++attempt.current;
    setState({ kind: 'rendering', stage: 'Preparing render', progress: 0 });
    try {
      const output = await TemplateService.Render(request);
      if (attempt.current === mine) setState({ kind: 'done', output });
    } catch (error) {
      // A render stopped from anywhere (this dialog, shutdown) is a cancellation, not a fault.
      if (attempt.current === mine) setState(errorCodeOf(error) === 'cancelled' ? { kind: 'cancelled' } : { kind: 'error', message: messageOf(error) });
    }
  };

  // Cancelled at once, in the user's own words: the render's answer, which is the backend's
  // cancellation, is no longer this dialog's news.
  const cancel = async () => {
    attempt.current++;
    setState({ kind: 'cancelled' });
    try {
      await TemplateService.Cancel();
    } catch (error) {
      setState({ kind: 'error', message: messageOf(error) });
    }
  };

  return { state, render, cancel, reset: () => setState({ kind: 'idle' }) };
}
