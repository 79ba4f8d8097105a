'use client';
// Where each provider account of a fresh authorisation goes. Nothing is mapped by name.
import { useId, useState } from 'react';
import { tr } from '@/lib/i18n';
import { formatAmount } from '@/lib/format';
import type { Plan } from '@/lib/plan';
import { Modal } from '@/components/ui';
import { accountKindLabels } from '@/features/accounts';
import type { MappingTarget } from './bookkeeping';
import type { AuthorizationOutcome, ProviderAccount } from './provider';

export interface BankMappingDialogProps {
  result: Pick<AuthorizationOutcome, 'accounts'> & Partial<AuthorizationOutcome>;
  plan: Plan;
  close: () => void;
  onMapped: (result: BankMappingDialogProps['result'], targets: Map<string, MappingTarget>) => void;
}

type Choice = '' | 'skip' | 'new' | `account:${string}`;

/** The targets of the chosen rows, or null while a row is unset or one plan account is chosen twice. */
export function mappingTargets(accounts: readonly ProviderAccount[], choices: Readonly<Record<string, Choice>>): Map<string, MappingTarget> | null {
  const targets = new Map<string, MappingTarget>();
  const used = new Set<string>();
  for (const account of accounts) {
    const choice = choices[account.providerAccountId] ?? '';
    if (choice === '') return null;
    if (choice === 'skip') targets.set(account.providerAccountId, null);
    else if (choice === 'new') targets.set(account.providerAccountId, { create: { name: account.name, kind: account.kind === 'savings' ? 'savings' : 'checking' } });
    else {
      const id = choice.slice('account:'.length);
      if (used.has(id)) return null;
      used.add(id);
      targets.set(account.providerAccountId, { existing: id });
    }
  }
  return targets;
}

function Row({ account, plan, value, duplicate, onChange }: {
  account: ProviderAccount; plan: Plan; value: Choice; duplicate: boolean; onChange: (choice: Choice) => void;
}) {
  const id = useId();
  const options = [plan.account, ...(plan.accounts ?? [])].filter((a) => a.kind !== 'cash' && (a.currency ?? 'EUR') === account.currency);
  const chosen = value.startsWith('account:') ? options.find((a) => `account:${a.id}` === value) : undefined;
  return (
    <li className="bank-map-row">
      <div className="bank-link-name">
        <strong>{account.name || tr('Konto', 'Account')}</strong>
        <span>••{account.ibanLast4} · {account.currency}</span>
      </div>
      <div className="bank-map">
        <label htmlFor={id}>{tr('Zuordnung', 'Assignment')}</label>
        <select id={id} value={value} onChange={(event) => onChange(event.target.value as Choice)} aria-invalid={duplicate || undefined}>
          <option value="" disabled>{tr('Bitte wählen …', 'Please choose …')}</option>
          {options.map((a) => (
            <option key={a.id} value={`account:${a.id}`}>
              {tr(`Mit „${a.name}“ verbinden (${accountKindLabels[a.kind]})`, `Connect with “${a.name}” (${accountKindLabels[a.kind]})`)}
            </option>
          ))}
          <option value="new">{tr('Neues Konto anlegen', 'Create new account')}</option>
          <option value="skip">{tr('Nicht importieren', 'Do not import')}</option>
        </select>
      </div>
      {chosen && chosen.balanceSource !== 'bank' ? (
        <p className="bank-hint bank-warn-text">
          {tr(
            `Der manuelle Kontostand von „${chosen.name}“ (${formatAmount(chosen.openingBalanceCents, chosen.currency)}) wird beim Abruf durch den Bankstand ersetzt. Deine geplanten Zahlungen bleiben erhalten und werden mit den Buchungen abgeglichen.`,
            `The manual balance of “${chosen.name}” (${formatAmount(chosen.openingBalanceCents, chosen.currency)}) is replaced by the bank balance when fetching. Your planned payments are kept and matched with the bookings.`,
          )}
        </p>
      ) : null}
    </li>
  );
}

export function BankMappingDialog({ result, plan, close, onMapped }: BankMappingDialogProps) {
  const [choices, setChoices] = useState<Record<string, Choice>>({});
  const picked = Object.values(choices).filter((c) => c.startsWith('account:'));
  const duplicates = new Set(picked.filter((c, i) => picked.indexOf(c) !== i));
  const targets = mappingTargets(result.accounts, choices);
  return (
    <Modal open onClose={close} className="wide" title={tr('Konten zuordnen', 'Map accounts')}
      description={tr(
        'Wähle für jedes Bankkonto, wohin es gehört. VELLANORDA ordnet nichts automatisch nach Namen zu.',
        'Choose for each bank account where it belongs. VELLANORDA never maps anything automatically by name.',
      )}>
      <ul className="bank-map-rows">
        {result.accounts.map((account) => (
          <Row key={account.providerAccountId} account={account} plan={plan} value={choices[account.providerAccountId] ?? ''}
            duplicate={duplicates.has(choices[account.providerAccountId] ?? '')}
            onChange={(choice) => setChoices((now) => ({ ...now, [account.providerAccountId]: choice }))} />
        ))}
      </ul>
      {duplicates.size > 0 ? (
        <p role="alert" className="bank-error-text">
          {tr('Ein VELLANORDA-Konto kann nur mit einem Bankkonto verbunden werden.', 'A VELLANORDA account can only be connected to one bank account.')}
        </p>
      ) : null}
      <div className="rec-actions">
        <span className="rec-actions-spacer" />
        <button type="button" className="button ghost" onClick={close}>{tr('Später', 'Later')}</button>
        <button type="button" className="button primary" disabled={!targets} onClick={() => { if (targets) onMapped(result, targets); }}>
          {tr('Zuordnung speichern', 'Save mapping')}
        </button>
      </div>
    </Modal>
  );
}
