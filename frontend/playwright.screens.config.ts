import { defineConfig } from '@playwright/test';
import base from './playwright.config';

// Every screen in every state at two window sizes, photographed and swept for accessibility
// findings: the same browser and devhost as the other browser tests.
export default defineConfig({ ...base, testDir: 'e2e/screens', testIgnore: [] });
