import { defineConfig } from '@playwright/test';
import { fileURLToPath } from 'node:url';

// Page tests run the built page in Debian's Chromium against the real native
// core; see fixtures.ts for the server and browser set-up.
const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

export default defineConfig({
  testDir: '.',
  testMatch: '**/*.spec.ts',
  outputDir: `${repoRoot}/test-results`,
  timeout: 30_000,
  fullyParallel: true,
  workers: process.env.CI ? 4 : undefined,
  reporter: [['list']],
  use: {
    baseURL: 'http://brinmorwrite.localhost',
    trace: 'off',
    // The harness adds its own modules to the page as inline scripts, which
    // the page's policy refuses; csp.spec.ts runs the page under it.
    bypassCSP: true,
  },
});
