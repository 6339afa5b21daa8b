// How house identifiers and owners' names are compared: the search folds case and accents,
// the lists sort house IDs in the locale's order.

/** Lower-cased, with the combining marks U+0300 to U+036F of its decomposition removed. */
export function foldText(text: string): string {
  return text.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
}

const houseCollator = new Intl.Collator('es-PA', { numeric: true, sensitivity: 'base' });

/** House IDs in the locale's order, digit runs compared as numbers, case and accents ignored. */
export function compareHouseIDs(a: string, b: string): number {
  return houseCollator.compare(a, b);
}
