'use client';
import { Fragment, useEffect, useSyncExternalStore, type ReactNode } from 'react';
import { currentLanguage, initLanguage, subscribeLanguage } from '@/lib/i18n';

/** Re-creates the page below it when the language changes, so every text is rendered anew. */
export function LangRoot({ children }: { children: ReactNode }) {
  const lang = useSyncExternalStore(subscribeLanguage, currentLanguage, () => 'de');
  useEffect(() => { initLanguage(); }, []);
  return <Fragment key={lang}>{children}</Fragment>;
}
