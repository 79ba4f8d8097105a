// Pure rules of the broker wizard's form.
import { parseAmountText } from '@/lib/amountText';

/** Reads an optional euro amount: undefined when empty, null when unreadable. */
export function readOptionalAmount(text: string, allowNegative: boolean): number | null | undefined {
  if (text.trim() === '') return undefined;
  const cents = parseAmountText(text);
  if (cents === null || (!allowNegative && cents < 0)) return null;
  return cents;
}

/**
 * Whether the "take balance" box is ticked after the balance text changed: an edit that turns the
 * text into a valid amount ticks it; edits between two valid amounts keep the user's choice.
 */
export function takeBalanceAfterEdit(previousText: string, nextText: string, ticked: boolean): boolean {
  const valid = (text: string) => typeof readOptionalAmount(text, true) === 'number';
  return valid(nextText) && !valid(previousText) ? true : ticked;
}
