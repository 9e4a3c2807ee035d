import { defineConfig } from 'eslint/config';
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// Syntax-only rules (no type information): the type checker already runs in the build, and
// this way the whole tree is linted in seconds.
export default defineConfig(
  { ignores: ['dist/', 'node_modules/', 'test-results/', 'playwright-report/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    // The two rules of hooks themselves. The plugin's other rules check what the React
    // Compiler needs to rewrite a component, and the page is not compiled by it: they would
    // forbid the latest-value ref and the reset-on-input effect, which are sound here.
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    files: ['e2e/**/*.ts'],
    // Playwright reads a fixture's dependencies from its first parameter's pattern, so a
    // fixture that needs none must still write `{}`.
    rules: { 'no-empty-pattern': ['error', { allowObjectPatternsAsParameters: true }] },
  },
  {
    // A comment that silences a rule which no longer fires is itself a finding.
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
);
