// Helpers for the broker tests: the CSV fixtures and single export lines built from named cells.
import { readFileSync } from 'node:fs';
import { brokerColumns } from './parse';

export type BrokerCells = Partial<Record<(typeof brokerColumns)[number], string>>;

export function fixture(name: string): string {
  return readFileSync(new URL(`./__fixtures__/${name}`, import.meta.url), 'utf8');
}

export const exportHeader = brokerColumns.join(',');

/** One export line from named cells; the rest stay empty. */
export function exportLine(cells: BrokerCells): string {
  return brokerColumns.map((name) => {
    const value = cells[name] ?? '';
    return /[",\n]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
  }).join(',');
}
