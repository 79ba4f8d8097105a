'use client';
import { useEffect } from 'react';

/** Scrolls to the element the address's fragment names once the page's content is drawn. */
export function useScrollToHash(ready: boolean): void {
  useEffect(() => {
    if (!ready) return;
    const id = decodeURIComponent(window.location.hash.slice(1));
    if (!id) return;
    document.getElementById(id)?.scrollIntoView({ block: 'start' });
  }, [ready]);
}
