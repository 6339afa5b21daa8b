// A small information button that shows its text on hover or focus.

import { Info } from 'lucide-react';
import { Tooltip } from '../../../../components/ui/tooltip';

export function Hint({ label }: { label: string }) {
  return (
    <Tooltip label={label} side="top">
      <button type="button" aria-label={label} className="text-muted-foreground hover:text-foreground">
        <Info className="size-3.5" aria-hidden="true" />
      </button>
    </Tooltip>
  );
}
