// ESLint for the interface (npm run lint; scripts/test-frontend runs it). Besides the
// recommended TypeScript and hooks rules it keeps imports flowing one way:
//
//   src/lib, src/components, src/stores  →  src/pages/<page>  →  the app (App, main, routes)
//
// The shared layer never imports a page or the app; a page never imports the app or
// another page (a folder of src/pages, or a file directly in it, is one page), and calls the
// back end through the typed methods of lib/calls rather than the raw objects of lib/api.

import { globals, js, reactHooks, tseslint } from 'tolvia-lint';

const APP = {
  regex: '(^|/)(App|main|routes)(/|$)',
  caseSensitive: true,
  message: 'The app imports pages and the shared layer, never the reverse.',
};
const ANY_PAGE = {
  regex: '(^|/)pages(/|$)',
  caseSensitive: true,
  message: 'The shared layer (lib, components, stores) never imports a page.',
};
const RAW_CALLS = {
  regex: '(^|/)lib/api$',
  caseSensitive: true,
  importNames: ['api', 'direct'],
  message: 'Pages call the typed methods of lib/calls/ (they add the token and type the answer).',
};
const OTHER_PAGE = 'A page never imports another page: move what both need to lib/ or components/.';

/** The patterns that reach another page from a file `depth` folders below its page's folder. */
function otherPagePatterns(depth) {
  const up = (n) => '\\.\\./'.repeat(n);
  return [
    { regex: `^${up(depth + 1)}(?!\\.\\./)`, message: OTHER_PAGE },
    { regex: `^${up(depth + 2)}pages(/|$)`, message: OTHER_PAGE },
  ];
}

const restrict = (...patterns) => ({ 'no-restricted-imports': ['error', { patterns }] });
const MAX_PAGE_DEPTH = 4;

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'tools/', 'e2e/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': ['error', { additionalHooks: '^useLoad$' }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/lib/**', 'src/components/**', 'src/stores/**'],
    rules: restrict(ANY_PAGE, APP),
  },
  // Files directly in src/pages: a sibling file is another page.
  {
    files: ['src/pages/*.{ts,tsx}'],
    rules: restrict({ regex: '^\\./', message: OTHER_PAGE }, APP, RAW_CALLS),
  },
  ...Array.from({ length: MAX_PAGE_DEPTH }, (_, depth) => ({
    files: [`src/pages/*/${'*/'.repeat(depth)}*.{ts,tsx}`],
    rules: restrict(...otherPagePatterns(depth), APP, RAW_CALLS),
  })),
  // Tests may reach the raw objects (they check the wrappers themselves).
  {
    files: ['src/**/*.test.{ts,tsx}', 'src/test/**'],
    rules: { 'no-restricted-imports': 'off' },
  },
  {
    files: ['vite.config.ts', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
);
