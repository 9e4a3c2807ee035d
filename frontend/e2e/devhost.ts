import { test as base, expect, type Page } from '@playwright/test';
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// One devhost per test: a fresh home folder, the real services and the real ffmpeg.
export type DialogAsked = { title: string; defaultName: string; defaultFolder: string };

export class Devhost {
  constructor(
    readonly process: ChildProcess,
    readonly origin: string,
    readonly token: string,
    readonly home: string,
  ) {}

  static async start(env: NodeJS.ProcessEnv = {}, args: string[] = []): Promise<Devhost> {
    const binary = process.env.KADRILUX_DEVHOST_BIN ?? path.resolve(here, '../../build/kadrilux-devhost');
    const home = mkdtempSync(path.join(tmpdir(), 'kadrilux-e2e-'));
    const child = spawn(binary, ['--home', home, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'ignore'] });
    const line = await new Promise<string>((resolve, reject) => {
      const lines = readline.createInterface({ input: child.stdout! });
      lines.once('line', resolve);
      child.once('exit', (code) => reject(new Error(`devhost exited with ${code} before it was ready`)));
    });
    const match = /^kadrilux devhost: (http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-f]+)$/.exec(line);
    if (!match) throw new Error(`unexpected devhost line: ${line}`);
    return new Devhost(child, match[1], match[2], home);
  }

  // The test and the browser are one peer to the devhost, which closes a peer's oldest
  // idle connection when too many wait (a reload opens dozens): a connection kept alive
  // between two test calls could be closed just as it is used again, so none is kept.
  private headers(): Record<string, string> {
    return { 'X-Kadrilux-Token': this.token, Connection: 'close' };
  }

  // A test control or bridge endpoint, called as another local client would.
  async post(route: string, body: unknown): Promise<unknown> {
    const response = await fetch(this.origin + route, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...this.headers() },
      body: JSON.stringify(body),
    });
    return response.json();
  }

  // Answers for the next native dialogs, in order; an empty answer is a cancelled dialog.
  queueDialogs(...answers: string[]) {
    return this.post('/_devhost/dialog', { answers });
  }

  // What the shell reports when files are dropped on the element with this drop identifier.
  drop(dropId: string, ...paths: string[]) {
    return this.post('/_devhost/drop', { paths, details: { attributes: { 'data-native-drop-id': dropId } } });
  }

  private async get<T>(route: string): Promise<T> {
    const response = await fetch(this.origin + route, { headers: this.headers() });
    return ((await response.json()) as { result: T }).result;
  }

  // What the app handed to the desktop's opener (file manager, browser) so far.
  opened(): Promise<string[]> {
    return this.get('/_devhost/opened');
  }

  // Every file dialog the app opened so far, with what it suggested.
  dialogs(): Promise<DialogAsked[]> {
    return this.get('/_devhost/dialogs');
  }

  async call<T>(service: string, method: string, ...args: unknown[]): Promise<T> {
    const answer = (await this.post('/_bridge/call', { service, method, args })) as { ok: boolean; result?: T; error?: string };
    if (!answer.ok) throw new Error(answer.error);
    return answer.result as T;
  }

  log(): string {
    try {
      return readFileSync(path.join(this.home, '.config/kadrilux/kadrilux.log'), 'utf8');
    } catch {
      return '';
    }
  }

  async stop(): Promise<void> {
    if (this.process.exitCode === null) {
      const exited = new Promise((resolve) => this.process.once('exit', resolve));
      this.process.kill('SIGTERM');
      await exited;
    }
    rmSync(this.home, { recursive: true, force: true });
  }
}

// `devhostArgs`: more arguments for the devhost (the AI tests aim it at the fake web APIs);
// `devhostEnv`: more environment (a desktop's folders).
export const test = base.extend<{ devhost: Devhost; app: Page; devhostArgs: string[]; devhostEnv: NodeJS.ProcessEnv }>({
  devhostArgs: [[], { option: true }],
  devhostEnv: [{}, { option: true }],
  devhost: async ({ devhostArgs, devhostEnv }, use, testInfo) => {
    const devhost = await Devhost.start(devhostEnv, devhostArgs);
    await use(devhost);
    if (testInfo.status !== testInfo.expectedStatus) {
      await testInfo.attach('kadrilux.log', { body: devhost.log(), contentType: 'text/plain' });
    }
    await devhost.stop();
  },
  // The page opened the way a developer opens it: the token address sets the cookie. A test
  // starts once the page reported ready, which it does when its event stream is open: a drop
  // or an event sent before would reach no one (on a busy machine a test's first drop could).
  app: async ({ page, devhost }, use) => {
    const ready = page.waitForResponse('**/_bridge/ready');
    await page.goto(`${devhost.origin}/?token=${devhost.token}`);
    await ready;
    await use(page);
  },
});

export { expect };
