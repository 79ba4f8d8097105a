'use client';
// The dashboard's widgets: balance, safe-to-spend, upcoming payments, what-if, key figures, goals
// and subscriptions, and the rolling amount they show.
import Link from 'next/link';
import {
  CalendarSearch, House, Info, MonitorSmartphone, Music2, ReceiptText, Shield, ShoppingBasket, TrainFront, Wifi, type LucideIcon,
} from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import type { SafeToSpend } from '@/lib/balances';
import type { PlanDate } from '@/lib/dates';
import { formatAmount, formatDay } from '@/lib/format';
import { tr } from '@/lib/i18n';
import type { Occurrence } from '@/lib/occurrences';
import type { Plan } from '@/lib/plan';
import { deflateAmount, formatBasisPoints } from '@/lib/rates';
import { navLabel } from '@/features/shell/routes';
import { useMotionAllowed } from '@/features/theme/motion';
import {
  goalStatusLabel, paymentIconFor, type BalanceOutlook, type GoalRow, type KeyFigures, type PaymentIcon, type WhatIfInput, type WhatIfKind,
} from './model';

const longDay = (date: PlanDate) => formatDay(date, { day: 'numeric', month: 'long' });

/** An amount whose digits roll into place when motion is allowed; plain text otherwise. */
export function RollingMoney({ cents, currency = 'EUR' }: { cents: number; currency?: string }) {
  const text = formatAmount(cents, currency);
  const motion = useMotionAllowed();
  // The text whose digits have rolled into place; a new text starts again from 0.
  const [rolledText, setRolledText] = useState<string | null>(null);
  const rolled = rolledText === text;
  useEffect(() => {
    if (!motion) return;
    let second = 0;
    const first = requestAnimationFrame(() => { second = requestAnimationFrame(() => setRolledText(text)); });
    return () => { cancelAnimationFrame(first); cancelAnimationFrame(second); };
  }, [motion, text]);
  if (!motion) return <span className="rolling-money">{text}</span>;
  const chars = [...text];
  return (
    <span className="rolling-money">
      <span className="roll" aria-hidden>
        {chars.map((ch, i) => {
          const fromRight = chars.length - 1 - i;
          if (ch < '0' || ch > '9') return <span key={i} className="roll-sep">{ch}</span>;
          return (
            <span key={i} className="roll-col" style={{ '--i': fromRight } as React.CSSProperties}>
              <span className="roll-strip" style={{ '--d': rolled ? Number(ch) : 0 } as React.CSSProperties}>
                {'0123456789'.split('').map((d) => <span key={d}>{d}</span>)}
              </span>
            </span>
          );
        })}
      </span>
      <span className="visually-hidden">{text}</span>
    </span>
  );
}

export function BalanceWidget({ plan, balance, outlook, anchor, horizonEnd }: {
  plan: Plan; balance: number; outlook: BalanceOutlook; anchor: PlanDate; horizonEnd: PlanDate;
}) {
  const currency = plan.account.currency;
  const inflation = plan.inflationBasisPoints ?? 0;
  return (
    <section className="card metric dash-balance" aria-labelledby="dash-balance-title">
      <span className="metric-label" id="dash-balance-title">{navLabel('balance')}</span>
      <strong className="metric-value"><RollingMoney cents={balance} currency={currency} /></strong>
      <p className="metric-foot">
        <span className="metric-dot" aria-hidden />
        {plan.account.name} · {plan.account.balanceSource === 'bank' ? tr('Synchronisiert (Bank)', 'Synced (bank)') : tr('Manuell erfasst', 'Entered manually')}
      </p>
      <dl className="mobile-projections">
        <div><dt>{tr('In 30 Tagen', 'In 30 days')}</dt><dd>{formatAmount(outlook.in30Days, currency)}</dd></div>
        <div><dt>{tr('In 6 Monaten', 'In 6 months')}</dt><dd>{formatAmount(outlook.in6Months, currency)}</dd></div>
        <div><dt>{tr('In 12 Monaten', 'In 12 months')}</dt><dd>{formatAmount(outlook.in12Months, currency)}</dd></div>
      </dl>
      {inflation ? (
        <p className="metric-note">
          {tr('In 12 Monaten in heutiger Kaufkraft ca.', 'In 12 months, in today’s money about')}{' '}
          <b>{formatAmount(deflateAmount(outlook.in12Months, anchor, horizonEnd, inflation), currency)}</b>{' '}
          {tr(`(Annahme ${formatBasisPoints(inflation)} Inflation p. a.)`, `(assuming ${formatBasisPoints(inflation).replace(',', '.')} inflation a year)`)}
        </p>
      ) : null}
    </section>
  );
}

