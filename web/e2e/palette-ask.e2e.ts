import { describe, expect, it } from 'vitest';
import path from 'node:path';
import { checkDialog, expectFocusOn, expectNoSeriousAxe, germanLeftInEnglish, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, shotFolder, slow } from './planPages';
import { createEmptyPlan } from '../src/lib/store';
import { createEvent, createSubscription, type Plan } from '../src/lib/plan';

const env = withSiteAndBrowser();
const today = '2025-03-10';
const shots = shotFolder('palette-ask');

function planWithRecords(): Plan {
  const plan = createEmptyPlan(today);
  return {
    ...plan,
    account: { ...plan.account, openingBalanceCents: 250_000 },
    bufferCents: 20_000,
    subscriptions: [
      createSubscription({ id: 'sub-netflix', serviceName: 'Netflix', planName: 'Standard', amountCents: 1_399, billingFrequency: 'monthly', nextBillingDate: '2025-03-20', category: 'Streaming' }),
      createSubscription({ id: 'sub-gym', serviceName: 'Fitnessstudio', amountCents: 2_990, billingFrequency: 'monthly', nextBillingDate: '2025-03-15', category: 'Freizeit' }),
    ],
    events: [
      createEvent({ id: 'salary', title: 'Gehalt', amountCents: 300_000, direction: 'income', recurrenceType: 'monthly', startDate: '2025-03-28', nextOccurrenceDate: '2025-03-28', category: 'Einkommen' }),
      createEvent({ id: 'rent', title: 'Miete', amountCents: 90_000, direction: 'expense', recurrenceType: 'monthly', startDate: '2025-04-01', nextOccurrenceDate: '2025-04-01', category: 'Wohnen' }),
    ],
  };
}

