// The welcome dialog's state: opened after a first sign-in unless this browser has shown it
// already (the flag in localStorage), and remembered as shown when it closes.

import { useEffect, useState } from 'react';
import { useAuthStore, WELCOME_SHOWN_KEY } from '../../../stores/auth';

export function useWelcome(): { open: boolean; close: () => void } {
  const showWelcome = useAuthStore((s) => s.showWelcome);
  const clearWelcome = useAuthStore((s) => s.clearWelcome);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (showWelcome && localStorage.getItem(WELCOME_SHOWN_KEY) === null) setOpen(true);
  }, [showWelcome]);
  const close = () => {
    localStorage.setItem(WELCOME_SHOWN_KEY, 'true');
    clearWelcome();
    setOpen(false);
  };
  return { open, close };
}
