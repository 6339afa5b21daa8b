// ESLint for the interface (npm run lint; scripts/test-frontend runs it). Besides the
// recommended TypeScript and hooks rules it keeps imports flowing one way:
//
//   src/lib  →  src/components, src/stores  →  src/features/<feature>, src/pages/<page>  →  the app
//
// - lib/ (helpers, the typed calls, hooks) imports no component, no store, no feature, no page
//   and not the app;
// - components/ and the shared stores/ import no feature, no page and not the app;
// - a feature (a folder of src/features) never imports another feature, a page or the app;
//   inside it, model/ holds pure rules (no React, no store, no component or call of its
//   own; types may be imported from anywhere), and its stores never import its components;
// - a page (a folder of src/pages, or a file directly in it) never imports another page, a
//   feature or the app;
// - features and pages call the back end through the typed methods of lib/calls rather
//   than the raw objects of lib/api.
// Only the app (App, main, routes) composes features and pages.

import { globals, js, reactHooks, tseslint } from 'tolvia-lint';

const segment = (name) => `(^|/)${name}(/|$)`;

const APP = {
  regex: segment('(App|main|routes)'),
  caseSensitive: true,
  message: 'Only the app composes features and pages: nothing imports the app.',
};
const ANY_PAGE = {
  regex: segment('pages'),
  caseSensitive: true,
  message: 'The shared layer (lib, components, stores) and the features never import a page.',
};
const ANY_FEATURE = {
  regex: segment('features'),
  caseSensitive: true,
  message: 'The shared layer (lib, components, stores) and the pages never import a feature: the app composes them.',
};
const ANY_COMPONENT = {
  regex: segment('components'),
  caseSensitive: true,
  message: 'lib/ imports no component: a type that both need lives in lib/, and the components import it from there.',
};
const ANY_STORE = {
  regex: segment('stores'),
  caseSensitive: true,
  message: 'lib/ depends on no store: a store connects itself to lib (as the session does) or registers with it (registerJobStore).',
};
const RAW_CALLS = {
  regex: '(^|/)lib/api$',
  caseSensitive: true,
  importNames: ['api', 'direct'],
  message: 'Features and pages call the typed methods of lib/calls/ (they add the token and type the answer).',
};
const OTHER_PAGE = 'A page never imports another page: move what both need to lib/ or components/.';
const OTHER_FEATURE = 'A feature never imports another feature: move what both need to lib/, components/ or stores/.';

/**
 * The patterns that leave a folder of `root` (a page or a feature) from a file `depth`
 * folders below it: into a sibling folder of `root`, or through src/ back into `root`.
 */
function otherFolderPatterns(root, depth, message) {
  const up = (n) => '\\.\\./'.repeat(n);
  return [
    { regex: `^${up(depth + 1)}(?!\\.\\./)`, message },
    { regex: `^${up(depth + 2)}${root}(/|$)`, message },
  ];
}

// A feature's model: pure rules. Its own calls, stores and components, any store, React,
// zustand and the notices are out; types may still come from anywhere.
const MODEL_ONLY = 'model/ holds pure types and rules: no React, no store, no component, no call.';
const MODEL_RULES = {
  '@typescript-eslint/no-restricted-imports': [
    'error',
    {
      patterns: [
        { regex: '^(react|react-dom|react-router|zustand|sonner)(/|$)', message: MODEL_ONLY },
        { regex: segment('stores'), message: MODEL_ONLY },
        { regex: segment('(components|calls)'), message: MODEL_ONLY, allowTypeImports: true },
      ],
    },
  ],
};

const restrict = (...patterns) => ({ 'no-restricted-imports': ['error', { patterns }] });
const MAX_DEPTH = 4;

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
  { files: ['src/lib/**'], rules: restrict(ANY_COMPONENT, ANY_STORE, ANY_FEATURE, ANY_PAGE, APP) },
  { files: ['src/components/**', 'src/stores/**'], rules: restrict(ANY_FEATURE, ANY_PAGE, APP) },
  // Files directly in src/pages: a sibling file is another page.
  {
    files: ['src/pages/*.{ts,tsx}'],
    rules: restrict({ regex: '^\\./', message: OTHER_PAGE }, ANY_FEATURE, APP, RAW_CALLS),
  },
  ...Array.from({ length: MAX_DEPTH }, (_, depth) => ({
    files: [`src/pages/*/${'*/'.repeat(depth)}*.{ts,tsx}`],
    rules: restrict(...otherFolderPatterns('pages', depth, OTHER_PAGE), ANY_FEATURE, APP, RAW_CALLS),
  })),
  ...Array.from({ length: MAX_DEPTH }, (_, depth) => ({
    files: [`src/features/*/${'*/'.repeat(depth)}*.{ts,tsx}`],
    rules: restrict(...otherFolderPatterns('features', depth, OTHER_FEATURE), ANY_PAGE, APP, RAW_CALLS),
  })),
  // A feature's stores serve its components, never the reverse.
  ...Array.from({ length: MAX_DEPTH - 1 }, (_, depth) => ({
    files: [`src/features/*/stores/${'*/'.repeat(depth)}*.{ts,tsx}`],
    rules: restrict(
      ...otherFolderPatterns('features', depth + 1, OTHER_FEATURE),
      { regex: segment('components'), message: "A feature's stores never import components." },
      ANY_PAGE,
      APP,
      RAW_CALLS,
    ),
  })),
  { files: ['src/features/*/model/**'], rules: MODEL_RULES },
  // Tests may reach the raw objects (they check the wrappers themselves) and any module.
  {
    files: ['src/**/*.test.{ts,tsx}', 'src/test/**'],
    rules: { 'no-restricted-imports': 'off', '@typescript-eslint/no-restricted-imports': 'off' },
  },
  {
    files: ['vite.config.ts', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
);
