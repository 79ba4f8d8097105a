'use client';
import clsx from 'clsx';
import {
  CalendarDays, Coins, Dumbbell, Flag, House, Music, Plus, ShieldCheck, ShoppingBasket, Smartphone, TramFront, Tv,
  WalletCards, Wifi, type LucideIcon,
} from 'lucide-react';
import {
  cloneElement, isValidElement, useCallback, useEffect, useId, useRef, useState, type ReactElement, type ReactNode, type RefObject,
} from 'react';
import { tr } from '@/lib/i18n';
import {
  accountOptions, amountPattern, categoryIconName, moneyInputText, type CategoryIconName, type FieldErrors,
  type PlanAccounts,
} from './kit';

// The form-field pattern every editor follows:
//
//   const { formRef, errors, show } = useFormErrors<'category' | 'limit'>();
//   const onSubmit = (e) => { e.preventDefault(); const checked = check(...); if (!show(checked.errors)) return; save(checked.entry); };
//   <form ref={formRef} onSubmit={onSubmit} noValidate>
//     <Field label="Kategorie" error={errors.category} hint="…"><input name="category" /></Field>
//     <MoneyInput name="limit" label="Limit" error={errors.limit} />
//
// The checks live in a pure function beside the feature (e.g. `checkBudgetDraft`), with a table test.
//
// Each field shows one precise message for its own fault, tied to its control with aria-describedby
// and marked aria-invalid; after a refused submit the first invalid field takes focus. Messages that
// belong to no field (storage, list limits) go into one alert line above the actions.

interface FieldWiring {
  labelId: string;
  hintId: string | undefined;
  errorId: string | undefined;
  /** Props for the control: named by the label text alone, described by hint and error. */
  control: { 'aria-labelledby': string; 'aria-describedby'?: string; 'aria-invalid'?: true };
}

function useFieldWiring(error: string | null | undefined, hint: ReactNode): FieldWiring {
  const id = useId();
  const labelId = `${id}-label`;
  const hintId = hint ? `${id}-hint` : undefined;
  const errorId = error ? `${id}-error` : undefined;
  const describedBy = [errorId, hintId].filter(Boolean).join(' ');
  return {
    labelId, hintId, errorId,
    control: { 'aria-labelledby': labelId, ...(describedBy ? { 'aria-describedby': describedBy } : {}), ...(error ? { 'aria-invalid': true as const } : {}) },
  };
}

function FieldNotes({ wiring, hint, error }: { wiring: FieldWiring; hint: ReactNode; error: string | null | undefined }) {
  return (
    <>
      {error ? <span className="rec-field-error" id={wiring.errorId}>{error}</span> : null}
      {hint ? <span className="rec-field-hint" id={wiring.hintId}>{hint}</span> : null}
    </>
  );
}

export interface FieldProps {
  label: ReactNode;
  /** The control: one input, select or textarea gets the label, hint and error wired to it. */
  children: ReactNode;
  wide?: boolean;
  /** What is wrong with this field's value, in the current language. */
  error?: string | null;
  /** A lasting hint below the control. */
  hint?: ReactNode;
}

export function Field({ label, children, wide = false, error, hint }: FieldProps) {
  const wiring = useFieldWiring(error, hint);
  const control = isValidElement(children) && typeof children.type === 'string'
    ? cloneElement(children as ReactElement<Record<string, unknown>>, wiring.control)
    : children;
  return (
    <label className={clsx('rec-field', wide && 'rec-wide')}>
      <span className="rec-field-label" id={wiring.labelId}>{label}</span>
      {control}
      <FieldNotes wiring={wiring} hint={hint} error={error} />
    </label>
  );
}

/** The accessibility attributes that name a control by its label and tie it to the sentence of its failed check. */
export type CheckedProps = FieldWiring['control'];

/**
 * A field whose control is not one plain element: `children` renders it with the attributes it is
 * given (named by the label alone, marked invalid and described by the sentence of its failed check,
 * which stands right below it and is announced).
 */
export function CheckedField({ label, error, hint, wide = false, children }: {
  label: ReactNode; error?: string | null; hint?: ReactNode; wide?: boolean; children: (props: CheckedProps) => ReactNode;
}) {
  const wiring = useFieldWiring(error, hint);
  return (
    <div className={clsx('rec-checked', wide && 'rec-wide')}>
      <label className="rec-field">
        <span className="rec-field-label" id={wiring.labelId}>{label}</span>
        {children(wiring.control)}
      </label>
      {error ? <span id={wiring.errorId} className="rec-field-error" role="alert">{error}</span> : null}
      {hint ? <span className="rec-field-hint" id={wiring.hintId}>{hint}</span> : null}
    </div>
  );
}

export interface FormErrors<K extends string> {
  formRef: RefObject<HTMLFormElement | null>;
  errors: FieldErrors<K>;
  /** Shows the messages of one submit (and focuses the first invalid field); true when there are none. */
  show: (errors: FieldErrors<K>) => boolean;
  /** Removes every field message, e.g. when the editor opens again. */
  clear: () => void;
}

