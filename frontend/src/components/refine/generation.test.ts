import { describe, expect, it } from 'vitest';
import { Generation } from './generation';

// The AI studio and a refine panel on one provider: each call runs under its own job name.
describe('two generations at once', () => {
  it('cancel only their own call and follow only their own events', async () => {
    const studio = new Generation();
    const refine = new Generation();
    const cancelled: string[] = [];
    const jobs: Record<string, string> = {};
    const finish: Record<string, () => void> = {};
    const run = (owner: string, generation: Generation) =>
      generation.start(
        async (job) => void cancelled.push(job),
        (job) => new Promise<void>((resolve) => ((jobs[owner] = job), (finish[owner] = resolve))),
        'failed',
      );
    const studioDone = run('studio', studio);
    const refineDone = run('refine', refine);

    expect(jobs.studio).not.toBe(jobs.refine);
    expect(studio.owns({ job: jobs.studio })).toBe(true);
    expect(studio.owns({ job: jobs.refine })).toBe(false);
    expect(studio.owns({})).toBe(false);

    refine.cancel();
    expect(cancelled).toEqual([jobs.refine]);
    expect(refine.get().busy).toBe(false);
    expect(studio.get().busy).toBe(true);
    expect(refine.owns({ job: jobs.refine })).toBe(false); // news of a cancelled call is no longer shown

    finish.studio();
    finish.refine();
    await Promise.all([studioDone, refineDone]);
    expect(studio.get()).toEqual({ busy: false, status: null, error: null });
  });
});
