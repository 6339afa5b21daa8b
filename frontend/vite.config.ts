import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The page is served from the root of its host: the window's custom-scheme host and the
// loopback bridge server both answer index.html for every path the router owns, so assets
// are addressed from "/" and nested routes such as /payments/import still find them.
// Tests run in the program's default zone, where a calendar date read as UTC midnight
// would show the day before: the date formats are checked where that fault would show.
process.env.TZ ??= 'America/Panama';

/**
 * The web engine keeps every script's source in memory, one byte a character when the
 * whole script is Latin-1 and two bytes a character otherwise. The scripts are written in
 * ASCII (`charset: 'ascii'` escapes every other character); this check fails the build
 * when a character beyond Latin-1 is left in a script anyway (in a tagged template's raw
 * text, which escaping would change).
 */
export function latin1Scripts(): Plugin {
  return {
    name: 'tolvia-latin1-scripts',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== 'chunk') continue;
        let at = -1;
        for (let i = 0; i < file.code.length; i++) {
          if (file.code.charCodeAt(i) > 0xff) {
            at = i;
            break;
          }
        }
        if (at >= 0) {
          const code = file.code.codePointAt(at)!.toString(16).toUpperCase().padStart(4, '0');
          const near = file.code.slice(Math.max(0, at - 40), at + 20);
          this.error(`${file.fileName}: U+${code} outside Latin-1 at offset ${at}: ${near}`);
        }
      }
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss(), latin1Scripts()],
  build: {
    // Everything is embedded in the executable: no external requests, fonts included.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
    rolldownOptions: {
      output: { charset: 'ascii' },
    },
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
