// The demo simulator: a simulated bank (a `BankProvider` with the id "sandbox") that reads and
// changes its own state, the demo plan it runs against, and the demo workspace in its own database.
import { addDays, todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import {
  createEvent, createGoal, createSubscription, planSchema, type Account, type Plan, type Transfer,
} from '@/lib/plan';
import { createEmptyPlan } from '@/lib/store';
import { openDatabase, requestResult, runTransaction } from '@/lib/store/idb';
import { BankError } from './errors';
import type { SafeToSpendMark } from './fetch';
import type { SyncReport } from './merge';
import type { BankProvider, Institution, ProviderAccount, ProviderTransaction } from './provider';

export interface SandboxAuthorization {
  state: string;
  institutionId: string;
  consentDays: number;
  createdAt: string;
  used: boolean;
}

export interface SandboxSession {
  institutionId: string;
  validUntil: string;
  revoked: boolean;
}

export interface SandboxState {
  anchor: string;
  step: 0 | 1 | 2;
  auths: Record<string, SandboxAuthorization>;
  sessions: Record<string, SandboxSession>;
  faults: { unavailable: boolean; partial: boolean };
  clock: string;
}

export interface DemoWorkspace {
  sandbox: SandboxState;
  plan: Plan;
  before: SafeToSpendMark | null;
  lastReport: SyncReport | null;
}

const limitation = 'Kreditkarten werden über die Schnittstelle der Sparkassen nicht bereitgestellt.';

export const demoInstitutions: readonly Institution[] = [
  { id: 'demo-sparkasse-musterstadt', name: 'Sparkasse Musterstadt (Demo)', group: 'Sparkasse', maxConsentDays: 180, limitations: [limitation] },
  { id: 'demo-stadtsparkasse-beispielburg', name: 'Stadtsparkasse Beispielburg (Demo)', group: 'Sparkasse', maxConsentDays: 180, limitations: [limitation] },
  { id: 'demo-kreissparkasse-testhausen', name: 'Kreissparkasse Testhausen (Demo)', group: 'Sparkasse', maxConsentDays: 90, limitations: [limitation] },
  { id: 'demo-musterbank', name: 'Musterbank (Demo)', group: 'Andere Banken', maxConsentDays: 90, limitations: [] },
].map((i) => ({ ...i, country: 'DE', bic: null, sandbox: true }));

const giro = 'demo-acc-giro-7f3a';
const spar = 'demo-acc-spar-91c2';

export const demoProviderAccounts: readonly ProviderAccount[] = [
  { providerAccountId: giro, name: 'Sparkassen Girokonto', ibanLast4: '0471', currency: 'EUR', kind: 'checking' },
  { providerAccountId: spar, name: 'Sparkassen Tagesgeld', ibanLast4: '0832', currency: 'EUR', kind: 'savings' },
];

const baseBalances: Record<string, number> = { [giro]: 250_000, [spar]: 420_000 };

type Visible = 'always' | 'step0' | 'from1';

interface DemoBooking {
  account: string;
  day: number;
  amountCents: number;
  counterparty: string;
  purpose: string;
  id: string | null;
  visible: Visible;
  bankCode?: string;
}

// The streaming service's web domain in capitals, as card statements write it.
const streaming = 'NETFLIX.COM';

const demoBookings: readonly DemoBooking[] = [
  { account: spar, day: -6, amountCents: 20_000, counterparty: 'Umbuchung von Girokonto', purpose: 'Umbuchung Sparen', id: 'SPAR-0001', visible: 'always' },
  { account: spar, day: -1, amountCents: 37, counterparty: 'Sparkasse Musterstadt', purpose: 'Zinsgutschrift', id: 'SPAR-0002', visible: 'always' },
  { account: giro, day: -13, amountCents: -8_137, counterparty: 'REWE Markt GmbH', purpose: 'Kartenzahlung REWE SAGT DANKE', id: 'GIRO-0001', visible: 'always' },
  { account: giro, day: -12, amountCents: -78_000, counterparty: 'Hausverwaltung Beispiel GmbH', purpose: 'Miete Wohnung 3 OG links', id: 'GIRO-0002', visible: 'always' },
  { account: giro, day: -8, amountCents: -6_400, counterparty: 'Stadtwerke Musterstadt', purpose: 'Abschlag Strom Kd-Nr 000000', id: 'GIRO-0003', visible: 'always' },
  { account: giro, day: -6, amountCents: -9_210, counterparty: 'REWE Markt GmbH', purpose: 'Kartenzahlung REWE SAGT DANKE', id: 'GIRO-0004', visible: 'always' },
  { account: giro, day: -6, amountCents: -20_000, counterparty: 'Umbuchung', purpose: 'Umbuchung an Sparkonto', id: 'GIRO-0005', visible: 'always' },
  { account: giro, day: -5, amountCents: -10_000, counterparty: 'Sparkasse Musterstadt', purpose: 'Bargeldauszahlung GA 0000', id: 'GIRO-0006', visible: 'always', bankCode: 'PMNT-CCRD-CWDL' },
  { account: giro, day: -4, amountCents: 235_000, counterparty: 'Beispiel Arbeitgeber GmbH', purpose: 'LOHN/GEHALT 11.2026', id: 'GIRO-0007', visible: 'always' },
  { account: giro, day: -3, amountCents: 1_999, counterparty: 'Onlineshop Beispiel', purpose: 'Erstattung Retoure 000000', id: 'GIRO-0008', visible: 'always' },
  { account: giro, day: -2, amountCents: -495, counterparty: 'Sparkasse Musterstadt', purpose: 'Entgelt Kontoführung', id: 'GIRO-0009', visible: 'always' },
  { account: giro, day: -1, amountCents: -2_499, counterparty: 'Mobilfunk Beispiel AG', purpose: 'Mobilfunk Rechnung 11/2026', id: 'GIRO-0010', visible: 'always' },
  { account: giro, day: 0, amountCents: -1_299, counterparty: streaming, purpose: 'Netflix Abo', id: null, visible: 'step0' },
  { account: giro, day: 0, amountCents: -640, counterparty: 'Bäckerei Beispiel', purpose: 'Kartenzahlung', id: null, visible: 'step0' },
  { account: giro, day: 1, amountCents: -1_299, counterparty: streaming, purpose: 'Netflix Abo', id: 'GIRO-0011', visible: 'from1' },
  { account: giro, day: 1, amountCents: -640, counterparty: 'Bäckerei Beispiel', purpose: 'Kartenzahlung', id: 'GIRO-0012', visible: 'from1' },
  { account: giro, day: 1, amountCents: -4_120, counterparty: 'Versicherung Beispiel AG', purpose: 'Beitrag Haftpflicht', id: 'GIRO-0013', visible: 'from1' },
];

const authWindowMs = 900_000;
const dayMs = 86_400_000;

export function simulatedDay(state: Pick<SandboxState, 'anchor' | 'step'>): string {
  return addDays(state.anchor, state.step);
}

function visibleAt(visible: Visible, step: number): boolean {
  return visible === 'always' || (visible === 'step0' ? step === 0 : step >= 1);
}

/** The items the simulated bank delivers for an account at the current step. */
export function deliveredBookings(state: Pick<SandboxState, 'anchor' | 'step'>, account: string): ProviderTransaction[] {
  return demoBookings
    .filter((b) => b.account === account && b.day <= state.step && visibleAt(b.visible, state.step))
    .map((b) => {
      const date = addDays(state.anchor, b.day);
      const booked = b.id !== null;
      return {
        providerAccountId: account,
        providerTransactionId: b.id,
        status: booked ? 'booked' : 'pending',
        date,
        valueDate: booked ? date : null,
        amountCents: b.amountCents,
        currency: 'EUR',
        counterparty: b.counterparty,
        purpose: b.purpose,
        bankCode: b.bankCode ?? null,
      };
    });
}

function fnv1a(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193) >>> 0;
  return hash >>> 0;
}

