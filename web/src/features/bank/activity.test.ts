import { describe, expect, it } from 'vitest';
import { buildActivityEntry } from '@/lib/activity';
import { bankActivityInput } from './activity';
import { emptySyncReport } from './merge';
import { connection } from './testBank.test-util';

describe('bank activity entries', () => {
  it('carry the counts of a fetch and pass the activity schema', () => {
    const report = { ...emptySyncReport(), imported: 3, alreadyKnown: 2, csvDuplicates: 1, pendingReplaced: 1, failedAccounts: [{ providerAccountId: 'p', error: 'unavailable' }] };
    const input = bankActivityInput('sync-partial', connection(), { report });
    expect(input).toMatchObject({
      kind: 'bank', entity: 'connection', actor: 'system', outcome: 'confirmed', source: 'bank', provider: 'enablebanking', entityId: 'conn-1',
      label: 'Sparkasse Musterstadt', bank: { event: 'sync-partial', sandbox: false },
      counts: {
        imported: { added: 3, changed: 0, removed: 0 }, duplicates: { added: 3, changed: 0, removed: 0 },
        pending: { added: 1, changed: 0, removed: 0 }, failed: { added: 1, changed: 0, removed: 0 },
      },
    });
    expect(Object.keys(input.counts!)).toEqual(['imported', 'duplicates', 'pending', 'failed']);
    // Without the bank's count names the log would refuse every fetch summary, silently.
    expect(() => buildActivityEntry(input)).not.toThrow();
  });

  it.each([
    ['sync-failed', {}, 'system', 'failed'],
    ['authorization-failed', {}, 'user', 'failed'],
    ['connected', {}, 'user', 'confirmed'],
    ['expired', { failed: true }, 'system', 'failed'],
  ] as const)('%s is written by the %s with outcome %s', (event, options, actor, outcome) => {
    const input = bankActivityInput(event, connection(), { ...options, report: emptySyncReport() });
    expect(input).toMatchObject({ actor: actor === 'system' ? 'system' : 'user', outcome, counts: null });
  });

  it('leaves the label out when labels are off', () => {
    expect(bankActivityInput('revoked', connection(), { labels: false }).label).toBeNull();
    expect(bankActivityInput('revoked', connection({ institutionName: 'x'.repeat(90) })).label).toHaveLength(60);
  });
});
