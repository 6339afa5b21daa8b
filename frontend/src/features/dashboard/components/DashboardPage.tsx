// The dashboard: the collection indicators of the active community for the current year,
// the houses that owe most with a delinquency notice each, and the welcome dialog after a
// first sign-in.

import { useState } from 'react';
import { ErrorBox, LoadError } from '../../../components/surfaces';
import { errorMessageOr } from '../../../lib/errorText';
import { useLoad } from '../../../lib/useLoad';
import { useSessionToken } from '../../../lib/session';
import { currentYear } from '../../../lib/today';
import { useAuthStore } from '../../../stores/auth';
import { loadDashboard } from '../calls/dashboardCalls';
import { Card } from './Cards';
import { MonthlyChart, TrendAndHealth } from './Charts';
import { Indicators } from './Indicators';
import { TopDebtors } from './TopDebtors';
import { useNotices } from './useNotices';
import { useWelcome } from './useWelcome';
import { WelcomeDialog } from './WelcomeDialog';

function Header({ withSubtitle }: { withSubtitle: boolean }) {
  return (
    <div>
      <h2 className="text-2xl font-semibold tracking-tight">Dashboard</h2>
      {withSubtitle && <p className="text-sm text-muted-foreground">Resumen de cobranzas y morosidad</p>}
    </div>
  );
}

function Loading() {
  return (
    <div className="space-y-6" data-testid="dashboard-loading">
      <Header withSubtitle />
      <div className="grid gap-4 md:grid-cols-3">
        {[0, 1, 2].map((i) => (
          <div key={i} className="h-28 animate-pulse rounded-xl bg-muted" />
        ))}
      </div>
      {['Tendencia Histórica', 'Índice de Salud', 'Principales Deudores'].map((title) => (
        <Card key={title} title={title}>
          <div className="h-48 animate-pulse rounded-md bg-muted" />
        </Card>
      ))}
    </div>
  );
}

function NoResidences() {
  return (
    <div className="rounded-xl border border-border bg-card p-6 shadow-sm">
      <h3 className="font-semibold">Bienvenido a Tolvia</h3>
      <p className="mt-2 text-sm text-muted-foreground">
        Aún no hay residencias registradas. Comience agregando una desde la sección <strong>Residencias</strong> para
        ver los indicadores del dashboard.
      </p>
    </div>
  );
}

export function DashboardPage() {
  const token = useSessionToken();
  const [year] = useState(() => currentYear());
  const loaded = useLoad(() => loadDashboard(year), [year], {
    failure: (reason) => errorMessageOr(reason, 'No se pudieron cargar los indicadores.'),
  });
  const { notices, notify } = useNotices(token);
  const profile = useAuthStore((s) => s.profile);
  const welcomeDialog = useWelcome();

  if (!token) {
    return (
      <div className="space-y-6">
        <Header withSubtitle={false} />
        <ErrorBox>No hay sesión activa.</ErrorBox>
      </div>
    );
  }

  const kpis = loaded.data?.kpis;
  const annual = loaded.data?.annual ?? null;
  if (loaded.loading && !kpis) return <Loading />;
  if (!kpis) {
    return (
      <div className="space-y-6">
        <Header withSubtitle={false} />
        <LoadError error={loaded.error ?? 'No se pudieron cargar los indicadores.'} onRetry={() => void loaded.reload()} />
      </div>
    );
  }

  const welcome = (
    <WelcomeDialog
      open={welcomeDialog.open}
      userName={profile?.name || profile?.email || 'Usuario'}
      communityName={profile?.tenantName ?? ''}
      role={profile?.role}
      onClose={welcomeDialog.close}
    />
  );

  if (annual && annual.totalResidences === 0) {
    return (
      <div className="space-y-6">
        <Header withSubtitle />
        <NoResidences />
        {welcome}
      </div>
    );
  }

  const months = annual?.monthlyDelinquency ?? [];
  return (
    <div className="space-y-6">
      <Header withSubtitle />
      <Indicators kpis={kpis} annual={annual} />
      {months.length > 0 && <MonthlyChart months={months} year={year} />}
      <TrendAndHealth kpis={kpis} />
      <TopDebtors debtors={kpis.topDelinquent} notices={notices} onNotify={(houseId) => void notify(houseId)} />
      {welcome}
    </div>
  );
}

export default DashboardPage;
