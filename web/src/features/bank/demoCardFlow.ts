// The demo card as a state machine: the dialog flow search → consent → simulated bank page →
// map, the proposal under review and the busy flag. The card runs the demo's actions and sends
// their outcomes here as events.
import type { SyncPreview } from './fetch';
import type { AuthorizationOutcome, AuthorizationStart, Institution } from './provider';
import type { Flow } from './realCardFlow';

/** The real card's flow without its pairing step; "waiting" is the simulated bank page. */
export type DemoFlow = Exclude<Flow, { step: 'pair' }>;

export interface DemoCardState {
  busy: boolean;
  flow: DemoFlow;
  proposal: SyncPreview | null;
}

/** Outcomes of the demo's actions; each also ends the action. */
export type DemoOutcome =
  | { type: 'auth-begun'; institution: Institution; start: AuthorizationStart; reauth?: string }
  | { type: 'auth-granted'; institution: Institution; result: AuthorizationOutcome; renewal: boolean }
  | { type: 'auth-refused' }
  | { type: 'mapped' }
  | { type: 'fetched'; preview: SyncPreview }
  | { type: 'confirmed' }
  | { type: 'disconnected' };

export type DemoCardEvent =
  | DemoOutcome
  | { type: 'open-search' }
  | { type: 'choose'; institution: Institution }
  | { type: 'reauth'; institution: Institution; connectionId: string }
  | { type: 'close' }
  | { type: 'action-started' }
  /** An action that ended without an outcome of its own, or failed. */
  | { type: 'action-ended' }
  | { type: 'discarded' }
  | { type: 'deleted' };

export const initialDemoCardState: DemoCardState = { busy: false, flow: { step: 'closed' }, proposal: null };

export function demoCardReducer(state: DemoCardState, event: DemoCardEvent): DemoCardState {
  const closed: DemoFlow = { step: 'closed' };
  switch (event.type) {
    case 'open-search':
      return { ...state, flow: { step: 'search' } };
    case 'choose':
      return { ...state, flow: { step: 'consent', institution: event.institution } };
    case 'reauth':
      return { ...state, flow: { step: 'consent', institution: event.institution, reauth: event.connectionId } };
    case 'close':
      return { ...state, flow: closed };
    case 'action-started':
      return { ...state, busy: true };
    case 'action-ended':
      return { ...state, busy: false };
    case 'auth-begun':
      return { ...state, busy: false, flow: { step: 'waiting', institution: event.institution, start: event.start, reauth: event.reauth } };
    case 'auth-granted':
      return { ...state, busy: false, flow: event.renewal ? closed : { step: 'map', institution: event.institution, result: event.result } };
    case 'auth-refused':
    case 'mapped':
      return { ...state, busy: false, flow: closed };
    case 'fetched':
      return { ...state, busy: false, proposal: event.preview };
    case 'confirmed':
    case 'disconnected':
      return { ...state, busy: false, proposal: null };
    case 'discarded':
      return { ...state, proposal: null };
    case 'deleted':
      return { ...state, flow: closed, proposal: null };
  }
}