/** Field messages of one form, with focus on the first invalid field after every refused submit. */
export function useFormErrors<K extends string>(): FormErrors<K> {
  const formRef = useRef<HTMLFormElement>(null);
  const [state, setState] = useState<{ errors: FieldErrors<K>; attempt: number }>({ errors: {}, attempt: 0 });
  useEffect(() => {
    if (state.attempt > 0) formRef.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus();
  }, [state.attempt]);
  const show = useCallback((errors: FieldErrors<K>) => {
    const refused = Object.values(errors).some(Boolean);
    setState((s) => ({ errors, attempt: refused ? s.attempt + 1 : s.attempt }));
    return !refused;
  }, []);
  const clear = useCallback(() => setState((s) => ({ errors: {}, attempt: s.attempt })), []);
  return { formRef, errors: state.errors, show, clear };
}

export interface MoneyInputProps {
  name: string;
  label: string;
  value?: number | null;
  required?: boolean;
  negative?: boolean;
  error?: string | null;
  hint?: ReactNode;
}

export function MoneyInput({ name, label, value, required = true, negative = false, error, hint }: MoneyInputProps) {
  const wiring = useFieldWiring(error, hint);
  return (
    <label className="rec-field">
      <span className="rec-field-label" id={wiring.labelId}>{label}</span>
      <span className="rec-money">
        <input
          name={name}
          type="text"
          inputMode="decimal"
          autoComplete="off"
          maxLength={16}
          pattern={amountPattern(negative)}
          title={tr('Betrag in Euro, z. B. 12,50 oder 1.234,00', 'Amount in euros, e.g. 12.50 or 1,234.00')}
          {...wiring.control}
          required={required}
          defaultValue={moneyInputText(value)}
        />
        <span className="rec-money-unit" aria-hidden>€</span>
      </span>
      <FieldNotes wiring={wiring} hint={hint} error={error} />
    </label>
  );
}

export function FormActions({ close, onDelete, saveLabel }: { close: () => void; onDelete?: () => void; saveLabel?: string }) {
  return (
    <div className="rec-actions">
      {onDelete ? <button type="button" className="button danger" onClick={onDelete}>{tr('Löschen', 'Delete')}</button> : null}
      <span className="rec-actions-spacer" />
      <button type="button" className="button ghost" onClick={close}>{tr('Abbrechen', 'Cancel')}</button>
      <button type="submit" className="button primary">{saveLabel ?? tr('Speichern', 'Save')}</button>
    </div>
  );
}

export function EmptyState({ children }: { children: ReactNode }) {
  return (
    <div className="rec-empty">
      <CalendarDays size={22} strokeWidth={1.6} aria-hidden />
      <p>{children}</p>
    </div>
  );
}

export function PageHeader({ title, text, action, onAction }: { title: ReactNode; text?: ReactNode; action?: string; onAction?: () => void }) {
  return (
    <header className="rec-page-head">
      <div>
        <h1>{title}</h1>
        {text ? <p>{text}</p> : null}
      </div>
      {onAction ? (
        <button type="button" className="button primary" onClick={onAction}>
          <Plus size={17} strokeWidth={2} aria-hidden />
          {action}
        </button>
      ) : null}
    </header>
  );
}

export function Metric({ label, value, tone }: { label: ReactNode; value: ReactNode; tone?: string }) {
  return (
    <div className="rec-metric">
      <span>{label}</span>
      <strong className={tone ? `rec-${tone}` : undefined}>{value}</strong>
    </div>
  );
}

const categoryIcons: Record<CategoryIconName, LucideIcon> = {
  house: House, 'shield-check': ShieldCheck, music: Music, tv: Tv, wifi: Wifi, smartphone: Smartphone,
  'shopping-basket': ShoppingBasket, 'tram-front': TramFront, flag: Flag, dumbbell: Dumbbell, coins: Coins, 'wallet-cards': WalletCards,
};

export function CategoryIcon({ text, tone = 'neutral' }: { text: string; tone?: string }) {
  const Icon = categoryIcons[categoryIconName(text)];
  return (
    <span className={`rec-icon rec-${tone}`} aria-hidden>
      <Icon size={19} strokeWidth={1.65} />
    </span>
  );
}

export function AccountSelect({ plan, value }: { plan: PlanAccounts; value?: string | null }) {
  if (!plan.accounts || plan.accounts.length === 0) return null;
  const options = accountOptions(plan);
  const selected = value && options.some((o) => o.id === value) ? value : plan.account.id;
  return (
    <Field label={tr('Konto', 'Account')}>
      <select name="account" defaultValue={selected}>
        {options.map((o) => <option key={o.id} value={o.id}>{o.label}</option>)}
      </select>
    </Field>
  );
}
