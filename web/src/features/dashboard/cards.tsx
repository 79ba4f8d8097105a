'use client';
// The dashboard's drawers (safe-to-spend and one day's balance) and its cards beside the widgets:
// loans and the spending ring.
import Link from 'next/link';
import { useMemo, useState } from 'react';
import { Modal } from '@/components/ui/Modal';
import type { Projection, SafeToSpend } from '@/lib/balances';
import type { PlanDate } from '@/lib/dates';
import { formatAmount, formatDay } from '@/lib/format';
import { localeTag, tr } from '@/lib/i18n';
import type { Loan, Plan } from '@/lib/plan';
import { navLabel } from '@/features/shell/routes';
import { SafeToSpendExplain } from '@/features/insights/ExplainPanels';
import { tryParseAmount } from '@/features/future/templates';
import { loanStatus, loanTotals, cancelLoan } from '@/features/capture/booking';
import { findAccount } from '@/features/accounts/lookup';
import { useQuickCapture } from '@/features/capture/QuickCapture';
import { spendingByCategory } from '@/features/budgets/spending';
import { readCategoryRules } from '@/features/categories/rules';
import { monthOf, previousMonth, ringRadius, ringSlices } from './model';
import { PagedList } from '@/components/ui';
import { LazyDetails } from './paged';

const longDay = (date: PlanDate) => formatDay(date, { day: 'numeric', month: 'long' });

/** The spend-today check of the safe-to-spend drawer. */
export function spendTodayMessage(safe: SafeToSpend, text: string, currency = 'EUR'): { text: string; tone: string } | null {
  const x = tryParseAmount(text);
  if (!Number.isSafeInteger(x) || x <= 0) return null;
  const newLowest = safe.lowestCents - x;
  const left = safe.amountCents === null ? null : safe.amountCents - x;
  const end = longDay(safe.endDate);
  const m = (c: number) => formatAmount(c, currency);
  if (newLowest < 0) {
    return { tone: 'negative', text: tr(`Achtung: Dein Tiefstand bis ${end} fällt auf ${m(newLowest)} (Überziehung).`, `Careful: your lowest balance until ${end} drops to ${m(newLowest)} (overdrawn).`) };
  }
  if (left === null) {
    return { tone: '', text: tr(`Neuer Tiefstand bis ${end}: ${m(newLowest)} (für „Frei verfügbar“ fehlt ein bestätigtes Einkommen).`, `New lowest balance until ${end}: ${m(newLowest)} (safe-to-spend needs a confirmed income).`) };
  }
  if (left < 0) {
    return { tone: 'warning', text: tr(`Greift die Reserve an: Tiefstand ${m(newLowest)} (${m(-left)} unter der Reserve).`, `Eats into your buffer: lowest balance ${m(newLowest)} (${m(-left)} below the buffer).`) };
  }
  return { tone: 'positive', text: tr(`Das passt: Danach sind noch ${m(left)} frei verfügbar (tiefster Kontostand ${m(newLowest)}).`, `That works: ${m(left)} stays safe to spend afterwards (lowest balance ${m(newLowest)}).`) };
}

