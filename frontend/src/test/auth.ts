import { initialAuthState, useAuthStore, type StaffResponse } from '../stores/auth';

export function profileOf(role: string, overrides: Partial<StaffResponse> = {}): StaffResponse {
  return {
    name: 'Ana María Pérez',
    email: 'ana@example.com',
    role,
    status: 'active',
    tenantName: 'Jardines del Norte',
    activeTenantId: 'tenant-a',
    ...overrides,
  };
}

/** Puts the sign-in store in the signed-in state with the given role. */
export function signIn(role: string, overrides: Partial<StaffResponse> = {}): void {
  const profile = profileOf(role, overrides);
  useAuthStore.setState({
    token: 'id-token',
    profile,
    activeTenantId: profile.activeTenantId ?? null,
    isAuthenticated: true,
  });
}

export function signOutStore(): void {
  useAuthStore.setState({ ...initialAuthState });
}
