// Reading several statement files together: each file parsed once, its bookings grouped by account,
// transfers between own accounts paired and recurring payments suggested per account.
import { tr } from '@/lib/i18n';
import { planListLimits, type Plan } from '@/lib/plan';
import { fnv1a32HexBytes } from '@/lib/hash';
import { decodeStatementBytes } from '../csv';
import { parseStatement } from '../parse';
import { detectRecurring } from '../recurring';
import { compactIban } from '../text';
import type { RowError, StatementRow } from '../types';
import { addFileRows, finishGroups, newGrouping, noteFileWithoutBookings } from './grouping';
import type { AnalysisInput, GroupSuggestion, StatementAnalysis, StatementFileEntry, StatementFileInput } from './model';
import { pairOwnTransfers } from './transfers';

const ibanLikeAll = /(?<![A-Za-z0-9])[A-Za-z]{2}\d{2}(?: ?[A-Za-z0-9]){11,30}(?![A-Za-z0-9])/g;

function isUnreadable(error: RowError): boolean {
  return error.code !== 'pending' && error.code !== 'cancelled';
}

const salaryWords = /(?<![\p{L}\d])(?:lohn|gehalt|bezüge|bezuege|besoldung|vergütung|verguetung|salary|payroll|rente|pension)(?![\p{L}\d])/iu;

/** Reads, groups, merges and checks the chosen statement files. */
export function analyseStatementFiles(inputs: readonly StatementFileInput[], plan: Plan, input: AnalysisInput): StatementAnalysis {
  const files: StatementFileEntry[] = [];
  const grouping = newGrouping();

  inputs.forEach((file, index) => {
    const hash = `${fnv1a32HexBytes(file.bytes)}-${file.bytes.length}`;
    const earlier = files.find((f) => f.hash === hash);
    const entry: StatementFileEntry = {
      index, name: file.name, hash, encoding: null, sameAs: earlier ? earlier.index : null, statement: null, error: null,
      account: null, accounts: [], balancesIgnored: false, balancesUnclear: 0, brokenIban: [],
    };
    files.push(entry);
    if (earlier) return;
    let text = '';
    try {
      const decoded = decodeStatementBytes(file.bytes);
      text = decoded.text;
      entry.encoding = decoded.encoding;
      entry.statement = parseStatement(text, null, { allowUnknownFormat: true, maxRows: planListLimits.transactions });
    } catch (error) {
      entry.error = error instanceof Error && error.message ? error.message : tr('Datei nicht lesbar', 'File not readable');
      entry.brokenIban = [...new Set([...text.matchAll(ibanLikeAll)].map((m) => compactIban(m[0])))];
    }
    const statement = entry.statement;
    const unreadable = statement ? statement.errors.filter(isUnreadable) : [];
    if (!statement || statement.txs.length === 0) {
      if (statement) {
        entry.error = unreadable.length || statement.errors.length
          ? tr(`Keine lesbare Buchung (${statement.errors.length} Zeilen abgelehnt) – Datei übersprungen`,
            `No readable booking (${statement.errors.length} lines rejected) – file skipped`)
          : tr('Keine Buchungen in der Datei', 'No bookings in the file');
      }
      noteFileWithoutBookings(grouping, entry, statement, unreadable);
      return;
    }
    addFileRows(grouping, entry, statement, unreadable);
  });
  const { groups: result, unreadableEntries } = finishGroups(grouping, input);

  const { pairs, unpaired } = pairOwnTransfers(result);
  const inTransfer = new Set<StatementRow>();
  for (const p of pairs) {
    inTransfer.add(p.out.tx);
    inTransfer.add(p.in.tx);
  }
  for (const u of unpaired) inTransfer.add(u.tx);
  const suggestions: GroupSuggestion[] = [];
  for (const g of result) {
    const rows = g.txs.filter((r) => !inTransfer.has(r));
    for (const series of detectRecurring(rows, plan, g.end)) {
      const members = new Set(series.memberIds);
      const memberRows = rows.filter((r) => members.has(r.id));
      const salary =
        series.direction === 'income' && (series.recurrence === 'monthly' || series.recurrence === 'biweekly') &&
        memberRows.filter((r) => salaryWords.test(`${r.purpose} ${r.counterparty}`)).length * 2 > memberRows.length;
      const reason = salary
        ? 'Regelmäßiger Geldeingang mit Lohn-/Gehaltsvermerk'
        : series.direction === 'income'
          ? 'Regelmäßiger Geldeingang'
          : series.asSubscription
            ? 'Bekannter Abo-Anbieter, gleicher Rhythmus'
            : 'Gleicher Empfänger, gleicher Rhythmus';
      suggestions.push({ ...series, account: g.key, salary, reason });
    }
  }
  return { files, groups: result, pairs, unpaired, suggestions, unreadableEntries };
}

/** English twin of a suggestion's reason. */
export function suggestionReasonText(reason: string): string {
  const english: Record<string, string> = {
    'Regelmäßiger Geldeingang mit Lohn-/Gehaltsvermerk': 'Regular income marked as wages or salary',
    'Regelmäßiger Geldeingang': 'Regular income',
    'Bekannter Abo-Anbieter, gleicher Rhythmus': 'Known subscription provider, same rhythm',
    'Gleicher Empfänger, gleicher Rhythmus': 'Same payee, same rhythm',
  };
  return tr(reason, english[reason] ?? reason);
}

