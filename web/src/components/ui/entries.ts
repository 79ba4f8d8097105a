// What the user has typed into a dialog: each form control's value as first seen, to count the
// fields changed since.

type Control = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

// Read-only and disabled controls show values, nobody types into them.
const controlSelector = 'input:not([type="hidden"]):not([type="button"]):not([type="submit"]):not([type="reset"]):not([readonly]):not(:disabled), select:not(:disabled), textarea:not([readonly]):not(:disabled)';

/** A field's key (a radio group counts once) and its value as text. */
function entry(root: HTMLElement, control: Control): [key: object | string, value: string] {
  if (control instanceof HTMLInputElement && control.type === 'radio') {
    const checked = root.querySelector<HTMLInputElement>(`input[type="radio"][name="${CSS.escape(control.name)}"]:checked`);
    return [`radio ${control.name}`, checked?.value ?? ''];
  }
  if (control instanceof HTMLInputElement && control.type === 'checkbox') return [control, String(control.checked)];
  if (control instanceof HTMLSelectElement && control.multiple) return [control, [...control.selectedOptions].map((o) => o.value).join('\n')];
  return [control, control.value];
}

export interface EntryTracker {
  /** How many fields now hold something else than when they were first seen. */
  changed(): number;
  dispose(): void;
}

/**
 * Remembers the value of every control inside `root` now, and of controls that appear later when
 * they first take focus (before anything can be typed into them).
 */
export function trackEntries(root: HTMLElement): EntryTracker {
  const first = new Map<object | string, { control: Control; value: string }>();
  const remember = (control: Control) => {
    const [key, value] = entry(root, control);
    if (!first.has(key)) first.set(key, { control, value });
  };
  root.querySelectorAll<Control>(controlSelector).forEach(remember);
  const onFocus = (event: FocusEvent) => {
    const target = event.target;
    if (target instanceof Element && target.matches(controlSelector)) remember(target as Control);
  };
  root.addEventListener('focusin', onFocus);
  return {
    changed: () => [...first.values()].filter(({ control, value }) => control.isConnected && entry(root, control)[1] !== value).length,
    dispose: () => root.removeEventListener('focusin', onFocus),
  };
}
