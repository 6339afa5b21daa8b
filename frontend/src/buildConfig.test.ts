import { describe, expect, it } from 'vitest';
import { latin1Scripts } from '../vite.config';

type Bundle = Record<string, { type: 'chunk' | 'asset'; fileName: string; code?: string }>;

/** Runs the plugin's bundle check; answers the build error it raised, or null. */
function check(bundle: Bundle): string | null {
  const plugin = latin1Scripts();
  const hook = plugin.generateBundle as unknown as (this: unknown, o: unknown, b: Bundle) => void;
  try {
    hook.call(
      {
        error(message: string) {
          throw new Error(message);
        },
      },
      {},
      bundle,
    );
    return null;
  } catch (err) {
    return (err as Error).message;
  }
}

const chunk = (fileName: string, code: string) => ({ type: 'chunk' as const, fileName, code });

describe('the scripts stay Latin-1', () => {
  it.each([
    ['ASCII only', 'const a=`Iniciar Sesi\\u00F3n`;', null],
    ['Latin-1 letters', 'const a=`Iniciar Sesión`;', null],
    ['a bullet', 'placeholder:`••••`', 'U+2022'],
    ['an ellipsis after Latin-1 text', 'a=`Iniciando sesión…`', 'U+2026'],
    ['a character beyond the basic plane', 'p=`\u{1F4BF}`', 'U+1F4BF'],
  ])('%s', (_name, code, expected) => {
    const error = check({ 'assets/index.js': chunk('assets/index.js', code) });
    if (expected === null) expect(error).toBeNull();
    else expect(error).toContain(`assets/index.js: ${expected} outside Latin-1`);
  });

  it('looks at every script and at scripts only', () => {
    const bundle: Bundle = {
      'assets/index.js': chunk('assets/index.js', 'ok'),
      'assets/page.js': chunk('assets/page.js', 'x=`—`'),
      'assets/index.css': { type: 'asset', fileName: 'assets/index.css', code: 'a::after{content:"—"}' },
    };
    expect(check(bundle)).toContain('assets/page.js: U+2014');
    delete bundle['assets/page.js'];
    expect(check(bundle)).toBeNull();
  });
});
