import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The page is served from the root of its host: the window's custom-scheme host and the
// loopback bridge server both answer index.html for every path the router owns, so assets
// are addressed from "/" and nested routes such as /payments/import still find them.
// Tests run in the program's default zone, where a calendar date read as UTC midnight
// would show the day before: the date formats are checked where that fault would show.
process.env.TZ ??= 'America/Panama';

export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss()],
  build: {
    // Everything is embedded in the executable: no external requests, fonts included.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    css: false,
    restoreMocks: true,
    // A component test walks a page with many user steps; on a busy machine that takes
    // longer than the default five seconds without anything being wrong.
    testTimeout: 30_000,
  },
});
