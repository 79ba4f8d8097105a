// Decides what a key press on the window means for the frame.
export type HotkeyAction = 'palette' | 'help' | null;

export interface KeyLike {
  key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean;
}

export function hotkeyAction(event: KeyLike, focusedTag: string | null | undefined, editable = false): HotkeyAction {
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k') return 'palette';
  if (event.key === '?' && !event.ctrlKey && !event.metaKey && !event.altKey) {
    const tag = (focusedTag ?? '').toLowerCase();
    if (tag === 'input' || tag === 'textarea' || tag === 'select' || editable) return null;
    return 'help';
  }
  return null;
}
