import { defineConfig } from '@playwright/test';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// Debian's Chromium, never a downloaded browser; the machine's network is closed, so
// every background connection Chromium would make is turned off.
export default defineConfig({
  testDir: 'e2e',
  testMatch: '**/*.test.ts',
  // Two long suites run on their own, so `make test` stays short: the studio's preview
  // against the renderer's frames, which renders real video for every comparison
  // (playwright.fidelity.config.ts, `make test-fidelity`), and every screen photographed and
  // swept for accessibility (playwright.screens.config.ts, `make test-screens`).
  testIgnore: ['fidelity/**', 'screens/**'],
  outputDir: path.resolve(here, '../build/e2e-results'),
  // Many tests export real video with the real ffmpeg and wait up to two minutes for it;
  // the test's own limit must leave room for those waits on a busy two-core machine.
  timeout: 180_000,
  // Loading media probes it and draws its strips with ffmpeg; on two busy cores that can take
  // longer than the default five seconds an assertion waits.
  expect: { timeout: 15_000 },
  // One at a time: each test has its own devhost and home and could run beside another, but
  // with two browsers on two cores the caption comparison's screenshots take longer than a
  // word stays lit.
  workers: 1,
  reporter: [['list']],
  use: {
    headless: true,
    viewport: { width: 1100, height: 750 },
    screenshot: 'only-on-failure',
    launchOptions: {
      executablePath: process.env.KADRILUX_CHROMIUM ?? '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
