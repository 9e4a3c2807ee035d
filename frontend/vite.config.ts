import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import license from 'rollup-plugin-license';
import path from 'node:path';

// The devhost URL for `make dev`: the dev server forwards the bridge and the media
// route to it so the page talks to the real backend while it hot-reloads.
// The build writes into the CMake build tree; nothing of it is read from the sources.
const outDir = path.resolve(process.env.KADRILUX_DIST ?? path.join(__dirname, 'dist'));

const devhost = process.env.KADRILUX_DEVHOST ?? 'http://127.0.0.1:34115';
const devToken = process.env.KADRILUX_DEVHOST_TOKEN ?? '';

export default defineConfig({
  plugins: [
    react(),
    license({
      thirdParty: {
        includePrivate: false,
        output: { file: path.resolve(outDir, 'legal/THIRD_PARTY_NOTICES.txt') },
      },
    }),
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
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