/** An id of the simulator: prefix, "-", then a hash of the state and a counter, both in base 36. */
export function sandboxId(state: SandboxState, prefix: string): string {
  const n = Object.keys(state.auths).length + Object.keys(state.sessions).length + 1;
  return `${prefix}-${fnv1a(prefix + state.anchor + state.clock + n).toString(36)}${n.toString(36)}`;
}

const ms = (stamp: string) => Date.parse(stamp);
const stampAt = (value: number) => new Date(value).toISOString();

export function newSandboxState(today: string, now: string): SandboxState {
  return { anchor: today, step: 0, auths: {}, sessions: {}, faults: { unavailable: false, partial: false }, clock: now };
}

/** The simulated bank; it reads and changes `state`. */
export function createSandboxProvider(state: SandboxState): BankProvider {
  const guard = (connectionId: string) => {
    const session = state.sessions[connectionId];
    if (!session || session.revoked) throw new BankError('revoked');
    if (!(ms(session.validUntil) > ms(state.clock))) throw new BankError('expired');
    if (state.faults.unavailable) throw new BankError('unavailable');
  };
  const account = (providerAccountId: string) => {
    if (!demoProviderAccounts.some((a) => a.providerAccountId === providerAccountId)) throw new BankError('not-found');
    if (providerAccountId === spar && state.faults.partial) throw new BankError('unavailable');
  };
  const status = async (connectionId: string) => {
    const session = state.sessions[connectionId];
    if (!session || session.revoked) return { status: 'disconnected', consentValidUntil: null };
    if (!(ms(session.validUntil) > ms(state.clock))) return { status: 'expired', consentValidUntil: session.validUntil };
    if (state.faults.unavailable) return { status: 'unavailable', consentValidUntil: session.validUntil };
    return { status: 'connected', consentValidUntil: session.validUntil };
  };
  return {
    id: 'sandbox',
    label: 'Testverbindung (synthetische Daten)',
    sandbox: true,
    async listInstitutions(query = '') {
      const q = query.trim().toLowerCase();
      return demoInstitutions.filter((i) => q === '' || i.name.toLowerCase().includes(q) || i.group.toLowerCase().includes(q)).map((i) => ({ ...i }));
    },
    async beginAuthorization({ institutionId, consentDays }) {
      const institution = demoInstitutions.find((i) => i.id === institutionId);
      if (!institution) throw new BankError('not-found');
      const authorizationId = sandboxId(state, 'auth');
      const stateValue = sandboxId(state, 'state');
      state.auths[authorizationId] = {
        state: stateValue, institutionId, consentDays: Math.min(consentDays, institution.maxConsentDays), createdAt: state.clock, used: false,
      };
      return { url: `sandbox://bank/${authorizationId}`, authorizationId, state: stateValue, validUntil: stampAt(ms(state.clock) + authWindowMs) };
    },
    async completeAuthorization({ authorizationId, state: stateValue, code, error }) {
      const auth = Object.hasOwn(state.auths, authorizationId) ? state.auths[authorizationId] : undefined;
      if (!auth || auth.used || auth.state !== stateValue || ms(state.clock) - ms(auth.createdAt) > authWindowMs) throw new BankError('invalid-state');
      auth.used = true;
      if (error || !code) throw new BankError('cancelled');
      const connectionId = sandboxId(state, 'conn');
      const validUntil = stampAt(ms(state.clock) + auth.consentDays * dayMs);
      state.sessions[connectionId] = { institutionId: auth.institutionId, validUntil, revoked: false };
      return { connectionId, accounts: demoProviderAccounts.map((a) => ({ ...a })), consentValidUntil: validUntil };
    },
    async listAccounts(connectionId) {
      guard(connectionId);
      return demoProviderAccounts.map((a) => ({ ...a }));
    },
    async getBalances(connectionId, providerAccountId) {
      guard(connectionId);
      account(providerAccountId);
      const day = simulatedDay(state);
      const booked = deliveredBookings(state, providerAccountId).filter((t) => t.status === 'booked');
      const amountCents = baseBalances[providerAccountId] + booked.reduce((sum, t) => sum + t.amountCents, 0);
      return [{ providerAccountId, amountCents, currency: 'EUR', type: 'booked', asOfDate: day, bookedThrough: day, observedAt: state.clock }];
    },
    async getTransactions(connectionId, providerAccountId, { from, to }) {
      guard(connectionId);
      account(providerAccountId);
      return { transactions: deliveredBookings(state, providerAccountId).filter((t) => t.date >= from && t.date <= to), complete: true };
    },
    refreshConnection: status,
    getConnectionStatus: status,
    async revokeConnection(connectionId) {
      const session = state.sessions[connectionId];
      if (session) session.revoked = true;
    },
  };
}

