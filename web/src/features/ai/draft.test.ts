import { beforeEach, describe, expect, it } from 'vitest';
import { setLanguage } from '@/lib/i18n';
import { aiReceiptDraft, aiSubscriptionPrefill, parseAiAmount } from './index';
import { aiImageSize, jpegName } from './prepare';

beforeEach(() => setLanguage('de'));

describe('parseAiAmount', () => {
  it.each([
    ['12.40', 1240], ['12.4', 1240], [' 7 ', 700], ['999999999.99', 99999999999],
    ['12,40', null], ['1,234.50', null], ['-3.00', null], ['0.00', null], ['1234567890', null], ['12.345', null], [12.4, null], [null, null],
  ])('%o → %o', (value, cents) => {
    expect(parseAiAmount(value)).toBe(cents);
  });
});

describe('aiReceiptDraft', () => {
  const receipt = {
    readable: true, merchant: 'Bäckerei Sonnenschein', date: '2026-03-05', totalAmount: '12.40', vatAmount: '0.81',
    currency: 'EUR', categoryHint: 'Sonstiges', paymentMethod: 'card',
    lineItems: [{ description: 'Brötchen' }, { description: 'Kaffee' }], warnings: ['a', 'b', 'c', 'd'],
  };

  it('turns a readable receipt into a draft with the first three warnings', () => {
    expect(aiReceiptDraft(receipt)).toEqual({
      amountCents: 1240, date: '2026-03-05', description: 'Bäckerei Sonnenschein', category: 'Gastronomie', methodHint: 'card',
      vatCents: 81, notes: ['Werte von der KI gelesen – bitte jeden Wert prüfen', 'a', 'b', 'c'],
    });
  });

  it('drops an amount in another currency and says so', () => {
    setLanguage('en');
    const draft = aiReceiptDraft({ ...receipt, currency: 'USD', warnings: [] });
    expect(draft.amountCents).toBeNull();
    expect(draft.notes).toEqual(['Values read by the AI – please check every value', 'Receipt in USD (12.40) – please enter the amount in EUR']);
  });

  it('notes what it could not read, and stays empty for a result that is not an object', () => {
    expect(aiReceiptDraft({ readable: false, totalAmount: '12,40', date: '2026-02-30', paymentMethod: 'paypal', lineItems: 'x' })).toEqual({
      amountCents: null, date: null, description: '', category: '', methodHint: null, vatCents: null,
      notes: [
        'Werte von der KI gelesen – bitte jeden Wert prüfen', 'Die KI konnte das Dokument nicht sicher lesen',
        'Summe nicht lesbar – bitte eingeben', 'Datum nicht gefunden – heute angenommen',
      ],
    });
    expect(aiReceiptDraft('not an object').amountCents).toBeNull();
    // Without a known word the gateway's own category hint is taken.
    expect(aiReceiptDraft({ merchant: 'Xq Ltd', categoryHint: 'Haushalt' }).category).toBe('Haushalt');
  });
});

describe('aiSubscriptionPrefill', () => {
  it.each([
    [{ subscription: { serviceName: 'Streamio', amount: '9.99', billingPeriod: 'monthly', nextBillingDate: '2026-04-01' }, currency: 'EUR' },
      { serviceName: 'Streamio', amountCents: 999, billingFrequency: 'monthly', nextBillingDate: '2026-04-01', currencyMismatch: false }],
    [{ merchant: 'Cloudbox', totalAmount: '59.90', currency: 'USD', subscription: { billingPeriod: 'unknown' } },
      { serviceName: 'Cloudbox', amountCents: 5990, billingFrequency: null, nextBillingDate: null, currencyMismatch: true }],
    [{ subscription: 'x' }, { serviceName: '', amountCents: null, billingFrequency: null, nextBillingDate: null, currencyMismatch: false }],
  ])('prefills from %o', (result, prefill) => {
    expect(aiSubscriptionPrefill(result)).toEqual(prefill);
  });
});

describe('preparing a photo', () => {
  it.each([
    [4000, 3000, 2000, 1500], [3000, 4000, 1500, 2000], [1200, 800, 1200, 800], [2001, 1, 2000, 1],
  ])('%i × %i is sent as %i × %i', (w, h, width, height) => {
    expect(aiImageSize(w, h)).toEqual({ width, height });
  });

  it.each([['IMG_0042.HEIC', 'IMG_0042.jpg'], ['scan.final.png', 'scan.final.jpg'], ['beleg', 'beleg.jpg'], ['', 'beleg.jpg'], ['.png', '.png.jpg']])(
    'names %s as %s', (name, jpeg) => {
      expect(jpegName(name)).toBe(jpeg);
    },
  );
});
