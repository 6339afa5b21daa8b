// The bar of controls of the residence filter: the search field, the "Solo morosos" toggle
// and, while it is on, the choice of month with the count of delinquent houses per month.

import { Select } from 'radix-ui';
import { ChevronDown, Search } from 'lucide-react';
import { cn } from '../lib/cn';
import { Badge } from './ui/badge';
import { buttonClasses } from './ui/button';
import { SelectItemCheck, selectContentClasses, selectItemClasses } from './ui/select';
import { monthTitle } from '../lib/months';
import { MONTH_KEYS, type DelinquentMonth, type ResidenceFilter } from './residence-filter';

export interface ResidenceFilterBarProps {
  searchQuery: string;
  onSearchChange: (query: string) => void;
  showDelinquent: boolean;
  onDelinquentChange: (on: boolean) => void;
  selectedMonth: DelinquentMonth;
  onMonthChange: (month: DelinquentMonth) => void;
  disabledDelinquent?: boolean;
  /** A smaller layout, for dialogs and side panels. */
  compact?: boolean;
  delinquentCounts: Record<string, number>;
  className?: string;
}

type FilterBinding = Pick<
  ResidenceFilterBarProps,
  'searchQuery' | 'onSearchChange' | 'showDelinquent' | 'onDelinquentChange' | 'selectedMonth' | 'onMonthChange' | 'delinquentCounts'
>;

/**
 * The bar's controls bound to a screen's filter (`useResidenceFilter`). `around` wraps each
 * change (the payments grid goes back to its first page on one).
 */
export function filterBarBinding(
  filter: ResidenceFilter,
  around: <T>(change: (value: T) => void) => (value: T) => void = (change) => change,
): FilterBinding {
  return {
    searchQuery: filter.searchQuery,
    onSearchChange: around(filter.setSearchQuery),
    showDelinquent: filter.showDelinquentOnly,
    onDelinquentChange: around(filter.setShowDelinquentOnly),
    selectedMonth: filter.delinquentMonth,
    onMonthChange: around(filter.setDelinquentMonth),
    delinquentCounts: filter.delinquentCounts,
  };
}

function monthLabel(key: DelinquentMonth): string {
  return key === 'all' ? 'Todos los meses' : monthTitle(Number(key) - 1) || key;
}

export function ResidenceFilterBar({
  searchQuery,
  onSearchChange,
  showDelinquent,
  onDelinquentChange,
  selectedMonth,
  onMonthChange,
  disabledDelinquent = false,
  compact = false,
  delinquentCounts,
  className,
}: ResidenceFilterBarProps) {
  const height = compact ? 'h-8 text-xs' : 'h-9 text-sm';
  const chosenCount = selectedMonth in delinquentCounts ? delinquentCounts[selectedMonth] : undefined;
  return (
    <div className={cn('flex flex-wrap items-center', compact ? 'gap-2' : 'gap-3', className)}>
      <div className={cn('relative min-w-0 flex-1', compact ? 'basis-40' : 'basis-56')}>
        <Search
          className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 text-muted-foreground"
          aria-hidden="true"
        />
        <input
          type="search"
          value={searchQuery}
          onChange={(event) => onSearchChange(event.target.value)}
          placeholder="Buscar casa o propietario..."
          aria-label="Buscar casa o propietario"
          className={cn(
            'flex w-full min-w-0 rounded-md border border-input bg-background py-1 pl-8 pr-3 shadow-xs outline-none',
            'placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring/50',
            height,
          )}
        />
      </div>
      {!disabledDelinquent && (
        <button
          type="button"
          aria-pressed={showDelinquent}
          onClick={() => onDelinquentChange(!showDelinquent)}
          className={cn(buttonClasses(showDelinquent ? 'destructive' : 'outline', compact ? 'sm' : 'default'))}
        >
          Solo morosos
        </button>
      )}
      {!disabledDelinquent && showDelinquent && (
        <Select.Root value={selectedMonth} onValueChange={(value) => onMonthChange(value)}>
          <Select.Trigger
            aria-label="Mes"
            className={cn(
              'inline-flex items-center justify-between gap-2 rounded-md border border-input bg-background px-3 shadow-xs',
              'outline-none focus-visible:ring-2 focus-visible:ring-ring/50',
              height,
              compact ? 'w-40' : 'w-48',
            )}
          >
            <span className="flex items-center gap-2 truncate" data-testid="delinquent-month">
              <Select.Value>{monthLabel(selectedMonth)}</Select.Value>
              {chosenCount !== undefined && <Badge variant="secondary">{chosenCount}</Badge>}
            </span>
            <Select.Icon>
              <ChevronDown className="size-4 opacity-50" />
            </Select.Icon>
          </Select.Trigger>
          <Select.Portal>
            <Select.Content
              position="popper"
              sideOffset={4}
              className={selectContentClasses}
            >
              <Select.Viewport className="p-1">
                {(['all', ...MONTH_KEYS] as string[]).map((key) => {
                  const count = delinquentCounts[key];
                  const showCount = key === 'all' ? count !== undefined : count !== undefined && count > 0;
                  return (
                    <Select.Item
                      key={key}
                      value={key}
                      className={cn(selectItemClasses, 'justify-between gap-3')}
                    >
                      <Select.ItemText>{monthLabel(key)}</Select.ItemText>
                      {showCount && <Badge variant="secondary">{count}</Badge>}
                      <SelectItemCheck />
                    </Select.Item>
                  );
                })}
              </Select.Viewport>
            </Select.Content>
          </Select.Portal>
        </Select.Root>
      )}
    </div>
  );
}
