// Small helpers about communities shared by the sign-in pages and the switcher.

import type { StaffResponse } from './profile';

/**
 * Initials for a community's avatar: the first letters of the first two words longer
 * than two characters, in capitals; without such a word, the first two characters.
 */
export function initialsOf(name: string): string {
  const trimmed = name.trim();
  const words = trimmed.split(/\s+/).filter((word) => [...word].length > 2);
  if (words.length === 0) return [...trimmed].slice(0, 2).join('').toUpperCase();
  return words
    .slice(0, 2)
    .map((word) => [...word][0])
    .join('')
    .toUpperCase();
}

/** Where a sign-in lands: the community choice with more than one community. */
export function landingRouteFor(profile: StaffResponse | null | undefined): string {
  return (profile?.communities?.length ?? 0) > 1 ? '/select-community' : '/dashboard';
}
