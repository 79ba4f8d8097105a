// The bank error type of the front end, its user texts, and the label tables the bank pages show.
import { tr } from '@/lib/i18n';

/** Codes the bridges turn into a `BankError`, in this order. */
export const bankErrorCodes = [
  'expired', 'revoked', 'unavailable', 'rate-limited', 'invalid-state', 'cancelled', 'not-found', 'not-configured',
] as const;
export type BankErrorCode = (typeof bankErrorCodes)[number];

/** Codes of the merge: they stand in `lastError` fields and reports, never travel as errors. */
export const bankMergeCodes = ['partial', 'currency-mismatch', 'account-missing', 'no-balance', 'provider-conflict'] as const;
export type BankMergeCode = (typeof bankMergeCodes)[number];

export function isBankErrorCode(value: unknown): value is BankErrorCode {
  return typeof value === 'string' && (bankErrorCodes as readonly string[]).includes(value);
}

/** A bank failure with its short code; the message defaults to the code. */
export class BankError extends Error {
  readonly code: string;

  constructor(code: string, message?: string) {
    super(message ?? code);
    this.name = 'BankError';
    this.code = code;
  }
}

const messageTexts: Record<string, readonly [string, string]> = {
  expired: ['Die Freigabe ist abgelaufen. Bitte erneut freigeben.', 'The authorisation has expired. Please authorise again.'],
  revoked: ['Die Verbindung wurde getrennt.', 'The connection was disconnected.'],
  unavailable: [
    'Die Bank ist gerade nicht erreichbar. Dein Plan bleibt unverändert.',
    'The bank is not reachable right now. Your plan stays unchanged.',
  ],
  'rate-limited': ['Zu viele Abrufe. Bitte später erneut versuchen.', 'Too many requests. Please try again later.'],
  'invalid-state': [
    'Die Freigabe konnte nicht zugeordnet werden (abgelaufen oder bereits verwendet). Bitte neu starten.',
    'The authorisation could not be matched (expired or already used). Please start again.',
  ],
  cancelled: [
    'Die Freigabe wurde bei der Bank abgebrochen. Es wurde nichts verbunden.',
    'The authorisation was cancelled at the bank. Nothing was connected.',
  ],
  partial: ['Nicht alle Konten konnten abgerufen werden.', 'Not all accounts could be fetched.'],
  'currency-mismatch': [
    'Währung passt nicht zum VELLANORDA-Konto – nicht importiert.',
    'Currency does not match the VELLANORDA account – not imported.',
  ],
  'account-missing': ['Das zugeordnete VELLANORDA-Konto existiert nicht mehr.', 'The linked VELLANORDA account no longer exists.'],
  'no-balance': [
    'Kein bestätigter Kontostand von der Bank – der aktuelle Stand ist unbekannt.',
    'No confirmed balance from the bank – the current balance is unknown.',
  ],
  'provider-conflict': [
    'Die Bank hat widersprüchliche Daten geliefert – nichts davon übernommen.',
    'The bank delivered contradictory data – none of it was applied.',
  ],
};

/** The user text of each code with a row, in the current language (read at the time of use). */
export const bankErrorMessages: Readonly<Record<string, string | undefined>> = Object.defineProperties(
  {} as Record<string, string | undefined>,
  Object.fromEntries(Object.entries(messageTexts).map(([key, [de, en]]) => [key, { get: () => tr(de, en), enumerable: true }])),
);

/** The text of a code: its row, else the code itself. */
export function bankCodeText(code: string): string {
  return (Object.hasOwn(bankErrorMessages, code) ? bankErrorMessages[code] : undefined) ?? code;
}

/** What the user sees for a failure: a `BankError`'s row (else its message), else the error's message. */
export function bankErrorText(error: unknown, fallback?: string): string {
  if (error instanceof BankError) return Object.hasOwn(bankErrorMessages, error.code) ? bankCodeText(error.code) : error.message;
  if (fallback !== undefined) return fallback;
  if (error instanceof Error && error.message) return error.message;
  return tr('Aktion fehlgeschlagen.', 'Action failed.');
}

const statusTexts = {
  'not-connected': ['Nicht verbunden', 'Not connected'],
  connecting: ['Verbindung wird hergestellt', 'Connecting'],
  'authorization-required': ['Freigabe erforderlich', 'Consent required'],
  connected: ['Verbunden', 'Connected'],
  synchronizing: ['Wird synchronisiert', 'Syncing'],
  expired: ['Freigabe abgelaufen', 'Consent expired'],
  unavailable: ['Vorübergehend nicht erreichbar', 'Temporarily unreachable'],
  disconnected: ['Getrennt', 'Disconnected'],
} as const;
export type BankStatusKey = keyof typeof statusTexts;

/** The label of each connection status, in the current language. */
export const bankStatusLabels: Readonly<Record<BankStatusKey, string>> = Object.defineProperties(
  {} as Record<BankStatusKey, string>,
  Object.fromEntries(
    Object.entries(statusTexts).map(([key, [de, en]]) => [key, { get: () => tr(de, en), enumerable: true }]),
  ),
);

export interface BankDataScope {
  readonly key: 'accounts' | 'balances' | 'transactions';
  readonly label: string;
  readonly detail: string;
}

function scope(key: BankDataScope['key'], label: readonly [string, string], detail: readonly [string, string]): BankDataScope {
  return {
    key,
    get label() { return tr(label[0], label[1]); },
    get detail() { return tr(detail[0], detail[1]); },
  };
}

/** The kinds of data a consent lets the system read, shown before every consent. */
export const bankDataScopes: readonly BankDataScope[] = [
  scope('accounts', ['Kontoliste', 'Account list'], [
    'Name, Kontoart, Währung und die letzten vier Stellen der IBAN',
    'Name, account type, currency and the last four digits of the IBAN',
  ]),
  scope('balances', ['Kontostände', 'Balances'], ['gebuchter Kontostand und Zeitpunkt', 'booked balance and time']),
  scope('transactions', ['Umsätze', 'Transactions'], [
    'Datum, Betrag, Empfänger/Auftraggeber und Verwendungszweck',
    'Date, amount, payee/payer and reference',
  ]),
];

const limitTexts = [
  ['keine Überweisungen, Lastschriften oder Zahlungsauslösung', 'no transfers, direct debits or payment initiation'],
  ['keine Eingabe deiner PIN oder TAN in VELLANORDA', 'no entering your PIN or TAN in VELLANORDA'],
  ['keine Änderungen an deinem Konto', 'no changes to your account'],
] as const;

/** What a connection can never do, in the current language. */
export const bankAccessLimits: readonly string[] = Object.defineProperties(
  [] as string[],
  Object.fromEntries([
    ...limitTexts.map(([de, en], i) => [i, { get: () => tr(de, en), enumerable: true }]),
    ['length', { value: limitTexts.length }],
  ]),
);
