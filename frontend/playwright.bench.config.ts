import { defineConfig } from '@playwright/test';
import base from './playwright.config';

// The page's benchmarks: the same browser and devhost as the tests, one at a time.
export default defineConfig({ ...base, testDir: 'bench', testMatch: '**/*.bench.ts', reporter: [['list']] });
