'use client';
// The household card: who shares which fixed costs and how. Every change is saved at once.
import { useEffect, useMemo, useRef, useState } from 'react';
import { tr } from '@/lib/i18n';
import { todayBerlin } from '@/lib/dates';
import { formatAmount } from '@/lib/format';
import { currentVaultKey } from '@/lib/store';
import { CheckedField, Field } from '@/components/ui';
import { usePlan } from '@/features/store';
import { useAuth } from '@/features/auth';
import {
  categoriesFieldText, categoriesFromField, HouseholdInputError, householdSaveMessage, householdSplit, incomeFieldText,
  incomeFromField, legacyHouseholdKey, legacyStep, memberNameFromField, readHousehold, startingHousehold, withHousehold,
  type Household,
} from './household';
import './household.css';

function localStore(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readLegacy(): string | null {
  try {
    return localStore()?.getItem(legacyHouseholdKey) ?? null;
  } catch {
    return null;
  }
}

function removeLegacy(): void {
  try {
    localStore()?.removeItem(legacyHouseholdKey);
  } catch {
    /* tried again at the next plan change */
  }
}

/** Moves a valid legacy record into the plan once; the key goes only when the plan holds a household. */
function useLegacyMigration() {
  const { plan, ready, update } = usePlan();
  const running = useRef(false);
  useEffect(() => {
    if (!ready || running.current) return;
    const step = legacyStep(plan, readLegacy());
    if (step.kind === 'none') return;
    if (step.kind === 'remove') {
      removeLegacy();
      return;
    }
    running.current = true;
    void update((stored) => (readHousehold(stored) ? stored : withHousehold(stored, step.household)))
      .then((ok) => {
        if (ok) removeLegacy();
      })
      .finally(() => {
        running.current = false;
      });
  }, [ready, plan, update]);
}

export function HouseholdCard() {
  const { plan, ready, update } = usePlan();
  const auth = useAuth();
  useLegacyMigration();
  const stored = readHousehold(plan);
  const storedText = stored ? JSON.stringify(stored) : '';
  const [shown, setShown] = useState<Household | null>(null);
  const [message, setMessage] = useState<{ text: string; ok: boolean } | null>(null);
  const [incomeError, setIncomeError] = useState<{ a?: string; b?: string }>({});
  /** Records this card handed to the store: their arrival must not reset what is being typed. */
  const [sent] = useState(() => new Set<string>());
  const [synced, setSynced] = useState<string | null>(null);

  // The starting state once the plan is loaded; later, a household changed elsewhere (another window).
  if (ready && shown === null) {
    setShown(startingHousehold(plan, readLegacy()));
    setSynced(storedText);
  } else if (ready && synced !== storedText) {
    setSynced(storedText);
    if (storedText && !sent.has(storedText)) setShown(JSON.parse(storedText) as Household);
  }

  const today = todayBerlin();
  const split = useMemo(() => (shown ? householdSplit(plan, shown, today) : null), [plan, shown, today]);

  const save = (next: Household) => {
    setShown(next);
    sent.add(JSON.stringify(next));
    // Sealed with the vault key only while local sign-in is on and this page holds the key.
    const encrypted = auth.enabled && currentVaultKey() !== null;
    void update((p) => withHousehold(p, next)).then((ok) => setMessage({ text: householdSaveMessage(ok, encrypted), ok }));
  };

  const saveIncome = (member: 'a' | 'b', text: string) => {
    if (!shown) return;
    let value: number;
    try {
      value = incomeFromField(text);
    } catch (error) {
      if (!(error instanceof HouseholdInputError)) throw error;
      setIncomeError((e) => ({ ...e, [member]: error.message }));
      return;
    }
    setIncomeError((e) => ({ ...e, [member]: undefined }));
    const field = member === 'a' ? 'memberAIncomeCents' : 'memberBIncomeCents';
    if (shown[field] !== value) save({ ...shown, [field]: value });
  };

  const saveCategories = (text: string) => {
    if (!shown) return;
    const sharedCategories = categoriesFromField(text);
    if (categoriesFieldText(sharedCategories) !== categoriesFieldText(shown.sharedCategories)) save({ ...shown, sharedCategories });
  };

  const currencyUnit = plan.account.currency === 'EUR' ? '€' : plan.account.currency;
  const amount = (cents: number) => formatAmount(cents, split?.currency ?? plan.account.currency);

  return (
    <section id="haushalt" className="rec-card settings-card household-card" aria-labelledby="haushalt-title">
      <h2 id="haushalt-title">{tr('Kosten teilen (optional)', 'Share costs (optional)')}</h2>
      <p className="muted">
        {tr(
          'Teilt gemeinsame Fixkosten fair auf – je zur Hälfte oder nach Einkommen. Reine Zusatzansicht: Kontostände und der frei verfügbare Betrag bleiben unverändert.',
          'Splits shared fixed costs fairly – half each or by income. An extra view only: balances and the safe-to-spend amount stay unchanged.',
        )}
      </p>
      <label className="settings-check">
        <input
          type="checkbox"
          checked={!!shown?.enabled}
          disabled={!ready || !shown}
          onChange={(event) => shown && save({ ...shown, enabled: event.target.checked })}
        />
        <span>{tr('Haushaltsaufteilung aktivieren', 'Enable household split')}</span>
      </label>

      {shown?.enabled ? (
        <div className="settings-form">
          <div className="settings-form-row">
            <Field label={tr('Name Person A', 'Name of person A')}>
              <input
                type="text"
                maxLength={60}
                autoComplete="off"
                value={shown.memberAName}
                onChange={(event) => save({ ...shown, memberAName: memberNameFromField(event.target.value, 'Person A') })}
              />
            </Field>
            <Field label={tr('Name Person B', 'Name of person B')}>
              <input
                type="text"
                maxLength={60}
                autoComplete="off"
                value={shown.memberBName}
                onChange={(event) => save({ ...shown, memberBName: memberNameFromField(event.target.value, 'Person B') })}
              />
            </Field>
          </div>
          <fieldset className="household-mode">
            <legend>{tr('Aufteilungsschlüssel', 'Split key')}</legend>
            {([
              ['equal', tr('50 / 50 (Halbe-Halbe)', '50 / 50 (half each)')],
              ['income', tr('Anteilig nach Einkommen', 'In proportion to income')],
            ] as const).map(([mode, label]) => (
              <label key={mode} className="settings-check">
                <input
                  type="radio"
                  name="household-mode"
                  value={mode}
                  checked={shown.mode === mode}
                  onChange={() => save({ ...shown, mode })}
                />
                <span>{label}</span>
              </label>
            ))}
          </fieldset>
          {shown.mode === 'income' ? (
            <div className="settings-form-row">
              {(['a', 'b'] as const).map((member) => {
                const cents = member === 'a' ? shown.memberAIncomeCents : shown.memberBIncomeCents;
                const name = member === 'a' ? shown.memberAName : shown.memberBName;
                return (
                  <CheckedField
                    key={`${member}-${cents}`}
                    label={tr(`Netto / Monat (${name}) in ${currencyUnit}`, `Net / month (${name}) in ${currencyUnit}`)}
                    error={incomeError[member]}
                  >
                    {(wiring) => (
                      <input
                        {...wiring}
                        type="text"
                        inputMode="decimal"
                        autoComplete="off"
                        defaultValue={incomeFieldText(cents)}
                        onBlur={(event) => saveIncome(member, event.target.value)}
                      />
                    )}
                  </CheckedField>
                );
              })}
            </div>
          ) : null}
          <Field
            key={categoriesFieldText(shown.sharedCategories)}
            label={tr('Gemeinsame Kategorien (kommagetrennt)', 'Shared categories (comma-separated)')}
          >
            <input
              type="text"
              autoComplete="off"
              defaultValue={categoriesFieldText(shown.sharedCategories)}
              onBlur={(event) => saveCategories(event.target.value)}
            />
          </Field>

          {split ? (
            <dl className="settings-values household-result">
              <div>
                <dt>{tr(`Gemeinsame Fixkosten / Monat (${split.matchedItems} Posten)`, `Shared fixed costs / month (${split.matchedItems} items)`)}</dt>
                <dd className="num">{amount(split.totalSharedMonthlyCents)}</dd>
              </div>
              <div>
                <dt>{tr(`Anteil ${shown.memberAName} (${split.shareAPercent} %)`, `Share of ${shown.memberAName} (${split.shareAPercent} %)`)}</dt>
                <dd className="num">{amount(split.memberACents)}</dd>
              </div>
              <div>
                <dt>{tr(`Anteil ${shown.memberBName} (${split.shareBPercent} %)`, `Share of ${shown.memberBName} (${split.shareBPercent} %)`)}</dt>
                <dd className="num">{amount(split.memberBCents)}</dd>
              </div>
            </dl>
          ) : null}
          {split && split.otherCurrencyItems > 0 ? (
            <p className="settings-hint">
              {tr(
                `${split.otherCurrencyItems} Posten in einer anderen Währung sind nicht mitgerechnet.`,
                `${split.otherCurrencyItems} items in another currency are not included.`,
              )}
            </p>
          ) : null}
        </div>
      ) : null}
      {message ? (
        <p role={message.ok ? 'status' : 'alert'} className={message.ok ? 'household-saved' : 'settings-form-error'}>{message.text}</p>
      ) : null}
    </section>
  );
}
