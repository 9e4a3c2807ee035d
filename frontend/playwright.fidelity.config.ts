import { defineConfig } from '@playwright/test';
import base from './playwright.config';

// The template studio's preview held against the renderer's own frames: the same browser
// and devhost as the other browser tests.
export default defineConfig({ ...base, testDir: 'e2e/fidelity', testIgnore: [] });
