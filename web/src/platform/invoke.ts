// The seam to the desktop host. In the desktop app the host injects `window.__VELLANORDA__`
// before the page's own scripts run; in a browser it is absent and features take their browser path.
import { tr } from '@/lib/i18n';
import type { CommandArgs, CommandName, CommandResult } from './commands';

interface NativeBridge {
  invoke(name: string, args: unknown): unknown;
}

/** A rejected native command. `message` is the host's text as it came (a German sentence or a short code). */
export class NativeCommandError extends Error {
  readonly reply: string;
  readonly command: CommandName;
  /** The rejection as the bridge gave it, before it was read as text. */
  readonly reason: unknown;

  constructor(command: CommandName, reply: string, reason: unknown = reply) {
    super(reply);
    this.name = 'NativeCommandError';
    this.command = command;
    this.reply = reply;
    this.reason = reason;
  }
}

function nativeBridge(): NativeBridge | null {
  const candidate = (globalThis as { __VELLANORDA__?: unknown }).__VELLANORDA__;
  if (typeof candidate !== 'object' || candidate === null) return null;
  return typeof (candidate as { invoke?: unknown }).invoke === 'function' ? (candidate as NativeBridge) : null;
}

/** True inside the desktop app. */
export function hasNativeBridge(): boolean {
  return nativeBridge() !== null;
}

function replyText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason === undefined || reason === null) return '';
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/** Calls a native command. Resolves with its reply; rejects with a `NativeCommandError`. Always settles. */
export function invoke<K extends CommandName>(name: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
  const bridge = nativeBridge();
  if (!bridge) {
    return Promise.reject(
      new NativeCommandError(
        name,
        tr('Diese Funktion gibt es nur in der Desktop-App.', 'This function is only available in the desktop app.'),
      ),
    );
  }
  return new Promise<unknown>((resolve) => resolve(bridge.invoke(name, args))).then(
    (value) => value as CommandResult<K>,
    (reason: unknown) => {
      throw new NativeCommandError(name, replyText(reason), reason);
    },
  );
}
