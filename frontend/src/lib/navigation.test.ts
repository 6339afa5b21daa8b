import { describe, expect, it } from 'vitest';
import { headerTitle, isNavEntryActive, NAV_ENTRIES, visibleNavEntries } from './navigation';
import { headerInitials } from './initials';

const byPath = (path: string) => NAV_ENTRIES.find((e) => e.path === path)!;

describe('navigation', () => {
  it('an administrator sees all ten entries in order; a treasurer not Importar, Staff, Configuración', () => {
    expect(visibleNavEntries('admin').map((e) => e.label)).toEqual([
      'Dashboard',
      'Residencias',
      'Pagos',
      'Importar',
      'Comunicaciones',
      'Reportes',
      'Libro Contable',
      'Staff',
      'Mis Invitaciones',
      'Configuración',
    ]);
    expect(visibleNavEntries('treasurer').map((e) => e.label)).toEqual([
      'Dashboard',
      'Residencias',
      'Pagos',
      'Comunicaciones',
      'Reportes',
      'Libro Contable',
      'Mis Invitaciones',
    ]);
    expect(visibleNavEntries(undefined).some((e) => e.adminOnly)).toBe(false);
  });

  it.each([
    ['/payments', '/payments', true],
    ['/payments', '/payments/import', false],
    ['/payments/import', '/payments/import', true],
    ['/reports', '/reports', true],
    ['/reports', '/reports/x', true],
    ['/staff', '/dashboard', false],
  ])('entry %s active on %s: %j', (entry, path, active) => {
    expect(isNavEntryActive(byPath(entry), path)).toBe(active);
  });

  it.each([
    ['/payments/import', 'Importar'],
    ['/payments', 'Pagos'],
    ['/ledger', 'Libro Contable'],
    ['/settings', 'Configuración'],
    ['/select-community', 'Dashboard'],
    ['/', 'Dashboard'],
  ])('header title on %s is %j', (path, title) => {
    expect(headerTitle(path)).toBe(title);
  });

  it.each([
    ['Ana María Pérez', 'AM'],
    ['ana', 'A'],
    ['  josé   luis  ', 'JL'],
    ['ana@example.com', 'A'],
    ['Usuario', 'U'],
    ['   ', 'U'],
  ])('header initials of %j are %j', (name, initials) => {
    expect(headerInitials(name)).toBe(initials);
  });
});
