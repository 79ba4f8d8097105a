import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { checkDialog, expectNoSeriousAxe, putActivePlan, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, screenshots, shotFolder, storedPlan, storedText, slow } from './planPages';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store';
import { createScenario, type Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const shots = shotFolder('future');

const demo = () => createDemoPlan(today);

/** An empty plan with one salary, a rent, a gym contract and February bookings. */
function ownPlan(): Plan {
  const plan = createEmptyPlan(today);
  const at = `${today}T08:00:00.000Z`;
  const times = { createdAt: at, updatedAt: at };
  const booking = (id: string, date: string, amountCents: number, counterparty: string, extra = {}) => ({
    id, date, amountCents, currency: 'EUR', counterparty, purpose: '', bankReference: null, importedAt: at, sourceName: 'test', accountId: null, ...extra,
  });
  return {
    ...plan,
    account: { ...plan.account, openingBalanceCents: 250_000 },
    events: [
      { id: 'salary', title: 'Gehalt', description: '', category: 'Einkommen', direction: 'income', amountCents: 300_000, recurrenceType: 'monthly', startDate: '2025-01-25', endDate: null, nextOccurrenceDate: '2025-01-25', customRecurrenceConfiguration: null, accountId: 'primary', source: 'manual', sourceSubscriptionId: null, confidence: 'confirmed', pauses: [], ...times },
      { id: 'rent', title: 'Miete', description: '', category: 'Wohnen', direction: 'expense', amountCents: 100_000, recurrenceType: 'monthly', startDate: '2025-01-03', endDate: null, nextOccurrenceDate: '2025-01-03', customRecurrenceConfiguration: null, accountId: 'primary', source: 'manual', sourceSubscriptionId: null, confidence: 'confirmed', pauses: [], ...times },
    ],
    subscriptions: [
      { id: 'gym', serviceName: 'Fitnessstudio', planName: '', category: 'Freizeit', amountCents: 2_990, billingFrequency: 'monthly', nextBillingDate: '2025-03-15', billingAnchorDate: null, contractStartDate: null, minimumContractEndDate: null, cancellationNoticeDays: null, cancellationDeadline: null, cancellationEffectiveDate: null, status: 'active', pricePhases: [], notes: '', sourceDocumentId: null, accountId: null, merchantKey: null, description: '', billingPlatform: null, manageUrl: null, classification: { purpose: null, importance: null, usage: null, workRelevant: null, educationRelevant: null, confirmedAt: null }, ...times },
    ],
    transactions: [
      booking('b1', '2025-02-25', 310_000, 'Arbeitgeber GmbH'),
      booking('b2', '2025-02-03', -100_000, 'Vermieter'),
      booking('b3', '2025-02-14', -8_450, 'REWE Markt'),
      booking('b4', '2025-02-20', -20_000, 'Geldautomat', { kind: 'cash-withdrawal' }),
    ],
  } as Plan;
}

const sim = (page: Page) => page.locator('#simulation');

async function resultText(page: Page): Promise<string> {
  return plain(await sim(page).locator('.future-result').textContent());
}

describe('future page', () => {
  it('opens the demo plan with a purchase of 899 € already calculated and saves it as a scenario', async () => {
    const { context, page, errors } = await openPlanPage(env, 'future', demo());
    await page.getByRole('heading', { name: 'Deine Prognose', level: 1 }).waitFor();
    await expect.poll(() => resultText(page), slow).toBe('Mit diesem Kauf hättest du in sechs Monaten voraussichtlich 899,00 € weniger.');
    const impact = page.getByRole('region', { name: 'Auswirkung auf deinen Plan' });
    for (const tile of ['In 30 Tagen', 'In 6 Monaten', 'In 12 Monaten']) {
      await expect.poll(() => impact.locator('.rec-metric', { hasText: tile }).locator('strong').textContent().then(plain), slow).toBe('-899,00 €');
    }
    expect(plain(await impact.textContent())).toContain('Eingehalten');
    expect(plain(await impact.textContent())).toContain('1 von 1 (aktueller Plan: 1 von 1)');
    // The chart compares the plan with the change.
    await page.getByText('-899,00 € durch die Änderung').waitFor();

    await expectNoSeriousAxe(page, 'future page on the demo plan');
    await page.getByRole('button', { name: 'Hinweise ansehen' }).click();
    await expectNoSeriousAxe(page, 'future page with the savings hints');

    // Saving: an empty name is refused beside the field and nothing is stored.
    const before = await storedText(page);
    const open = sim(page).getByRole('button', { name: 'Szenario speichern' });
    const dialog = page.getByRole('dialog', { name: 'Szenario speichern' });
    await checkDialog(page, { opener: open, dialog, close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click() });
    await open.click();
    const name = dialog.getByLabel('Name');
    expect(await name.inputValue()).toBe('Geplanter Kauf');
    for (const [text, expected] of [['   ', 'Bitte gib einen Namen ein.'], ['x'.repeat(151), 'Der Name darf höchstens 150 Zeichen lang sein.']]) {
      await name.fill(text);
      await dialog.getByRole('button', { name: 'Speichern' }).click();
      await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe(expected);
      expect(await name.getAttribute('aria-invalid')).toBe('true');
      expect(await name.getAttribute('aria-describedby')).toBe(await dialog.getByRole('alert').getAttribute('id'));
      expect(await storedText(page)).toBe(before);
    }
    await name.fill('Neues Fahrrad');
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    await sim(page).getByRole('status').filter({ hasText: 'Szenario gespeichert.' }).waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent), slow).toBe('Szenario speichern');
    await expectNoSeriousAxe(page, 'future page after saving');
    const saved = (await storedPlan(page)).scenarios.filter((s) => s.name === 'Neues Fahrrad');
    expect(saved).toHaveLength(1);
    expect(saved[0].changes).toEqual([expect.objectContaining({ type: 'event', event: expect.objectContaining({ amountCents: 89_900, recurrenceType: 'once' }) })]);

    // A second save overwrites the same scenario.
    await sim(page).getByLabel('Betrag in Euro').fill('1200');
    await open.click();
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    const again = (await storedPlan(page)).scenarios.filter((s) => s.name === 'Neues Fahrrad');
    expect(again.map((s) => s.id)).toEqual([saved[0].id]);
    expect(again[0].changes[0]).toMatchObject({ event: { amountCents: 120_000 } });
    expect(errors).toEqual([]);
    await context.close();
  });

  it('stays on the plain plan until the user types, and explains every bad input beside its field', async () => {
    const { context, page, errors } = await openPlanPage(env, 'future', ownPlan());
    await expect.poll(() => resultText(page), slow).toBe('Du siehst deinen aktuellen Plan. Gib einen Kauf oder Betrag ein, um die Auswirkung zu berechnen.');
    expect(await sim(page).getByRole('button', { name: 'Szenario speichern' }).isDisabled()).toBe(true);
    expect(await page.getByRole('region', { name: 'Auswirkung auf deinen Plan' }).count()).toBe(0);
    const before = await storedText(page);

    const amount = sim(page).getByLabel('Betrag in Euro');
    const cases: [string, string, string][] = [
      ['amount', '0', 'Gib einen Betrag über 0 € ein.'],
      ['amount', '12,345', 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.'],
      ['amount', 'viel', 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.'],
      ['date', '2025-03-09', 'Wähle ein Datum ab dem Planstand.'],
    ];
    for (const [field, value, expected] of cases) {
      await amount.fill(field === 'amount' ? value : '50');
      await sim(page).getByLabel('Wirksam ab').fill(field === 'date' ? value : today);
      const control = field === 'amount' ? amount : sim(page).getByLabel('Wirksam ab');
      await expect.poll(() => control.getAttribute('aria-invalid'), slow).toBe('true');
      const described = await control.getAttribute('aria-describedby');
      expect(await page.locator(`[id="${described}"]`).textContent()).toBe(expected);
      expect(await sim(page).getByRole('button', { name: 'Szenario speichern' }).isDisabled()).toBe(true);
      expect(await storedText(page)).toBe(before);
    }
    await sim(page).getByLabel('Wirksam ab').fill(today);

    // The sentence input takes exactly one euro amount.
    const sentence = sim(page).getByLabel('Kauf beschreiben');
    await sentence.fill('Ein Sofa für 300 € und ein Tisch für 100 €');
    await sim(page).getByRole('button', { name: 'Übernehmen' }).click();
    await sim(page).getByText('Beschreibe einen Kauf mit Euro-Betrag, etwa „Ein Fahrrad für 899 €“.').waitFor();
    await sentence.fill('Ich kaufe ein Fahrrad für 899 Euro');
    await sim(page).getByRole('button', { name: 'Übernehmen' }).click();
    await expect.poll(() => amount.inputValue(), slow).toBe('899');
    expect(await sim(page).getByLabel('Bezeichnung').inputValue()).toBe('Ich kaufe ein Fahrrad für 899 Euro');
    await expect.poll(() => resultText(page), slow).toBe('Mit diesem Kauf hättest du in sechs Monaten voraussichtlich 899,00 € weniger.');

    // Cancelling the gym from April on: the three tiles show what is saved.
    await sim(page).getByLabel('Änderung', { exact: true }).selectOption('cancel');
    await sim(page).getByLabel('Eintrag').selectOption({ label: 'Fitnessstudio' });
    await sim(page).getByLabel('Bestätigtes Vertragsende').fill('2025-04-01');
    await expect.poll(() => resultText(page), slow).toBe('Mit dieser Änderung hättest du in sechs Monaten voraussichtlich 149,50 € mehr.');
    await sim(page).getByRole('button', { name: 'Zurücksetzen' }).click();
    await expect.poll(() => resultText(page), slow).toContain('Du siehst deinen aktuellen Plan.');
    expect(await amount.inputValue()).toBe('');

    // Savings detective and monthly review.
    await page.getByRole('button', { name: 'Hinweise ansehen' }).click();
    await page.getByRole('button', { name: 'Schließen', exact: true }).waitFor();
    const review = page.getByRole('region', { name: 'Monatsrückblick' });
    await review.getByLabel('Monat').selectOption({ label: 'Februar 2025' });
    const table = review.getByRole('table', { name: 'Plan und Ist für Februar 2025' });
    await expect.poll(() => table.getByRole('row', { name: /Einnahmen/ }).textContent().then(plain), slow).toBe('Einnahmen3.000,00 €3.100,00 €+100,00 €');
    expect(await table.getByRole('row', { name: /Einnahmen/ }).locator('[data-tone]').getAttribute('data-tone')).toBe('positive');
    expect(plain(await table.getByRole('row', { name: /Ausgaben/ }).textContent())).toBe('Ausgaben1.000,00 €1.284,50 €+284,50 €');
    expect(plain(await review.textContent())).toContain('4 gebuchte Umsätze. Geplante Ausgaben: 1 ohne Nachweis.');
    expect(plain(await review.textContent())).toContain('Nicht geplante Ausgaben: 1.084,50 €');
    expect(plain(await review.textContent())).not.toContain('Geldautomat');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('takes a handed-over scenario once, saves over it while it is unchanged, and refuses when it changed meanwhile', async () => {
    const plan = ownPlan();
    const handed = createScenario('Fitness kündigen', [{ type: 'cancel', subscriptionId: 'gym', effectiveDate: '2025-05-01' }]);
    const withScenario = { ...plan, scenarios: [handed] };
    const { context, page, errors } = await openPlanPage(env, 'future', withScenario, { session: { 'vellanorda-draft': JSON.stringify(handed) } });
    expect(await page.evaluate(() => sessionStorage.getItem('vellanorda-draft'))).toBeNull();
    expect(await sim(page).getByLabel('Änderung', { exact: true }).inputValue()).toBe('cancel');
    expect(await sim(page).getByLabel('Bestätigtes Vertragsende').inputValue()).toBe('2025-05-01');
    await expect.poll(() => resultText(page), slow).toContain('Mit dieser Änderung');

    await sim(page).getByRole('button', { name: 'Szenario speichern' }).click();
    const dialog = page.getByRole('dialog', { name: 'Szenario speichern' });
    expect(await dialog.getByLabel('Name').inputValue()).toBe('Fitness kündigen');
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await dialog.waitFor({ state: 'detached' });
    const stored = (await storedPlan(page)).scenarios;
    expect(stored.map((s) => [s.id, s.name])).toEqual([[handed.id, 'Fitness kündigen']]);

    // Another window renames it: the next save fails with the message and keeps that version.
    const renamed = { ...withScenario, scenarios: [{ ...stored[0], name: 'Von woanders', updatedAt: '2030-01-01T00:00:00.000Z' }] };
    await putActivePlan(page, renamed);
    await sim(page).getByRole('button', { name: 'Szenario speichern' }).click();
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe('Speichern fehlgeschlagen. Bitte prüfe den aktuellen Eintrag unter Szenarien.');
    expect((await storedPlan(page)).scenarios.map((s) => s.name)).toEqual(['Von woanders']);
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();

    // The draft was consumed: a reload shows the plain page.
    await page.reload();
    await page.getByRole('heading', { name: 'Deine Prognose' }).waitFor();
    expect(await sim(page).getByLabel('Änderung', { exact: true }).inputValue()).toBe('purchase');
    // Errors the store logs for the refused save are expected; nothing else.
    expect(errors.filter((e) => !e.includes('Szenario'))).toEqual([]);
    await context.close();
  });

  it('shows other hand-overs read-only and reports a damaged one', async () => {
    const plan = ownPlan();
    const many = createScenario('Zwei Änderungen', [
      { type: 'cancel', subscriptionId: 'gym', effectiveDate: '2025-05-01' },
      { type: 'pauseIncome', eventId: 'salary', startDate: '2025-06-01', endDate: '2025-06-30' },
    ]);
    const first = await openPlanPage(env, 'future', plan, { session: { 'vellanorda-draft': JSON.stringify(many) } });
    await sim(first.page).getByRole('heading', { name: 'Zwei Änderungen' }).waitFor();
    expect(plain(await sim(first.page).textContent())).toContain('Fitnessstudio · zahlungsfrei ab 01.05.2025');
    expect(plain(await sim(first.page).textContent())).toContain('Einkommen unterbrechen bis 30. Juni');
    await first.page.getByRole('link', { name: 'Szenario ansehen' }).waitFor();
    await sim(first.page).getByRole('button', { name: 'Neue Simulation beginnen' }).click();
    await first.page.getByRole('link', { name: 'Durchrechnen' }).waitFor();
    await first.context.close();

    const broken = await openPlanPage(env, 'future', plan, { session: { 'vellanorda-draft': '{"id": 1' } });
    await broken.page.getByRole('alert').filter({ hasText: 'Das Szenario konnte nicht geladen werden.' }).waitFor();
    await broken.context.close();
  });

  it('speaks English', async () => {
    const { context, page, errors } = await openPlanPage(env, 'future', demo(), { lang: 'en' });
    await page.getByRole('heading', { name: 'Your forecast', level: 1 }).waitFor();
    await expect.poll(() => resultText(page), slow).toBe('With this purchase you would likely have €899.00 less in six months.');
    await page.getByRole('region', { name: 'Effect on your plan' }).waitFor();
    await page.getByRole('region', { name: 'Monthly review' }).getByText('Planned and actual account movements compared.').waitFor();
    await sim(page).getByLabel('Amount in euros').fill('0');
    await sim(page).getByText('Enter an amount above 0 €.').waitFor();
    const text = (await page.locator('main').textContent()) ?? '';
    for (const german of ['Deine', 'Auswirkung', 'Monatsrückblick', 'Einnahmen', 'Wirksam', 'Spar-Detektiv']) expect(text).not.toContain(german);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('takes screenshots of the demo and an empty plan', async () => {
    const problems = await screenshots(env, 'future', { demo: demo(), empty: createEmptyPlan(today) }, shots);
    expect(problems.join('\n')).toBe('');
  }, 240_000);
});
