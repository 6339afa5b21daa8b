// The "Detallado" view: the list of houses, the shown house's account statement and
// payments, and its charges with the registration of a new one.

import type { AnnualOverview, Residence } from '../../../components/residence-filter';
import { Card, CardContent, CardHeader, LoadError } from '../../../components/surfaces';
import { Button } from '../../../components/ui/button';
import type { HistoryCharge, HistoryPayment } from '../model/history';
import { AccountStatementStrip } from './AccountStatementStrip';
import { ChargesTable } from './ChargesTable';
import { PaymentHistoryTable } from './PaymentHistoryTable';
import { Placeholders } from './Placeholders';
import { RegistrationDialog } from './RegistrationDialog';
import { ResidenceList } from './ResidenceList';

export interface DetailSectionProps {
  year: number;
  residences: Residence[];
  /** The filtered houses, the shown one first. */
  listed: Residence[];
  overview: AnnualOverview | null;
  selectedHouse: string;
  shownHouse: string;
  searching: boolean;
  title: string;
  payments: HistoryPayment[];
  charges: HistoryCharge[];
  residencesLoading: boolean;
  historyLoading: boolean;
  error: string | null;
  /** The residences could not be read. */
  residencesFailed: boolean;
  /** Reads again what failed to load. */
  onRetry: () => void;
  filtered: boolean;
  onChoose: (houseId: string) => void;
  onClearFilters: () => void;
  onRevert: (charge: HistoryCharge) => void;
  onChargeRegistered: () => void;
}

function PaymentsCard(props: DetailSectionProps) {
  const { year, residences, selectedHouse, shownHouse, payments, error } = props;
  let body;
  if (props.residencesLoading || props.historyLoading) body = <Placeholders />;
  else if (error) body = <LoadError error={error} onRetry={props.onRetry} />;
  else if (!shownHouse) body = <p className="py-6 text-center text-sm text-muted-foreground">Selecciona una residencia para comenzar.</p>;
  else if (payments.length === 0) body = <p className="text-sm text-muted-foreground">No hay pagos registrados para {year}.</p>;
  else body = <PaymentHistoryTable payments={payments} />;
  return (
    <Card>
      <CardHeader
        title="Historial de Pagos"
        description={<span data-testid="history-title">{props.title}</span>}
        action={
          props.filtered ? (
            <Button variant="outline" size="sm" onClick={props.onClearFilters}>
              Limpiar filtros
            </Button>
          ) : undefined
        }
      />
      <CardContent className="space-y-6">
        {selectedHouse && (
          <AccountStatementStrip
            houseId={selectedHouse}
            year={year}
            contactEmail={residences.find((r) => r.houseId === selectedHouse)?.contactEmail ?? ''}
          />
        )}
        {body}
      </CardContent>
    </Card>
  );
}

function ChargesCard({ year, residences, overview, shownHouse, charges, onRevert, onChargeRegistered }: DetailSectionProps) {
  return (
    <Card>
      <CardHeader
        title="Cargos y Multas"
        action={
          <RegistrationDialog
            key={shownHouse}
            residences={residences}
            overview={overview}
            initialRecordType="charge"
            presetHouse={shownHouse || undefined}
            onSuccess={onChargeRegistered}
            trigger={
              <Button variant="outline" size="sm" disabled={!shownHouse}>
                Registrar Cargo
              </Button>
            }
          />
        }
      />
      <CardContent>
        {!shownHouse ? null : charges.length === 0 ? (
          <p className="text-sm text-muted-foreground">No hay cargos registrados para {year}.</p>
        ) : (
          <ChargesTable charges={charges} onRevert={onRevert} />
        )}
      </CardContent>
    </Card>
  );
}

// The house list sits beside the history only where the history's tables still fit beside
// it (wide windows); below that it is a compact block above them.
export function DetailSection(props: DetailSectionProps) {
  return (
    <div className="grid grid-cols-1 gap-6 2xl:grid-cols-[18rem_minmax(0,1fr)]">
      <ResidenceList
        residences={props.listed}
        shownHouse={props.shownHouse}
        searching={props.searching}
        failed={props.residencesFailed}
        onChoose={props.onChoose}
      />
      <div className="min-w-0 space-y-6">
        <PaymentsCard {...props} />
        {!props.residencesLoading && !props.error && <ChargesCard {...props} />}
      </div>
    </div>
  );
}
