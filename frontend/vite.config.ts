import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { prerenderShell } from './tools/prerenderShell.ts';
import { thirdPartyNotices } from './tools/thirdPartyNotices.ts';

// The devhost URL for `make dev`: the dev server forwards the bridge and the media
// route to it so the page talks to the real backend while it hot-reloads.
// The build writes into the CMake build tree; nothing of it is read from the sources.
const outDir = path.resolve(process.env.KADRILUX_DIST ?? path.join(import.meta.dirname, 'dist'));

// The release download of the sources of the Linux x86-64 FFmpeg build the app offers to
// download, which the notices block links to; a release build sets it, the default follows
// the version in package.json.
const { version } = JSON.parse(readFileSync(path.join(import.meta.dirname, 'package.json'), 'utf8'));
process.env.VITE_FFMPEG_SOURCE_ARCHIVE ??= `https://github.com/kadrilux/kadrilux/releases/download/v${version}/ffmpeg-linux-x86_64-source.tar.xz`;

const devhost = process.env.KADRILUX_DEVHOST ?? 'http://127.0.0.1:34115';
const devToken = process.env.KADRILUX_DEVHOST_TOKEN ?? '';

export default defineConfig({
  plugins: [
    react(),
    thirdPartyNotices(),
    prerenderShell('/src/prerender.tsx'),
  ],
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
  },
  server: {
    proxy: Object.fromEntries(
      ['/_bridge', '/_media'].map((p) => [
        p,
        { target: devhost, changeOrigin: true, headers: { 'X-Kadrilux-Token': devToken } },
      ]),
    ),
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'tools/**/*.test.ts'],
  },
});
