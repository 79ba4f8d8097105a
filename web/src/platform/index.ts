export type { CommandArgs, CommandMap, CommandName, CommandResult } from './commands';
export { hasNativeBridge, invoke, NativeCommandError } from './invoke';
export { useNativeBridge } from './useNativeBridge';
export { downloadUrlLifetimeMs, readFileText, saveFile, saveResultMessage, type SaveResult } from './files';
