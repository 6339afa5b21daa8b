// The dashboard: the collection indicators of the active community for the current year,
// the houses that owe most with a delinquency notice each, and the welcome dialog after a
// first sign-in.

import { useEffect, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { Check, Loader2 } from 'lucide-react';
import { BarChart, DonutChart } from '../../components/charts';
import { ErrorBox, LoadError } from '../../components/surfaces';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../components/table';
import { Button } from '../../components/ui/button';
import { AnnualOverview, DashboardController, NotificationController } from '../../lib/calls/dashboard';
import type { AnnualOverviewResponse } from '../../lib/calls/dashboard';
import { errorMessageOr } from '../../lib/errorText';
import { formatMoney } from '../../lib/format';
import { SHORT_MONTHS } from '../../lib/months';
import { useLoad } from '../../lib/useLoad';
import { useSessionToken } from '../../lib/session';
import { currentYear } from '../../lib/today';
import { useAuthStore, WELCOME_SHOWN_KEY } from '../../stores/auth';
import { WelcomeDialog } from './WelcomeDialog';

const BRAND = '#224a39';
const AMBER = 'oklch(0.65 0.18 75)';
// The "Con mora" share: a grey that stands out from the white card (about 4.8:1).
export const DELINQUENT_SHARE = '#6b7280';

export interface DashboardData {
  monthlyCollection: number;
  totalOutstanding: number;
  healthIndex: number;
  topDelinquent: { houseID: string; ownerName: string; monthlyFee: number; totalDebt: number }[];
  historicalTrend: { month: string; total: number }[];
}

type NoticeState = 'sending' | 'sent' | 'unconfirmed' | 'error';

const wholeDollars = new Intl.NumberFormat('es-PA', {
  style: 'currency',
  currency: 'USD',
  currencyDisplay: 'narrowSymbol',
  maximumFractionDigits: 0,
});

/** The trend axis's amounts: whole dollars with "$", like every other amount ("$1,200"). */
export function axisDollars(value: number): string {
  return wholeDollars.format(value);
}

/** The trend's month label: the short Spanish month name of a "YYYY-MM" key ("Mar"). */
export function trendMonthLabel(month: string): string {
  const index = Number(month.slice(5, 7)) - 1;
  return SHORT_MONTHS[index] ?? month;
}

/**
 * Room for the widest axis label, so that none is cut at the chart's left edge: the axis's
 * top tick lies a little above the largest total, so the width is taken for half as much again.
 */
export function axisWidth(totals: number[]): number {
  const top = Math.max(0, ...totals) * 1.5;
  return Math.max(48, axisDollars(top).length * 8 + 16);
}

async function loadDashboard(year: number): Promise<{ kpis: DashboardData; annual: AnnualOverviewResponse | null }> {
  const [kpis, annual] = await Promise.allSettled([
    DashboardController.GetDashboardKPIs(),
    AnnualOverview.GetAnnualOverview({ year }),
  ]);
  if (kpis.status === 'rejected') throw kpis.reason;
  const k = kpis.value;
  return {
    kpis: {
      monthlyCollection: k.monthlyCollection / 100,
      totalOutstanding: k.totalOutstanding / 100,
      healthIndex: k.healthIndex,
      topDelinquent: (k.topDelinquent ?? []).map((d) => ({
        houseID: d.houseId,
        ownerName: d.ownerName,
        monthlyFee: d.monthlyFee / 100,
        totalDebt: d.totalDebt / 100,
      })),
      historicalTrend: (k.historicalTrend ?? []).map((m) => ({ month: m.month, total: m.total / 100 })),
    },
    annual: annual.status === 'fulfilled' ? annual.value : null,
  };
}

export function DashboardPage() {
  const token = useSessionToken();
  const [year] = useState(() => currentYear());
  const loaded = useLoad(() => loadDashboard(year), [year], {
    failure: (reason) => errorMessageOr(reason, 'No se pudieron cargar los indicadores.'),
  });
  const [notices, setNotices] = useState<Record<string, NoticeState>>({});

  const profile = useAuthStore((s) => s.profile);
  const showWelcome = useAuthStore((s) => s.showWelcome);
  const clearWelcome = useAuthStore((s) => s.clearWelcome);
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  useEffect(() => {
    if (showWelcome && localStorage.getItem(WELCOME_SHOWN_KEY) === null) setWelcomeOpen(true);
  }, [showWelcome]);
  const closeWelcome = () => {
    localStorage.setItem(WELCOME_SHOWN_KEY, 'true');
    clearWelcome();
    setWelcomeOpen(false);
  };

  const notify = async (houseID: string) => {
    if (!token) {
      toast.error('No hay sesión activa.');
      return;
    }
    setNotices((n) => ({ ...n, [houseID]: 'sending' }));
    try {
      const answer = await NotificationController.SendDelinquencyNotice({ houseId: houseID });
      if (answer.notified > 0) {
        toast.success(`Aviso de morosidad enviado a la casa ${houseID}`);
        setNotices((n) => ({ ...n, [houseID]: 'sent' }));
      } else if ((answer.unconfirmed ?? 0) > 0) {
        // Handed to the queue without its answer: the owner may have it, so it is not offered again.
        toast.warning(`No se pudo confirmar si el aviso de morosidad llegó a la casa ${houseID}; no se volverá a enviar.`);
        setNotices((n) => ({ ...n, [houseID]: 'unconfirmed' }));
      } else {
        toast.error(
          answer.reason
            ? `No se envió el aviso de morosidad a la casa ${houseID}: ${answer.reason}.`
            : `No se envió el aviso de morosidad a la casa ${houseID}.`,
        );
        setNotices((n) => ({ ...n, [houseID]: 'error' }));
      }
    } catch (reason) {
      toast.error(errorMessageOr(reason, 'Error al enviar aviso de morosidad'));
      setNotices((n) => ({ ...n, [houseID]: 'error' }));
    }
  };

  const header = (withSubtitle: boolean) => (
    <div>
      <h1 className="text-2xl font-semibold tracking-tight">Dashboard</h1>
      {withSubtitle && <p className="text-sm text-muted-foreground">Resumen de cobranzas y morosidad</p>}
    </div>
  );

  if (!token) {
    return (
      <div className="space-y-6">
        {header(false)}
        <ErrorBox>No hay sesión activa.</ErrorBox>
      </div>
    );
  }

  const kpis = loaded.data?.kpis;
  const annual = loaded.data?.annual ?? null;

  if (loaded.loading && !kpis) {
    return (
      <div className="space-y-6" data-testid="dashboard-loading">
        {header(true)}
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

  if (!kpis) {
    return (
      <div className="space-y-6">
        {header(false)}
        <LoadError error={loaded.error ?? 'No se pudieron cargar los indicadores.'} onRetry={() => void loaded.reload()} />
      </div>
    );
  }

  const welcome = (
    <WelcomeDialog
      open={welcomeOpen}
      userName={profile?.name || profile?.email || 'Usuario'}
      communityName={profile?.tenantName ?? ''}
      role={profile?.role}
      onClose={closeWelcome}
    />
  );

  if (annual && annual.totalResidences === 0) {
    return (
      <div className="space-y-6">
        {header(true)}
        <div className="rounded-xl border border-border bg-card p-6 shadow-sm">
          <h2 className="font-semibold">Bienvenido a Tolvia</h2>
          <p className="mt-2 text-sm text-muted-foreground">
            Aún no hay residencias registradas. Comience agregando una desde la sección <strong>Residencias</strong> para
            ver los indicadores del dashboard.
          </p>
        </div>
        {welcome}
      </div>
    );
  }

  const months = annual?.monthlyDelinquency ?? [];
  const health = [
    { name: 'Sin mora', value: kpis.healthIndex },
    { name: 'Con mora', value: Math.max(0, 100 - kpis.healthIndex) },
  ];

  return (
    <div className="space-y-6">
      {header(true)}
      <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-4" data-testid="dashboard-cards">
        <Indicator title="Cobranza Mensual">
          <p className="text-2xl font-semibold" style={{ color: BRAND }}>
            {formatMoney(kpis.monthlyCollection)}
          </p>
        </Indicator>
        <Indicator title="Déficit Pendiente">
          <p className="text-2xl font-semibold text-destructive">{formatMoney(kpis.totalOutstanding)}</p>
        </Indicator>
        <Indicator title="Índice de Salud">
          <p className="text-2xl font-semibold">{kpis.healthIndex.toFixed(1)}%</p>
          <p className="text-xs text-muted-foreground">Residencias sin mora (últ. 3 meses)</p>
        </Indicator>
        <Indicator title="Cobranza Anual">
          {annual ? (
            <>
              <p className="text-2xl font-semibold">{annual.collectionRate.toFixed(1)}%</p>
              <p className="text-xs text-muted-foreground">
                {annual.fullyPaidCount}/{annual.totalResidences} al día
              </p>
            </>
          ) : (
            <p className="text-2xl font-semibold">—</p>
          )}
        </Indicator>
      </div>

      {months.length > 0 && (
        <Card title="Cobranza por Mes" description={`Residencias al día por mes en ${year}`}>
          <div className="h-64" data-testid="chart-monthly">
            <BarChart
              label="Cobranza por Mes"
              rows={months}
              category={(m) => m.month}
              categoryTick={(m) => m.slice(5, 7)}
              integer
              series={[
                { name: 'Al día', color: BRAND, value: (m) => m.paidCount },
                { name: 'Morosos', color: AMBER, value: (m) => m.delinquentCount },
              ]}
              tooltipTitle={(m) => `Mes: ${m}`}
              tooltipValue={(value, s) => `${value} ${s.name === 'Al día' ? 'al día' : 'morosos'}`}
            />
          </div>
        </Card>
      )}

      <div className="grid gap-4 lg:grid-cols-3">
        <Card title="Tendencia Histórica" description="Evolución de cobranzas mensuales" className="lg:col-span-2">
          <div className="h-64" data-testid="chart-trend">
            <BarChart
              label="Tendencia Histórica"
              rows={kpis.historicalTrend}
              category={(m) => m.month}
              categoryTick={trendMonthLabel}
              valueTick={axisDollars}
              valueAxisWidth={axisWidth(kpis.historicalTrend.map((m) => m.total))}
              fontSize={12}
              radius={4}
              series={[{ name: 'Cobranza', color: BRAND, value: (m) => m.total }]}
              tooltipTitle={(m) => `Mes: ${m}`}
              tooltipValue={(value) => formatMoney(value)}
            />
          </div>
        </Card>
        <Card title="Índice de Salud" description="Residencias que pagaron al menos una vez en los últimos 3 meses">
          <div className="h-64" data-testid="chart-health">
            <DonutChart
              label="Índice de Salud"
              slices={[
                { ...health[0], color: BRAND },
                { ...health[1], color: DELINQUENT_SHARE },
              ]}
              format={(value) => `${value.toFixed(1)}%`}
            />
          </div>
        </Card>
      </div>

      <Card title="Principales Deudores" description="Top 15 residencias con deuda">
        {kpis.topDelinquent.length === 0 ? (
          <p className="text-sm text-muted-foreground">No hay deudores registrados.</p>
        ) : (
          <TableFrame label="Principales Deudores">
              <thead>
                <HeadRow titles={['Casa', 'Propietario', 'Cuota Mensual', 'Deuda Total', 'Acción']} lastRight />
              </thead>
              <tbody>
                {kpis.topDelinquent.map((d) => {
                  const state = notices[d.houseID];
                  return (
                    <tr key={d.houseID} className="border-b border-border last:border-0">
                      <OneLineCell className="p-2 font-medium">{d.houseID}</OneLineCell>
                      <TextCell text={d.ownerName} />
                      <OneLineCell className="p-2 tabular-nums">{formatMoney(d.monthlyFee)}</OneLineCell>
                      <OneLineCell className="p-2 tabular-nums text-destructive">{formatMoney(d.totalDebt)}</OneLineCell>
                      <ActionsCell>
                        <Button
                          variant="outline"
                          size="sm"
                          disabled={state === 'sending' || state === 'sent' || state === 'unconfirmed'}
                          onClick={() => void notify(d.houseID)}
                        >
                          {state === 'sending' ? (
                            <>
                              <Loader2 className="animate-spin" aria-hidden="true" />
                              Enviando...
                            </>
                          ) : state === 'sent' ? (
                            <>
                              <Check aria-hidden="true" />
                              Enviado
                            </>
                          ) : state === 'unconfirmed' ? (
                            'Sin confirmar'
                          ) : (
                            'Notificar'
                          )}
                        </Button>
                      </ActionsCell>
                    </tr>
                  );
                })}
              </tbody>
          </TableFrame>
        )}
      </Card>
      {welcome}
    </div>
  );
}

function Indicator({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="rounded-xl border border-border bg-card p-4 shadow-sm">
      <h2 className="text-sm font-medium text-muted-foreground">{title}</h2>
      <div className="mt-2">{children}</div>
    </div>
  );
}

function Card({
  title,
  description,
  className,
  children,
}: {
  title: string;
  description?: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <section className={`rounded-xl border border-border bg-card p-6 shadow-sm ${className ?? ''}`}>
      <h2 className="font-semibold leading-none">{title}</h2>
      {description && <p className="mt-1.5 text-sm text-muted-foreground">{description}</p>}
      <div className="mt-4">{children}</div>
    </section>
  );
}

export default DashboardPage;
