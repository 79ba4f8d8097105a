'use client';
// The settings page's own cards: profile, main account, calculation basis, personal details, privacy.
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { formatBasisPoints } from '@/lib/rates';
import { formatShortDate } from '@/components/ui';
import { usePlan } from '@/features/store';
import { useNativeBridge } from '@/platform';
import { personalDetailLines } from './basis';
import type { SettingsCardProps } from './page';
import { CardActions } from './cardParts';
import { SetupEntry } from '@/features/onboarding/SetupEntry';

export function ProfileCard({ page }: SettingsCardProps) {
  const { plan } = usePlan();
  const desktop = useNativeBridge();
  return (
    <section className="rec-card settings-card settings-profile" aria-labelledby="settings-profile-title">
      <h2 id="settings-profile-title">{plan.isDemo ? tr('Demoprofil', 'Demo profile') : tr('Mein Finanzplan', 'My financial plan')}</h2>
      <p className="muted">
        {plan.isDemo
          ? tr('Dieses Profil enthält fiktive Beispieldaten.', 'This profile contains fictional sample data.')
          : desktop
            ? tr('Dein Finanzplan ist auf diesem Computer gespeichert, im Datenordner von VELLANORDA.', 'Your financial plan is stored on this computer, in VELLANORDA’s data folder.')
            : tr('Dein Finanzplan ist in diesem Browser gespeichert.', 'Your financial plan is stored in this browser.')}
      </p>
      <div className="settings-actions"><SetupEntry plan={plan} disabled={!page.ready} /></div>
    </section>
  );
}

function Values({ rows }: { rows: ReadonlyArray<readonly [string, string]> }) {
  return (
    <dl className="settings-values">
      {rows.map(([label, value]) => (
        <div key={label}>
          <dt>{label}</dt>
          <dd className="num">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function MainAccountCard({ page }: SettingsCardProps) {
  const { plan } = usePlan();
  const main = plan.account;
  return (
    <section className="rec-card settings-card" aria-labelledby="settings-account-title">
      <h2 id="settings-account-title">{tr('Hauptkonto', 'Main account')}</h2>
      <Values rows={[
        [tr('Kontoname', 'Account name'), main.name],
        [tr('Erfasster Kontostand', 'Recorded balance'), formatAmount(main.openingBalanceCents, main.currency)],
        [tr('Stand vom', 'As of'), formatShortDate(main.balanceAsOfDate, true)],
      ]} />
      <CardActions page={page} place="account">
        <button type="button" className="button" disabled={!page.ready} onClick={() => page.open('account')}>
          {tr('Kontodaten ändern', 'Change account details')}
        </button>
      </CardActions>
    </section>
  );
}

function BasisCard({ page }: SettingsCardProps) {
  const { plan } = usePlan();
  return (
    <section className="rec-card settings-card" aria-labelledby="settings-basis-title">
      <h2 id="settings-basis-title">{tr('Berechnungsgrundlagen', 'Calculation basis')}</h2>
      <Values rows={[
        [tr('Reserve', 'Buffer'), formatAmount(plan.bufferCents, plan.account.currency)],
        [tr('Alltagsausgaben · günstiger Fall', 'Everyday spending · favourable case'), `${plan.optimisticPercent} %`],
        [tr('Alltagsausgaben · vorsichtiger Fall', 'Everyday spending · cautious case'), `${plan.conservativePercent} %`],
        [tr('Rücklage für unregelmäßige Kosten', 'Reserve for irregular costs'), plan.reserveIrregularCosts ? tr('An', 'On') : tr('Aus', 'Off')],
        [
          tr('Inflation (nur Anzeige)', 'Inflation (display only)'),
          plan.inflationBasisPoints ? `${formatBasisPoints(plan.inflationBasisPoints)} p. a.` : tr('Aus', 'Off'),
        ],
      ]} />
      <CardActions page={page} place="basis">
        <button type="button" className="button" disabled={!page.ready} onClick={() => page.open('assumptions')}>
          {tr('Ändern', 'Change')}
        </button>
      </CardActions>
    </section>
  );
}

/** The main-account and calculation-basis cards side by side. */
export function BasicsGrid({ page }: SettingsCardProps) {
  return (
    <div className="settings-grid">
      <MainAccountCard page={page} />
      <BasisCard page={page} />
    </div>
  );
}

export function PersonalDetailsCard({ page }: SettingsCardProps) {
  const { plan } = usePlan();
  const lines = personalDetailLines(plan.profile);
  return (
    <section className="rec-card settings-card" aria-labelledby="settings-personal-title">
      <h2 id="settings-personal-title">{tr('Persönliche Angaben', 'Personal details')}</h2>
      {lines.length ? (
        <Values rows={lines.map((line) => [line.label, line.value] as const)} />
      ) : (
        <p className="muted">
          {tr('Optional. Hilft bei passenderen Hinweisen und ändert keine Berechnung.', 'Optional. Helps with more fitting hints and changes no calculation.')}
        </p>
      )}
      <CardActions page={page} place="personal">
        <button type="button" className="button" disabled={!page.ready} onClick={() => page.open('profile')}>
          {tr('Angaben bearbeiten', 'Edit details')}
        </button>
      </CardActions>
    </section>
  );
}

export function PrivacyCard() {
  return (
    <section className="rec-card settings-card" aria-labelledby="settings-privacy-title">
      <h2 id="settings-privacy-title">{tr('Datenschutz', 'Privacy')}</h2>
      <p className="muted">
        {tr(
          'Deine Finanzdaten liegen nur im Speicher dieses Browsers. Mit deiner Bank verbindet sich VELLANORDA nur, wenn du das selbst einrichtest. Eine Sicherungsdatei enthält alle deine Finanzdaten. Belegfotos werden nur mit deiner Zustimmung an einen KI-Dienst übermittelt.',
          'Your financial data is kept only in this browser’s storage. VELLANORDA connects to your bank only if you set that up yourself. A backup file contains all your financial data. Receipt photos are sent to an AI service only with your consent.',
        )}
      </p>
    </section>
  );
}
