// The paging line under a table: "Mostrando first a last de count <noun>" and the
// "Anterior" / "Siguiente" buttons around "Página n de pages".

import { Button } from './ui/button';

export interface PagerProps {
  /** 1-based, already within 1..pageCount. */
  page: number;
  pageSize: number;
  count: number;
  /** "residencias", "transacciones", ... */
  noun: string;
  onPage: (page: number) => void;
  testId?: string;
}

export function pageCountOf(count: number, pageSize: number): number {
  return Math.max(1, Math.ceil(count / pageSize));
}

export function Pager({ page, pageSize, count, noun, onPage, testId }: PagerProps) {
  const pages = pageCountOf(count, pageSize);
  const first = (page - 1) * pageSize;
  return (
    <div className="flex flex-wrap items-center justify-between gap-2 text-sm text-muted-foreground">
      <span data-testid={testId}>
        Mostrando {first + 1} a {Math.min(first + pageSize, count)} de {count} {noun}
      </span>
      <div className="flex items-center gap-2">
        <Button variant="outline" size="sm" disabled={page <= 1} onClick={() => onPage(page - 1)}>
          Anterior
        </Button>
        <span>
          Página {page} de {pages}
        </span>
        <Button variant="outline" size="sm" disabled={page >= pages} onClick={() => onPage(page + 1)}>
          Siguiente
        </Button>
      </div>
    </div>
  );
}
