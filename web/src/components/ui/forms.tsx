'use client';
import clsx from 'clsx';
import {
  CalendarDays, Coins, Dumbbell, Flag, House, Music, Plus, ShieldCheck, ShoppingBasket, Smartphone, TramFront, Tv,
  WalletCards, Wifi, type LucideIcon,
} from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { tr } from '@/lib/i18n';
import {
  accountOptions, amountPattern, categoryIconName, moneyInputText, negativeAmountPattern, type CategoryIconName, type PlanAccounts,
} from './kit';

export function Field({ label, children, wide = false }: { label: ReactNode; children: ReactNode; wide?: boolean }) {
  return (
    <label className={clsx('rec-field', wide && 'rec-wide')}>
      <span className="rec-field-label">{label}</span>
      {children}
    </label>
  );
}

/** The accessibility attributes that name a control by its label and tie it to the sentence of its failed check. */
export interface CheckedProps { 'aria-labelledby': string; 'aria-invalid'?: true; 'aria-describedby'?: string }

/**
 * A field whose check can fail: the sentence stands right below it, and the control (rendered by
 * `children` with the attributes it is given) is named by the label alone, marked invalid and
 * described by the sentence.
 */
export function CheckedField({ label, error, wide = false, children }: { label: ReactNode; error?: string | null; wide?: boolean; children: (props: CheckedProps) => ReactNode }) {
  const id = useId();
  const labelId = `${id}-label`;
  const errorId = `${id}-error`;
  return (
    <div className={clsx('rec-checked', wide && 'rec-wide')}>
      <label className="rec-field">
        <span className="rec-field-label" id={labelId}>{label}</span>
        {children(error ? { 'aria-labelledby': labelId, 'aria-invalid': true, 'aria-describedby': errorId } : { 'aria-labelledby': labelId })}
      </label>
      {error ? <span id={errorId} className="rec-field-error" role="alert">{error}</span> : null}
    </div>
  );
}

export interface MoneyInputProps {
  name: string;
  label: string;
  value?: number | null;
  required?: boolean;
  negative?: boolean;
  error?: string;
}

export function MoneyInput({ name, label, value, required = true, negative = false, error }: MoneyInputProps) {
  const errorId = useId();
  return (
    <Field label={label}>
      <span className="rec-money">
        <input
          name={name}
          type="text"
          inputMode="decimal"
          autoComplete="off"
          maxLength={16}
          pattern={negative ? negativeAmountPattern : amountPattern}
          title={tr('Betrag in Euro, z. B. 12,50 oder 1.234,00', 'Amount in euros, e.g. 12,50 or 1.234,00 (German format)')}
          aria-label={label}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? errorId : undefined}
          required={required}
          defaultValue={moneyInputText(value)}
        />
        <span className="rec-money-unit" aria-hidden>€</span>
      </span>
      {error ? <span id={errorId} className="rec-field-error" role="alert">{error}</span> : null}
    </Field>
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
