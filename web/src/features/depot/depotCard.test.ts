import { describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { formatQuotePrice, quoteStatusText } from './DepotCard';

describe('depot card texts', () => {
  const at = new Date(2026, 3, 1, 9, 5);

  it.each([
    ['de', 2, 0, 'Kurse von Tradegate, Stand 09:05 Uhr. Übernimm die Werte, die stimmen.'],
    ['de', 2, 1, 'Kurse von Tradegate, Stand 09:05 Uhr · für 1 Position kein Kurs gefunden. Übernimm die Werte, die stimmen.'],
    ['de', 1, 3, 'Kurse von Tradegate, Stand 09:05 Uhr · für 3 Positionen kein Kurs gefunden. Übernimm die Werte, die stimmen.'],
    ['de', 0, 2, 'Gerade keine Kurse erreichbar. Prüfe deine Internetverbindung oder versuch es später.'],
    ['en', 2, 2, 'Prices from Tradegate, as of 09:05 · no price found for 2 positions. Apply the values that are right.'],
    ['en', 0, 1, 'No prices reachable right now. Check your internet connection or try later.'],
  ] as const)('%s with %i quotes and %i failed', (lang, found, failed, text) => {
    setLanguage(lang);
    try {
      expect(quoteStatusText(found, failed, at)).toBe(text);
    } finally {
      setLanguage('de');
    }
  });

  it.each([
    [1_234_567, '123,4567 €'],
    [1_234_500, '123,45 €'],
    [100_000, '10,00 €'],
    [12_345_601_000, '1.234.560,10 €'],
  ])('price %i reads %s', (priceE4, text) => {
    expect(formatQuotePrice(priceE4).replace(/\u00a0/g, ' ')).toBe(text);
  });
});
