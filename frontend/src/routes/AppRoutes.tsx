// The routes of the interface. Each page's code is fetched the first time its route opens
// (the sign-in page excepted, which is the first screen), so the first screen carries only
// the frame and the sign-in page, and the charts come with the page that draws them.

import { lazy, Suspense, type ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { RequireAuth, RequireRole } from './guards';
import LoginPage from '../pages/auth/LoginPage';
import { ReportsPageSkeleton } from '../features/reports/components/ReportsPageSkeleton';
import { PageLoading } from './PageLoading';

const AppLayout = lazy(() => import('../components/layout/AppLayout'));
const SelectCommunityPage = lazy(() => import('../pages/auth/SelectCommunityPage'));
const StaffPage = lazy(() => import('../features/staff/components/StaffPage'));
const MyInvitationsPage = lazy(() => import('../pages/invitations/MyInvitationsPage'));
const SettingsPage = lazy(() => import('../features/settings/components/SettingsPage'));
const ResidencesPage = lazy(() => import('../pages/residences/ResidencesPage'));
const PaymentsPage = lazy(() => import('../features/payments/components/PaymentsPage'));
const DashboardPage = lazy(() => import('../features/dashboard/components/DashboardPage'));
const LedgerPage = lazy(() => import('../features/ledger/components/LedgerPage'));
const CommunicationsPage = lazy(() => import('../features/communications/components/CommunicationsPage'));
const ImportPage = lazy(() => import('../features/import/components/ImportPage'));
const ReportsPage = lazy(() => import('../features/reports/components/ReportsPage'));

const STAFF_ROLES = ['admin', 'treasurer'] as const;
const ADMIN_ROLES = ['admin'] as const;

/** A page inside the layout, with the grey placeholder while its code loads. */
function page(element: ReactNode, fallback: ReactNode = <PageLoading />) {
  return <Suspense fallback={fallback}>{element}</Suspense>;
}

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<LoginPage />} />
      <Route path="/select-community" element={<RequireAuth>{page(<SelectCommunityPage />, null)}</RequireAuth>} />
      <Route
        element={
          <RequireAuth>
            <Suspense fallback={null}>
              <AppLayout />
            </Suspense>
          </RequireAuth>
        }
      >
        <Route path="/dashboard" element={page(<DashboardPage />)} />
        <Route path="/residences" element={page(<ResidencesPage />)} />
        <Route path="/payments" element={page(<PaymentsPage />)} />
        <Route path="/ledger" element={page(<LedgerPage />)} />
        <Route path="/invitations" element={page(<MyInvitationsPage />)} />
        <Route
          path="/communications"
          element={<RequireRole roles={STAFF_ROLES}>{page(<CommunicationsPage />)}</RequireRole>}
        />
        <Route
          path="/reports"
          element={<RequireRole roles={STAFF_ROLES}>{page(<ReportsPage />, <ReportsPageSkeleton />)}</RequireRole>}
        />
        <Route path="/payments/import" element={<RequireRole roles={ADMIN_ROLES}>{page(<ImportPage />)}</RequireRole>} />
        <Route path="/staff" element={<RequireRole roles={ADMIN_ROLES}>{page(<StaffPage />)}</RequireRole>} />
        <Route path="/settings" element={<RequireRole roles={ADMIN_ROLES}>{page(<SettingsPage />)}</RequireRole>} />
      </Route>
      <Route path="*" element={<Navigate to="/dashboard" />} />
    </Routes>
  );
}
