'use client';
// The subscriptions page: every contract with its coming payments, terms, earliest end and advice,
// the billing calendar and the suggestions found in the bookings.
import { AlertTriangle, ChevronDown, ExternalLink } from 'lucide-react';
import Link from 'next/link';
import { useRouter } from 'next/navigation';
import { useId, useMemo, useState } from 'react';
import { todayBerlin, type PlanDate } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { isHttpsAddress, type Plan, type Subscription } from '@/lib/plan';
import type { Occurrence } from '@/lib/occurrences';
import { subscriptionMonthlyEquivalent } from '@/lib/balances';
import { CategoryIcon, EmptyState, Metric, PageHeader, QueryParamHandler, Sheet, formatShortDate, useFocusReturn } from '@/components/ui';
import { usePlan } from '@/features/store';
import { SubscriptionEquivalentExplain } from '@/features/insights';
import { BillingCalendar, RecurringSuggestions, monthTitle } from '@/features/calendar';
import { billingPlatformLabels, isOfficialManageUrl, merchantByKey, purposeLabels } from '@/features/merchants';
import { CancellationDeadlines } from './CancellationDeadlines';
import { CancellationLetterDialog } from './CancellationLetterDialog';
import { SubscriptionEditor } from './SubscriptionEditor';
import { subscriptionAdvice, type AdviceItem } from './advice';
import { longDate } from './format';
import { importanceLabels, usageLabels } from './labels';
import {
  calendarMonths, dateOrUnknown, detailPhaseLine, frequencyLabel, phaseLines, priceChangeWarning, subscriptionLine, subscriptionMetrics,
  subscriptionPageData, type AccountBillings,
} from './page';
import { simulateCancellation } from './simulate';
import { earliestEnd } from './terms';
import './subscriptions.css';

const shownAdvice = 3;

interface ItemProps {
  plan: Plan;
  onLetter: () => void;
  subscription: Subscription;
  info: AccountBillings;
  occurrences: readonly Occurrence[];
  open: boolean;
  onToggle: () => void;
  onEdit: () => void;
  onSimulate: (date: PlanDate) => void;
}

function ManageLink({ subscription }: { subscription: Subscription }) {
  const url = subscription.manageUrl;
  if (!url || !isHttpsAddress(url)) return null;
  const official = isOfficialManageUrl(url, merchantByKey(subscription.merchantKey));
  return (
    <a className="button small ghost" href={url} target="_blank" rel="noopener noreferrer"
      title={official ? tr('Offizielle Seite des Anbieters', 'Official provider page') : tr('Selbst eingetragener Link – Adresse vor dem Öffnen prüfen', 'Link you added yourself – check the address before opening')}>
      <ExternalLink size={14} aria-hidden />
      {official ? tr('Beim Anbieter verwalten', 'Manage at provider') : tr('Verwaltungslink öffnen', 'Open manage link')}
    </a>
  );
}

