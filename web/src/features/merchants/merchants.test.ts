import { describe, expect, it } from 'vitest';
import {
  detectPaymentPlatform, isOfficialManageUrl, matchMerchant, merchantByKey, merchantCatalogue, normalizeMerchantText,
} from './index';

describe('normalizeMerchantText', () => {
  // These outputs feed stored statement row ids: a change here re-imports old bookings.
  it.each([
    ['NETFLIX INTERNATIONAL B.V.', 'netflix international b.v.'],
    ['  PayPal (Europe) S.à r.l. et Cie, S.C.A.  ', 'paypal europe s.à r.l. et cie s.c.a.'],
    ['Straße – Müller-Lüdenscheidt GmbH', 'straße müller lüdenscheidt gmbh'],
    ['ＳＰＯＴＩＦＹ　ＡＢ', 'spotify ab'],
    ['Disney+\tPlus*Abo\n\n#42', 'disney+ plus*abo 42'],
    ['apple.com/bill ITUNES.COM', 'apple.com/bill itunes.com'],
    ['Caf\u0065\u0301 №5 ½', 'café No5 1 2'], // lower-cased before NFKC: the N of № stays upper case
    ['😀 Emoji 😀', 'emoji'],
    ['Bäckerei Müller ΣΟΦΟΣ', 'bäckerei müller σοφος'],
    ['', ''],
  ])('%j → %j', (input, expected) => {
    expect(normalizeMerchantText(input)).toBe(expected);
  });

  it('gives pure ASCII and plain words the same result as the full Unicode rules', () => {
    const reference = (text: string) =>
      text.toLocaleLowerCase('de-DE').normalize('NFKC').replace(/[^\p{L}\p{Nd}+*./\s]/gu, ' ').replace(/\s+/gu, ' ').trim();
    const every = String.fromCharCode(...Array.from({ length: 128 }, (_, i) => i));
    expect(normalizeMerchantText(every)).toBe(reference(every));
    let seed = 1;
    for (let n = 0; n < 500; n++) {
      const text = String.fromCharCode(...Array.from({ length: 24 }, () => (seed = (seed * 48271) % 2147483647) % 128));
      expect(normalizeMerchantText(text)).toBe(reference(text));
    }
    // Words with single blanks between them, in and beyond ASCII.
    const letters = ['a', 'Z', '7', '.', '/', '+', '*', 'ü', 'ẞ', 'Σ', 'ﬁ', '²', 'µ', 'e\u0301', '\u00ad', 'İ', '-'];
    for (let n = 0; n < 500; n++) {
      const words = Array.from({ length: 1 + (n % 4) }, (_, w) =>
        Array.from({ length: 1 + ((n + w) % 5) }, () => letters[(seed = (seed * 48271) % 2147483647) % letters.length]).join(''));
      const text = words.join(' ');
      expect(normalizeMerchantText(text)).toBe(reference(text));
    }
  });
});

describe('matchMerchant', () => {
  it.each([
    ['NETFLIX INTERNATIONAL B.V.', 'netflix'],
    ['Disney Plus', 'disney-plus'],
    ['disney+', 'disney-plus'],
    ['PayPal Europe S.a.r.l. 1234567 Spotify AB', 'spotify'],
    ['Apple Music', 'apple'],
    ['APPLE.COM/BILL ITUNES.COM', 'apple'],
    ['Anthropic, PBC', 'claude'],
    ['claude  pro', 'claude'],
    ['CLAUDE.AI SUBSCRIPTION', 'claude'],
    ['Domain Offensive', 'do.de'],
    ['DO.DE Rechnung 2026', 'do.de'],
    ['Hostinger International', 'hostinger'],
    ['AMZN Prime DE', 'amazon-prime'],
    ['Prime Video Channels', 'amazon-prime'],
    ['YouTube Premium', 'youtube-premium'],
    ['Google *YouTube', 'google-play'],
    ['Google One 100 GB', 'google-play'],
    ['MSFT *Store', 'microsoft'],
    ['Xbox Game Pass Ultimate', 'microsoft'],
    ['Steam Games', 'steam'],
    ['STEAMPOWERED.COM', 'steam'],
    ['PlayStation Plus Essential', 'playstation-plus'],
    ['PlayStation+', 'playstation-plus'],
    ['PS Plus 12 Monate', 'playstation-plus'],
    ['OpenAI *ChatGPT Subscr', 'chatgpt'],
    ['Audible GmbH', 'audible'],
    ['DAZN Limited', 'dazn'],
  ])('%j matches %s', (text, key) => {
    expect(matchMerchant(text)?.key).toBe(key);
  });

  it.each([['ab'], ['  '], ['Rewe Markt GmbH'], ['Steamer Reinigung'], ['Claude Monet Galerie'], ['Netflixer']])(
    '%j matches nothing', (text) => {
      expect(matchMerchant(text)).toBeNull();
    },
  );

  it('keeps catalogue order: the first matching entry wins', () => {
    // "Google Play" and Claude patterns both appear; Claude comes first in the catalogue.
    expect(matchMerchant('Google Play Anthropic')?.key).toBe('claude');
    expect(merchantCatalogue).toHaveLength(23);
    expect(new Set(merchantCatalogue.map((e) => e.key)).size).toBe(23);
    expect(merchantCatalogue.filter((e) => e.manageUrl !== null).map((e) => e.key)).toEqual([
      'claude', 'hostinger', 'netflix', 'spotify', 'disney-plus', 'amazon-prime', 'youtube-premium', 'apple',
      'google-play', 'microsoft', 'adobe', 'dropbox',
    ]);
    for (const entry of merchantCatalogue) {
      expect(entry.key.length).toBeLessThanOrEqual(60);
      if (entry.manageUrl) expect(isOfficialManageUrl(entry.manageUrl, entry)).toBe(true);
    }
  });

  it('looks entries up by key', () => {
    expect(merchantByKey('netflix')?.name).toBe('Netflix');
    expect(merchantByKey('')).toBeNull();
    expect(merchantByKey(null)).toBeNull();
    expect(merchantByKey('nope')).toBeNull();
  });
});

describe('detectPaymentPlatform', () => {
  it.each([
    ['PayPal Europe S.a.r.l. Spotify AB', 'paypal'],
    ['APPLE.COM/BILL', 'apple'],
    ['iTunes Store', 'apple'],
    ['Google *Duolingo', 'google'],
    ['GOOGLE PLAY', 'google'],
    ['AMZN Mktp DE', 'amazon'],
    ['Amazon Digital Germany', 'amazon'],
    ['Amazon Marketplace', 'amazon'],
    ['Netflix', null],
    ['Amazon Prime', null],
  ])('%j → %s', (text, platform) => {
    expect(detectPaymentPlatform(text)).toBe(platform);
  });
});

describe('isOfficialManageUrl', () => {
  const netflix = merchantByKey('netflix')!;
  it.each([
    ['https://www.netflix.com/account', true],
    ['https://netflix.com/', true],
    ['https://help.netflix.com/cancel', true],
    ['http://www.netflix.com/account', false],
    ['https://evilnetflix.com/account', false],
    ['https://netflix.com.evil.example/', false],
    ['not a url', false],
    ['', false],
  ])('%s → %s', (url, expected) => {
    expect(isOfficialManageUrl(url, netflix)).toBe(expected);
  });
  it('needs an entry', () => {
    expect(isOfficialManageUrl('https://www.netflix.com/', null)).toBe(false);
  });
});