/** A copy of the state for one action, its clock at the simulated day and the real time of day. */
export function actionState(state: SandboxState, realNow: string): SandboxState {
  const copy: SandboxState = structuredClone(state);
  copy.clock = `${simulatedDay(state)}T${realNow.slice(11)}`;
  return copy;
}

// --- The demo plan -----------------------------------------------------------------------------

/** The demo's own plan, built when the demo starts. */
export function buildDemoBankPlan(today: string = todayBerlin()): Plan {
  const start = addDays(today, -14);
  const at = `${start}T00:00:00.000Z`;
  const times = { createdAt: at, updatedAt: at };
  const base = createEmptyPlan(start);
  const further = (fields: Partial<Account> & Pick<Account, 'id' | 'name' | 'kind' | 'openingBalanceCents'>): Account => ({
    balanceAsOfDate: start, currency: 'EUR', bufferCents: 0, transferLeadDays: 0, restricted: false, ...times, ...fields,
  });
  const payment = (id: string, title: string, amountCents: number, offset: number, recurrenceType: 'monthly' | 'weekly', extra: Record<string, unknown> = {}) =>
    createEvent({
      id, title, amountCents, recurrenceType, direction: 'expense', category: 'Haushalt', accountId: 'giro', source: 'manual',
      startDate: addDays(today, offset), nextOccurrenceDate: addDays(today, offset), ...times, ...extra,
    });
  const transfer: Transfer = {
    id: 'sb-save', fromAccountId: 'giro', toAccountId: 'spar', amountCents: 20_000, date: addDays(today, -6), arrivalDate: addDays(today, -6),
    note: 'Sparen', ...times,
  };
  return planSchema.parse({
    ...base,
    isDemo: true,
    bufferCents: 30_000,
    account: { ...base.account, id: 'giro', name: 'Girokonto', openingBalanceCents: 250_000, ...times },
    accounts: [
      further({ id: 'spar', name: 'Tagesgeld', kind: 'savings', openingBalanceCents: 420_000, restricted: true }),
      further({ id: 'bar', name: 'Bargeld', kind: 'cash', openingBalanceCents: 5_000 }),
    ],
    events: [
      payment('sb-salary', 'Gehalt', 235_000, -4, 'monthly', { direction: 'income', category: 'Einkommen' }),
      payment('sb-rent', 'Miete', 78_000, -12, 'monthly', { category: 'Wohnen' }),
      payment('sb-power', 'Strom Stadtwerke', 6_400, -8, 'monthly', { category: 'Wohnen' }),
      payment('sb-phone', 'Mobilfunk', 2_499, -2, 'monthly', { category: 'Kommunikation' }),
      payment('sb-insurance', 'Haftpflicht Versicherung', 4_120, -3, 'monthly', { category: 'Versicherung' }),
      payment('sb-gym', 'Fitnessstudio', 2_990, 3, 'monthly', { category: 'Freizeit' }),
      payment('sb-food', 'Lebensmittel (REWE)', 8_500, -13, 'weekly', { category: 'Lebensmittel', confidence: 'estimated' }),
    ],
    subscriptions: [
      createSubscription({
        id: 'sb-netflix', serviceName: 'Netflix', amountCents: 1_299, billingFrequency: 'monthly', nextBillingDate: addDays(today, -1),
        billingAnchorDate: addDays(today, -1), accountId: 'giro', status: 'active', ...times,
      }),
    ],
    transfers: [transfer],
    goals: [
      createGoal({
        id: 'sb-holiday', title: 'Urlaub', targetAmountCents: 150_000, alreadySavedCents: 30_000, targetDate: addDays(today, 200),
        accountId: 'spar', savedLocation: 'this-account', ...times,
      }),
    ],
  });
}

