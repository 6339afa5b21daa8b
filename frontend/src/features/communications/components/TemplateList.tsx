// The templates of the chosen category, each with its category and, for administrators,
// the buttons that edit and delete it; or the loading, failure and empty states.

import { Pencil, Trash2 } from 'lucide-react';
import { LoadError, Skeleton } from '../../../components/surfaces';
import { Badge } from '../../../components/ui/badge';
import { Button } from '../../../components/ui/button';
import type { TemplateRecord } from '../../../lib/calls/communication';
import { categoryBadge, categoryLabel } from '../model/content';

export interface TemplateListProps {
  templates: TemplateRecord[];
  loading: boolean;
  failed: boolean;
  filter: string;
  isAdmin: boolean;
  onCreate: () => void;
  onEdit: (t: TemplateRecord) => void;
  onDelete: (t: TemplateRecord) => void;
  /** Reads the templates again after a failed load. */
  onRetry: () => void;
}

function TemplateRow({ t, isAdmin, onEdit, onDelete }: { t: TemplateRecord; isAdmin: boolean; onEdit: () => void; onDelete: () => void }) {
  return (
    <li className="flex items-center justify-between gap-3 p-3" data-testid="template-row">
      <div className="min-w-0">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-medium">{t.name}</span>
          <Badge variant={categoryBadge(t.category)}>{categoryLabel(t.category)}</Badge>
          {t.isBuiltIn && <Badge variant="outline">Sistema</Badge>}
        </div>
        <p className="truncate text-sm text-muted-foreground">{t.subject}</p>
      </div>
      {isAdmin && (
        <div className="flex shrink-0 gap-1">
          <Button variant="ghost" size="icon" onClick={onEdit}>
            <Pencil className="size-4" aria-hidden="true" />
            <span className="sr-only">Editar</span>
          </Button>
          <Button
            variant="ghost"
            size="icon"
            disabled={t.isBuiltIn}
            title={t.isBuiltIn ? 'No se puede eliminar una plantilla del sistema' : 'Eliminar plantilla'}
            onClick={onDelete}
          >
            <Trash2 className="size-4" aria-hidden="true" />
            <span className="sr-only">Eliminar</span>
          </Button>
        </div>
      )}
    </li>
  );
}

export function TemplateList({ templates, loading, failed, filter, isAdmin, onCreate, onEdit, onDelete, onRetry }: TemplateListProps) {
  if (loading) {
    return (
      <div className="flex flex-col gap-2" aria-hidden="true">
        {[0, 1, 2].map((i) => (
          <Skeleton key={i} className="h-14 w-full" />
        ))}
      </div>
    );
  }
  if (failed) return <LoadError error="No se pudieron cargar las plantillas." onRetry={onRetry} />;
  if (templates.length === 0) {
    if (filter) return <p className="text-sm text-muted-foreground">No hay plantillas en esta categoría.</p>;
    if (!isAdmin) return <p className="text-sm text-muted-foreground">No hay plantillas.</p>;
    return (
      <div className="flex flex-col items-start gap-2">
        <p className="text-sm text-muted-foreground">No hay plantillas. Cree la primera.</p>
        <Button variant="outline" onClick={onCreate}>
          Crear plantilla
        </Button>
      </div>
    );
  }
  return (
    <ul className="flex flex-col divide-y rounded-md border" aria-label="Plantillas">
      {templates.map((t) => (
        <TemplateRow key={t.id} t={t} isAdmin={isAdmin} onEdit={() => onEdit(t)} onDelete={() => onDelete(t)} />
      ))}
    </ul>
  );
}
