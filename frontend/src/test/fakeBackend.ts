// A stand-in for the app's script message handler, so page components can be driven in
// jsdom: calls are answered from a table of handlers (a thrown error becomes the
// backend's error text, and its code when it is a BridgeError) and events are pushed the
// way the shell delivers them. Each handler names the argument types it expects; what
// arrives is not checked.
import { errorCodeOf } from '../bridge/errors';

type Handler = (...args: never[]) => unknown;

export type Call = { service: string; method: string; args: unknown[] };

export function installFakeBackend() {
  const handlers = new Map<string, Handler>();
  const calls: Call[] = [];
  window.webkit = {
    messageHandlers: {
      kadrilux: {
        postMessage(text: string) {
          const message = JSON.parse(text);
          if (!('id' in message)) return;
          calls.push({ service: message.service, method: message.method, args: message.args });
          const handler = handlers.get(`${message.service}.${message.method}`);
          Promise.resolve()
            .then(() => (handler ? handler(...(message.args as never[])) : null))
            .then(
              (result) => window.__kadrilux!.receive({ id: message.id, ok: true, result: result ?? null }),
              (error: Error) => window.__kadrilux!.receive({ id: message.id, ok: false, error: error.message, code: errorCodeOf(error) }),
            );
        },
      },
    },
  };
  return {
    calls,
    on(name: string, handler: Handler) {
      handlers.set(name, handler);
    },
    reset() {
      handlers.clear();
      calls.length = 0;
    },
    emit(event: string, payload: unknown) {
      window.__kadrilux!.receive({ event, payload });
    },
    callsOf(name: string) {
      return calls.filter((c) => `${c.service}.${c.method}` === name).map((c) => c.args);
    },
  };
}

// jsdom lays nothing out; the components only need the observer to exist.
export function stubLayout() {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
