'use client';
// Focus return across dialogs that open one another (a day sheet, then an entry, then its editor).
import { useCallback, useRef } from 'react';

/**
 * Focus return for dialogs that open each other: `remember` keeps the element that had focus when
 * the first dialog opened; `restore`, called when the last one closes, focuses it again after the
 * dialog is gone, or the fallback when the opener no longer exists (a deleted row).
 */
export function useFocusReturn(): { remember: () => void; restore: (fallback?: () => HTMLElement | null) => void } {
  const opener = useRef<HTMLElement | null>(null);
  const remember = useCallback(() => {
    if (opener.current?.isConnected) return;
    const active = typeof document === 'undefined' ? null : document.activeElement;
    opener.current = active instanceof HTMLElement && active !== document.body ? active : null;
  }, []);
  const restore = useCallback((fallback?: () => HTMLElement | null) => {
    const element = opener.current;
    opener.current = null;
    requestAnimationFrame(() => {
      const target = element?.isConnected ? element : fallback?.() ?? null;
      target?.focus();
    });
  }, []);
  return { remember, restore };
}
