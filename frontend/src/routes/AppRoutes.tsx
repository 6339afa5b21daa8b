import { lazy, Suspense } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { RequireAuth, RequireRole } from './guards';
import { AppLayout } from '../components/layout/AppLayout';
import LoginPage from '../pages/auth/LoginPage';
import SelectCommunityPage from '../pages/auth/SelectCommunityPage';
import StaffPage from '../pages/staff/StaffPage';
import MyInvitationsPage from '../pages/invitations/MyInvitationsPage';
import SettingsPage from '../pages/settings/SettingsPage';
import { ReportsPageSkeleton } from '../pages/ReportsPageSkeleton';
import { ResidencesPage } from '../pages/residences/ResidencesPage';
import { PaymentsPage } from '../pages/payments/PaymentsPage';
import { DashboardPage } from '../pages/dashboard/DashboardPage';
import { LedgerPage } from '../pages/ledger/LedgerPage';
import { CommunicationsPage } from '../pages/communications/CommunicationsPage';
import { ImportPage } from '../pages/import/ImportPage';

const ReportsPage = lazy(() => import('../pages/ReportsPage'));

const STAFF_ROLES = ['admin', 'treasurer'] as const;
const ADMIN_ROLES = ['admin'] as const;

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<LoginPage />} />
      <Route
        path="/select-community"
        element={
          <RequireAuth>
            <SelectCommunityPage />
          </RequireAuth>
        }
      />
      <Route
        element={
          <RequireAuth>
            <AppLayout />
          </RequireAuth>
        }
      >
        <Route path="/dashboard" element={<DashboardPage />} />
        <Route path="/residences" element={<ResidencesPage />} />
        <Route path="/payments" element={<PaymentsPage />} />
        <Route path="/ledger" element={<LedgerPage />} />
        <Route path="/invitations" element={<MyInvitationsPage />} />
        <Route
          path="/communications"
          element={
            <RequireRole roles={STAFF_ROLES}>
              <CommunicationsPage />
            </RequireRole>
          }
        />
        <Route
          path="/reports"
          element={
            <RequireRole roles={STAFF_ROLES}>
              <Suspense fallback={<ReportsPageSkeleton />}>
                <ReportsPage />
              </Suspense>
            </RequireRole>
          }
        />
        <Route
          path="/payments/import"
          element={
            <RequireRole roles={ADMIN_ROLES}>
              <ImportPage />
            </RequireRole>
          }
        />
        <Route
          path="/staff"
          element={
            <RequireRole roles={ADMIN_ROLES}>
              <StaffPage />
            </RequireRole>
          }
        />
        <Route
          path="/settings"
          element={
            <RequireRole roles={ADMIN_ROLES}>
              <SettingsPage />
            </RequireRole>
          }
        />
      </Route>
      <Route path="*" element={<Navigate to="/dashboard" />} />
    </Routes>
  );
}
