export type StaffRole = 'admin' | 'treasurer';

/** "admin" → "Administrador", "treasurer" → "Tesorero", any other role unchanged. */
export function roleLabel(role: string | null | undefined): string {
  if (role === 'admin') return 'Administrador';
  if (role === 'treasurer') return 'Tesorero';
  return role ?? '';
}
