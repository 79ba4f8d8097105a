// The activity entries that describe a change from one plan to the next, entity by entity.
import type { Plan } from '@/lib/plan';
import type { ActivityChange, ActivityCounts, ActivityEntity, ActivityInput, ActivityKind, ActivityProvider, ActivitySource } from './schema';

/** How a saved change is described in the activity log. */
export interface UpdateMeta {
  undo?: boolean;
  source?: ActivitySource;
  provider?: ActivityProvider;
  relatedId?: string;
  bulk?: Extract<ActivityKind, 'import' | 'restore' | 'reset'>;
}

type Item = Record<string, unknown> & { id?: unknown };
type FieldValue = number | string | boolean | null;

interface EntitySpec {
  entity: ActivityEntity;
  records: (plan: Plan) => readonly Item[];
  label: (record: Item) => unknown;
  amount: (record: Item) => unknown;
  fields: readonly string[];
}

const summaryThreshold = 25;
const maxChanges = 20;
const nameFields = new Set(['title', 'serviceName', 'name', 'counterparty']);

const items = (list: unknown): readonly Item[] => (Array.isArray(list) ? (list as Item[]) : []);

const entitySpecs: readonly EntitySpec[] = [
  {
    entity: 'payment', records: (p) => items(p.events), label: (r) => r.title, amount: (r) => r.amountCents,
    fields: ['title', 'amountCents', 'direction', 'recurrenceType', 'startDate', 'endDate', 'category', 'accountId'],
  },
  {
    entity: 'subscription', records: (p) => items(p.subscriptions), label: (r) => r.serviceName, amount: (r) => r.amountCents,
    fields: ['serviceName', 'amountCents', 'billingFrequency', 'nextBillingDate', 'status', 'cancellationEffectiveDate',
      'contractStartDate', 'minimumContractEndDate', 'category', 'accountId'],
  },
  {
    entity: 'goal', records: (p) => items(p.goals), label: (r) => r.title, amount: (r) => r.targetAmountCents,
    fields: ['title', 'targetAmountCents', 'alreadySavedCents', 'monthlyContributionCents', 'targetDate', 'savedLocation', 'accountId'],
  },
  {
    entity: 'account',
    records: (p) => [{ ...(p.account as unknown as Item), bufferCents: p.bufferCents }, ...items(p.accounts)],
    label: (r) => r.name, amount: (r) => r.openingBalanceCents,
    fields: ['name', 'kind', 'openingBalanceCents', 'balanceAsOfDate', 'currency', 'bufferCents', 'restricted'],
  },
  {
    entity: 'transfer', records: (p) => items(p.transfers), label: () => 'Umbuchung', amount: (r) => r.amountCents,
    fields: ['amountCents', 'date', 'arrivalDate', 'fromAccountId', 'toAccountId'],
  },
  {
    entity: 'loan', records: (p) => items(p.loans), label: (r) => r.counterparty, amount: (r) => r.principalCents,
    fields: ['direction', 'counterparty', 'principalCents', 'accountId', 'date', 'dueDate', 'status', 'repaidCents'],
  },
  {
    entity: 'transaction', records: (p) => items(p.transactions), label: (r) => r.counterparty, amount: (r) => r.amountCents,
    fields: ['amountCents', 'date', 'accountId'],
  },
];

function normalise(value: unknown): FieldValue {
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null;
    return Number.isInteger(value) ? value : Math.round(value);
  }
  if (typeof value === 'string') return value.slice(0, 80);
  if (typeof value === 'boolean') return value;
  return null;
}

function fieldValue(record: Item, field: string): FieldValue {
  if (field === 'repaidCents') {
    let sum = 0;
    for (const repayment of items(record.repayments)) {
      const amount = repayment.amountCents;
      if (typeof amount === 'number' && Number.isFinite(amount)) sum += amount;
    }
    return normalise(sum);
  }
  return normalise(record[field]);
}

function recordId(record: Item): string | null {
  return typeof record.id === 'string' ? record.id : null;
}

export function diffPlanActivity(before: Plan | null, after: Plan, meta: UpdateMeta = {}, labels = true): ActivityInput[] {
  const outcome = meta.undo ? 'undone' : 'confirmed';
  const common = {
    actor: 'user' as const,
    outcome,
    provider: meta.provider ?? null,
    relatedId: meta.relatedId ?? null,
  } satisfies Partial<ActivityInput>;
  const source: ActivitySource | null = meta.undo ? 'undo' : meta.source ?? null;
  const entries: ActivityInput[] = [];
  const counts: Partial<Record<ActivityEntity, ActivityCounts>> = {};

  const entry = (spec: EntitySpec, kind: ActivityKind, record: Item, changes: ActivityChange[]): ActivityInput => {
    const label = spec.label(record);
    const amount = spec.amount(record);
    return {
      ...common,
      kind,
      entity: spec.entity,
      source,
      entityId: recordId(record),
      label: labels && typeof label === 'string' ? label.slice(0, 60) : null,
      amountCents: typeof amount === 'number' && Number.isInteger(amount) ? amount : null,
      changes,
      counts: null,
    };
  };

  for (const spec of entitySpecs) {
    const afterRecords = spec.records(after);
    const beforeRecords = before ? spec.records(before) : [];
    // A list carried over by reference has not changed.
    if (afterRecords === beforeRecords) continue;
    const beforeById = new Map<string, Item>();
    for (const record of beforeRecords) {
      const id = recordId(record);
      if (id !== null && !beforeById.has(id)) beforeById.set(id, record);
    }
    const afterIds = new Set<string>();
    const fields = labels ? spec.fields : spec.fields.filter((field) => !nameFields.has(field));
    let added = 0;
    let changed = 0;
    let removed = 0;
    for (const record of afterRecords) {
      const id = recordId(record);
      if (id !== null) afterIds.add(id);
      const old = id !== null ? beforeById.get(id) : undefined;
      if (!old) {
        entries.push(entry(spec, 'create', record, []));
        added++;
        continue;
      }
      // A record carried over by reference has not changed.
      if (old === record) continue;
      const changes: ActivityChange[] = [];
      for (const field of fields) {
        const was = fieldValue(old, field);
        const now = fieldValue(record, field);
        if (was !== now) changes.push({ field, before: was, after: now });
        if (changes.length === maxChanges) break;
      }
      if (changes.length > 0) {
        entries.push(entry(spec, 'update', record, changes));
        changed++;
      }
    }
    for (const record of beforeRecords) {
      const id = recordId(record);
      if (id !== null && afterIds.has(id)) continue;
      entries.push(entry(spec, 'delete', record, []));
      removed++;
    }
    if (added || changed || removed) counts[spec.entity] = { added, changed, removed };
  }

  if (meta.bulk || entries.length > summaryThreshold) {
    return [{
      ...common,
      kind: meta.bulk ?? 'import',
      entity: 'plan',
      source: meta.source ?? null,
      entityId: null,
      label: null,
      amountCents: null,
      changes: [],
      counts,
    }];
  }
  return entries;
}
