'use client';
// The payment calendar: the main account's planned payments month by month, and the editors of the
// payments, subscriptions and goals behind them.
import { AlertTriangle, ChevronLeft, ChevronRight, ChevronDown } from 'lucide-react';
import { useMemo, useState } from 'react';
import { addMonths, todayBerlin, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { isInternalRecordId, type Occurrence } from '@/lib/occurrences';
import {
  CategoryIcon, EmptyState, Metric, PageHeader, QueryParamHandler, Sheet, formatShortDate, useFocusReturn,
} from '@/components/ui';
import { usePlan } from '@/features/store';
import { BillingCalendar, monthTitle } from '@/features/calendar';
import { SubscriptionEditor } from '@/features/subscriptions';
import { GoalEditor } from '@/features/goals';
import { PaymentEditor } from './PaymentEditor';
import {
  deadlinesIn, deadlinesOn, monthOccurrences, monthOf, monthSums, occurrenceSubtitle, occurrenceTone, openableDate, paymentWindow,
  repeatLabel, savedPaymentLines, signedAmount,
} from './payments';
import './payments.css';

type EditorState = { kind: 'event' | 'subscription' | 'goal'; id?: string; date: PlanDate };

const iconTone = { in: 'positive', transfer: 'transfer', out: 'neutral' } as const;

export function OccurrenceRow({ occurrence, onClick, currency = 'EUR' }: { occurrence: Occurrence; onClick: () => void; currency?: string }) {
  const tone = occurrenceTone(occurrence);
  return (
    <button type="button" className="occurrence-row" data-tone={tone} onClick={onClick}>
      <CategoryIcon text={`${occurrence.title} ${occurrence.category}`} tone={iconTone[tone]} />
      <span className="occurrence-text">
        <span className="occurrence-title">{occurrence.title}</span>
        <span className="occurrence-sub">{occurrenceSubtitle(occurrence)}</span>
      </span>
      <span className={tone === 'in' ? 'occurrence-amount rec-positive' : 'occurrence-amount'}>{signedAmount(occurrence, currency)}</span>
    </button>
  );
}

export function Payments() {
  const { plan } = usePlan();
  const today = todayBerlin();
  const win = useMemo(() => paymentWindow(plan, today), [plan, today]);
  // The projection runs from the balance date through the window's end; its occurrences of a month
  // are read for that month alone.
  const lastDay = win.end;
  const last = monthOf(win.end);
  const balanceMonth = monthOf(win.balanceDate);
  const [shown, setShown] = useState(() => monthOf(win.start));
  const [view, setView] = useState<'calendar' | 'list'>('calendar');
  const [day, setDay] = useState<PlanDate | null>(null);
  const [occurrence, setOccurrence] = useState<Occurrence | null>(null);
  const [editor, setEditor] = useState<EditorState | null>(null);
  const [savedOpen, setSavedOpen] = useState(false);
  const focus = useFocusReturn();
  const currency = plan.account.currency || 'EUR';
  const money = (cents: number) => formatAmount(cents, currency);

  const occurrences = useMemo(() => monthOccurrences(plan, shown, lastDay), [plan, shown, lastDay]);
  const sums = monthSums(occurrences);
  const deadlines = useMemo(() => deadlinesIn(plan, shown), [plan, shown]);
  const saved = useMemo(() => (savedOpen ? savedPaymentLines(plan) : []), [plan, savedOpen]);

  const openEditor = (next: EditorState) => {
    focus.remember();
    setOccurrence(null);
    setDay(null);
    setEditor(next);
  };
  const closeAll = () => {
    setEditor(null);
    setOccurrence(null);
    setDay(null);
    focus.restore();
  };
  const newDate = shown < win.balanceDate ? win.balanceDate : shown;

  const handleQuery = (params: URLSearchParams) => {
    const date = openableDate(params.get('date'), win);
    if (date) {
      setShown(monthOf(date));
      setDay(date);
    }
    if (params.has('new') || params.has('add')) setEditor({ kind: 'event', date: win.start });
  };

  const dayOccurrences = day ? occurrences.filter((o) => o.date === day) : [];
  const dayDeadlines = day ? deadlinesOn(plan, day) : [];
  const record = editor?.kind === 'event' && editor.id ? plan.events.find((e) => e.id === editor.id) ?? null : null;
  const subscriptionOf = (id: string) => plan.subscriptions.find((s) => s.id === id) ?? null;
  const occurrenceRecordExists = occurrence
    ? occurrence.kind === 'goal' ? plan.goals.some((g) => g.id === occurrence.recordId)
      : occurrence.kind === 'subscription' ? !!subscriptionOf(occurrence.recordId)
        : plan.events.some((e) => e.id === occurrence.recordId)
    : false;

  return (
    <div className="rec-page payments-page">
      <QueryParamHandler handle={handleQuery} />
      <PageHeader
        title={tr('Zahlungskalender', 'Payment calendar')}
        text={tr('Alle geplanten Ein- und Ausgänge auf deinem Konto.', 'All planned incoming and outgoing payments on your account.')}
        action={tr('Zahlung hinzufügen', 'Add payment')}
        onAction={() => openEditor({ kind: 'event', date: newDate })}
      />
      <div className="payments-metrics">
        <Metric label={tr('Geplante Einnahmen', 'Planned income')} value={money(sums.incomeCents)} tone="positive" />
        <Metric label={tr('Geplante Ausgaben', 'Planned spending')} value={money(sums.expenseCents)} />
        <Metric label={tr('Sparraten', 'Savings')} value={money(sums.savingsCents)} />
      </div>

      <section className="rec-card payments-month" aria-labelledby="payments-month-title">
        <div className="payments-month-head">
          <div className="payments-month-nav">
            <button type="button" className="icon-button" aria-label={tr('Vorheriger Monat', 'Previous month')} title={tr('Vorheriger Monat', 'Previous month')}
              disabled={shown <= balanceMonth} onClick={() => setShown((m) => addMonths(m, -1))}>
              <ChevronLeft size={18} aria-hidden />
            </button>
            <h2 id="payments-month-title" aria-live="polite">{monthTitle(shown)}</h2>
            <button type="button" className="icon-button" aria-label={tr('Nächster Monat', 'Next month')} title={tr('Nächster Monat', 'Next month')}
              disabled={shown >= last} onClick={() => setShown((m) => addMonths(m, 1))}>
              <ChevronRight size={18} aria-hidden />
            </button>
          </div>
          <div className="payments-view" role="group" aria-label={tr('Ansicht', 'View')}>
            <button type="button" aria-pressed={view === 'calendar'} onClick={() => setView('calendar')}>{tr('Kalender', 'Calendar')}</button>
            <button type="button" aria-pressed={view === 'list'} onClick={() => setView('list')}>{tr('Liste', 'List')}</button>
          </div>
        </div>
        {view === 'calendar' ? (
          <BillingCalendar month={shown} occurrences={occurrences} asOf={win.balanceDate} deadlines={deadlines}
            select={(date) => { focus.remember(); setDay(date); }} />
        ) : occurrences.length ? (
          <div className="occurrence-list">
            {occurrences.map((o) => <OccurrenceRow key={o.id} occurrence={o} currency={currency} onClick={() => { focus.remember(); setOccurrence(o); }} />)}
          </div>
        ) : (
          <EmptyState>{tr('In diesem Monat sind keine Zahlungen geplant.', 'No payments are planned this month.')}</EmptyState>
        )}
      </section>

      <section className="rec-card payments-saved">
        <button type="button" className="payments-saved-toggle" aria-expanded={savedOpen} aria-controls="payments-saved-list" onClick={() => setSavedOpen((v) => !v)}>
          <span>{tr('Alle eingetragenen Zahlungen', 'All saved payments')}</span>
          <span className="muted">{plan.events.length === 1 ? tr('1 Eintrag', '1 entry') : tr(`${plan.events.length} Einträge`, `${plan.events.length} entries`)}</span>
          <ChevronDown size={18} aria-hidden className="payments-saved-chevron" />
        </button>
        <div id="payments-saved-list" hidden={!savedOpen}>
          {savedOpen ? (
            saved.length ? (
              <div className="occurrence-list">
                {saved.map((line) => (
                  <button key={line.id} type="button" className="occurrence-row"
                    onClick={() => { const e = plan.events.find((x) => x.id === line.id); if (e) openEditor({ kind: 'event', id: e.id, date: e.startDate }); }}>
                    <CategoryIcon text={`${line.title} ${line.category}`} />
                    <span className="occurrence-text">
                      <span className="occurrence-title">{line.title}</span>
                      <span className="occurrence-sub">{line.detail}</span>
                    </span>
                    <span className="occurrence-amount">{line.amount}</span>
                  </button>
                ))}
              </div>
            ) : <EmptyState>{tr('Erfasse hier deine erste Zahlung.', 'Add your first payment here.')}</EmptyState>
          ) : null}
        </div>
      </section>

      {day && !occurrence && !editor ? (
        <Sheet title={formatShortDate(day, true)} close={closeAll}>
          <div className="occurrence-list">
            {dayOccurrences.length ? dayOccurrences.map((o) => <OccurrenceRow key={o.id} occurrence={o} currency={currency} onClick={() => setOccurrence(o)} />)
              : <p className="muted">{tr('Für diesen Tag sind keine Zahlungen geplant.', 'No payments are planned for this day.')}</p>}
            {dayDeadlines.map((s) => (
              <button key={s.id} type="button" className="occurrence-row deadline-row" onClick={() => openEditor({ kind: 'subscription', id: s.id, date: day })}>
                <span className="rec-icon rec-warning" aria-hidden><AlertTriangle size={18} /></span>
                <span className="occurrence-text"><span className="occurrence-title rec-warning">{tr('Kündigungstermin', 'Cancellation deadline')} · {s.serviceName}</span></span>
              </button>
            ))}
          </div>
          <div className="rec-actions">
            <span className="rec-actions-spacer" />
            <button type="button" className="button primary" onClick={() => openEditor({ kind: 'event', date: day })}>{tr('Zahlung hinzufügen', 'Add payment')}</button>
          </div>
        </Sheet>
      ) : null}

      {occurrence && !editor ? (
        <Sheet title={occurrence.title} close={() => { setOccurrence(null); if (!day) focus.restore(); }}>
          <p className={occurrence.direction === 'income' ? 'occurrence-big rec-positive' : 'occurrence-big'}>{signedAmount(occurrence, currency)}</p>
          <dl className="occurrence-facts">
            <div><dt>{tr('Termin', 'Date')}</dt><dd>{formatShortDate(occurrence.date, true)}</dd></div>
            <div><dt>{tr('Kategorie', 'Category')}</dt><dd>{occurrence.category}</dd></div>
            <div><dt>{tr('Wiederholung', 'Repeats')}</dt><dd>{repeatLabel(plan, occurrence)}</dd></div>
            <div><dt>{tr('Betrag', 'Amount')}</dt><dd>{occurrence.estimated ? tr('Geschätzt', 'Estimated') : tr('Fest', 'Fixed')}</dd></div>
            {occurrence.kind === 'subscription' ? (
              <div><dt>{tr('Abonnement', 'Subscription')}</dt><dd>{subscriptionOf(occurrence.recordId)?.serviceName ?? tr('Unbekannt', 'Unknown')}</dd></div>
            ) : null}
          </dl>
          {isInternalRecordId(occurrence.recordId) ? (
            <p className="muted occurrence-hint">
              {tr(
                'Umbuchungen und Darlehen bearbeitest du auf der Startseite unter „Deine Konten“ bzw. „Verliehen & geliehen“.',
                'Edit transfers and loans on the overview under “Your accounts” or “Lent & borrowed”.',
              )}
            </p>
          ) : occurrenceRecordExists ? (
            <div className="rec-actions">
              <span className="rec-actions-spacer" />
              <button type="button" className="button primary" onClick={() => openEditor({ kind: occurrence.kind, id: occurrence.recordId, date: occurrence.date })}>
                {tr('Eintrag bearbeiten', 'Edit entry')}
              </button>
            </div>
          ) : null}
        </Sheet>
      ) : null}

      {editor?.kind === 'event' ? <PaymentEditor key={editor.id ?? 'new'} record={record} date={editor.date} close={closeAll} /> : null}
      {editor?.kind === 'subscription' ? (
        <SubscriptionEditor record={editor.id ? subscriptionOf(editor.id) : null} close={closeAll} />
      ) : null}
      {editor?.kind === 'goal' ? <GoalEditor record={editor.id ? plan.goals.find((g) => g.id === editor.id) ?? null : null} close={closeAll} /> : null}
    </div>
  );
}
