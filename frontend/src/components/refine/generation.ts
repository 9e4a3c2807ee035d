import { useSyncExternalStore } from 'react';
import { errorText } from '../../lib/aiRules';

// One generation at a time per owner (the refine panel, the AI studio): what is running,
// what it says, how it failed, and how to stop it. Each call runs under a job name of its
// own, which its Cancel names and its events carry, so two owners on one provider never
// stop or report for each other. Cancel ends the busy state at once; the call then returns
// the backend's cancellation error, which is shown like any failure.
export type GenerationState = { busy: boolean; status: string | null; error: string | null };

// Unique in this page and across its reloads, since a call of the page before may still run.
const pageStart = Date.now().toString(36);
let lastJob = 0;
const newJob = () => `${pageStart}-${++lastJob}`;

export class Generation {
  private state: GenerationState = { busy: false, status: null, error: null };
  private readonly listeners = new Set<() => void>();
  private run = 0;
  private stop: (() => Promise<unknown>) | null = null;
  private job: string | null = null;

  get = () => this.state;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  private set(change: Partial<GenerationState>) {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }

  setStatus(status: string | null) {
    if (this.state.busy) this.set({ status });
  }

  // An error the backend reports as an event while its call is still out.
  setError(error: string | null) {
    this.set({ error });
  }

  // Whether an event is news of the call running here: it names that call's job.
  owns(payload: { job?: string } | null | undefined): boolean {
    return this.state.busy && !!payload?.job && payload.job === this.job;
  }

  async start(cancel: (job: string) => Promise<unknown>, work: (job: string) => Promise<void>, fallback: string): Promise<void> {
    const id = ++this.run;
    const job = newJob();
    this.job = job;
    this.stop = () => cancel(job);
    this.set({ busy: true, status: null, error: null });
    try {
      await work(job);
    } catch (error) {
      if (this.run === id) this.set({ error: errorText(error, fallback) });
    } finally {
      if (this.run === id && this.state.busy) {
        this.stop = null;
        this.set({ busy: false, status: null });
      }
    }
  }

  cancel() {
    const stop = this.stop;
    this.stop = null;
    this.set({ busy: false, status: null });
    stop?.().catch((error) => console.error('Cancel failed:', error));
  }
}

export function useGeneration(generation: Generation): GenerationState {
  return useSyncExternalStore(generation.subscribe, generation.get, generation.get);
}