export function SafeToSpendDrawer({ plan, safe, anchor, open, onClose }: {
  plan: Plan; safe: SafeToSpend; anchor: PlanDate; open: boolean; onClose: () => void;
}) {
  const [spend, setSpend] = useState('');
  const currency = plan.account.currency;
  const m = (c: number) => formatAmount(c, currency);
  const end = longDay(safe.endDate);
  const lines: [string, string][] = [
    [navLabel('balance'), m(safe.openingCents)],
    [tr(`Tiefster Stand bis ${end}`, `Lowest balance until ${end}`), m(safe.lowestCents)],
    [tr('Fest geplante Abbuchungen', 'Fixed planned debits'), m(safe.scheduledCents)],
    [tr('Geschätzte Ausgaben', 'Estimated spending'), m(safe.estimatedCents)],
  ];
  if (safe.transferCents > 0) lines.push([tr('Sparüberträge', 'Savings transfers'), m(safe.transferCents)]);
  if (safe.goalSavedCents > 0) lines.push([tr('Für Sparziele reserviert (schon gespart)', 'Held for savings goals (already saved)'), m(-safe.goalSavedCents)]);
  if (safe.goalInstallmentCents > 0) lines.push([tr(`Für Sparziele reserviert (Raten bis ${end})`, `Held for savings goals (instalments until ${end})`), m(-safe.goalInstallmentCents)]);
  if (safe.irregularReservedCents > 0) {
    lines.push([tr(`Rücklage für unregelmäßige Kosten (bis ${longDay(safe.lowestDate)})`, `Reserve for irregular costs (until ${longDay(safe.lowestDate)})`), m(-safe.irregularReservedCents)]);
  }
  lines.push([tr('Reserve', 'Buffer'), m(-safe.bufferCents)]);
  const message = spendTodayMessage(safe, spend, currency);
  return (
    <Modal open={open} onClose={onClose} variant="drawer" title={tr('So viel ist frei verfügbar', 'Your safe-to-spend')}
      description={tr('So viel lässt dein Plan bis zum nächsten Einkommen voraussichtlich für zusätzliche Ausgaben übrig.',
        'This is how much your plan is expected to leave for extra spending until your next income.')}>
      <dl className="dash-drawer-lines">
        {lines.map(([label, value]) => <div key={label}><dt>{label}</dt><dd>{value}</dd></div>)}
        <div className="dash-drawer-total">
          <dt>{tr('Geschätzt verfügbar', 'Estimated available')}</dt>
          <dd>{safe.amountCents === null ? tr('Einkommen fehlt', 'Income missing') : m(safe.amountCents)}</dd>
        </div>
      </dl>
      <label className="rec-field" htmlFor="safe-spend-today">
        <span className="rec-field-label">{tr('Was passiert, wenn ich heute folgenden Betrag ausgebe? (€)', 'What happens if I spend this amount today? (€)')}</span>
        <input id="safe-spend-today" type="text" inputMode="decimal" autoComplete="off" placeholder={tr('z. B. 150,00', 'e.g. 150.00')}
          value={spend} onChange={(e) => setSpend(e.target.value)} />
      </label>
      <p className={`dash-spend-result ${message?.tone ?? ''}`} aria-live="polite">{message?.text ?? ''}</p>
      <p className="explain-note">{tr(
        'Geplante Abbuchungen und variable Ausgaben fließen in den niedrigsten Stand ein. Abbuchungen am Zahltag werden vor dem Gehaltseingang berücksichtigt. Geld, das auf diesem Konto für Sparziele reserviert ist, zählt nicht als ausgebbar – dein Kontostand bleibt dabei unverändert. Beträge unter der Reserve ergeben 0 € verfügbaren Spielraum.',
        'Planned debits and variable spending go into the lowest balance. Debits on payday count before the salary arrives. Money held on this account for savings goals does not count as spendable – your balance itself stays the same. Amounts below the buffer leave 0 € to spend.',
      )}</p>
      {safe.assumedSavedLocation ? (
        <p className="explain-note">{tr(
          'Bei mindestens einem Sparziel ist nicht angegeben, wo das bereits Gesparte liegt. Wir halten es vorsichtshalber zurück. Liegt es auf einem anderen Konto, ändere das im Sparziel.',
          'For at least one savings goal it is not stated where the money already saved is kept. We hold it back to be safe. If it is on another account, change that in the goal.',
        )}</p>
      ) : null}
      <SafeToSpendExplain plan={plan} fromDate={anchor} onNavigate={onClose} />
      <Link href="/settings/" className="dash-foot-link" onClick={onClose}>{tr('Reserve anpassen', 'Adjust safety buffer')}</Link>
    </Modal>
  );
}

export function DayDetailDrawer({ plan, projection, date, onClose }: {
  plan: Plan; projection: Projection; date: PlanDate | null; onClose: () => void;
}) {
  const day = useMemo(() => (date ? projection.days.find((d) => d.date === date) ?? null : null), [projection, date]);
  const items = useMemo(() => (date ? projection.occurrences.filter((o) => o.date === date) : []), [projection, date]);
  const currency = plan.account.currency;
  const m = (c: number) => formatAmount(c, currency);
  const gap = day ? day.closingCents - plan.bufferCents : 0;
  return (
    <Modal open={!!day} onClose={onClose} variant="drawer"
      title={date ? formatDay(date, { day: 'numeric', month: 'long', year: 'numeric' }) : tr('Tagesdetails', 'Day details')}
      description={tr('Kontextabhängige Vorschau aller geplanten Bewegungen und des erwarteten Tagessaldos.',
        'A preview of every planned movement and the expected balance of the day.')}>
      {day ? (
        <>
          <dl className="dash-drawer-lines">
            <div><dt>{tr('Stand zu Tagesbeginn', 'Balance at the start of the day')}</dt><dd>{m(day.openingCents)}</dd></div>
            <div><dt>{tr('Stand am Tagesende', 'Balance at the end of the day')}</dt><dd className={day.closingCents < plan.bufferCents ? 'warn' : undefined}>{m(day.closingCents)}</dd></div>
            <div><dt>{tr('Abstand zur Reserve', 'Distance to the buffer')}</dt><dd>{(gap < 0 ? '−' : '+') + m(Math.abs(gap))}</dd></div>
          </dl>
          <section className="vn-drawer-section">
            <h3 className="vn-drawer-kicker">{tr('Geplante Buchungen an diesem Tag', 'Planned bookings on this day')}</h3>
            <ul className="dash-rows">
              {items.map((o) => (
                <li key={o.id} className="dash-row dash-row-plain">
                  <span className="dash-row-title">{o.title}</span>
                  <span className="dash-row-amount">{(o.direction === 'income' ? '+' : '−') + m(o.amountCents)}</span>
                </li>
              ))}
            </ul>
          </section>
          <Link href={`/payments/?date=${date}`} className="dash-foot-link" onClick={onClose}>{tr('Im Zahlungskalender bearbeiten', 'Edit in the payment calendar')}</Link>
        </>
      ) : null}
    </Modal>
  );
}