describe('command palette', () => {
  it('finds a subscription by name and opens it; keys move and wrap; focus goes back', async () => {
    const { context, page, errors } = await openPlanPage(env, 'dashboard', planWithRecords());
    const trigger = page.locator('header.topbar .search-trigger');
    const palette = page.getByRole('dialog', { name: 'Globale Suche und Befehlspalette' });
    await checkDialog(page, { opener: trigger, dialog: palette, initialFocus: (d) => d.getByRole('combobox', { name: 'Globale Suche' }) });

    await page.locator('main#main').focus();
    await page.keyboard.press('Control+k');
    await palette.waitFor();
    const search = palette.getByRole('combobox', { name: 'Globale Suche' });
    await expectFocusOn(search, 'the search field once open');
    const options = palette.getByRole('option');
    expect(await options.count()).toBe(18);
    await page.keyboard.press('ArrowUp');
    expect(await palette.locator('[role="option"][aria-selected="true"]').getAttribute('data-index')).toBe('17');
    await page.keyboard.press('ArrowDown');
    expect(await palette.locator('[role="option"][aria-selected="true"]').getAttribute('data-index')).toBe('0');

    await search.fill('xyz nichts');
    await palette.getByText('Keine passenden Einträge gefunden.').waitFor();
    await search.fill('abo netflix');
    await expect.poll(async () => (await options.allTextContents()).map(plain), slow).toEqual(['Netflix · StandardAbonnements13,99 €']);
    await page.screenshot({ path: path.join(shots, 'palette-netflix.png') });
    await expectNoSeriousAxe(page, 'palette with one result');
    await page.keyboard.press('Enter');
    await page.waitForURL('**/subscriptions/', slow);
    await palette.waitFor({ state: 'detached' });
    await page.locator('main h1').filter({ hasText: 'Abonnements' }).waitFor(slow);

    // The quick action opens quick capture.
    await page.keyboard.press('Control+k');
    await palette.waitFor();
    await search.fill('schnellerfassung');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Erfassen' }).waitFor(slow);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('ask assistant', () => {
  it('answers the example questions and typed ones in German, with follow-ups and links', async () => {
    const { context, page, errors } = await openPlanPage(env, 'dashboard', planWithRecords());
    const opener = page.locator('header.topbar').getByRole('button', { name: 'Frag VELLANORDA' });
    const drawer = page.getByRole('dialog', { name: 'Frag VELLANORDA' });
    await checkDialog(page, { opener, dialog: drawer, initialFocus: (d) => d.getByLabel('Deine Frage') });
    await opener.click();
    await drawer.getByRole('button', { name: 'Wie viel kann ich ausgeben?' }).click();
    const answers = drawer.locator('.ask-answer > p');
    await expect.poll(async () => plain(await answers.last().textContent()), slow).toMatch(/^Bis \d+\. März kannst du .+ ausgeben, ohne dass dein Konto unter deine Reserve von 200,00 € fällt\.$/);
    const field = drawer.getByLabel('Deine Frage');
    await expectFocusOn(field, 'the question field after an answer');
    expect(await drawer.getByRole('button', { name: 'Frage senden' }).isDisabled()).toBe(true);

    for (const [question, answer] of [
      ['Wie viel habe ich in 11 Jahren?', 'So weit rechne ich nicht – höchstens 10 Jahre im Voraus.'],
      ['Was kosten mich meine Abos?', 'Deine 2 Abos kosten dich umgerechnet 43,89 € im Monat.'],
      ['Kann ich mir ein Abo für 12 € im Monat für 2 Jahre leisten?', /^Ja, das passt\. Abo für 12,00 € im Monat bringt dein Konto nicht unter die Reserve\./],
      ['und ein Fahrrad?', 'Was kostet ein Fahrrad? Gib den Preis ein, dann rechne ich es durch.'],
      ['Hallo', 'Das habe ich nicht sicher verstanden. Meintest du eine davon?'],
    ] as const) {
      await field.fill(question);
      await page.keyboard.press('Enter');
      await expect.poll(async () => plain(await answers.last().textContent()), slow)[typeof answer === 'string' ? 'toBe' : 'toMatch'](answer);
    }
    expect(plain(await drawer.locator('.ask-turn').nth(3).locator('dd').first().textContent())).toBe('24 Monate, zusammen 288,00 €');
    // A suggestion that needs an amount is put into the field with the caret before "€".
    await drawer.locator('.ask-turn').nth(4).getByRole('button', { name: 'Kann ich mir ein Fahrrad für … € leisten?' }).click();
    await expect.poll(() => field.inputValue()).toBe('Kann ich mir ein Fahrrad für € leisten?');
    await page.keyboard.type('1200 ');
    await page.keyboard.press('Enter');
    await expect.poll(async () => plain(await answers.last().textContent()), slow).toContain('Fahrrad für 1.200,00 €');
    await page.screenshot({ path: path.join(shots, 'ask-german.png') });
    await expectNoSeriousAxe(page, 'ask drawer with answers');

    await drawer.locator('.ask-turn').first().getByRole('link', { name: 'So entsteht die Zahl' }).click();
    await drawer.waitFor({ state: 'detached' });
    expect(errors).toEqual([]);
    await context.close();
  });

  it('keeps the English frame English around German answers', async () => {
    const { context, page, errors } = await openPlanPage(env, 'dashboard', planWithRecords(), { lang: 'en', theme: 'light', width: 390, height: 844 });
    await page.getByRole('button', { name: 'Ask VELLANORDA' }).click();
    const drawer = page.getByRole('dialog', { name: 'Ask VELLANORDA' });
    await drawer.getByText('Just ask in your own words (in German), for example:').waitFor();
    await drawer.getByRole('button', { name: 'Was wird als Nächstes abgebucht?' }).click();
    await expect.poll(async () => plain(await drawer.locator('.ask-answer > p').last().textContent()), slow).toBe('Das wird in den nächsten zwei Wochen abgebucht:');
    expect((await drawer.locator('.ask-rows dt').allTextContents()).map(plain)).toEqual(['Fitnessstudio · 15 March', 'Netflix · 20 March']);
    expect(await germanLeftInEnglish(page)).toEqual([]);
    await expectNoSeriousAxe(page, 'ask drawer in English on a phone');
    await page.screenshot({ path: path.join(shots, 'ask-english-phone.png') });
    expect(errors).toEqual([]);
    await context.close();
  });
});