export function SubscriptionItem({ plan, subscription: s, info, occurrences, open, onToggle, onEdit, onSimulate, onLetter }: ItemProps) {
  const bodyId = useId();
  const asOf = info.window.asOf;
  const money = (cents: number) => formatAmount(cents, info.currency);
  const first = occurrences[0] ?? null;
  const entry = merchantByKey(s.merchantKey);
  const end = earliestEnd(s, asOf);
  const priceWarning = priceChangeWarning(s, asOf);
  const rating = [
    s.classification.purpose ? purposeLabels[s.classification.purpose] : null,
    s.classification.importance ? importanceLabels[s.classification.importance] : null,
    s.classification.usage ? tr('Nutzung ', 'Use ') + usageLabels[s.classification.usage] : null,
    s.classification.workRelevant ? tr('beruflich relevant', 'work-related') : null,
    s.classification.educationRelevant ? tr('Ausbildung/Studium', 'training/studies') : null,
  ].filter((x): x is string => !!x);
  const terms = [
    s.contractStartDate ? [tr('Vertragsbeginn', 'Contract start'), longDate(s.contractStartDate)] : null,
    s.minimumContractEndDate ? [tr('Mindestvertragsende', 'Minimum term ends'), longDate(s.minimumContractEndDate)] : null,
    s.cancellationNoticeDays !== null ? [tr('Kündigungsfrist', 'Notice period'), tr(`${s.cancellationNoticeDays} Tage`, `${s.cancellationNoticeDays} days`)] : null,
    s.cancellationDeadline ? [tr('Spätester Kündigungstermin', 'Latest cancellation date'), longDate(s.cancellationDeadline)] : null,
    s.cancellationEffectiveDate ? [tr('Bestätigtes Ende', 'Confirmed end'), longDate(s.cancellationEffectiveDate)] : null,
  ].filter((x): x is string[] => !!x);
  const onMain = info.accountId === plan.account.id;
  const twelve = occurrences.reduce((sum, o) => sum + o.amountCents, 0);
  return (
    <li className="sub-item" data-open={open ? 'true' : undefined}>
      <button type="button" className="sub-item-head" aria-expanded={open} aria-controls={bodyId} onClick={onToggle}>
        <CategoryIcon text={`${s.serviceName} ${s.category}`} />
        <span className="sub-item-title">
          <strong>{s.serviceName}</strong>
          <span className="muted">{subscriptionLine(s)}</span>
          {s.status === 'cancelled' ? (
            s.cancellationEffectiveDate
              ? <span className="muted">{tr(`Beitragsfrei ab ${longDate(s.cancellationEffectiveDate)}`, `No more fees from ${longDate(s.cancellationEffectiveDate)}`)}</span>
              : <span className="rec-warning">{tr('Ende nicht bestätigt – Beiträge laufen in der Prognose weiter', 'End not confirmed – fees keep running in the forecast')}</span>
          ) : null}
          {priceWarning ? <span className="rec-warning">{priceWarning}</span> : null}
        </span>
        <span className="sub-item-amount">
          <strong className="num">{money(first ? first.amountCents : s.amountCents)}</strong>
          <span className="muted">{first ? formatShortDate(first.date) : tr('Kein Termin', 'No date')}</span>
        </span>
        <ChevronDown size={18} aria-hidden className="sub-item-chevron" />
      </button>
      <div id={bodyId} className="sub-item-body" hidden={!open}>
        <div className="sub-item-inner">
          {s.description || entry?.description ? <p>{s.description || entry?.description}</p> : null}
          {entry ? <p className="muted">{tr(`Als ${entry.name} bestätigt`, `Confirmed as ${entry.name}`)}</p> : null}
          <dl className="sub-facts">
            <div><dt>{tr('Abrechnung', 'Billing')}</dt><dd>{money(s.amountCents)} {frequencyLabel(s)}</dd></div>
            <div><dt>{tr('Nächste Zahlung', 'Next payment')}</dt><dd>{first ? `${money(first.amountCents)} · ${longDate(first.date)}` : tr('Kein Termin im Planungszeitraum', 'No date in the planning period')}</dd></div>
            <div><dt>{tr('Monatlicher Gegenwert', 'Monthly equivalent')}</dt><dd className="num">{money(subscriptionMonthlyEquivalent(s, asOf))}</dd></div>
            <div><dt>{tr('Nächste 12 Monate', 'Next 12 months')}</dt><dd className="num">{money(twelve)}</dd></div>
            {s.billingPlatform ? <div><dt>{tr('Abgerechnet über', 'Billed via')}</dt><dd>{billingPlatformLabels[s.billingPlatform]}</dd></div> : null}
            {rating.length ? <div><dt>{tr('Deine Einordnung', 'Your rating')}</dt><dd>{rating.join(' · ')}</dd></div> : null}
          </dl>
          {(s.pricePhases ?? []).length ? (
            <div className="sub-block">
              <h3>{tr('Preisphasen', 'Price phases')}</h3>
              <ul className="sub-lines">
                {phaseLines(s, asOf, info.currency).map((p) => (
                  <li key={p.key}><span>{p.label}</span><span className={p.ahead ? 'num rec-warning' : 'num'}>{p.amount}</span></li>
                ))}
              </ul>
            </div>
          ) : null}
          <div className="sub-block">
            <h3>{tr('Vertrag und Kündigung', 'Contract and cancellation')}</h3>
            {terms.length ? (
              <dl className="sub-facts">{terms.map(([label, value]) => <div key={label}><dt>{label}</dt><dd>{value}</dd></div>)}</dl>
            ) : <p className="muted">{tr('Keine Vertragsbedingungen hinterlegt.', 'No contract terms saved.')}</p>}
            {end.status === 'active' && end.effectiveDate ? (
              <p>{tr('Frühestes Ende nach erfassten Angaben:', 'Earliest end based on your details:')} <strong>{longDate(end.effectiveDate)}</strong> <span className="muted">{end.basis.join(' ')}</span></p>
            ) : end.status === 'deadline-passed' ? <p className="rec-warning">{end.basis.join(' ')}</p> : null}
          </div>
          <div className="sub-actions">
            <button type="button" className="button small" onClick={onEdit}>{tr('Abonnement bearbeiten', 'Edit subscription')}</button>
            {s.status !== 'cancelled' ? (
              <button type="button" className="button small" onClick={onLetter}>{tr('Kündigungsschreiben erstellen', 'Write cancellation letter')}</button>
            ) : null}
            {onMain && end.status === 'active' && end.effectiveDate ? (
              <button type="button" className="button small" onClick={() => onSimulate(end.effectiveDate!)}>{tr('Kündigung simulieren', 'Simulate cancellation')}</button>
            ) : null}
            <ManageLink subscription={s} />
            <Link className="button small ghost" href="/offers/">{tr('Tarife vergleichen', 'Compare plans')}</Link>
          </div>
        </div>
      </div>
    </li>
  );
}