const loanPageSize = 10;

function DoneLoans({ loans, currencyOf }: { loans: readonly Loan[]; currencyOf: (accountId: string) => string }) {
  return (
    <PagedList items={loans} pageSize={loanPageSize} className="dash-rows" row={(loan) => (
      <li key={loan.id} className="dash-row dash-row-plain">
        <span className="dash-row-title">{loan.counterparty}</span>
        <span className="dash-row-sub">{loan.status === 'cancelled' ? tr('storniert', 'cancelled') : tr('vollständig zurückgezahlt', 'fully repaid')}</span>
        <span className="dash-row-amount">{formatAmount(loan.principalCents, currencyOf(loan.accountId))}</span>
      </li>
    )} />
  );
}

export function LoansCard({ plan, today, update }: { plan: Plan; today: PlanDate; update: (t: (p: Plan) => Plan) => Promise<boolean> }) {
  const [confirm, setConfirm] = useState<string | null>(null);
  const capture = useQuickCapture();
  const loans = plan.loans ?? [];
  if (loans.length === 0) return null;
  const totals = [...loanTotals(plan, today).entries()];
  const rows = totals.length ? totals : [[plan.account.currency, { receivableCents: 0, liabilityCents: 0, overdue: 0 }] as const];
  const many = rows.length > 1;
  const suffix = (currency: string) => (many ? ` (${currency})` : '');
  const currencyOf = (accountId: string) => findAccount(plan, accountId)?.currency ?? 'EUR';
  const open = loans.filter((l) => l.status === 'open' && !loanStatus(l, today).settled);
  const done = loans.filter((l) => l.status === 'cancelled' || loanStatus(l, today).settled);
  const confirming = loans.find((l) => l.id === confirm) ?? null;
  return (
    <section className="card dash-loans" aria-labelledby="dash-loans-title">
      <h2 id="dash-loans-title">{tr('Geliehen und verliehen', 'Lent and borrowed')}</h2>
      <dl className="dash-drawer-lines">
        {rows.map(([currency, t]) => <div key={`r-${currency}`}><dt>{tr('Dir geschuldet', 'Owed to you') + suffix(currency)}</dt><dd>{formatAmount(t.receivableCents, currency)}</dd></div>)}
        {rows.map(([currency, t]) => <div key={`l-${currency}`}><dt>{tr('Du schuldest', 'You owe') + suffix(currency)}</dt><dd>{formatAmount(t.liabilityCents, currency)}</dd></div>)}
      </dl>
      <PagedList items={open} pageSize={loanPageSize} className="dash-rows" row={(loan) => {
          const state = loanStatus(loan, today);
          const currency = currencyOf(loan.accountId);
          const account = findAccount(plan, loan.accountId)?.name ?? 'Konto';
          const title = loan.direction === 'lent' ? `${loan.counterparty} schuldet dir` : tr(`Du schuldest ${loan.counterparty}`, `You owe ${loan.counterparty}`);
          const detail = `${formatAmount(loan.principalCents, currency)} am ${formatDay(loan.date)} · ${account}`
            + (state.repaidCents > 0 ? tr(` · ${formatAmount(state.repaidCents, currency)} zurück`, ` · ${formatAmount(state.repaidCents, currency)} back`) : '')
            + (loan.dueDate ? tr(` · erwartet ${formatDay(loan.dueDate)}`, ` · expected ${formatDay(loan.dueDate)}`) : tr(' · kein Datum vereinbart', ' · no date agreed'));
          return (
            <li key={loan.id} className="dash-row dash-loan-row">
              <span className="dash-row-text">
                <span className="dash-row-title" lang={loan.direction === 'lent' ? 'de' : undefined}>{title}</span>
                <span className="dash-row-sub">{detail}</span>
              </span>
              <span className="dash-row-amount">{formatAmount(state.outstandingCents, currency)}</span>
              <span className={`badge ${state.overdue ? 'warn' : 'positive'}`}>{state.overdue ? tr('Überfällig', 'Overdue') : tr('Offen', 'Open')}</span>
              <button type="button" className="button small" onClick={() => capture({
                kind: loan.direction === 'lent' ? 'repay-in' : 'repay-out', loanId: loan.id, counterparty: loan.counterparty,
                accountId: loan.accountId, date: today, source: 'manual',
              })}>{tr('Rückzahlung erfassen', 'Record repayment')}</button>
              <button type="button" className="button small ghost" onClick={() => setConfirm(loan.id)}>{tr('Stornieren', 'Cancel entry')}</button>
            </li>
          );
      }} />
      {done.length ? (
        <LazyDetails className="dash-loans-done" summary={tr(`Erledigt oder storniert (${done.length})`, `Settled or cancelled (${done.length})`)}>
          {() => <DoneLoans loans={done} currencyOf={currencyOf} />}
        </LazyDetails>
      ) : null}
      <p className="muted small">{tr('Erwartete Rückzahlungen zählen nicht als verfügbares Geld – erst wenn du sie erfasst.', 'Expected repayments do not count as available money until you record them.')}</p>
      <Modal open={!!confirming} onClose={() => setConfirm(null)} title={tr('Darlehen stornieren?', 'Cancel this loan entry?')}>
        {confirming ? (
          <>
            <p>{tr(
              `Für falsch erfasste Einträge: „${confirming.counterparty}“ über ${formatAmount(confirming.principalCents, currencyOf(confirming.accountId))} wird storniert. Der Betrag und alle erfassten Rückzahlungen werden dann nicht mehr gebucht. Der Eintrag bleibt als storniert sichtbar.`,
              `For entries made by mistake: “${confirming.counterparty}” over ${formatAmount(confirming.principalCents, currencyOf(confirming.accountId))} is cancelled. The amount and every recorded repayment are then no longer booked. The entry stays visible as cancelled.`,
            )}</p>
            <div className="rec-actions">
              <span className="rec-actions-spacer" />
              <button type="button" className="button ghost" onClick={() => setConfirm(null)}>{tr('Abbrechen', 'Cancel')}</button>
              <button type="button" className="button danger" onClick={() => { const id = confirming.id; setConfirm(null); void update((p) => cancelLoan(p, id)); }}>
                {tr('Stornieren', 'Cancel entry')}
              </button>
            </div>
          </>
        ) : null}
      </Modal>
    </section>
  );
}

