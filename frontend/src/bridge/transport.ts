// The two ways the page reaches the backend. Inside the app a WebKit script message
// handler carries calls and `window.__kadrilux.receive` carries replies and events back;
// in a plain browser (the devhost) the same messages travel over loopback HTTP and a
// server-sent event stream. The page picks the transport by itself.

import type { ErrorCode } from './errors';

export type Reply = { id: number; ok: true; result: unknown } | { id: number; ok: false; error: string; code?: ErrorCode };
export type EventMessage = { event: string; payload: unknown };
export type CallMessage = { id: number; service: string; method: string; args: unknown[] };

export interface Transport {
  send(call: CallMessage): Promise<Reply>;
  ready(): void;
  onEvent(listener: (message: EventMessage) => void): void;
}

type WebKitHandler = { postMessage(message: string): void };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { kadrilux?: WebKitHandler; 'kadrilux-window'?: WebKitHandler } };
    __kadrilux?: { receive(message: Reply | EventMessage): void };
  }
}

export function webkitHandler(win: Window): WebKitHandler | undefined {
  return win.webkit?.messageHandlers?.kadrilux;
}

export function createWebKitTransport(win: Window, handler: WebKitHandler): Transport {
  const pending = new Map<number, (reply: Reply) => void>();
  let eventListener: (message: EventMessage) => void = () => {};
  win.__kadrilux = {
    receive(message) {
      if ('event' in message) {
        eventListener(message);
        return;
      }
      const resolve = pending.get(message.id);
      if (resolve) {
        pending.delete(message.id);
        resolve(message);
      }
    },
  };
  return {
    send(call) {
      return new Promise((resolve) => {
        pending.set(call.id, resolve);
        handler.postMessage(JSON.stringify(call));
      });
    },
    ready() {
      handler.postMessage(JSON.stringify({ ready: true }));
    },
    onEvent(listener) {
      eventListener = listener;
    },
  };
}

export function createHttpTransport(): Transport {
  // Ready opens the backend's event gate; sent before the event stream is connected, the
  // events sent right after it would reach no one. So ready waits for the stream to open.
  let source: EventSource | null = null;
  let opened: Promise<void> = Promise.resolve();
  const stream = () => {
    if (!source) {
      const created = new EventSource('/_bridge/events');
      opened = new Promise((resolve) => (created.onopen = () => resolve()));
      source = created;
    }
    return source;
  };
  return {
    async send(call) {
      try {
        const response = await fetch('/_bridge/call', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ service: call.service, method: call.method, args: call.args }),
        });
        const body = (await response.json()) as { ok: boolean; result?: unknown; error?: string; code?: ErrorCode };
        return body.ok
          ? { id: call.id, ok: true, result: body.result }
          : { id: call.id, ok: false, error: body.error ?? `bridge answered ${response.status}`, code: body.code };
      } catch (error) {
        return { id: call.id, ok: false, error: `backend unreachable: ${String(error)}`, code: 'unavailable' };
      }
    },
    ready() {
      stream();
      void opened.then(() => fetch('/_bridge/ready', { method: 'POST' }));
    },
    onEvent(listener) {
      stream().onmessage = (message: MessageEvent<string>) => listener(JSON.parse(message.data) as EventMessage);
    },
  };
}

export function pickTransport(win: Window): Transport {
  const handler = webkitHandler(win);
  return handler ? createWebKitTransport(win, handler) : createHttpTransport();
}
