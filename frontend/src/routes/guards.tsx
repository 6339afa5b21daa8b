// Route guards. A signed-out visitor goes to /login (the asked-for address kept in the
// navigation state as `from`); a role the route does not admit goes to /dashboard. Both
// replace the current history entry.

import type { ReactNode } from 'react';
import { Navigate, useLocation, type Location } from 'react-router';
import { useAuthStore } from '../stores/auth';

export interface LoginRedirectState {
  from: Location;
}

export function RequireAuth({ children }: { children: ReactNode }) {
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const location = useLocation();
  if (!isAuthenticated) {
    const state: LoginRedirectState = { from: location };
    return <Navigate to="/login" replace state={state} />;
  }
  return <>{children}</>;
}

export function RequireRole({ roles, children }: { roles: readonly string[]; children: ReactNode }) {
  const role = useAuthStore((s) => s.profile?.role);
  if (!role || !roles.includes(role)) return <Navigate to="/dashboard" replace />;
  return <>{children}</>;
}
