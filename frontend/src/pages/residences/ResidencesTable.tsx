// The residences table: a row per house of the page shown, with an administrator's actions.

import { Input } from '../../components/fields';
import type { Residence } from '../../components/residence-filter';
import { ActionsCell, HeadRow, OneLineCell, TableFrame, TextCell } from '../../components/table';
import { Badge } from '../../components/ui/badge';
import { Button } from '../../components/ui/button';
import { formatCents } from '../../lib/format';
import type { ActionKind } from './ResidenceActionDialog';

const COLUMNS = ['Casa', 'Propietario', 'Email', 'Celular', 'Cuota Mensual', 'Estado', 'Creado por'];

interface Props {
  rows: Residence[];
  isAdmin: boolean;
  onEdit: (residence: Residence) => void;
  onAction: (kind: ActionKind, residence: Residence) => void;
}

export function ResidencesTable({ rows, isAdmin, onEdit, onAction }: Props) {
  return (
    <TableFrame label="Residencias">
      <thead>
        <HeadRow titles={isAdmin ? [...COLUMNS, 'Acciones'] : COLUMNS} lastRight={isAdmin} />
      </thead>
      <tbody>
        {rows.length === 0 ? (
          <tr>
            <td colSpan={isAdmin ? 8 : 7} className="p-4 text-center text-muted-foreground">
              No se encontraron residencias que coincidan con la búsqueda.
            </td>
          </tr>
        ) : (
          rows.map((r) => (
            <tr key={r.houseId} className="border-b border-border last:border-0">
              <OneLineCell className="p-2 font-medium">{r.houseId}</OneLineCell>
              <TextCell className="p-2" text={r.ownerName} />
              <TextCell className="p-2" text={r.contactEmail} />
              <OneLineCell>{r.phone || '-'}</OneLineCell>
              <OneLineCell className="p-2 tabular-nums">{formatCents(r.monthlyFee)}</OneLineCell>
              <td className="p-2">
                <Badge variant={r.status === 'inactive' ? 'destructive' : 'default'}>
                  {r.status}
                </Badge>
              </td>
              <TextCell className="p-2" text={r.createdBy || '—'} />
              {isAdmin && (
                <ActionsCell className="p-2">
                  <Button variant="outline" size="sm" onClick={() => onEdit(r)}>
                    Editar
                  </Button>
                  {r.status === 'active' ? (
                    <Button variant="outline" size="sm" onClick={() => onAction('deactivate', r)}>
                      Dar de Baja
                    </Button>
                  ) : (
                    <Button variant="destructive" size="sm" onClick={() => onAction('delete', r)}>
                      Eliminar
                    </Button>
                  )}
                </ActionsCell>
              )}
            </tr>
          ))
        )}
      </tbody>
    </TableFrame>
  );
}

/** The search within house or owner, with its "Limpiar". */
export function ResidenceSearch({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  return (
    <div className="flex items-center gap-2">
      <Input
        type="search"
        aria-label="Buscar por casa o propietario"
        placeholder="Buscar por casa o propietario..."
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className="max-w-sm"
      />
      {value && (
        <Button variant="outline" onClick={() => onChange('')}>
          Limpiar
        </Button>
      )}
    </div>
  );
}
