import { BridgeError } from './errors';
import type { BridgeEvent, BridgeEventMap } from './events';
import { pickTransport, type Transport } from './transport';

export type Unsubscribe = () => void;

export class BridgeClient {
  private nextId = 1;
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();

  constructor(private readonly transport: Transport) {
    transport.onEvent(({ event, payload }) => {
      for (const listener of this.listeners.get(event) ?? []) listener(payload);
    });
  }

  async call<T>(service: string, method: string, ...args: unknown[]): Promise<T> {
    const reply = await this.transport.send({ id: this.nextId++, service, method, args });
    if (!reply.ok) throw new BridgeError(reply.error, reply.code ?? 'other');
    return reply.result as T;
  }

  subscribe<E extends BridgeEvent>(event: E, listener: (payload: BridgeEventMap[E]) => void): Unsubscribe {
    const set = this.listeners.get(event) ?? new Set();
    const wrapped = listener as (payload: unknown) => void;
    set.add(wrapped);
    this.listeners.set(event, set);
    return () => {
      set.delete(wrapped);
    };
  }

  ready(): void {
    this.transport.ready();
  }
}

let shared: BridgeClient | undefined;

export function bridge(): BridgeClient {
  shared ??= new BridgeClient(pickTransport(window));
  return shared;
}
