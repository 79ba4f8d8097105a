import { defineConfig } from 'vitest/config';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// Browser tests: Playwright (playwright-core) driving Debian's Chromium against the exported site.
export default defineConfig({
  resolve: { alias: { '@': path.resolve(here, 'src') } },
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: true,
    // Each file drives its own Chromium; a few at a time keeps timings close to a user's machine.
    maxWorkers: 4,
    // Tests of one file that run side by side (describe.concurrent), each in its own browser context.
    maxConcurrency: 8,
  },
});