// --- The demo store ----------------------------------------------------------------------------

const databaseName = 'vellanorda-bank-sandbox-v1';
const storeName = 'demo';
const key = 'workspace';

function openDemo(): Promise<IDBDatabase> {
  return openDatabase(databaseName, (db) => {
    if (!db.objectStoreNames.contains(storeName)) db.createObjectStore(storeName);
  });
}

function isSandboxState(value: unknown): value is SandboxState {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  const faults = v.faults as Record<string, unknown> | undefined;
  return typeof v.anchor === 'string' && (v.step === 0 || v.step === 1 || v.step === 2) && typeof v.clock === 'string' &&
    typeof v.auths === 'object' && v.auths !== null && typeof v.sessions === 'object' && v.sessions !== null &&
    typeof faults === 'object' && faults !== null && typeof faults.unavailable === 'boolean' && typeof faults.partial === 'boolean';
}

/** The stored demo, or null when there is none or it cannot be read. */
export async function loadDemoWorkspace(): Promise<DemoWorkspace | null> {
  try {
    const db = await openDemo();
    const stored = await runTransaction(db, storeName, 'readonly', (tx) => requestResult(tx.objectStore(storeName).get(key)), 'Lesen fehlgeschlagen');
    const value = (await stored) as Record<string, unknown> | undefined;
    if (!value || !isSandboxState(value.sandbox)) return null;
    return {
      sandbox: value.sandbox,
      plan: planSchema.parse(value.plan),
      before: (value.before as SafeToSpendMark | null) ?? null,
      lastReport: (value.lastReport as SyncReport | null) ?? null,
    };
  } catch {
    return null;
  }
}

/** Stores the demo (null deletes it); the plan is validated first. Raises when the write fails. */
export async function saveDemoWorkspace(workspace: DemoWorkspace | null): Promise<void> {
  const db = await openDemo();
  const value = workspace ? JSON.parse(JSON.stringify({ ...workspace, plan: planSchema.parse(workspace.plan) })) : null;
  await runTransaction(db, storeName, 'readwrite', (tx) => {
    const store = tx.objectStore(storeName);
    if (value) store.put(value, key);
    else store.delete(key);
  }, tr('Speichern fehlgeschlagen', 'Saving failed'));
}
