import { describe, expect, it } from 'vitest';
import { demoCardReducer, initialDemoCardState, type DemoCardEvent, type DemoCardState } from './demoCardFlow';
import type { SyncPreview } from './fetch';
import type { AuthorizationOutcome, AuthorizationStart, Institution } from './provider';

const institution: Institution = { id: 'demo-musterbank', name: 'Musterbank (Demo)', group: 'Andere Banken', country: 'DE', bic: null, sandbox: true, maxConsentDays: 90, limitations: [] };
const start: AuthorizationStart = { url: 'sandbox://bank', authorizationId: 'a-1', validUntil: '2026-01-10T12:15:00.000Z', state: 's' };
const result: AuthorizationOutcome = { connectionId: 'conn-1', accounts: [], consentValidUntil: '2026-04-10T00:00:00Z' };
const preview = { connectionId: 'conn-1' } as SyncPreview;

const run = (events: DemoCardEvent[], from: DemoCardState = initialDemoCardState) => events.reduce(demoCardReducer, from);

describe('demo card flow', () => {
  it('goes from search through consent and the simulated bank page to the mapping', () => {
    const consent = run([{ type: 'open-search' }, { type: 'choose', institution }, { type: 'action-started' }]);
    expect(consent).toMatchObject({ busy: true, flow: { step: 'consent', institution } });
    const bank = run([{ type: 'auth-begun', institution, start }], consent);
    expect(bank).toEqual({ busy: false, proposal: null, flow: { step: 'waiting', institution, start, reauth: undefined } });
    expect(run([{ type: 'auth-granted', institution, result, renewal: false }], bank).flow).toEqual({ step: 'map', institution, result });
    expect(run([{ type: 'mapped' }], bank).flow).toEqual({ step: 'closed' });
  });

  it.each([
    ['a renewal', { type: 'auth-granted', institution, result, renewal: true }],
    ['a refusal at the bank', { type: 'auth-refused' }],
    ['a failed action', { type: 'action-ended' }],
  ] as const)('%s ends the action', (_label, outcome) => {
    const bank = run([{ type: 'reauth', institution, connectionId: 'conn-0' }, { type: 'auth-begun', institution, start, reauth: 'conn-0' }, { type: 'action-started' }]);
    const next = run([outcome], bank);
    expect(next.busy).toBe(false);
    expect(next.flow.step).toBe(outcome.type === 'action-ended' ? 'waiting' : 'closed');
  });

  it('holds a fetched proposal until it is confirmed, discarded, disconnected or the demo is deleted', () => {
    const shown = run([{ type: 'action-started' }, { type: 'fetched', preview }]);
    expect(shown).toMatchObject({ busy: false, proposal: preview });
    for (const event of [{ type: 'confirmed' }, { type: 'discarded' }, { type: 'disconnected' }, { type: 'deleted' }] as const) {
      expect(run([event], shown).proposal).toBeNull();
    }
  });
});
