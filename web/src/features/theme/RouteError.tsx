'use client';
import Link from 'next/link';
import { TriangleAlert } from 'lucide-react';
import { tr } from '@/lib/i18n';

/** Shown in place of a page that threw; the frame around it stays usable. */
export function RouteError({ reset }: { reset: () => void }) {
  return (
    <div className="card route-error" role="alert">
      <TriangleAlert size={22} color="var(--warning)" aria-hidden />
      <h2>{tr('Ansicht konnte nicht geöffnet werden', 'View could not be opened')}</h2>
      <p className="muted">{tr(
        'Lade die Ansicht erneut. In den Einstellungen kannst du deinen lokalen Finanzplan sichern und die Eingaben prüfen.',
        'Reload the view. In the settings you can back up your local financial plan and check the entries.',
      )}</p>
      <div className="vn-auth-row">
        <button type="button" className="button primary" onClick={reset}>{tr('Erneut versuchen', 'Try again')}</button>
        <Link className="button ghost" href="/settings/">{tr('Zu den Einstellungen', 'To settings')}</Link>
      </div>
    </div>
  );
}
