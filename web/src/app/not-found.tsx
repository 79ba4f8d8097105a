'use client';
import Link from 'next/link';
import { tr } from '@/lib/i18n';

export default function NotFound() {
  return (
    <div className="card route-error">
      <span className="eyebrow">404</span>
      <h1>{tr('Seite nicht gefunden', 'Page not found')}</h1>
      <p className="muted">{tr(
        'Diese Adresse führt zu keiner Seite von VELLANORDA. Deine Daten sind davon nicht betroffen.',
        'This address leads to no page of VELLANORDA. Your data is not affected.',
      )}</p>
      <div className="vn-auth-row"><Link className="button primary" href="/dashboard/">{tr('Zur Übersicht', 'To overview')}</Link></div>
    </div>
  );
}
