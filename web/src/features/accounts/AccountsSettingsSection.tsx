'use client';
// The settings section of all accounts: the list, and adding, editing and removing further accounts.
// Every change is a whole-plan replacement with a restore point; a refused save keeps the editor open.
import { useState, type FormEvent } from 'react';
import { Pencil, Plus, Trash2 } from 'lucide-react';
import { tr } from '@/lib/i18n';
import { formatAmount, formatDay } from '@/lib/format';
import { planMessages } from '@/lib/store';
import type { Account, AccountKind, Plan } from '@/lib/plan';
import { Field, FormActions, MoneyInput, Sheet, readMoneyField, readTextField } from '@/components/ui';
import { usePlan } from '@/features/store';
import { accountKindLabels } from './lookup';
import {
  accountCurrencies, accountInUseMessage, buildAccount, isAccountInUse, maxAccountName, maxFurtherAccounts, removeAccount, saveAccount,
} from './manage';
import './accounts.css';

const accountKinds: readonly AccountKind[] = ['checking', 'savings', 'household', 'business', 'cash', 'credit', 'depot'];

/** Hands a whole new plan to the store; false with a message when it was refused. */
export function useReplacePlan() {
  const { plan, replace, error: storeError } = usePlan();
  return async (next: Plan, reason: string): Promise<string | null> => {
    let ok: boolean;
    try {
      ok = await replace(next, reason, {}, plan);
    } catch {
      return tr('Bitte prüfe die Angaben.', 'Please check the details.');
    }
    return ok ? null : storeError || planMessages.saveFailed();
  };
}

export function AccountsSettingsSection() {
  const { plan, ready } = usePlan();
  const replacePlan = useReplacePlan();
  const [editing, setEditing] = useState<Account | 'new' | null>(null);
  const [message, setMessage] = useState('');
  const further = plan.accounts ?? [];

  const remove = async (account: Account) => {
    let next: Plan;
    try {
      next = removeAccount(plan, account.id);
    } catch (error) {
      setMessage(error instanceof Error ? error.message : accountInUseMessage(account.name));
      return;
    }
    setMessage((await replacePlan(next, 'Vor dem Entfernen eines Kontos')) ?? '');
  };

  return (
    <section className="rec-card rec-setting accounts-settings" aria-labelledby="accounts-title">
      <h2 id="accounts-title">{tr('Konten', 'Accounts')}</h2>
      <p className="muted">
        {tr(
          'Führe mehrere Konten – Girokonto, Sparkonto, Haushalts- oder Geschäftskonto. Jedes hat seinen eigenen Stand und seine eigene Prognose; Konten in anderer Währung werden nie umgerechnet.',
          'Keep several accounts – current, savings, household or business account. Each has its own balance and its own forecast; accounts in another currency are never converted.',
        )}
      </p>
      <ul className="accounts-list">
        {[plan.account, ...further].map((account) => {
          const main = account.id === plan.account.id;
          return (
            <li key={account.id} className="accounts-row">
              <div className="accounts-row-text">
                <strong>{account.name}{main ? tr(' · Hauptkonto', ' · main account') : ''}</strong>
                <span className="muted">
                  {accountKindLabels[account.kind]} · {account.currency}
                  {account.restricted ? tr(' · keine Umbuchungen hinaus', ' · no transfers out') : ''}
                </span>
              </div>
              <span className={account.openingBalanceCents < 0 ? 'accounts-amount negative' : 'accounts-amount'}>
                {formatAmount(account.openingBalanceCents, account.currency)}
              </span>
              {!main && (
                <span className="accounts-row-actions">
                  <button type="button" className="icon-button" lang="de" aria-label={`${account.name} bearbeiten`} disabled={!ready}
                    onClick={() => { setMessage(''); setEditing(account); }}>
                    <Pencil size={16} aria-hidden />
                  </button>
                  <button type="button" className="icon-button" lang="de" aria-label={`${account.name} entfernen`} disabled={!ready}
                    onClick={() => void remove(account)}>
                    <Trash2 size={16} aria-hidden />
                  </button>
                </span>
              )}
            </li>
          );
        })}
      </ul>
      {message && <p role="alert" className="settings-form-error">{message}</p>}
      <div className="settings-actions">
        <button type="button" className="button" disabled={!ready || further.length >= maxFurtherAccounts}
          onClick={() => { setMessage(''); setEditing('new'); }}>
          <Plus size={16} aria-hidden /> {tr('Konto hinzufügen', 'Add account')}
        </button>
      </div>
      {editing && <AccountEditor account={editing === 'new' ? null : editing} close={() => setEditing(null)} />}
    </section>
  );
}

