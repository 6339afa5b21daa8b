// The navigation entries of the signed-in layout, in the order they are shown.

import {
  BarChart3,
  BookOpen,
  CreditCard,
  FileUp,
  Home,
  LayoutDashboard,
  Mail,
  MailOpen,
  Settings,
  Users,
  type LucideIcon,
} from 'lucide-react';

export interface NavEntry {
  path: string;
  label: string;
  icon: LucideIcon;
  /** Shown to administrators only. */
  adminOnly: boolean;
}

export const NAV_ENTRIES: readonly NavEntry[] = [
  { path: '/dashboard', label: 'Dashboard', icon: LayoutDashboard, adminOnly: false },
  { path: '/residences', label: 'Residencias', icon: Home, adminOnly: false },
  { path: '/payments', label: 'Pagos', icon: CreditCard, adminOnly: false },
  { path: '/payments/import', label: 'Importar', icon: FileUp, adminOnly: true },
  { path: '/communications', label: 'Comunicaciones', icon: Mail, adminOnly: false },
  { path: '/reports', label: 'Reportes', icon: BarChart3, adminOnly: false },
  { path: '/ledger', label: 'Libro Contable', icon: BookOpen, adminOnly: false },
  { path: '/staff', label: 'Staff', icon: Users, adminOnly: true },
  { path: '/invitations', label: 'Mis Invitaciones', icon: MailOpen, adminOnly: false },
  { path: '/settings', label: 'Configuración', icon: Settings, adminOnly: true },
];

/** The entries a role may see: an administrator sees all, anyone else not the admin-only ones. */
export function visibleNavEntries(role: string | null | undefined): NavEntry[] {
  return NAV_ENTRIES.filter((entry) => role === 'admin' || !entry.adminOnly);
}

/** An entry is active when the path starts with its path; /payments only on exactly /payments. */
export function isNavEntryActive(entry: NavEntry, pathname: string): boolean {
  if (entry.path === '/payments') return pathname === '/payments';
  return pathname.startsWith(entry.path);
}

/** The header title: the label of the active entry (so /payments/import reads "Importar"), else "Dashboard". */
export function headerTitle(pathname: string): string {
  return NAV_ENTRIES.find((entry) => isNavEntryActive(entry, pathname))?.label ?? 'Dashboard';
}
