'use client';
import type { CSSProperties } from 'react';
import { tr } from '@/lib/i18n';
import type { PlanDate } from '@/lib/dates';
import type { Occurrence } from '@/lib/occurrences';
import type { Subscription } from '@/lib/plan';
import { calendarMonth, weekdayLabels } from './grid';
import './calendar.css';

export interface BillingCalendarProps {
  /** First day of the month to draw. */
  month: PlanDate;
  occurrences: readonly Occurrence[];
  select: (date: PlanDate) => void;
  asOf: PlanDate;
  deadlines?: readonly Subscription[];
}

/** One month as a grid of days with dots for its payments and cancellation deadlines. */
export function BillingCalendar({ month, occurrences, select, asOf, deadlines = [] }: BillingCalendarProps) {
  const grid = calendarMonth(month, occurrences, asOf, deadlines);
  return (
    <div className="billing-calendar">
      <div className="billing-weekdays" aria-hidden>
        {weekdayLabels().map((w) => <span key={w}>{w}</span>)}
      </div>
      <div className="billing-grid">
        {Array.from({ length: grid.blanks }, (_, i) => <span key={`blank-${i}`} className="billing-blank" aria-hidden />)}
        {grid.days.map((d) => (
          // The caption lies over the button but outside it, so the button's name is the date alone.
          <div key={d.date} className="billing-cell" style={{ '--i': d.index } as CSSProperties}>
            <button
              type="button"
              className="billing-day"
              data-today={d.today ? 'true' : undefined}
              data-count={d.occurrences.length}
              aria-label={d.label}
              aria-current={d.today ? 'date' : undefined}
              onClick={() => select(d.date)}
            >
              <span className="billing-day-head">
                <span className="billing-day-number">{d.day}</span>
                {d.deadline ? <span className="billing-deadline" aria-hidden /> : null}
              </span>
              <span className="billing-dots" aria-hidden>
                {d.dots.map((direction, i) => <span key={i} className="billing-dot" data-direction={direction} />)}
              </span>
            </button>
            {d.caption ? <span className="billing-caption" aria-hidden>{d.caption}</span> : null}
          </div>
        ))}
      </div>
      <ul className="billing-legend">
        <li><span className="billing-dot" data-direction="income" aria-hidden />{tr('Einnahme', 'Income')}</li>
        <li><span className="billing-dot" data-direction="expense" aria-hidden />{tr('Ausgabe', 'Expense')}</li>
        <li><span className="billing-dot" data-direction="transfer" aria-hidden />{tr('Sparrate', 'Savings')}</li>
        {deadlines.length ? <li><span className="billing-deadline" aria-hidden />{tr('Kündigungstermin', 'Cancellation deadline')}</li> : null}
      </ul>
    </div>
  );
}
