// The grey rows shown while a table of the payments page loads.

import { Skeleton } from '../../../components/surfaces';

export function Placeholders() {
  return (
    <div className="space-y-2">
      <Skeleton className="h-10 w-full" />
      <Skeleton className="h-10 w-full" />
    </div>
  );
}
