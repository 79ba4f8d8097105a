// The backup file: the validated plan with a SHA-256 over its canonical JSON.
import { planSchema, type Plan } from '@/lib/plan';
import { tr } from '@/lib/i18n';
import { validatePlan } from '@/lib/store/validate';
import { canonicalJson, sha256Hex } from './canonical';
import { VaultError } from './errors';
import { checkPlanVersion } from './restorePoints';

export interface BackupImportResult {
  plan: Plan;
  legacy: boolean;
  exportedAt: string | null;
  appVersion: string | null;
  warnings: string[];
}

export type BackupListKind = 'events' | 'subscriptions' | 'goals' | 'scenarios';

export interface BackupDiffRow {
  kind: BackupListKind;
  label: string;
  current: number;
  incoming: number;
  added: number;
  changed: number;
  removed: number;
}

export interface BackupDiff {
  rows: BackupDiffRow[];
  balance: { current: number | null; incoming: number };
  asOf: { current: string | null; incoming: string };
  identical: boolean;
}

export async function backupJson(plan: Plan, appVersion: string, now: Date = new Date()): Promise<string> {
  const validated = validatePlan(plan);
  const sha256 = await sha256Hex(canonicalJson(validated));
  return JSON.stringify({
    format: 'vellanorda-backup',
    formatVersion: 1,
    appVersion,
    exportedAt: now.toISOString(),
    sha256,
    plan: validated,
  }, null, 2);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function issuePath(path: ReadonlyArray<PropertyKey>): string {
  return path.length === 0 ? 'Plan' : path.map((part) => String(part)).join('.');
}

export async function parseBackup(text: string): Promise<BackupImportResult> {
  let value: unknown;
  try {
    value = JSON.parse(text.startsWith('\uFEFF') ? text.slice(1) : text);
  } catch {
    throw new VaultError(tr(
      'Die Datei ist kein gültiges JSON. Bitte wähle eine VELLANORDA-Sicherung.',
      'The file is not valid JSON. Please choose a VELLANORDA backup.',
    ));
  }
  if (!isRecord(value)) throw new VaultError(tr('Die Datei enthält keinen Finanzplan.', 'The file contains no financial plan.'));

  const warnings: string[] = [];
  let legacy = false;
  let raw: unknown;
  if (value.format === 'vellanorda-backup' || value.format === 'kelvaris-backup') {
    if (typeof value.formatVersion !== 'number' || !(value.formatVersion <= 1)) {
      throw new VaultError(tr(
        'Diese Sicherung hat ein neueres Format. Bitte aktualisiere VELLANORDA, bevor du sie wiederherstellst.',
        'This backup has a newer format. Please update VELLANORDA before restoring it.',
      ));
    }
    if (value.format === 'kelvaris-backup') {
      warnings.push(tr(
        'KELVARIS-Sicherung erkannt – wird als freiwillige Migration in VELLANORDA geprüft.',
        'KELVARIS backup found – it is checked as an optional migration into VELLANORDA.',
      ));
    }
    raw = value.plan;
  } else if ('account' in value && 'events' in value) {
    legacy = true;
    warnings.push(tr(
      'Ältere Sicherung ohne Prüfsumme – Unversehrtheit kann nicht bestätigt werden.',
      'Older backup without a checksum – integrity cannot be confirmed.',
    ));
    raw = value;
  } else {
    throw new VaultError(tr('Die Datei ist keine VELLANORDA-Sicherung.', 'The file is not a VELLANORDA backup.'));
  }

  checkPlanVersion(raw);
  const parsed = planSchema.safeParse(raw);
  if (!parsed.success) {
    const paths = parsed.error.issues.slice(0, 2).map((issue) => issuePath(issue.path)).join(', ');
    throw new VaultError(tr(
      `Die Sicherung enthält ungültige Angaben (${paths}) und wurde nicht übernommen.`,
      `The backup contains invalid data (${paths}) and was not applied.`,
    ));
  }
  const plan = parsed.data;

  if (!legacy) {
    const expected = value.sha256;
    const matches = typeof expected === 'string'
      && (expected === await sha256Hex(canonicalJson(raw)) || expected === await sha256Hex(canonicalJson(plan)));
    if (!matches) {
      throw new VaultError(tr(
        'Die Prüfsumme stimmt nicht: Die Datei wurde nach dem Export verändert oder ist beschädigt. Nichts wurde übernommen.',
        'The checksum does not match: the file was changed after export or is damaged. Nothing was applied.',
      ));
    }
  }
  if (plan.isDemo) {
    warnings.push(tr(
      'Diese Sicherung enthält den Demoplan mit fiktiven Beispieldaten.',
      'This backup contains the demo plan with fictional sample data.',
    ));
  }
  return {
    plan,
    legacy,
    exportedAt: typeof value.exportedAt === 'string' ? value.exportedAt : null,
    appVersion: typeof value.appVersion === 'string' ? value.appVersion : null,
    warnings,
  };
}

const diffLists: Array<[BackupListKind, () => string]> = [
  ['events', () => tr('Zahlungen', 'Payments')],
  ['subscriptions', () => tr('Abonnements', 'Subscriptions')],
  ['goals', () => tr('Sparziele', 'Savings goals')],
  ['scenarios', () => tr('Szenarien', 'Scenarios')],
];

function indexById(records: ReadonlyArray<{ id: string }>): Map<string, string> {
  const map = new Map<string, string>();
  for (const record of records) map.set(record.id, canonicalJson(record));
  return map;
}

export function backupDiff(current: Plan | null, incoming: Plan): BackupDiff {
  const rows = diffLists.map(([kind, label]): BackupDiffRow => {
    const before = indexById(current ? current[kind] : []);
    const after = indexById(incoming[kind]);
    let added = 0;
    let changed = 0;
    let removed = 0;
    for (const [id, json] of after) {
      const old = before.get(id);
      if (old === undefined) added++;
      else if (old !== json) changed++;
    }
    for (const id of before.keys()) if (!after.has(id)) removed++;
    return { kind, label: label(), current: current ? current[kind].length : 0, incoming: incoming[kind].length, added, changed, removed };
  });
  return {
    rows,
    balance: { current: current ? current.account.openingBalanceCents : null, incoming: incoming.account.openingBalanceCents },
    asOf: { current: current ? current.account.balanceAsOfDate : null, incoming: incoming.account.balanceAsOfDate },
    identical: current !== null && canonicalJson(current) === canonicalJson(incoming),
  };
}
