import { tr } from '@/lib/i18n';
import type { ActivityEntity } from './schema';

const entityLabels: Record<ActivityEntity, [string, string]> = {
  payment: ['Zahlung', 'Payment'],
  subscription: ['Abonnement', 'Subscription'],
  goal: ['Sparziel', 'Savings goal'],
  account: ['Konto', 'Account'],
  transfer: ['Umbuchung', 'Transfer'],
  loan: ['Darlehen', 'Loan'],
  transaction: ['Kontobuchung', 'Account booking'],
  plan: ['Finanzplan', 'Financial plan'],
  document: ['Dokument', 'Document'],
  connection: ['Bankverbindung', 'Bank connection'],
};

const fieldLabels: Record<string, [string, string]> = {
  amountCents: ['Betrag', 'Amount'],
  title: ['Titel', 'Title'],
  serviceName: ['Anbieter', 'Provider'],
  name: ['Name', 'Name'],
  direction: ['Richtung', 'Direction'],
  recurrenceType: ['Wiederholung', 'Repeats'],
  startDate: ['Start', 'Start'],
  endDate: ['Ende', 'End'],
  category: ['Kategorie', 'Category'],
  accountId: ['Konto', 'Account'],
  billingFrequency: ['Abrechnung', 'Billing'],
  nextBillingDate: ['Nächste Abrechnung', 'Next billing'],
  status: ['Status', 'Status'],
  cancellationEffectiveDate: ['Kündigung wirksam', 'Cancellation effective'],
  contractStartDate: ['Vertragsbeginn', 'Contract start'],
  minimumContractEndDate: ['Mindestlaufzeit bis', 'Minimum term until'],
  targetAmountCents: ['Zielbetrag', 'Target amount'],
  alreadySavedCents: ['Bereits gespart', 'Already saved'],
  monthlyContributionCents: ['Monatliche Rate', 'Monthly saving'],
  targetDate: ['Zieldatum', 'Target date'],
  savedLocation: ['Gespart auf', 'Saved on'],
  kind: ['Kontoart', 'Account type'],
  openingBalanceCents: ['Kontostand', 'Balance'],
  balanceAsOfDate: ['Stand vom', 'As of'],
  currency: ['Währung', 'Currency'],
  bufferCents: ['Reserve', 'Buffer'],
  restricted: ['Gesperrt für Umbuchungen', 'Locked for transfers'],
  date: ['Datum', 'Date'],
  arrivalDate: ['Gutschrift', 'Credited'],
  fromAccountId: ['Von Konto', 'From account'],
  toAccountId: ['Auf Konto', 'To account'],
  counterparty: ['Name', 'Name'],
  principalCents: ['Betrag', 'Amount'],
  dueDate: ['Fällig', 'Due'],
  repaidCents: ['Zurückgezahlt', 'Repaid'],
  repayments: ['Rückzahlungen', 'Repayments'],
};

/** Fields whose values are amounts in cents (shown with the money format). */
export const activityMoneyFields: ReadonlySet<string> = new Set([
  'amountCents', 'targetAmountCents', 'alreadySavedCents', 'monthlyContributionCents', 'openingBalanceCents',
  'bufferCents', 'principalCents', 'repaidCents',
]);

export function activityEntityLabel(entity: ActivityEntity): string {
  const [de, en] = entityLabels[entity];
  return tr(de, en);
}

/** The display label of a changed field; an unknown field shows its own name. */
export function activityFieldLabel(field: string): string {
  const pair = Object.prototype.hasOwnProperty.call(fieldLabels, field) ? fieldLabels[field] : undefined;
  return pair ? tr(pair[0], pair[1]) : field;
}
