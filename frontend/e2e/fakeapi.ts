import { spawn, type ChildProcess } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { test as devhostTest } from './devhost';

const here = path.dirname(fileURLToPath(import.meta.url));

export const GOOGLE_KEY = 'e2e-google-key-4d1f';
export const RUNWAY_KEY = 'e2e-runway-key-93ab';

export type FakeRequest = { route: string; method: string; path: string; body: string; json?: unknown };

// The fake web APIs as their own program (kadrilux-fakeapi), one per test: the devhost
// talks to it exactly as it would to the real services, and the test scripts and reads it.
export class FakeApi {
  constructor(
    readonly process: ChildProcess,
    readonly base: string,
    readonly runwayBase: string,
  ) {}

  static async start(): Promise<FakeApi> {
    const binary = process.env.KADRILUX_FAKEAPI_BIN ?? path.resolve(here, '../../build/kadrilux-fakeapi');
    const child = spawn(binary, ['--key', GOOGLE_KEY, '--runway-key', RUNWAY_KEY], { stdio: ['ignore', 'pipe', 'inherit'] });
    // The Google base on the first line, the Runway one on the second.
    const [google, runway] = await new Promise<string[]>((resolve, reject) => {
      const lines: string[] = [];
      readline.createInterface({ input: child.stdout! }).on('line', (line) => {
        lines.push(line);
        if (lines.length === 2) resolve(lines);
      });
      child.once('exit', (code) => reject(new Error(`kadrilux-fakeapi exited with ${code} before it was ready`)));
    });
    const googleBase = /^kadrilux-fakeapi: (http:\/\/127\.0\.0\.1:\d+\/v1beta)$/.exec(google);
    const runwayBase = /^kadrilux-fakeapi runway: (http:\/\/127\.0\.0\.1:\d+\/v1)$/.exec(runway);
    if (!googleBase || !runwayBase) throw new Error(`unexpected kadrilux-fakeapi lines: ${google} / ${runway}`);
    return new FakeApi(child, googleBase[1], runwayBase[1]);
  }

  get origin() {
    return this.base.replace(/\/v1beta$/, '');
  }

  private async post(route: string, body: unknown) {
    const response = await fetch(`${this.origin}/_fake/${route}`, { method: 'POST', body: JSON.stringify(body) });
    if (!response.ok) throw new Error(`fake ${route}: ${response.status} ${await response.text()}`);
  }

  // Replies the next requests of a route get, before the family's own answer.
  script(route: string, replies: unknown[]) {
    return this.post('script', { route, replies });
  }

  omni(script: unknown) {
    return this.post('omni', script);
  }

  veo(script: unknown) {
    return this.post('veo', script);
  }

  runway(script: unknown) {
    return this.post('runway', script);
  }

  async requests(route?: string): Promise<FakeRequest[]> {
    const all = (await (await fetch(`${this.origin}/_fake/requests`)).json()) as FakeRequest[];
    return route ? all.filter((r) => r.route === route) : all;
  }

  async stop() {
    if (this.process.exitCode !== null) return;
    const exited = new Promise((resolve) => this.process.once('exit', resolve));
    this.process.kill('SIGTERM');
    await exited;
  }
}

// The devhost aimed at the fake, keys kept in memory.
export const test = devhostTest.extend<{ fake: FakeApi }>({
  fake: async ({}, use) => {
    const fake = await FakeApi.start();
    await use(fake);
    await fake.stop();
  },
  devhostArgs: async ({ fake }, use) => {
    await use(['--google-base', fake.base, '--runway-base', fake.runwayBase, '--memory-secrets']);
  },
});

export { expect } from './devhost';
