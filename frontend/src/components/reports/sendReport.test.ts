import { describe, expect, it } from 'vitest';
import { isSendableAddress } from './sendReport';

describe('the report e-mail address check', () => {
  it.each([
    ['junta@ejemplo.com', true],
    ['  Junta.Directiva+2026@Los-Pinos.com.pa ', true],
    ['a_b%c@x.io', true],
    ['', false],
    ['   ', false],
    ['junta', false],
    ['junta@', false],
    ['@ejemplo.com', false],
    ['junta@ejemplo', false],
    ['junta@ejemplo.c', false],
    ['junta@ejemplo.c0m', false],
    ['junta@.com', false],
    ['junta@@ejemplo.com', false],
    ['jun ta@ejemplo.com', false],
    ['josé@ejemplo.com', false],
    ['junta@ejemplo.com,otra@ejemplo.com', false],
    [`${'a'.repeat(242)}@ejemplo.com`, true],
    [`${'a'.repeat(243)}@ejemplo.com`, false],
  ])('"%s" is sendable: %s', (address, sendable) => {
    expect(isSendableAddress(address)).toBe(sendable);
  });
});
