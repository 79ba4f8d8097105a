import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { checkDialog, expectFocusOn, expectNoSeriousAxe, putActivePlan, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, screenshots, shotFolder, storedPlan, storedText, slow } from './planPages';
import { createDemoPlan, createEmptyPlan } from '../src/lib/store';
import type { Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const shots = shotFolder('payments');
const at = `${today}T08:00:00.000Z`;

/** An empty plan with a further savings account. */
function withSavings(): Plan {
  const plan = createEmptyPlan(today);
  return {
    ...plan,
    accounts: [{ id: 'savings', name: 'Tagesgeld', currency: 'USD', openingBalanceCents: 0, balanceAsOfDate: today, kind: 'savings', bufferCents: null, transferLeadDays: 0, restricted: false, createdAt: at, updatedAt: at }],
  } as Plan;
}

const editor = (page: Page) => page.getByRole('dialog', { name: /Zahlung (hinzufügen|bearbeiten)/ });

async function fill(page: Page, fields: Record<string, string>): Promise<void> {
  const dialog = editor(page);
  for (const [label, value] of Object.entries(fields)) {
    const control = dialog.getByLabel(label, { exact: true });
    if ((await control.evaluate((el) => el.tagName)) === 'SELECT') await control.selectOption(value);
    else await control.fill(value);
  }
}

describe('payments page', () => {
  it('creates, edits and deletes a payment on an empty plan, refusing every bad input with storage unchanged', async () => {
    const { context, page, errors } = await openPlanPage(env, 'payments', createEmptyPlan(today));
    await page.getByRole('heading', { name: 'Zahlungskalender', level: 1 }).waitFor();
    expect(await page.getByRole('button', { name: 'Vorheriger Monat' }).isDisabled()).toBe(true);
    await page.getByRole('button', { name: /Alle eingetragenen Zahlungen/ }).click();
    await page.getByText('Erfasse hier deine erste Zahlung.').waitFor();
    await expectNoSeriousAxe(page, 'payments on an empty plan');

    const add = page.getByRole('button', { name: 'Zahlung hinzufügen' }).first();
    await checkDialog(page, { opener: add, dialog: editor(page), close: (d) => d.getByRole('button', { name: 'Abbrechen' }).click() });
    await add.click();
    // Dated at the shown month's first day, or the balance date when that lies after it.
    expect(await editor(page).getByLabel('Erste Zahlung').inputValue()).toBe(today);
    expect(await editor(page).getByLabel('Kategorie').inputValue()).toBe('Sonstiges');
    const before = await storedText(page);
    const cases: [Record<string, string>, string, string][] = [
      [{ Bezeichnung: '', Betrag: '10' }, 'Bezeichnung', 'Bitte gib eine Bezeichnung ein.'],
      [{ Bezeichnung: 'Miete', Betrag: '0' }, 'Betrag', 'Der Betrag muss größer als null sein.'],
      [{ Betrag: '1.2345' }, 'Betrag', 'Bitte einen Betrag mit höchstens zwei Nachkommastellen eingeben.'],
      [{ Betrag: '1000', Wiederholung: 'monthly', 'Erste Zahlung': '2025-03-15', 'Letzte Zahlung (optional)': '2025-03-14' }, 'Letzte Zahlung (optional)', 'Das Enddatum muss am oder nach dem Startdatum liegen.'],
      [{ 'Letzte Zahlung (optional)': '', Wiederholung: 'custom', Alle: '0' }, 'Alle', 'Bitte gib eine ganze Zahl von 1 bis 999 ein.'],
      [{ Alle: '2', Wiederholung: 'monthly', Kategorie: 'K'.repeat(251) }, '', 'Die Zahlung konnte nicht gespeichert werden.'],
    ];
    for (const [fields, field, message] of cases) {
      await fill(page, fields);
      await editor(page).getByRole('button', { name: 'Speichern' }).click();
      await expect.poll(() => editor(page).getByRole('alert').textContent(), slow).toBe(message);
      if (field) expect(await editor(page).getByLabel(field, { exact: true }).getAttribute('aria-invalid')).toBe('true');
      expect(await storedText(page)).toBe(before);
    }
    await fill(page, { Kategorie: 'Wohnen' });
    await editor(page).getByRole('button', { name: 'Speichern' }).click();
    await editor(page).waitFor({ state: 'detached' });
    await expectFocusOn(add, 'focus back on "Zahlung hinzufügen"');
    const saved = (await storedPlan(page)).events;
    expect(saved).toEqual([expect.objectContaining({ title: 'Miete', amountCents: 100_000, recurrenceType: 'monthly', startDate: '2025-03-15', category: 'Wohnen', accountId: 'primary' })]);
    expect(plain(await page.locator('.rec-metric', { hasText: 'Geplante Ausgaben' }).textContent())).toContain('1.000,00 €');

    // The day sheet, the occurrence sheet and the editor, with focus back on the day at the end.
    const day = page.getByRole('button', { name: '15. März 2025, 1 Zahlungen' });
    await day.click();
    const daySheet = page.getByRole('dialog', { name: '15. März 2025' });
    await daySheet.getByRole('button', { name: /Miete/ }).click();
    const occurrenceSheet = page.getByRole('dialog', { name: 'Miete' });
    expect(plain(await occurrenceSheet.textContent())).toContain('WiederholungMonatlich');
    await occurrenceSheet.getByRole('button', { name: 'Eintrag bearbeiten' }).click();
    await fill(page, { Betrag: '1050,50' });
    await editor(page).getByRole('button', { name: 'Speichern' }).click();
    await editor(page).waitFor({ state: 'detached' });
    await expectFocusOn(day, 'focus back on the day after editing');
    const edited = (await storedPlan(page)).events[0];
    expect([edited.id, edited.amountCents, edited.nextOccurrenceDate]).toEqual([saved[0].id, 105_050, '2025-03-15']);

    // Deleting asks first; a refusal keeps the payment.
    await page.getByRole('button', { name: 'Liste' }).click();
    await page.locator('.payments-month .occurrence-row', { hasText: 'Miete' }).click();
    await page.getByRole('dialog', { name: 'Miete' }).getByRole('button', { name: 'Eintrag bearbeiten' }).click();
    page.once('dialog', (d) => { expect(d.message()).toBe('Diese Zahlung und alle künftigen Wiederholungen löschen?'); void d.dismiss(); });
    await editor(page).getByRole('button', { name: 'Löschen' }).click();
    expect((await storedPlan(page)).events).toHaveLength(1);
    page.once('dialog', (d) => void d.accept());
    await editor(page).getByRole('button', { name: 'Löschen' }).click();
    await editor(page).waitFor({ state: 'detached' });
    expect((await storedPlan(page)).events).toEqual([]);
    await page.getByText('In diesem Monat sind keine Zahlungen geplant.').waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('keeps the editor open with the input when the store refuses the change', async () => {
    const { context, page } = await openPlanPage(env, 'payments', withSavings());
    await page.getByRole('button', { name: 'Zahlung hinzufügen' }).first().click();
    await fill(page, { Bezeichnung: 'Sparrate', Betrag: '50', Konto: 'savings' });
    // Another window removes the account meanwhile: the plan would no longer be valid.
    const stored = await storedPlan(page);
    await putActivePlan(page, { ...stored, accounts: [] });
    await editor(page).getByRole('button', { name: 'Speichern' }).click();
    await expect.poll(() => editor(page).getByRole('alert').textContent(), slow).toBe('Die Zahlung konnte nicht gespeichert werden.');
    expect(await editor(page).getByLabel('Bezeichnung').inputValue()).toBe('Sparrate');
    expect((await storedPlan(page)).events).toEqual([]);
    await context.close();
  });

  it('walks the demo plan: months, metrics, the subscription editor from an occurrence, and the one-shot parameters', async () => {
    const { context, page, errors } = await openPlanPage(env, 'payments', createDemoPlan(today), { query: '?date=2025-03-22' });
    const daySheet = page.getByRole('dialog', { name: '22. März 2025' });
    await daySheet.getByRole('button', { name: /Gehalt/ }).waitFor();
    expect(await page.evaluate(() => location.search)).toBe('');
    await daySheet.getByRole('button', { name: 'Schließen' }).click();
    const metrics = plain(await page.locator('.payments-metrics').textContent());
    expect(metrics).toContain('Geplante Einnahmen3.250,00 €');
    await expectNoSeriousAxe(page, 'payments on the demo plan');

    await page.getByRole('button', { name: 'Nächster Monat' }).click();
    await page.getByRole('heading', { name: 'April 2025' }).waitFor();
    expect(await page.getByRole('button', { name: 'Vorheriger Monat' }).isDisabled()).toBe(false);
    await page.getByRole('button', { name: 'Liste' }).click();
    await page.locator('.payments-month .occurrence-row', { hasText: 'Internet & Festnetz' }).first().click();
    const sheet = page.getByRole('dialog', { name: 'Internet & Festnetz' });
    expect(plain(await sheet.textContent())).toContain('AbonnementInternet & Festnetz');
    await sheet.getByRole('button', { name: 'Eintrag bearbeiten' }).click();
    await page.getByRole('dialog', { name: 'Abonnement bearbeiten' }).getByRole('button', { name: 'Abbrechen' }).click();
    await page.getByRole('button', { name: /Alle eingetragenen Zahlungen/ }).click();
    expect(plain(await page.locator('#payments-saved-list').textContent())).toContain('Einmalig · ab 24. Apr.');
    await context.close();

    // A date before the balance date is ignored; "new" opens the editor dated at the window start.
    const ignored = await openPlanPage(env, 'payments', createDemoPlan(today), { query: '?date=2025-03-09' });
    await ignored.page.waitForTimeout(300);
    expect(await ignored.page.getByRole('dialog').count()).toBe(0);
    await ignored.context.close();
    const fresh = await openPlanPage(env, 'payments', createDemoPlan(today), { query: '?new=1' });
    expect(await editor(fresh.page).getByLabel('Erste Zahlung').inputValue()).toBe(today);
    await fresh.context.close();
    expect(errors).toEqual([]);
  });

  it('speaks English', async () => {
    const { context, page, errors } = await openPlanPage(env, 'payments', createDemoPlan(today), { lang: 'en' });
    await page.getByRole('heading', { name: 'Payment calendar', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Add payment' }).first().click();
    await editor(page).getByRole('button', { name: 'Save' }).waitFor().catch(() => undefined);
    const dialog = page.getByRole('dialog', { name: 'Add payment' });
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent(), slow).toBe('Please enter a name.');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    const text = (await page.locator('main').textContent()) ?? '';
    for (const german of ['Zahlung', 'Geplante', 'Kalender', 'Liste', 'Einträge']) expect(text).not.toContain(german);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('takes screenshots of the demo and an empty plan', async () => {
    const problems = await screenshots(env, 'payments', { demo: createDemoPlan(today), empty: createEmptyPlan(today) }, shots);
    expect(problems.join('\n')).toBe('');
  }, 240_000);
});