/** Reads a buffer field: empty is no buffer of its own. */
function readBuffer(form: FormData): number | null {
  return readTextField(form, 'buffer') === '' ? null : readMoneyField(form, 'buffer');
}

export function AccountEditor({ account, close }: { account: Account | null; close: () => void }) {
  const { plan } = usePlan();
  const replacePlan = useReplacePlan();
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const inUse = account !== null && isAccountInUse(plan, account.id);
  const balanceDate = account?.balanceAsOfDate ?? plan.account.balanceAsOfDate;
  const dateText = formatDay(balanceDate, { day: 'numeric', month: 'long', year: 'numeric' });

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const form = new FormData(event.currentTarget);
    let next: Plan;
    try {
      const lead = Number(readTextField(form, 'lead') || '0');
      const saved = buildAccount(plan, account, {
        name: readTextField(form, 'name'),
        kind: (readTextField(form, 'kind') || 'checking') as AccountKind,
        openingBalanceCents: readMoneyField(form, 'balance'),
        currency: inUse && account ? account.currency : readTextField(form, 'currency') || 'EUR',
        bufferCents: readBuffer(form),
        transferLeadDays: Number.isInteger(lead) ? lead : Number.NaN,
        restricted: form.get('restricted') === 'on',
      }, new Date().toISOString());
      next = saveAccount(plan, saved);
    } catch (error) {
      setMessage(error instanceof Error ? error.message : tr('Bitte prüfe die Angaben.', 'Please check the details.'));
      return;
    }
    setMessage('');
    setBusy(true);
    const failure = await replacePlan(next, account ? 'Vor dem Ändern eines Kontos' : 'Vor dem Hinzufügen eines Kontos');
    setBusy(false);
    if (failure) setMessage(failure);
    else close();
  };

  return (
    <Sheet title={account ? tr('Konto bearbeiten', 'Edit account') : tr('Konto hinzufügen', 'Add account')} close={close}>
      <form className="settings-form accounts-editor" onSubmit={onSubmit} noValidate aria-busy={busy}>
        <Field label={tr('Name', 'Name')}>
          <input name="name" type="text" required maxLength={maxAccountName} placeholder={tr('z. B. Sparkonto', 'e.g. Savings account')}
            defaultValue={account?.name ?? ''} autoComplete="off" />
        </Field>
        <Field label={tr('Art', 'Type')}>
          <select name="kind" defaultValue={account?.kind ?? 'checking'}>
            {accountKinds.map((kind) => <option key={kind} value={kind}>{accountKindLabels[kind]}</option>)}
          </select>
        </Field>
        <MoneyInput name="balance" label={tr(`Kontostand am ${dateText}`, `Balance on ${dateText}`)} value={account?.openingBalanceCents} negative />
        <Field label={tr('Währung', 'Currency')}
          hint={inUse ? tr('Das Konto wird genutzt: die Währung bleibt.', 'The account is in use: its currency stays.') : undefined}>
          <select name="currency" defaultValue={account?.currency ?? 'EUR'} disabled={inUse}>
            {accountCurrencies.map((c) => <option key={c} value={c}>{c}</option>)}
          </select>
        </Field>
        <MoneyInput name="buffer" label={tr('Reserve (optional)', 'Safety buffer (optional)')} value={account?.bufferCents ?? undefined} required={false} />
        <Field label={tr('Dauer einer Umbuchung von hier (Tage)', 'Duration of a transfer from here (days)')}>
          <input name="lead" type="number" min={0} max={10} step={1} defaultValue={account?.transferLeadDays ?? 0} />
        </Field>
        <label className="accounts-check">
          <input name="restricted" type="checkbox" defaultChecked={account?.restricted ?? false} />
          <span>
            {tr('Kein Geld aus diesem Konto umbuchen', 'Do not move money out of this account')}
            <small className="muted">
              {tr('z. B. gebundenes Sparkonto – VELLANORDA schlägt es dann nie als Quelle vor.', 'e.g. a fixed-term savings account – VELLANORDA then never suggests it as a source.')}
            </small>
          </span>
        </label>
        {message && <p role="alert" className="settings-form-error">{message}</p>}
        <FormActions close={close} />
      </form>
    </Sheet>
  );
}
