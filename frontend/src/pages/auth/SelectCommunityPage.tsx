// The community choice (/select-community): with two or more communities the user picks
// the one to work with; with one it is chosen at once, with none the page moves on.

import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { ChevronRight, Loader2 } from 'lucide-react';
import { BrandLogotype, BrandMark } from '../../components/Brand';
import { roleLabel } from '../../lib/roles';
import { cn } from '../../lib/cn';
import { useAuthStore, type CommunityResponse } from '../../stores/auth';
import { CommunityAvatar } from '../../components/CommunityAvatar';
import { FormAlert } from '../../components/fields';

const NO_COMMUNITIES: CommunityResponse[] = [];

export default function SelectCommunityPage() {
  const navigate = useNavigate();
  const profile = useAuthStore((s) => s.profile);
  const switchCommunity = useAuthStore((s) => s.switchCommunity);
  const communities = profile?.communities ?? NO_COMMUNITIES;
  const [pending, setPending] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const autoChosen = useRef(false);

  useEffect(() => {
    if (communities.length > 1 || autoChosen.current) return;
    autoChosen.current = true;
    if (communities.length === 0) {
      navigate('/dashboard', { replace: true });
      return;
    }
    switchCommunity(communities[0].tenantId)
      .catch(() => undefined)
      .finally(() => navigate('/dashboard', { replace: true }));
  }, [communities, navigate, switchCommunity]);

  if (communities.length <= 1) return null;

  const choose = async (tenantId: string) => {
    setPending(tenantId);
    setError(null);
    try {
      await switchCommunity(tenantId);
      navigate('/dashboard', { replace: true });
    } catch {
      setError('No se pudo cambiar de comunidad. Intenta nuevamente.');
      setPending(null);
    }
  };

  const firstName = profile?.name?.trim().split(/\s+/)[0] ?? '';

  return (
    <main className="flex min-h-screen items-center justify-center bg-muted p-6">
      <div className="flex w-full max-w-md flex-col gap-5 rounded-xl border border-border bg-card p-8 shadow-sm">
        <div className="flex items-center justify-center gap-2">
          <BrandMark />
          <BrandLogotype />
        </div>
        <div className="flex flex-col gap-1 text-center">
          {firstName && <p className="text-sm text-muted-foreground">Hola, {firstName}</p>}
          <h1 className="text-xl font-semibold">Elige una comunidad</h1>
          <p className="text-sm text-muted-foreground">Selecciona la comunidad con la que deseas trabajar</p>
        </div>
        <FormAlert message={error} />
        <ul className="flex flex-col gap-2">
          {communities.map((c) => {
            const isPending = pending === c.tenantId;
            return (
              <li key={c.tenantId}>
                <button
                  type="button"
                  disabled={pending !== null}
                  onClick={() => void choose(c.tenantId)}
                  className={cn(
                    'flex w-full items-center gap-3 rounded-lg border border-border p-3 text-left transition-colors hover:bg-accent disabled:cursor-not-allowed',
                    pending !== null && !isPending && 'opacity-50',
                  )}
                >
                  <CommunityAvatar name={c.tenantName} />
                  <span className="flex min-w-0 flex-1 flex-col">
                    <span className="truncate font-medium">{c.tenantName}</span>
                    <span className="text-xs text-muted-foreground">{roleLabel(c.role)}</span>
                  </span>
                  {isPending ? (
                    <Loader2 className="size-4 animate-spin" aria-label="Cargando" />
                  ) : (
                    <ChevronRight className="size-4 text-muted-foreground" aria-hidden="true" />
                  )}
                </button>
              </li>
            );
          })}
        </ul>
      </div>
    </main>
  );
}
