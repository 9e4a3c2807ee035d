// A press on a free part of the title bar moves the window, as on a native title bar; a
// press on one of its controls does not. Only the desktop shell can move the window, so in
// a plain browser the press does nothing.
export function startsWindowDrag(event: { button: number; target: EventTarget | null }): boolean {
  if (event.button !== 0) return false;
  return !(event.target instanceof Element && event.target.closest('button, a, input, select, textarea'));
}

export function onTitleBarMouseDown(event: React.MouseEvent) {
  if (startsWindowDrag(event)) window.webkit?.messageHandlers?.['kadrilux-window']?.postMessage('drag');
}