export function SubscriptionAdviceCard({ items, onSimulate }: { items: AdviceItem[]; onSimulate: (item: AdviceItem) => void }) {
  const [all, setAll] = useState(false);
  const shown = all ? items : items.slice(0, shownAdvice);
  return (
    <section className="rec-card sub-advice" aria-labelledby="sub-advice-title">
      <h2 id="sub-advice-title">{tr('Hinweise zu deinen Abos', 'Tips on your subscriptions')}</h2>
      <p className="muted">
        {tr(
          'Regelbasiert aus deinen Einträgen und Angaben. VELLANORDA kündigt nichts und kennt keine Nutzungsdaten.',
          'Rule-based from your entries. VELLANORDA never cancels anything and knows no usage data.',
        )}
      </p>
      <ul className="sub-advice-list">
        {shown.map((item) => (
          <li key={item.id}>
            <strong>{item.title}</strong>
            <ul>{item.facts.map((f) => <li key={f}>{f}</li>)}</ul>
            {item.goals.filter((g) => (g.monthsEarlier ?? 0) > 0).map((g) => (
              <p key={g.goalId} className="rec-positive">
                {tr(
                  `Legst du den Betrag zurück, erreichst du „${g.title}“ voraussichtlich ${g.monthsEarlier} ${g.monthsEarlier === 1 ? 'Monat' : 'Monate'} früher${g.after ? ` (${longDate(g.after)})` : ''}.`,
                  `If you put the amount aside, you will likely reach “${g.title}” ${g.monthsEarlier} ${g.monthsEarlier === 1 ? 'month' : 'months'} earlier${g.after ? ` (${longDate(g.after)})` : ''}.`,
                )}
              </p>
            ))}
            {item.cancel ? (
              <button type="button" className="button small" onClick={() => onSimulate(item)}>
                {tr(`Kündigung ab ${longDate(item.cancel.effectiveDate)} simulieren`, `Simulate cancelling from ${longDate(item.cancel.effectiveDate)}`)}
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      {items.length > shownAdvice ? (
        <button type="button" className="link-button" aria-expanded={all} onClick={() => setAll((v) => !v)}>
          {all ? tr('Weniger anzeigen', 'Show less') : tr(`Alle ${items.length} Hinweise anzeigen`, `Show all ${items.length} tips`)}
        </button>
      ) : null}
    </section>
  );
}

export function Subscriptions() {
  const { plan } = usePlan();
  const router = useRouter();
  const today = todayBerlin();
  const data = useMemo(() => subscriptionPageData(plan, today), [plan, today]);
  const metrics = useMemo(() => subscriptionMetrics(plan, data), [plan, data]);
  const advice = useMemo(() => subscriptionAdvice(plan, data.projection, data.main.asOf), [plan, data]);
  const months = useMemo(() => calendarMonths(data.projection, data.main.asOf), [data]);
  const [month, setMonth] = useState<PlanDate | null>(null);
  const shownMonth = month && months.includes(month) ? month : months[0];
  const [openItem, setOpenItem] = useState<string | null>(null);
  const [editor, setEditor] = useState<{ id: string | null } | null>(null);
  const [day, setDay] = useState<PlanDate | null>(null);
  const [detail, setDetail] = useState<string | null>(null);
  const [letter, setLetter] = useState<string | null>(null);
  const focus = useFocusReturn();
  const monthSelectId = useId();
  const asOf = data.main.asOf;
  const currency = plan.account.currency || 'EUR';
  const money = (cents: number) => formatAmount(cents, currency);
  const navigate = (path: string) => router.push(path);

  const monthBillings = data.mainBillings.filter((o) => o.date.startsWith(shownMonth.slice(0, 7)));
  const monthDeadlines = plan.subscriptions.filter((s) => s.status === 'active' && s.cancellationDeadline?.startsWith(shownMonth.slice(0, 7)));
  const byId = (id: string) => plan.subscriptions.find((s) => s.id === id) ?? null;

  const openEditor = (id: string | null) => {
    focus.remember();
    setDay(null);
    setDetail(null);
    setEditor({ id });
  };
  const closeAll = () => {
    setEditor(null);
    setDetail(null);
    setDay(null);
    focus.restore();
  };

  const detailSub = detail ? byId(detail) : null;
  const detailInfo = detailSub ? data.accounts.get(detailSub.id) : undefined;
  const dayBillings = day ? monthBillings.filter((o) => o.date === day) : [];
  const dayDeadlines = day ? plan.subscriptions.filter((s) => s.status === 'active' && s.cancellationDeadline === day) : [];

  return (
    <div className="rec-page subscriptions-page">
      <QueryParamHandler handle={(params) => { if (params.has('new') || params.has('add')) setEditor({ id: null }); }} />
      <PageHeader
        title={tr('Abonnements', 'Subscriptions')}
        text={tr('Deine laufenden Verträge, Beiträge und Abrechnungstermine.', 'Your running contracts, fees and billing dates.')}
        action={tr('Abo hinzufügen', 'Add subscription')}
        onAction={() => openEditor(null)}
      />
      <div className="sub-metrics">
        <Metric label={tr('Monatlicher Gegenwert', 'Monthly equivalent')} value={money(metrics.monthlyCents)} />
        <Metric label={tr('Zahlungen in 3 Monaten', 'Payments in 3 months')} value={money(metrics.threeMonthsCents)} />
        <Metric label={tr('Zahlungen in 12 Monaten', 'Payments in 12 months')} value={money(metrics.twelveMonthsCents)} />
      </div>
      <SubscriptionEquivalentExplain plan={plan} asOf={asOf} />
      <CancellationDeadlines subscriptions={plan.subscriptions} asOf={asOf} />
      <RecurringSuggestions />

      <section className="rec-card sub-list-card" aria-labelledby="sub-list-title">
        <div className="card-head">
          <h2 id="sub-list-title">{tr('Meine Abonnements', 'My subscriptions')}</h2>
          <Link className="button small ghost" href="/offers/">{tr('Tarife vergleichen', 'Compare plans')}</Link>
        </div>
        {plan.subscriptions.length ? (
          <ul className="sub-list">
            {plan.subscriptions.map((s) => (
              <SubscriptionItem key={s.id} plan={plan} subscription={s} info={data.accounts.get(s.id)!} occurrences={data.billings.get(s.id) ?? []}
                open={openItem === s.id} onToggle={() => setOpenItem((v) => (v === s.id ? null : s.id))}
                onEdit={() => openEditor(s.id)} onSimulate={(date) => simulateCancellation(navigate, s, date)}
                onLetter={() => setLetter(s.id)} />
            ))}
          </ul>
        ) : (
          <EmptyState>{tr('Mit deinem ersten Abonnement siehst du hier alle fälligen Beiträge.', 'Add your first subscription to see all upcoming fees here.')}</EmptyState>
        )}
      </section>

      {advice.length ? (
        <SubscriptionAdviceCard items={advice} onSimulate={(item) => {
          const target = item.cancel ? byId(item.cancel.subscriptionId) : null;
          if (target && item.cancel) simulateCancellation(navigate, target, item.cancel.effectiveDate);
        }} />
      ) : null}

      <section className="rec-card sub-calendar" aria-labelledby="sub-calendar-title">
        <div className="card-head">
          <h2 id="sub-calendar-title">{tr('Abrechnungskalender', 'Billing calendar')}</h2>
          <select id={monthSelectId} aria-label={tr('Abrechnungsmonat', 'Billing month')} value={shownMonth} onChange={(e) => setMonth(e.target.value)}>
            {months.map((m) => <option key={m} value={m}>{monthTitle(m)}</option>)}
          </select>
        </div>
        <BillingCalendar month={shownMonth} occurrences={monthBillings} asOf={asOf} deadlines={monthDeadlines} select={(date) => { focus.remember(); setDay(date); }} />
      </section>

      {day && !detail && !editor ? (
        <Sheet title={formatShortDate(day, true)} close={closeAll}>
          <div className="occurrence-list">
            {dayBillings.map((o) => (
              <button key={o.id} type="button" className="occurrence-row" onClick={() => setDetail(o.recordId)}>
                <CategoryIcon text={`${o.title} ${o.category}`} />
                <span className="occurrence-text"><span className="occurrence-title">{o.title}</span><span className="occurrence-sub">{tr('Geplante Abbuchung', 'Planned debit')}</span></span>
                <span className="occurrence-amount">{money(o.amountCents)}</span>
              </button>
            ))}
            {dayDeadlines.map((s) => (
              <button key={s.id} type="button" className="occurrence-row" onClick={() => setDetail(s.id)}>
                <span className="rec-icon rec-warning" aria-hidden><AlertTriangle size={18} /></span>
                <span className="occurrence-text"><span className="occurrence-title rec-warning">{tr('Kündigungstermin', 'Cancellation deadline')} · {s.serviceName}</span></span>
              </button>
            ))}
            {dayBillings.length === 0 && dayDeadlines.length === 0 ? (
              <p className="muted">{tr('Für diesen Tag sind keine Abrechnungen oder Fristen geplant.', 'No billing or deadlines are planned for this day.')}</p>
            ) : null}
          </div>
        </Sheet>
      ) : null}

      {detailSub && detailInfo && !editor ? (
        <Sheet title={detailSub.serviceName} close={() => { setDetail(null); if (!day) focus.restore(); }}>
          <p className="muted">{subscriptionLine(detailSub)}</p>
          <p className="occurrence-big">{formatAmount(detailSub.amountCents, detailInfo.currency)} <span className="muted sub-frequency">{frequencyLabel(detailSub)}</span></p>
          <dl className="occurrence-facts">
            <div><dt>{tr('Nächste Abbuchung', 'Next debit')}</dt><dd>{dateOrUnknown(data.billings.get(detailSub.id)?.[0]?.date)}</dd></div>
            <div><dt>{tr('Vertragsbeginn', 'Contract start')}</dt><dd>{dateOrUnknown(detailSub.contractStartDate)}</dd></div>
            <div><dt>{tr('Mindestvertragsende', 'Minimum term ends')}</dt><dd>{dateOrUnknown(detailSub.minimumContractEndDate)}</dd></div>
            <div><dt>{tr('Kündigungstermin', 'Cancellation deadline')}</dt><dd>{dateOrUnknown(detailSub.cancellationDeadline)}</dd></div>
            <div><dt>{tr('Bestätigtes Ende', 'Confirmed end')}</dt><dd>{dateOrUnknown(detailSub.cancellationEffectiveDate)}</dd></div>
            <div>
              <dt>{tr('Kündigungsfrist', 'Notice period')}</dt>
              <dd>{detailSub.cancellationNoticeDays === null ? tr('Unbekannt', 'Unknown') : tr(`${detailSub.cancellationNoticeDays} Tage`, `${detailSub.cancellationNoticeDays} days`)}</dd>
            </div>
          </dl>
          {(detailSub.pricePhases ?? []).length ? (
            <ul className="sub-lines">{detailSub.pricePhases.map((p, i) => <li key={i}>{detailPhaseLine(p, detailInfo.currency)}</li>)}</ul>
          ) : null}
          {detailSub.notes ? <p className="sub-notes">{detailSub.notes}</p> : null}
          <div className="rec-actions">
            <span className="rec-actions-spacer" />
            <button type="button" className="button primary" onClick={() => openEditor(detailSub.id)}>{tr('Abonnement bearbeiten', 'Edit subscription')}</button>
          </div>
        </Sheet>
      ) : null}

      {letter && byId(letter) ? (
        <CancellationLetterDialog subscription={byId(letter)!} asOf={data.accounts.get(letter)?.window.asOf ?? asOf} close={() => setLetter(null)} />
      ) : null}
      {editor ? <SubscriptionEditor key={editor.id ?? 'new'} record={editor.id ? byId(editor.id) : null} close={closeAll} /> : null}
    </div>
  );
}
