/** The header's badge: the upper-cased first letters of the first two words, else "U". */
export function headerInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  if (words.length === 0) return 'U';
  return words.map((word) => Array.from(word)[0].toUpperCase()).join('');
}
