'use client';
// The budgets page: monthly limits per category measured against the booked spending.
import { useMemo, useState, useSyncExternalStore, type FormEvent } from 'react';
import { ZodError } from 'zod';
import { addMonths, todayBerlin } from '@/lib/dates';
import { localeTag, tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import { EmptyState, Field, FormActions, MoneyInput, PageHeader, Sheet, useFormErrors } from '@/components/ui';
import { usePlan } from '@/features/store';
import { categoryRulesStorageKey, defaultStorage, readCategoryRules, type CategoryRule } from '@/features/categories';
import {
  budgetNearRatio, budgetStatus, budgetsStorageKey, checkBudgetDraft, readBudgetsState, saveBudgets, type Budget, type BudgetField, type BudgetsRead,
} from './budgets';
import { topSpendingCategories } from './spending';
import './budgets.css';

const defaultSuggestions = ['Lebensmittel', 'Essen & Trinken', 'Shopping', 'Mobilität', 'Freizeit', 'Drogerie & Gesundheit', 'Streaming', 'Gaming', 'Sonstiges'];

function monthTitle(month: string): string {
  return new Intl.DateTimeFormat(localeTag(), { month: 'long', year: 'numeric', timeZone: 'UTC' }).format(new Date(`${month}-01T00:00:00Z`));
}

// Stored device settings read through the external-store hook: the server renders the defaults,
// the page follows saves here and changes made in other windows.
const storedListeners = new Set<() => void>();

function subscribeStored(listener: () => void): () => void {
  storedListeners.add(listener);
  globalThis.addEventListener?.('storage', listener);
  return () => {
    storedListeners.delete(listener);
    globalThis.removeEventListener?.('storage', listener);
  };
}

function notifyStored(): void {
  for (const listener of [...storedListeners]) listener();
}

function rawValue(key: string): string | null {
  try {
    return defaultStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function cachedReader<T>(key: string, read: () => T): () => T {
  let cache: { raw: string | null; value: T } | null = null;
  return () => {
    const raw = rawValue(key);
    if (!cache || cache.raw !== raw) cache = { raw, value: read() };
    return cache.value;
  };
}

const budgetsSnapshot = cachedReader(budgetsStorageKey, () => readBudgetsState());
const rulesSnapshot = cachedReader(categoryRulesStorageKey, () => readCategoryRules());
const serverBudgets: BudgetsRead = { budgets: [], status: 'ok', message: null };
const serverRules: CategoryRule[] = [];

interface Editing {
  index: number | null;
}

export function Budgets() {
  const { plan } = usePlan();
  const stored = useSyncExternalStore(subscribeStored, budgetsSnapshot, () => serverBudgets);
  const rules = useSyncExternalStore(subscribeStored, rulesSnapshot, () => serverRules);
  const budgets = stored.budgets;
  const unreadable = stored.message;
  const [lastMonth, setLastMonth] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [error, setError] = useState('');
  const { formRef, errors: fieldErrors, show: showFieldErrors, clear: clearFieldErrors } = useFormErrors<BudgetField>();
  const today = todayBerlin();
  const month = (lastMonth ? addMonths(today, -1) : today).slice(0, 7);
  const currency = plan.account.currency;

  const statuses = useMemo(() => budgetStatus(plan, month, budgets, rules), [plan, month, budgets, rules]);
  const hasSpending = statuses.some((s) => s.spentCents !== null);

  const suggestions = useMemo(() => {
    if (!editing) return [];
    const months = [0, -1, -2].map((n) => addMonths(today, n).slice(0, 7));
    const taken = new Set(budgets.filter((_, i) => i !== editing.index).map((b) => b.category.trim().toLowerCase()));
    const seen = new Set<string>();
    return [...topSpendingCategories(plan, months, rules), ...defaultSuggestions].filter((c) => {
      const key = c.trim().toLowerCase();
      if (seen.has(key) || taken.has(key)) return false;
      seen.add(key);
      return true;
    });
  }, [editing, budgets, plan, rules, today]);

  const store = (next: Budget[], replaceUnreadable = false): boolean => {
    try {
      saveBudgets(next, { replaceUnreadable });
      notifyStored();
      return true;
    } catch (e) {
      if (e instanceof ZodError) setError(tr('Das Budget konnte nicht gespeichert werden.', 'The budget could not be saved.'));
      else setError(e instanceof Error ? e.message : String(e));
      return false;
    }
  };

  const pending = (form: HTMLFormElement): Budget[] | null => {
    const data = new FormData(form);
    const checked = checkBudgetDraft(String(data.get('category') ?? ''), String(data.get('limit') ?? ''), budgets, editing?.index ?? null);
    if (!showFieldErrors(checked.errors)) return null;
    if (checked.listError) setError(checked.listError);
    return checked.list;
  };

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError('');
    const next = pending(event.currentTarget);
    if (next && store(next)) setEditing(null);
  };

  const replaceStored = (form: HTMLFormElement | null) => {
    setError('');
    const next = form ? pending(form) : null;
    if (next && store(next, true)) setEditing(null);
  };

  const current = editing && editing.index !== null ? budgets[editing.index] : null;

  return (
    <div className="rec-page budgets-page">
      <PageHeader
        title="Budgets"
        text={tr(
          'Leg fest, wie viel du pro Monat für eine Kategorie ausgeben willst. Gezählt werden deine gebuchten Ausgaben – die Prognose bleibt davon unberührt.',
          'Set how much you want to spend per month in a category. Your booked spending counts – the forecast is not affected.',
        )}
        action={tr('Budget anlegen', 'Add budget')}
        onAction={() => {
          setError('');
          clearFieldErrors();
          setEditing({ index: null });
        }}
      />
      {unreadable ? <p role="alert" className="budgets-notice">{unreadable}</p> : null}
      {budgets.length === 0 ? (
        <EmptyState>
          {tr(
            `Noch keine Budgets. Lege zum Beispiel „Essen & Trinken: 200 €“ an – du bekommst einen Hinweis, wenn ${Math.round(budgetNearRatio * 100)} % erreicht sind.`,
            `No budgets yet. Create one, e.g. “Essen & Trinken: 200 €” – you get a notice when ${Math.round(budgetNearRatio * 100)} % is reached.`,
          )}
        </EmptyState>
      ) : (
        <>
          <div role="group" aria-label={tr('Monat', 'Month')} className="budgets-month">
            <button type="button" aria-pressed={!lastMonth} onClick={() => setLastMonth(false)}>{tr('Dieser Monat', 'This month')}</button>
            <button type="button" aria-pressed={lastMonth} onClick={() => setLastMonth(true)}>{tr('Letzter Monat', 'Last month')}</button>
          </div>
          <section className="rec-card budgets-card" aria-label={tr(`Budgets im ${monthTitle(month)}`, `Budgets in ${monthTitle(month)}`)}>
            <h2>{monthTitle(month)}</h2>
            {!hasSpending ? (
              <p>
                {tr(
                  'Für diesen Monat gibt es noch keine gebuchten Ausgaben. Budgets füllen sich, sobald du Kontoauszüge einliest oder deine Bank verbindest.',
                  'There is no booked spending for this month yet. Budgets fill up as soon as you import bank statements or connect your bank.',
                )}{' '}
                <a href="/banks/">{tr('Bankverbindung', 'Bank connection')}</a>
              </p>
            ) : null}
            {statuses.map((s, index) => {
              const percent = s.ratio === null ? 0 : Math.min(100, Math.round(100 * s.ratio));
              const left =
                s.spentCents === null
                  ? tr('noch keine Buchungen', 'no bookings yet')
                  : s.state === 'over'
                    ? tr(`${formatAmount(-(s.leftCents ?? 0), currency)} drüber`, `${formatAmount(-(s.leftCents ?? 0), currency)} over`)
                    : tr(`noch ${formatAmount(s.leftCents ?? 0, currency)}`, `${formatAmount(s.leftCents ?? 0, currency)} left`);
              return (
                <button
                  key={`${s.category}-${index}`}
                  type="button"
                  className="budget-row"
                  data-state={s.state ?? 'unknown'}
                  aria-label={tr(`Budget ${s.category} bearbeiten`, `Edit budget ${s.category}`)}
                  onClick={() => {
                    setError('');
                    clearFieldErrors();
                    setEditing({ index });
                  }}
                >
                  <span className="budget-row-category">{s.category}</span>
                  <span className="budget-row-left">{left}</span>
                  <span
                    role="progressbar"
                    aria-valuemin={0}
                    aria-valuemax={100}
                    aria-valuenow={percent}
                    aria-label={tr(`${s.category}: ${percent} % des Budgets`, `${s.category}: ${percent} % of the budget`)}
                    className="budget-progress"
                  >
                    <span style={{ width: `${percent}%` }} />
                  </span>
                  <span className="budget-row-amounts">
                    {s.spentCents === null ? '–' : formatAmount(s.spentCents, currency)} {tr('von', 'of')} {formatAmount(s.limitCents, currency)}
                  </span>
                </button>
              );
            })}
          </section>
        </>
      )}
      {editing ? (
        <Sheet title={current ? tr('Budget bearbeiten', 'Edit budget') : tr('Budget anlegen', 'Add budget')} close={() => setEditing(null)}>
          {/* The editor's own checks give the bilingual messages, so the browser's are off. */}
          <form onSubmit={onSubmit} id="budget-editor" className="budget-form" noValidate ref={formRef}>
            <Field label={tr('Kategorie', 'Category')} error={fieldErrors.category} hint={tr(
              'Die Kategorie muss so heißen wie in deinen Ausgaben, z. B. „Lebensmittel“. Eigene Kategorien legst du über Regeln in den Einstellungen fest.',
              'The category must match the name in your spending, e.g. “Lebensmittel”. Set your own categories with rules in the settings.',
            )}>
              <input name="category" required maxLength={60} defaultValue={current?.category ?? ''} list="budget-category-suggestions" autoComplete="off" />
            </Field>
            <datalist id="budget-category-suggestions">
              {suggestions.map((c) => <option key={c} value={c} />)}
            </datalist>
            <MoneyInput name="limit" label={tr('Limit pro Monat', 'Limit per month')} value={current?.limitCents ?? null} error={fieldErrors.limit} />
            {error ? (
              <p role="alert" className="budget-error">
                {error}
                {unreadable && error === unreadable ? (
                  <>
                    {' '}
                    <button type="button" className="button ghost" onClick={() => replaceStored(document.getElementById('budget-editor') as HTMLFormElement | null)}>
                      {tr('Gespeicherte Budgets ersetzen', 'Replace the stored budgets')}
                    </button>
                  </>
                ) : null}
              </p>
            ) : null}
            <FormActions
              close={() => setEditing(null)}
              onDelete={
                current && editing.index !== null
                  ? () => {
                      setError('');
                      if (store(budgets.filter((_, i) => i !== editing.index))) setEditing(null);
                    }
                  : undefined
              }
            />
          </form>
        </Sheet>
      ) : null}
    </div>
  );
}