export function SpendingCard({ plan, anchor }: { plan: Plan; anchor: PlanDate }) {
  const data = useMemo(() => {
    const rules = readCategoryRules();
    const current = monthOf(anchor);
    const now = spendingByCategory(plan, current, rules);
    if (now) return { month: now, current: true };
    const before = spendingByCategory(plan, previousMonth(current), rules);
    return before ? { month: before, current: false } : null;
  }, [plan, anchor]);
  if (!data) return null;
  const { month, current } = data;
  const slices = ringSlices(month);
  const total = formatAmount(month.totalCents, month.currency);
  const monthName = new Intl.DateTimeFormat(localeTag(), { month: 'long', timeZone: 'UTC' }).format(new Date(`${month.month}-15T12:00:00Z`));
  return (
    <section className="card spending-card" aria-labelledby="dash-spending-title">
      <div className="card-head">
        <h2 id="dash-spending-title">{tr('Ausgaben im ', 'Spending in ') + monthName + (current ? ' ' + tr('bisher', 'so far') : '')}</h2>
        <Link href="/future/#monatsrueckblick" className="dash-foot-link">{tr('Details', 'Details')}</Link>
      </div>
      <div className="spending-body">
        <svg viewBox="0 0 100 100" className="spending-ring" role="img" aria-label={tr(`Ausgaben ${total}, aufgeteilt nach Kategorie`, `Spending ${total}, split by category`)}>
          <circle cx="50" cy="50" r={ringRadius} className="ring-track" />
          {slices.map((s, i) => (
            <circle key={s.key} cx="50" cy="50" r={ringRadius} className="ring-slice" data-i={i}
              strokeDasharray={s.dash} strokeDashoffset={s.offset} transform="rotate(-90 50 50)" />
          ))}
          <text x="50" y="47" textAnchor="middle" className="ring-total">{total}</text>
          <text x="50" y="60" textAnchor="middle" className="ring-caption">{tr('ausgegeben', 'spent')}</text>
        </svg>
        <ul className="spending-legend">
          {slices.map((s, i) => (
            <li key={s.key}><i data-i={i} aria-hidden /><span>{s.label}</span><b>{formatAmount(s.cents, month.currency)}</b></li>
          ))}
        </ul>
      </div>
    </section>
  );
}
