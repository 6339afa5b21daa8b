// The lint toolchain of the interface, in a workspace of its own: typescript-eslint needs
// the TypeScript compiler's JavaScript interface, which the compiler the interface builds
// with no longer has, so this package carries its own copy for the parser.
// frontend/eslint.config.js takes the pieces from here.

export { default as js } from '@eslint/js';
export { default as tseslint } from 'typescript-eslint';
export { default as reactHooks } from 'eslint-plugin-react-hooks';
export { default as globals } from 'globals';