export function SafeWidget({ plan, safe, openDrawer }: { plan: Plan; safe: SafeToSpend; openDrawer: () => void }) {
  const currency = plan.account.currency;
  const has = safe.amountCents !== null;
  return (
    <section className="card metric safe" aria-labelledby="dash-safe-title">
      <div className="metric-head">
        <span className="metric-label" id="dash-safe-title">{navLabel('safe')}</span>
        <button type="button" className="icon-button" aria-label={tr('Frei verfügbar erklären', 'Explain safe-to-spend')} onClick={openDrawer}>
          <Info size={16} aria-hidden />
        </button>
      </div>
      <strong className="metric-value">{has ? <RollingMoney cents={safe.amountCents!} currency={currency} /> : tr('Offen', 'Open')}</strong>
      <button type="button" className="button small ghost metric-details" onClick={openDrawer}>{tr('Details', 'Details')}</button>
      <p className="metric-foot">
        {has
          ? tr(`So viel kannst du bis zum ${longDay(safe.endDate)} ausgeben, ohne dass es knapp wird.`,
            `You can spend this much until ${longDay(safe.endDate)} without running short.`)
          : tr('Trag dein nächstes Einkommen ein, dann rechnet die App das aus.', 'Add your next income and the app works this out.')}
      </p>
      {has ? (
        <p className="metric-note">
          {tr('Miete, Abos und andere feste Zahlungen sind schon abgezogen', 'Rent, subscriptions and other fixed payments are already taken off')}
          {plan.bufferCents > 0
            ? tr(`, ${formatAmount(plan.bufferCents, currency)} als Reserve bleiben unangetastet.`,
              `, and ${formatAmount(plan.bufferCents, currency)} stays untouched as your safety buffer.`)
            : '.'}
        </p>
      ) : null}
    </section>
  );
}

const paymentIcons: Record<PaymentIcon, LucideIcon> = {
  house: House, wifi: Wifi, shield: Shield, 'shopping-basket': ShoppingBasket, 'train-front': TrainFront, 'music-2': Music2,
  'monitor-smartphone': MonitorSmartphone, 'receipt-text': ReceiptText,
};

