import { describe, expect, it } from 'vitest';
import { takeBalanceAfterEdit } from './wizard';

describe('ticking the balance box while the balance is typed', () => {
  it.each([
    ['empty to valid', '', '899,00', false, true],
    ['unreadable to valid', 'abc', '899,00', false, true],
    ['a lone minus to a negative amount', '-', '-12,00', false, true],
    ['valid to unreadable keeps the choice', '899,00', '899,0x', true, true],
    ['valid to valid keeps an untick', '899,00', '899,50', false, false],
    ['valid to empty keeps the choice', '899,00', '', false, false],
    ['empty to unreadable', '', 'abc', false, false],
  ])('%s', (_name, before, after, ticked, want) => {
    expect(takeBalanceAfterEdit(before, after, ticked)).toBe(want);
  });
});
