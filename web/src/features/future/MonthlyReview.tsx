'use client';
import { useId, useMemo, useState } from 'react';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { PlanDate } from '@/lib/dates';
import type { Plan } from '@/lib/plan';
import { formatShortDate } from '@/components/ui';
import { readCategoryRules } from '@/features/categories';
import { spendingByCategory } from '@/features/budgets';
import { categoryBarPercent, monthlyReview, reviewDifference, reviewMonthLabel, reviewMonths, reviewNote } from './review';

function signed(cents: number, currency: string): string {
  return `${cents > 0 ? '+' : ''}${formatAmount(cents, currency)}`;
}

/** Past months of the main account: planned against booked, where the money went, what was missing. */
export function MonthlyReview({ plan, today }: { plan: Plan; today: PlanDate }) {
  const months = useMemo(() => reviewMonths(plan, today), [plan, today]);
  const [chosen, setChosen] = useState<string | null>(null);
  const month = chosen && months.includes(chosen) ? chosen : months[0];
  const data = useMemo(() => monthlyReview(plan, month, today), [plan, month, today]);
  const spending = useMemo(() => spendingByCategory(plan, month, readCategoryRules()), [plan, month]);
  const selectId = useId();
  const currency = data.currency;
  const money = (cents: number) => formatAmount(cents, currency);
  const label = reviewMonthLabel(month);
  const missing = data.items.filter((i) => i.status === 'no-evidence');
  const largest = spending?.categories[0]?.cents ?? 0;

  const rows = [
    { key: 'income', label: tr('Einnahmen', 'Income'), planned: data.plannedIncomeCents, actual: data.actualIncomeCents },
    { key: 'expense', label: tr('Ausgaben', 'Spending'), planned: data.plannedExpenseCents, actual: data.actualExpenseCents },
  ] as const;

  return (
    <section id="monatsrueckblick" className="rec-card future-review" aria-labelledby="review-title">
      <div className="card-head future-review-head">
        <div>
          <h2 id="review-title">{tr('Monatsrückblick', 'Monthly review')}</h2>
          <p className="muted">{tr('Geplante und tatsächliche Kontobewegungen im Vergleich.', 'Planned and actual account movements compared.')}</p>
        </div>
        <div>
          <label htmlFor={selectId} className="visually-hidden">{tr('Monat', 'Month')}</label>
          <select id={selectId} value={month} onChange={(e) => setChosen(e.target.value)}>
            {months.map((m) => <option key={m} value={m}>{reviewMonthLabel(m)}</option>)}
          </select>
        </div>
      </div>
      <div className="future-table-wrap">
      <table className="future-review-table">
        <caption className="visually-hidden">{tr(`Plan und Ist für ${label}`, `Plan and actual for ${label}`)}</caption>
        <thead>
          <tr>
            <td />
            <th scope="col">{tr('Geplant', 'Planned')}</th>
            <th scope="col">{tr('Tatsächlich', 'Actual')}</th>
            <th scope="col">{tr('Unterschied', 'Difference')}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const diff = reviewDifference(row.planned, row.actual, row.key);
            return (
              <tr key={row.key}>
                <th scope="row">{row.label}</th>
                <td className="num">{money(row.planned)}</td>
                <td className="num">{row.actual === null ? '–' : money(row.actual)}</td>
                <td className={diff?.tone ? `num rec-${diff.tone}` : 'num'} data-tone={diff?.tone ?? 'none'}>
                  {diff ? signed(diff.cents, currency) : tr('keine Daten', 'no data')}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      </div>
      <p className="muted future-review-note">{reviewNote(data)}</p>

      {spending ? (
        <div className="future-review-block">
          <h3>{tr('Wofür ging dein Geld raus?', 'Where did your money go?')}</h3>
          <p className="muted">
            {tr(
              `Gebuchte Abbuchungen im ${label}, sortiert nach Kategorie. Eigene Kategorien legst du unter Einstellungen → Kategorie-Regeln fest.`,
              `Booked debits in ${label}, sorted by category. Set your own categories under Settings → Category rules.`,
            )}
          </p>
          <ul className="future-categories">
            {spending.categories.map((c) => (
              <li key={c.category}>
                <span className="future-category-name">{c.category}</span>
                <span className="muted">{c.count === 1 ? tr('1 Buchung', '1 booking') : tr(`${c.count} Buchungen`, `${c.count} bookings`)}</span>
                <span className="future-bar" aria-hidden><span style={{ width: `${categoryBarPercent(c.cents, largest)}%` }} /></span>
                <span className="num">{money(c.cents)}</span>
                <span className="num muted">{c.share} %</span>
              </li>
            ))}
          </ul>
        </div>
      ) : null}

      {missing.length ? (
        <div className="future-review-block">
          <h3>{tr('Fällig, aber ohne Buchungsnachweis', 'Due, but without a matching booking')}</h3>
          <p className="muted">
            {tr(
              'Kann bezahlt sein, ohne dass eine Buchung zugeordnet ist. Prüfe die Zuordnung unter Bankanbindung.',
              'It may be paid without a booking being assigned. Check the matching under Bank connection.',
            )}
          </p>
          <ul className="future-lines">
            {missing.map((i) => (
              <li key={i.occurrenceId}><span>{i.title}</span><span className="muted">{formatShortDate(i.dueDate)}</span><span className="num">{money(i.amountCents)}</span></li>
            ))}
          </ul>
        </div>
      ) : null}

      {data.unplanned.length ? (
        <div className="future-review-block">
          <h3>{tr('Nicht geplante Ausgaben: ', 'Unplanned spending: ')}{money(data.unplannedTotalCents)}</h3>
          <ul className="future-lines">
            {data.unplanned.map((d) => (
              <li key={d.transactionId}><span>{d.counterparty}</span><span className="muted">{formatShortDate(d.date)}</span><span className="num">{money(d.amountCents)}</span></li>
            ))}
          </ul>
        </div>
      ) : null}
    </section>
  );
}