export function PaymentsWidget({ plan, rows, openDay }: { plan: Plan; rows: Occurrence[]; openDay: (date: PlanDate) => void }) {
  const currency = plan.account.currency;
  return (
    <section className="card dash-payments" aria-labelledby="dash-payments-title">
      <h2 id="dash-payments-title">{navLabel('upcoming')}</h2>
      {rows.length === 0 ? <p className="muted">{tr('Keine geplanten Ausgaben.', 'No planned expenses.')}</p> : (
        <ul className="dash-rows">
          {rows.map((o) => {
            const { icon, tone } = paymentIconFor(o.title, o.kind);
            const Icon = paymentIcons[icon];
            return (
              <li key={o.id} className="dash-row">
                <Link href={`/payments/?date=${o.date}`} className="dash-row-link">
                  <span className="dash-icon" data-tone={tone} aria-hidden><Icon size={17} strokeWidth={1.7} /></span>
                  <span className="dash-row-text">
                    <span className="dash-row-title">{o.title}</span>
                    <span className="dash-row-sub">{longDay(o.date)}</span>
                  </span>
                  <span className="dash-row-amount">−{formatAmount(o.amountCents, currency)}</span>
                </Link>
                <button type="button" className="icon-button" onClick={() => openDay(o.date)} title="Kontext & Tagessaldo anzeigen"
                  aria-label={tr(`Tagessaldo prüfen am ${longDay(o.date)}`, `Check day balance on ${longDay(o.date)}`)}>
                  <CalendarSearch size={16} aria-hidden />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <Link href="/payments/" className="dash-foot-link">{tr('Zahlungskalender öffnen', 'Open payment calendar')}</Link>
    </section>
  );
}

export interface WhatIfWidgetProps {
  plan: Plan;
  input: WhatIfInput;
  setInput: (input: WhatIfInput) => void;
  valid: boolean;
  active: boolean;
  setActive: (active: boolean) => void;
  withoutCents: number;
  withCents: number | null;
  keepEditing: () => void;
}

const whatIfKinds: readonly WhatIfKind[] = ['buy', 'monthly', 'income'];
const whatIfKindLabel = (kind: WhatIfKind) =>
  kind === 'buy' ? tr('Einmaliger Kauf', 'One-off purchase') : kind === 'monthly' ? tr('Monatliche Ausgabe', 'Monthly expense') : tr('Monatliches Zusatzeinkommen', 'Extra monthly income');

export function WhatIfWidget({ plan, input, setInput, valid, active, setActive, withoutCents, withCents, keepEditing }: WhatIfWidgetProps) {
  const currency = plan.account.currency;
  const change = (next: Partial<WhatIfInput>) => { setInput({ ...input, ...next }); setActive(true); };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!valid) return;
    if (active) {
      const surface = document.querySelector<HTMLElement>('.timeline-surface, .chart-timeline');
      surface?.focus({ preventScroll: true });
      surface?.scrollIntoView({ block: 'center', behavior: 'instant' as ScrollBehavior });
    } else setActive(true);
  };
  const showing = active && valid && withCents !== null;
  return (
    <section className="card dash-whatif" aria-labelledby="dash-whatif-title">
      <div className="card-head">
        <h2 id="dash-whatif-title">{navLabel('whatIf')}</h2>
        <Link href="/future/" className="dash-foot-link">{tr('Zum Simulator', 'Open simulator')}</Link>
      </div>
      <p className="muted">{tr(
        'Gib einen Kauf oder eine neue Ausgabe ein und sieh, was danach übrig bleibt. Gespeichert wird dabei nichts.',
        'Enter a purchase or a new expense and see what is left afterwards. Nothing is saved.',
      )}</p>
      <form className="dash-whatif-form" onSubmit={submit} noValidate>
        <label className="rec-field">
          <span className="rec-field-label">{tr('Veränderung', 'Change')}</span>
          <select value={input.kind} onChange={(e) => change({ kind: e.target.value as WhatIfKind })}>
            {whatIfKinds.map((k) => <option key={k} value={k}>{whatIfKindLabel(k)}</option>)}
          </select>
        </label>
        <label className="rec-field">
          <span className="rec-field-label">{tr('Betrag', 'Amount')}</span>
          <span className="rec-money">
            <input type="text" inputMode="decimal" autoComplete="off" required value={input.amountText}
              aria-invalid={!valid || undefined} onChange={(e) => change({ amountText: e.target.value })} />
            <span className="rec-money-unit" aria-hidden>€</span>
          </span>
        </label>
        <label className="rec-field">
          <span className="rec-field-label">{tr('Wirksam ab', 'Starting')}</span>
          <input type="date" value={input.date} min={plan.account.balanceAsOfDate} aria-label={tr('Datum der Simulation', 'Date of the simulation')}
            onChange={(e) => change({ date: e.target.value })} />
        </label>
        <button type="submit" className="button primary" disabled={!valid}>
          {active && valid ? tr('Diagramm ansehen', 'View chart') : tr('Durchrechnen', 'Calculate')}
        </button>
      </form>
      <div className="dash-whatif-result" aria-live="polite">
        {showing ? (
          <>
            <span>{tr('Mit der Änderung in 12 Monaten', 'With the change in 12 months')}</span>
            <strong>{formatAmount(withCents!, currency)}</strong>
            <div className="dash-whatif-actions">
              <button type="button" className="button small" onClick={keepEditing}>{tr('Weiter bearbeiten', 'Keep editing')}</button>
              <button type="button" className="button small ghost" onClick={() => setActive(false)}>{tr('Beenden', 'End')}</button>
            </div>
          </>
        ) : (
          <>
            <span>{tr('Ohne Änderung in 12 Monaten', 'Without the change in 12 months')}</span>
            <strong>{formatAmount(withoutCents, currency)}</strong>
            <small className="muted">{tr('Ohne simulierte Änderung', 'Without a simulated change')}</small>
          </>
        )}
      </div>
    </section>
  );
}

export function InsightsWidget({ plan, figures }: { plan: Plan; figures: KeyFigures }) {
  const currency = plan.account.currency;
  return (
    <dl className="dashboard-insights">
      <div><dt>{tr('Am Monatsende', 'At month end')}</dt><dd>{formatAmount(figures.monthEndCents, currency)}</dd></div>
      <div>
        <dt>{tr('Niedrigster Stand im nächsten Jahr', 'Lowest balance in the next year')}</dt>
        <dd className={figures.lowestCents < 0 ? 'negative' : undefined}>{formatAmount(figures.lowestCents, currency)}</dd>
      </div>
    </dl>
  );
}

export function GoalsWidget({ plan, rows }: { plan: Plan; rows: GoalRow[] }) {
  const currency = plan.account.currency;
  return (
    <section className="card dash-goals" aria-labelledby="dash-goals-title">
      <h2 id="dash-goals-title">{tr('Sparziele', 'Savings goals')}</h2>
      {rows.length === 0 ? <p className="muted">{tr('Noch keine Sparziele.', 'No savings goals yet.')}</p> : (
        <ul className="dash-goal-list">
          {rows.map((g) => (
            <li key={g.id}>
              <span className="dash-row-title">{g.title}</span>
              <span className="dash-row-sub">
                {tr(`${formatAmount(g.savedCents, currency)} von ${formatAmount(g.targetCents, currency)}`,
                  `${formatAmount(g.savedCents, currency)} of ${formatAmount(g.targetCents, currency)}`)} · {goalStatusLabel(g.status)}
              </span>
              <span className="goal-progress" role="img" aria-label={`${g.title}: ${g.progress} %`} data-complete={g.progress >= 100 || undefined}>
                <span style={{ transform: `scaleX(${g.progress / 100})` }} />
              </span>
            </li>
          ))}
        </ul>
      )}
      <Link href="/goals/" className="dash-foot-link">{tr('Alle Sparziele', 'All savings goals')}</Link>
    </section>
  );
}

export function SubscriptionsWidget({ plan, monthlyCents, rows }: { plan: Plan; monthlyCents: number; rows: Occurrence[] }) {
  const currency = plan.account.currency;
  return (
    <section className="card dash-subscriptions" aria-labelledby="dash-subs-title">
      <h2 id="dash-subs-title">{tr('Abonnements', 'Subscriptions')}</h2>
      <p className="dash-subs-total"><span>{tr('Monatlicher Gegenwert', 'Monthly equivalent')}</span> <strong>{formatAmount(monthlyCents, currency)}</strong></p>
      {rows.length === 0 ? <p className="muted">{tr('Keine Abbuchungen geplant.', 'No charges planned.')}</p> : (
        <ul className="dash-rows">
          {rows.map((o) => (
            <li key={o.id} className="dash-row dash-row-plain">
              <span className="dash-row-text">
                <span className="dash-row-title">{o.title}</span>
                <span className="dash-row-sub">{longDay(o.date)}</span>
              </span>
              <span className="dash-row-amount">−{formatAmount(o.amountCents, currency)}</span>
            </li>
          ))}
        </ul>
      )}
      <Link href="/subscriptions/" className="dash-foot-link">{tr('Alle Abonnements', 'All subscriptions')}</Link>
    </section>
  );
}
