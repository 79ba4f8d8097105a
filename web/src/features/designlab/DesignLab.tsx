'use client';
// Three alternative dashboard designs side by side on one fixed sample plan. Reached only by its
// address; German only; stores nothing and never touches the user's plan.
import { useMemo, useState, useSyncExternalStore, useEffect, type ReactNode } from 'react';
import { useSearchParams } from 'next/navigation';
import clsx from 'clsx';
import { CategoryIcon, EmptyState, Field, Metric, Modal, PageHeader } from '@/components/ui';
import { formatMoneyIn } from '@/lib/money';
import { occurrencesBetween } from '@/lib/occurrences';
import { BalanceForecastChart } from '@/features/chart/BalanceForecastChart';
import type { ChartRange } from '@/features/chart/model';
import { applyTheme, readTheme, type ThemeId } from '@/features/theme';
import {
  allocation, buildSamplePlan, labFigures, labStart, labVariants, quickScenarios, readLabTheme, readVariant, scenarioChanges,
  spendVerdict, type LabFigures, type LabVariant, type QuickScenario, type SpendVerdict,
} from './sample';
import './designlab.css';

const euro = (cents: number) => formatMoneyIn('de-DE', cents);
const dayFormat = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: 'short', timeZone: 'UTC' });
const longDayFormat = new Intl.DateTimeFormat('de-DE', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
const day = (date: string) => dayFormat.format(new Date(`${date}T12:00:00Z`));
const longDay = (date: string) => longDayFormat.format(new Date(`${date}T12:00:00Z`));

function subscribeTheme(changed: () => void): () => void {
  const observer = new MutationObserver(changed);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
  return () => observer.disconnect();
}
const shownTheme = () => document.documentElement.getAttribute('data-theme') ?? '';

function verdictText(variant: LabVariant, verdict: NonNullable<SpendVerdict>): string {
  const rest = euro(Math.abs(verdict.restCents));
  if (variant === 'editorial') return verdict.fits ? `Sicher möglich — es bleiben ${rest} frei verfügbar` : `Unterschreitet deinen Puffer um ${rest}`;
  if (variant === 'horizon') return verdict.fits ? `Passt ins Budget · ${rest} übrig` : `Greift Puffer an (${rest} darunter)`;
  return verdict.fits ? `${rest} verbleibend` : `${rest} unter Sicherheitspuffer`;
}

interface LabParts {
  variant: LabVariant;
  figures: LabFigures;
  hero: ReactNode;
  balances: ReactNode;
  chart: ReactNode;
  chips: ReactNode;
  upcoming: ReactNode;
  spendTest: ReactNode;
}

export function DesignLab() {
  const params = useSearchParams();
  const variantParam = params.get('v');
  const themeParam = params.get('theme');
  const [chosen, setChosen] = useState<{ param: string | null; variant: LabVariant } | null>(null);
  const variant = chosen && chosen.param === variantParam ? chosen.variant : readVariant(variantParam);
  const plan = useMemo(() => buildSamplePlan(), []);
  const [scenario, setScenario] = useState<QuickScenario>('base');
  const [range, setRange] = useState<ChartRange>(12);
  const [spendText, setSpendText] = useState('240,00');
  const [safeOpen, setSafeOpen] = useState(false);
  const [dayShown, setDayShown] = useState<string | null>(null);
  const theme = useSyncExternalStore(subscribeTheme, shownTheme, () => '');

  useEffect(() => {
    applyTheme(readLabTheme(themeParam) ?? readTheme(), { animate: false, persist: false });
  }, [themeParam]);

  const changes = useMemo(() => scenarioChanges(scenario), [scenario]);
  const figures = useMemo(() => labFigures(plan, changes), [plan, changes]);
  const safeCents = figures.safe.amountCents;
  const verdict = spendVerdict(spendText, safeCents);

  const switchTheme = (next: ThemeId) => applyTheme(next, { animate: true, persist: false });

  const parts: LabParts = {
    variant,
    figures,
    hero: (
      <div className="lab-hero">
        <span className="lab-eyebrow">Frei verfügbar bis {day(figures.safe.endDate)}</span>
        <button type="button" className="lab-hero-amount" onClick={() => setSafeOpen(true)} aria-haspopup="dialog">
          {safeCents === null ? 'Offen' : euro(safeCents)}
        </button>
        <span className="lab-hint">Safe-to-Spend · Herleitung antippen</span>
      </div>
    ),
    balances: (
      <div className="lab-metrics">
        <Metric label="Kontostand heute" value={euro(figures.todayCents)} />
        <Metric label="Sicherheitspuffer" value={euro(figures.bufferCents)} />
        <Metric label={variant === 'linear' ? '30 Tage' : 'Stand in 30 Tagen'} value={euro(figures.in30Cents)} tone={figures.in30Cents < figures.bufferCents ? 'warn' : undefined} />
        <Metric label="In 6 Monaten" value={euro(figures.in6MonthsCents)} />
        <Metric label="In 12 Monaten" value={euro(figures.in12MonthsCents)} />
      </div>
    ),
    chart: <BalanceForecastChart plan={plan} changes={changes} hero range={range} setRange={setRange} fromDate={labStart} />,
    chips: (
      <div className="lab-chips" role="group" aria-label="Schnelle Szenarien">
        {quickScenarios.map((q) => (
          <button key={q.id} type="button" className={clsx('lab-chip', scenario === q.id && 'active')} aria-pressed={scenario === q.id} onClick={() => setScenario(q.id)}>
            {q.label}
          </button>
        ))}
      </div>
    ),
    upcoming: figures.upcoming.length === 0 ? <EmptyState>Keine Abbuchungen im Zeitraum.</EmptyState> : (
      <ul className="lab-upcoming">
        {figures.upcoming.map((u) => (
          <li key={u.occurrence.id}>
            <button type="button" className="lab-upcoming-row" onClick={() => setDayShown(u.occurrence.date)} aria-haspopup="dialog">
              <CategoryIcon text={`${u.occurrence.category} ${u.occurrence.title}`} />
              <span className="lab-upcoming-title">{u.occurrence.title}<small>{day(u.occurrence.date)} · {u.kind}</small></span>
              <strong>−{euro(u.occurrence.amountCents)}</strong>
            </button>
          </li>
        ))}
      </ul>
    ),
    spendTest: (
      <div className="lab-spend">
        <Field label="Kann ich mir das leisten? Betrag">
          <input type="text" inputMode="decimal" autoComplete="off" value={spendText} onChange={(e) => setSpendText(e.target.value)} />
        </Field>
        {verdict && (
          <p className={clsx('lab-verdict', verdict.fits ? 'fits' : 'short')} role="status">{verdictText(variant, verdict)}</p>
        )}
      </div>
    ),
  };

  return (
    <div className="design-lab" lang="de" data-variant={variant}>
      <PageHeader title="Design Lab" text="Drei Entwürfe des Dashboards auf einem festen Beispielplan, gerechnet mit der echten Prognose." />
      <div className="lab-toolbar">
        <div className="lab-tabs" role="tablist" aria-label="Varianten">
          {labVariants.map((v) => (
            <button key={v.id} type="button" role="tab" aria-selected={variant === v.id} className={clsx('lab-tab', variant === v.id && 'active')}
              onClick={() => setChosen({ param: variantParam, variant: v.id })}>
              {v.label}
            </button>
          ))}
        </div>
        <div className="lab-themes" role="group" aria-label="Thema">
          <button type="button" className="button" aria-pressed={theme !== 'light'} onClick={() => switchTheme('obsidian')}>Dunkel</button>
          <button type="button" className="button" aria-pressed={theme === 'light'} onClick={() => switchTheme('light')}>Hell</button>
        </div>
      </div>
      <section role="tabpanel" aria-label={labVariants.find((v) => v.id === variant)?.label} className={`lab-variant lab-${variant}`}>
        {variant === 'linear' && <LinearVariant {...parts} openDay={setDayShown} />}
        {variant === 'editorial' && <EditorialVariant {...parts} plan={plan} />}
        {variant === 'horizon' && <HorizonVariant {...parts} />}
      </section>
      <SafeDrawer open={safeOpen} onClose={() => setSafeOpen(false)} figures={figures} />
      <DayDrawer date={dayShown} onClose={() => setDayShown(null)} figures={figures} plan={plan} changes={changes} />
    </div>
  );
}

function LinearVariant(props: LabParts & { openDay: (date: string) => void }) {
  const { figures } = props;
  return (
    <div className="lab-grid">
      <div className="lab-panel lab-span">{props.hero}{props.balances}</div>
      <div className="lab-panel lab-span">{props.chips}{props.chart}</div>
      <div className="lab-panel lab-span">
        <h2>Nächste Abbuchungen</h2>
        <div className="lab-table-wrap">
          <table className="lab-table">
            <thead><tr><th scope="col">Fällig</th><th scope="col">Posten</th><th scope="col">Art</th><th scope="col">Betrag</th><th scope="col">Stand danach</th></tr></thead>
            <tbody>
              {figures.upcoming.map((u) => (
                <tr key={u.occurrence.id}>
                  <td><button type="button" className="link-button" onClick={() => props.openDay(u.occurrence.date)}>{day(u.occurrence.date)}</button></td>
                  <td>{u.occurrence.title}</td>
                  <td>{u.kind}</td>
                  <td className="num">−{euro(u.occurrence.amountCents)}</td>
                  <td className="num">{euro(u.balanceAfterCents)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <p className="lab-hint">Abonnements gesamt: {euro(figures.subscriptionsMonthlyCents)} pro Monat</p>
      </div>
      <div className="lab-panel">{props.spendTest}</div>
      <div className="lab-panel">{props.upcoming}</div>
    </div>
  );
}

function EditorialVariant(props: LabParts & { plan: ReturnType<typeof buildSamplePlan> }) {
  const { figures } = props;
  const goal = props.plan.goals[0];
  const reserved = figures.safe.bufferCents + figures.safe.goalSavedCents + figures.safe.goalInstallmentCents;
  const progress = goal ? Math.min(100, Math.round((goal.alreadySavedCents / Math.max(1, goal.targetAmountCents)) * 100)) : 0;
  return (
    <div className="lab-editorial-body">
      <div className="lab-panel lab-quiet">
        {props.hero}
        <p className="lab-lead">Für Puffer und Sparziel zurückgelegt: <strong>{euro(reserved)}</strong>.</p>
        {props.balances}
      </div>
      {goal && (
        <div className="lab-panel">
          <h2>{goal.title}</h2>
          <div className="lab-progress" role="progressbar" aria-label={`Fortschritt ${goal.title}`} aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress}>
            <span style={{ width: `${progress}%` }} />
          </div>
          <p className="lab-hint">{euro(goal.alreadySavedCents)} von {euro(goal.targetAmountCents)} · {euro(goal.monthlyContributionCents)} pro Monat</p>
        </div>
      )}
      <div className="lab-panel">{props.chips}{props.chart}</div>
      <div className="lab-panel"><h2>Demnächst</h2>{props.upcoming}</div>
      <div className="lab-panel">{props.spendTest}</div>
    </div>
  );
}

function HorizonVariant(props: LabParts) {
  const { figures } = props;
  const split = allocation(figures.safe.amountCents, figures.bufferCents, figures.todayCents);
  const width = (n: number) => `${Math.min(100, n)}%`;
  return (
    <div className="lab-grid lab-deck">
      <div className="lab-panel lab-span">
        {props.hero}
        <div className="lab-allocation" aria-label="Aufteilung des Kontostands">
          <div className="lab-bar" aria-hidden>
            <span className="free" style={{ width: width(split.free) }} />
            <span className="buffer" style={{ width: width(split.buffer) }} />
            <span className="planned" style={{ width: width(split.planned) }} />
          </div>
          <ul>
            <li><i className="free" aria-hidden />Frei {split.free} %</li>
            <li><i className="buffer" aria-hidden />Puffer {split.buffer} %</li>
            <li><i className="planned" aria-hidden />Verplant {split.planned} %</li>
          </ul>
          <p className="lab-hint">Zusätzliche Reserve: Tagesgeld-Reserve {euro(figures.reserveCents)}</p>
        </div>
      </div>
      <div className="lab-panel lab-span">{props.balances}</div>
      <div className="lab-panel lab-span">{props.chips}{props.chart}</div>
      <div className="lab-panel"><h2>Demnächst</h2>{props.upcoming}</div>
      <div className="lab-panel">{props.spendTest}</div>
    </div>
  );
}

function SafeDrawer({ open, onClose, figures }: { open: boolean; onClose: () => void; figures: LabFigures }) {
  const s = figures.safe;
  const rows: [string, number][] = [
    [`Kontostand am ${day(s.startDate)}`, s.openingCents],
    ['− geplante Abbuchungen', -s.scheduledCents],
    ['− geschätzte Alltagsausgaben', -s.estimatedCents],
    ['− Rücklage für Sparziele', -(s.goalSavedCents + s.goalInstallmentCents)],
    [`Tiefster Stand bis ${day(s.endDate)}`, s.lowestCents],
    ['− Sicherheitspuffer', -s.bufferCents],
  ];
  return (
    <Modal open={open} onClose={onClose} title="Safe-to-Spend Herleitung" variant="drawer">
      <dl className="lab-derivation" lang="de">
        {rows.map(([label, cents]) => (
          <div key={label}><dt>{label}</dt><dd>{euro(cents)}</dd></div>
        ))}
        <div className="total"><dt>Frei verfügbar (Safe-to-Spend)</dt><dd>{s.amountCents === null ? 'Offen' : euro(s.amountCents)}</dd></div>
      </dl>
    </Modal>
  );
}

function DayDrawer({ date, onClose, figures, plan, changes }: {
  date: string | null; onClose: () => void; figures: LabFigures; plan: ReturnType<typeof buildSamplePlan>; changes: ReturnType<typeof scenarioChanges>;
}) {
  const balance = date ? figures.projection.days.find((d) => d.date === date) : undefined;
  const items = date ? occurrencesBetween(plan, date, date, changes) : [];
  return (
    <Modal open={date !== null} onClose={onClose} title={date ? longDay(date) : ''} description="Kontextansicht aller Buchungen an diesem Kalendertag." variant="drawer">
      {balance && (
        <dl className="lab-derivation" lang="de">
          <div><dt>Stand morgens</dt><dd>{euro(balance.openingCents)}</dd></div>
          {items.map((o) => (
            <div key={o.id}><dt>{o.title}</dt><dd>{o.direction === 'income' ? '+' : '−'}{euro(o.amountCents)}</dd></div>
          ))}
          <div className="total"><dt>Stand abends</dt><dd>{euro(balance.closingCents)}</dd></div>
        </dl>
      )}
    </Modal>
  );
}
