import { describe, expect, it } from 'vitest';
import { readSidebarCollapsed, SIDEBAR_COLLAPSED_KEY, writeSidebarCollapsed } from './sidebarState';

describe('sidebar state', () => {
  it.each([
    [null, false],
    ['true', true],
    ['false', false],
    ['"true"', false],
    ['1', false],
    ['{not json', false],
  ])('stored %j reads as collapsed=%j', (stored, collapsed) => {
    if (stored !== null) localStorage.setItem(SIDEBAR_COLLAPSED_KEY, stored);
    expect(readSidebarCollapsed()).toBe(collapsed);
  });

  it('is written as JSON true or false', () => {
    writeSidebarCollapsed(true);
    expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBe('true');
    writeSidebarCollapsed(false);
    expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBe('false');
  });
});
