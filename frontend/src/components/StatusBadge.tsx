import { Badge } from './ui/badge';
import { statusBadgeVariant, statusLabel } from '../lib/format';

/** A status with its Spanish label and the badge style of its kind. */
export function StatusBadge({ status, className }: { status: string; className?: string }) {
  return (
    <Badge variant={statusBadgeVariant(status)} className={className}>
      {statusLabel(status)}
    </Badge>
  );
}
