// Parses a generated 50,000-row Sparkasse CAMT export end to end (bytes → ParsedStatement).
import { expect, it } from 'vitest';
import { decodeStatementBytes, parseStatement } from '@/features/import';
import { measure, record } from './harness';

const rowCount = 50_000;
const counterparties = ['NETFLIX INTERNATIONAL B.V.', 'REWE Markt GmbH', 'Stadtwerke München', 'ACME GmbH', 'PayPal Europe S.a.r.l.', 'Bäckerei Müller'];

function generate(): Uint8Array {
  const lines = [
    '"Auftragskonto";"Buchungstag";"Valutadatum";"Buchungstext";"Verwendungszweck";"Glaeubiger ID";"Mandatsreferenz";"Kundenreferenz (End-to-End)";"Sammlerreferenz";"Lastschrift Ursprungsbetrag";"Auslagenersatz Ruecklastschrift";"Beguenstigter/Zahlungspflichtiger";"Kontonummer/IBAN";"BIC (SWIFT-Code)";"Betrag";"Waehrung";"Info"',
  ];
  let seed = 42;
  const next = () => (seed = (seed * 1103515245 + 12345) >>> 0);
  for (let i = 0; i < rowCount; i++) {
    const day = 1 + (i % 28);
    const month = 1 + (Math.floor(i / 28) % 12);
    const year = 2020 + Math.floor(i / 336) % 6;
    const date = `${String(day).padStart(2, '0')}.${String(month).padStart(2, '0')}.${String(year % 100).padStart(2, '0')}`;
    const cents = (next() % 250_000) - 200_000;
    const amount = (cents < 0 ? '-' : '') + Math.floor(Math.abs(cents) / 100).toLocaleString('de-DE') + ',' + String(Math.abs(cents) % 100).padStart(2, '0');
    const name = counterparties[next() % counterparties.length];
    lines.push(
      `"DE89370400440532013000";"${date}";"${date}";"LASTSCHRIFT";"Rechnung ${next() % 100000} Kunde ${i}";"";"";"";"";"";"";"${name}";"DE12500105170648489890";"INGDDEFF";"${amount}";"EUR";"Umsatz gebucht"`,
    );
  }
  return new TextEncoder().encode(lines.join('\r\n') + '\r\n');
}

it('statement import: 50,000 rows', async () => {
  const bytes = generate();
  let parsedRows = 0;
  const result = await measure(() => {
    const parsed = parseStatement(decodeStatementBytes(bytes).text);
    parsedRows = parsed.txs.length;
  }, 9, 2);
  expect(parsedRows).toBe(rowCount);
  const rowsPerSecond = Math.round(rowCount / (result.medianMs / 1000));
  record({
    name: 'statement import 50k rows (sparkasse-camt)',
    medianMs: result.medianMs,
    runs: result.runs,
    note: `${rowsPerSecond.toLocaleString('en-US')} rows/s, ${(bytes.length / 1e6).toFixed(1)} MB`,
  });
});
