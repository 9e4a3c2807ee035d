import { useEffect, useRef } from 'react';

// Where the keyboard goes once a file has loaded, if the control that chose it is gone (the
// large start zones give way to the workspace) or can choose no more (a filled zone): on to
// the next thing to do, the first zone still empty, else the export button.
export function useFocusAfterLoad(root: HTMLElement | null, busy: boolean) {
  const wasBusy = useRef(busy);
  useEffect(() => {
    const finished = wasBusy.current && !busy;
    wasBusy.current = busy;
    if (!finished || !root) return;
    const active = document.activeElement;
    const lost = !active || active === document.body || !active.isConnected;
    const spent = !!active && root.contains(active) && active.matches('[data-file-drop-target]:not([role="button"])');
    if (!lost && !spent) return;
    root.querySelector<HTMLElement>('[data-file-drop-target][role="button"], .export button:not(:disabled)')?.focus();
  }, [busy, root]);
}
