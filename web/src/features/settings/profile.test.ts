import { describe, expect, it } from 'vitest';
import { createEmptyPlan } from '@/lib/store';
import { profileFromEntries, type ProfileEntries } from './profile';

const previous = createEmptyPlan('2025-01-01').profile;
const entries = (fields: Partial<ProfileEntries> = {}): ProfileEntries => ({
  lifeSituation: '', professionCategory: '', incomeFrequency: '', incomeText: '', priorities: [], ...fields,
});
const now = '2025-02-01T09:00:00.000Z';

describe('profile editor entries', () => {
  it('stores empty fields as null, not 0, and stamps the first completion', () => {
    expect(profileFromEntries(entries(), previous, now)).toMatchObject({
      lifeSituation: null, professionCategory: null, incomeFrequency: null, approxMonthlyIncomeCents: null, priorities: [], completedAt: now,
    });
  });

  it('keeps known options in form order and an earlier completion time', () => {
    const profile = profileFromEntries(entries({
      lifeSituation: 'employed', professionCategory: '  Pflege ', incomeFrequency: 'monthly', incomeText: '2.400,50',
      priorities: ['investing', 'unknown', 'buffer'],
    }), { ...previous, completedAt: '2024-05-05T05:05:05.000Z' }, now);
    expect(profile).toMatchObject({
      lifeSituation: 'employed', professionCategory: 'Pflege', incomeFrequency: 'monthly', approxMonthlyIncomeCents: 240_050,
      priorities: ['buffer', 'investing'], completedAt: '2024-05-05T05:05:05.000Z',
    });
  });

  it.each([
    [{ incomeText: '-1' }, 'Bitte gib ein Einkommen von mindestens 0 € an.'],
    [{ incomeText: '12,345' }, 'höchstens zwei Nachkommastellen'],
    [{ professionCategory: 'x'.repeat(121) }, 'Bitte prüfe deine Angaben.'],
  ])('refuses %j', (fields, message) => {
    expect(() => profileFromEntries(entries(fields), previous, now)).toThrow(message);
  });

  it('treats an unknown option as no answer', () => {
    expect(profileFromEntries(entries({ lifeSituation: 'astronaut', incomeFrequency: 'hourly' }), previous, now))
      .toMatchObject({ lifeSituation: null, incomeFrequency: null });
  });
});
