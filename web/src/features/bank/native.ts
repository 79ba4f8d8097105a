// The bank over the desktop host's native commands.
import { todayBerlin } from '@/lib/dates';
import { tr } from '@/lib/i18n';
import { hasNativeBridge, invoke, NativeCommandError, type CommandArgs, type CommandName, type CommandResult } from '@/platform';
import { BankError, isBankErrorCode } from './errors';
import {
  pollStateOf,
  replies,
  type AuthorizationOutcome,
  type BankProvider,
  type PollState,
} from './provider';

export { hasNativeBridge };

export interface BankStatus {
  configured: boolean;
  appIdMasked: string | null;
  redirectUrl: string;
  stagedPemName: string | null;
}

export const defaultRedirectUrl = 'https://localhost:4341/callback';

/** The rejection of a native command as the page sees it: a `BankError` for a known code, else a plain error. */
export function nativeFailure(reason: unknown): Error {
  const text = reason instanceof NativeCommandError ? reason.reply : typeof reason === 'string' ? reason : reason == null ? '' : String(reason);
  if (isBankErrorCode(text)) return new BankError(text);
  return new Error(text === '' ? tr('Aktion fehlgeschlagen.', 'Action failed.') : text);
}

/** Calls a native command; without the bridge it fails with `not-configured`. */
export async function callBankCommand<K extends CommandName>(name: K, args?: CommandArgs<K>): Promise<CommandResult<K>> {
  if (!hasNativeBridge()) throw new BankError('not-configured');
  try {
    return await invoke(name, (args ?? {}) as CommandArgs<K>);
  } catch (reason) {
    throw nativeFailure(reason);
  }
}

function statusOf(value: unknown): BankStatus {
  const v = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  return {
    configured: v.configured === true,
    appIdMasked: typeof v.appIdMasked === 'string' ? v.appIdMasked : null,
    redirectUrl: typeof v.redirectUrl === 'string' && v.redirectUrl !== '' ? v.redirectUrl : defaultRedirectUrl,
    stagedPemName: typeof v.stagedPemName === 'string' ? v.stagedPemName : null,
  };
}

export async function getBankStatus(): Promise<BankStatus> {
  return statusOf(await callBankCommand('eb_status'));
}

export async function saveBankConfig(appId: string, redirectUrl: string): Promise<BankStatus> {
  return statusOf(await callBankCommand('eb_save_config', { appId, redirectUrl }));
}

export async function pickPemFile(): Promise<string | null> {
  const name = await callBankCommand('eb_pick_pem');
  return typeof name === 'string' ? name : null;
}

export async function clearBankConfig(): Promise<void> {
  await callBankCommand('eb_clear_config');
}

export async function openProviderPortal(): Promise<void> {
  await callBankCommand('eb_open_portal');
}

/** True when the host took the pasted return address; every failure gives false. */
export async function submitCallbackUrl(callbackUrl: string): Promise<boolean> {
  try {
    await callBankCommand('eb_complete_callback_url', { callbackUrl });
    return true;
  } catch {
    return false;
  }
}

/** Never throws: a failing poll keeps the caller waiting. */
export async function pollAuthorization(authorizationId: string): Promise<PollState> {
  try {
    return pollStateOf(await callBankCommand('eb_poll_auth', { authorizationId }));
  } catch {
    return { status: 'waiting' };
  }
}

export type NativeBankProvider = BankProvider;

export function createNativeBankProvider(): NativeBankProvider {
  return {
    id: 'enablebanking',
    get label() { return 'Enable Banking (direkt in VELLANORDA integriert)'; },
    sandbox: false,
    async listInstitutions(query = '') {
      return replies.institutions(await callBankCommand('eb_list_institutions', { query }));
    },
    async beginAuthorization({ institutionId, consentDays }) {
      const start = replies.start(await callBankCommand('eb_begin_auth', { institutionId, consentDays }));
      return { ...start, state: '' };
    },
    async completeAuthorization({ authorizationId }): Promise<AuthorizationOutcome> {
      const poll = await pollAuthorization(authorizationId);
      if (poll.status === 'complete') return poll.result;
      if (poll.status === 'cancelled') throw new BankError('cancelled');
      throw new BankError('invalid-state');
    },
    async listAccounts(connectionId) {
      return replies.accounts(await callBankCommand('eb_list_accounts', { connectionId }));
    },
    async getBalances(connectionId, providerAccountId) {
      return replies.balances(await callBankCommand('eb_get_balances', { connectionId, providerAccountId, today: todayBerlin() }));
    },
    async getTransactions(connectionId, providerAccountId, { from, to }) {
      return replies.page(await callBankCommand('eb_get_transactions', { connectionId, providerAccountId, from, to }));
    },
    async refreshConnection(connectionId) {
      return replies.state(await callBankCommand('eb_session_status', { connectionId }));
    },
    async getConnectionStatus(connectionId) {
      return replies.state(await callBankCommand('eb_session_status', { connectionId }));
    },
    async revokeConnection(connectionId) {
      await callBankCommand('eb_revoke_session', { connectionId });
    },
  };
}
