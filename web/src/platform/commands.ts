// The native commands of the desktop host: name → arguments and success reply.
// Replies that other features own stay `unknown` here; those features validate them before use,
// since anything the host sends is outside input.

type NoArgs = Record<string, never>;

export interface CommandMap {
  eb_status: { args: NoArgs; result: unknown };
  save_export: { args: { name: string; data: number[] }; result: string | null };
  eb_pick_pem: { args: NoArgs; result: string | null };
  update_check: { args: NoArgs; result: unknown };
  eb_poll_auth: { args: { authorizationId: string }; result: unknown };
  notify_native: { args: { body: string }; result: null };
  eb_begin_auth: { args: { institutionId: string; consentDays: number }; result: unknown };
  update_install: { args: { version: string }; result: null };
  eb_save_config: { args: { appId: string; redirectUrl: string }; result: unknown };
  eb_open_portal: { args: NoArgs; result: null };
  eb_clear_config: { args: NoArgs; result: null };
  eb_get_balances: { args: { connectionId: string; providerAccountId: string; today: string }; result: unknown };
  eb_list_accounts: { args: { connectionId: string }; result: unknown };
  eb_session_status: { args: { connectionId: string }; result: unknown };
  eb_revoke_session: { args: { connectionId: string }; result: null };
  eb_get_transactions: {
    args: { connectionId: string; providerAccountId: string; from: string; to: string };
    result: unknown;
  };
  eb_list_institutions: { args: { query: string }; result: unknown };
  eb_complete_callback_url: { args: { callbackUrl: string }; result: null };
}

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K]['args'];
export type CommandResult<K extends CommandName> = CommandMap[K]['result'];
