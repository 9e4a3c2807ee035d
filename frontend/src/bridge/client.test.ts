import { afterEach, describe, expect, it, vi } from 'vitest';
import { BridgeClient } from './client';
import { BridgeError, errorCodeOf } from './errors';
import { createWebKitTransport, pickTransport, type Reply } from './transport';

// A stand-in for the app's script message handler: it answers each call as the shell does,
// by calling back into window.__kadrilux.receive.
function fakeWebKit(answer: (call: { id: number; service: string; method: string; args: unknown[] }) => Reply | null) {
  const posted: unknown[] = [];
  const handler = {
    postMessage(text: string) {
      const message = JSON.parse(text);
      posted.push(message);
      const reply = 'id' in message ? answer(message) : null;
      if (reply) queueMicrotask(() => window.__kadrilux!.receive(reply));
    },
  };
  return { handler, posted };
}

afterEach(() => {
  delete window.webkit;
  delete window.__kadrilux;
  vi.unstubAllGlobals();
});

describe('bridge client over the WebKit transport', () => {
  it('resolves results and rejects with the backend error text unchanged and its code', async () => {
    const { handler } = fakeWebKit((call) =>
      call.method === 'Add'
        ? { id: call.id, ok: true, result: (call.args as number[]).reduce((a, b) => a + b, 0) }
        : call.method === 'Fail'
          ? { id: call.id, ok: false, error: 'ffmpeg not found: install it', code: 'unavailable' }
          : { id: call.id, ok: false, error: 'an answer from before codes' },
    );
    const client = new BridgeClient(createWebKitTransport(window, handler));
    await expect(client.call('CalcService', 'Add', 2, 3)).resolves.toBe(5);
    const failure = client.call('CalcService', 'Fail');
    await expect(failure).rejects.toBeInstanceOf(BridgeError);
    await expect(failure).rejects.toThrow(/^ffmpeg not found: install it$/);
    expect(errorCodeOf(await failure.catch((error: unknown) => error))).toBe('unavailable');
    expect(errorCodeOf(await client.call('CalcService', 'Old').catch((error: unknown) => error))).toBe('other');
  });

  it('matches replies to calls by id when they arrive out of order', async () => {
    const held: Reply[] = [];
    const { handler } = fakeWebKit((call) => {
      held.push({ id: call.id, ok: true, result: call.method });
      return null;
    });
    const client = new BridgeClient(createWebKitTransport(window, handler));
    const first = client.call('S', 'First');
    const second = client.call('S', 'Second');
    window.__kadrilux!.receive(held[1]);
    window.__kadrilux!.receive(held[0]);
    await expect(first).resolves.toBe('First');
    await expect(second).resolves.toBe('Second');
  });

  it('delivers events to subscribers until they unsubscribe, and signals ready', () => {
    const { handler, posted } = fakeWebKit(() => null);
    const client = new BridgeClient(createWebKitTransport(window, handler));
    const seen: unknown[] = [];
    const stop = client.subscribe('video:progress', (p) => seen.push(p));
    window.__kadrilux!.receive({ event: 'video:progress', payload: { percent: 10 } });
    window.__kadrilux!.receive({ event: 'other', payload: 1 });
    stop();
    window.__kadrilux!.receive({ event: 'video:progress', payload: { percent: 20 } });
    expect(seen).toEqual([{ percent: 10 }]);
    client.ready();
    expect(posted).toContainEqual({ ready: true });
  });
});

describe('transport choice', () => {
  it('uses HTTP when no WebKit handler is present', async () => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ ok: false, error: 'unknown method S.M' })));
    vi.stubGlobal('fetch', fetchMock);
    vi.stubGlobal('EventSource', class { onmessage = null; });
    const client = new BridgeClient(pickTransport(window));
    await expect(client.call('S', 'M', 1)).rejects.toThrow('unknown method S.M');
    expect(fetchMock).toHaveBeenCalledWith('/_bridge/call', expect.objectContaining({
      method: 'POST',
      body: JSON.stringify({ service: 'S', method: 'M', args: [1] }),
    }));
  });
});
