// The application root: registers the job stores' event listeners once for the life of
// the page and asks the program for its time zone, then renders the "auth:logout" listener,
// the notices area and the routes.

import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { AppRoutes } from './routes/AppRoutes';
import { NoticesArea } from './components/Notices';
import { useAuthStore } from './stores/auth';
import { UpdateScreens } from './components/update/UpdateScreens';
import { CornerProvider } from './components/Corner';
import { AUTH_LOGOUT_EVENT } from './lib/api';
import { resetReportStores, startJobStoreListeners } from './lib/jobStores';
// The six job stores register themselves when loaded.
import './features/payments/stores/bulkPayment';
import './stores/communication';
import './stores/report';
import './features/payments/stores/settlement';
import { listenDownloadNotices } from './lib/downloadNotices';
import { loadProgramZone } from './lib/today';

/** On "auth:logout": return the report stores to their initial state and go to /login. */
export function AuthLogoutListener() {
  const navigate = useNavigate();
  useEffect(() => {
    const onLogout = () => {
      resetReportStores();
      navigate('/login');
    };
    window.addEventListener(AUTH_LOGOUT_EVENT, onLogout);
    return () => window.removeEventListener(AUTH_LOGOUT_EVENT, onLogout);
  }, [navigate]);
  return null;
}

export function App() {
  useEffect(() => {
    startJobStoreListeners();
  }, []);
  useEffect(() => listenDownloadNotices(), []);
  useEffect(() => {
    void loadProgramZone();
  }, []);
  const signedIn = useAuthStore((s) => s.isAuthenticated);

  return (
    <CornerProvider>
      <UpdateScreens>
        <AuthLogoutListener />
        <NoticesArea signedIn={signedIn} />
        <AppRoutes />
      </UpdateScreens>
    </CornerProvider>
  );
}
