// The dashboard and a new user's first minutes: empty storage → welcome card → guided setup → a first
// plan whose free amount the dashboard shows; every widget on the demo plan and on a plan without
// records; drawers, what-if hand-over, English and screenshots.
import { describe, expect, it } from 'vitest';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { expectNoSeriousAxe, germanLeftInEnglish, withSiteAndBrowser } from './harness';
import { openPlanPage, plain, screenshots, shotFolder, slow, storedPlan, testNow } from './planPages';
import { appVersion, appVersionKey, createDemoPlan, createEmptyPlan } from '../src/lib/store';
import { safeToSpend } from '../src/lib/balances';
import { formatMoney } from '../src/lib/money';
import { applyPreset, defaultWorkspace, layoutStorageKey } from '../src/features/workspace/layout';
import { dashboardProjection } from '../src/features/dashboard/model';
import { createSubscription, planSchema, type Plan } from '../src/lib/plan';
import { addDays } from '../src/lib/dates';

const env = withSiteAndBrowser();
const today = testNow.slice(0, 10);
const everyWidget = JSON.stringify(applyPreset(defaultWorkspace(), 'terminal'));

/** A fresh browser with nothing stored: no plan, no terms accepted, no app mode. */
async function freshPage(options: { lang?: 'de' | 'en'; width?: number; height?: number; theme?: string } = {}) {
  const context = await env.browser.newContext({ viewport: { width: options.width ?? 1280, height: options.height ?? 800 }, locale: 'de-DE' });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.clock.setFixedTime(new Date(testNow));
  await page.addInitScript(([lang, theme, key, version]) => {
    localStorage.setItem('vellanorda-app-lang', lang);
    localStorage.setItem('vellanorda-theme', theme);
    localStorage.setItem(key, version);
    sessionStorage.setItem('vellanorda-launch-seen', '1');
  }, [options.lang ?? 'de', options.theme ?? 'obsidian', appVersionKey, appVersion] as const);
  await page.goto(`${env.site.baseUrl}/dashboard/`);
  await page.getByRole('heading', { name: options.lang === 'en' ? 'Welcome to VELLANORDA' : 'Willkommen bei VELLANORDA' }).waitFor(slow);
  return { context, page, errors };
}

const money = (cents: number) => formatMoney(cents, 'EUR');
const widget = (page: Page, id: string) => page.locator(`[data-widget="${id}"]`);

/** The free amount the dashboard must show for the plan as stored. */
async function expectedSafe(page: Page): Promise<{ plan: Plan; cents: number | null }> {
  const plan = await storedPlan(page);
  const anchor = plan.account.balanceAsOfDate > today ? plan.account.balanceAsOfDate : today;
  return { plan, cents: safeToSpend(plan, dashboardProjection(plan, anchor), anchor).amountCents };
}

describe('onboarding', () => {
  it('takes a new user from empty storage through the guided setup to a first plan and its free amount', async () => {
    const { context, page, errors } = await freshPage();
    // Nothing but the welcome card: no notices, widgets or first steps yet.
    expect(await page.locator('[data-widget], .alerts-panel, .setup-checklist').count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('vellanorda-app-mode-v1'))).toBe('simple');

    // Every way in asks for the terms first.
    await page.getByRole('button', { name: /Geführt einrichten/ }).click();
    await page.getByRole('alert').filter({ hasText: 'Bitte setz zuerst das Häkchen.' }).waitFor();
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('welcome-terms');
    expect(await page.getByRole('dialog').count()).toBe(0);
    await page.getByRole('checkbox', { name: /Ich akzeptiere die/ }).check();
    await page.getByRole('button', { name: /Geführt einrichten/ }).click();

    const dialog = page.getByRole('dialog', { name: 'Eigenen Plan einrichten' });
    await dialog.waitFor();
    await dialog.getByText('Schritt 1 von 4').waitFor();
    await dialog.getByLabel('Verfügbarer Kontostand').fill('1.500,00');
    await dialog.getByLabel('Monatliches Nettoeinkommen (optional)').fill('2.000,00');
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    // A regular income needs its payday; the step stays.
    await dialog.getByRole('alert').filter({ hasText: 'Für ein regelmäßiges Einkommen brauchen wir den nächsten Zahlungstermin.' }).waitFor();
    await dialog.getByLabel('Nächstes Einkommen').fill('2025-03-25');
    await dialog.getByRole('button', { name: 'Weiter' }).click();

    await dialog.getByRole('heading', { name: 'Regelmäßige Ausgaben' }).waitFor();
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Regelmäßige Ausgaben');
    await dialog.getByLabel('Monatliche Wohnkosten (optional)').fill('800');
    // A provider without a fee is refused on this step.
    await dialog.getByLabel('Abonnement (optional)').fill('Streamingdienst');
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Bitte gib für das Abo einen Anbieter und einen Beitrag ein.' }).waitFor();
    await dialog.getByLabel('Monatlicher Beitrag').fill('12,99');
    await dialog.getByRole('button', { name: 'Weiter' }).click();

    await dialog.getByRole('heading', { name: 'Sparziel und Reserve' }).waitFor();
    await dialog.getByLabel('Reserve', { exact: true }).fill('200');
    // Back keeps what was typed.
    await dialog.getByRole('button', { name: 'Zurück' }).click();
    expect(await dialog.getByLabel('Monatliche Wohnkosten (optional)').inputValue()).toBe('800');
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('button', { name: 'Weiter' }).click();
    await dialog.getByRole('heading', { name: 'Über dich (optional)' }).waitFor();
    await dialog.getByLabel('Lebenssituation').selectOption('employed');
    await dialog.getByLabel('Für ein Ziel sparen').check();
    await dialog.getByRole('button', { name: 'Finanzplan erstellen' }).click();
    await dialog.waitFor({ state: 'detached', ...slow });

    // The first plan, as built from the answers.
    await widget(page, 'safe').locator('.metric').waitFor(slow);
    const { plan, cents } = await expectedSafe(page);
    expect(plan.account).toMatchObject({ name: 'Hauptkonto', openingBalanceCents: 150_000, balanceAsOfDate: today });
    expect(plan.bufferCents).toBe(20_000);
    expect(plan.events.map((e) => [e.title, e.amountCents, e.startDate])).toEqual([['Gehalt', 200_000, '2025-03-25'], ['Wohnen', 80_000, '2025-04-01']]);
    expect(plan.subscriptions.map((s) => [s.serviceName, s.amountCents])).toEqual([['Streamingdienst', 1_299]]);
    expect(plan.profile).toMatchObject({ lifeSituation: 'employed', priorities: ['saving'], approxMonthlyIncomeCents: 200_000 });
    // 1.500 € until the salary on 25 March, less the subscription due today and the 200 € buffer.
    expect(cents).toBe(150_000 - 1_299 - 20_000);
    await expect.poll(async () => plain(await widget(page, 'safe').locator('.metric-value').textContent()), slow).toBe(plain(money(cents!)));
    expect(plain(await widget(page, 'safe').textContent())).toContain('So viel kannst du bis zum 25. März ausgeben');
    expect(plain(await widget(page, 'balance').locator('.metric-value').textContent())).toBe('1.500,00 €');

    // The first steps: balance, income, costs and buffer done; the bank is still open.
    const checklist = page.getByRole('region', { name: 'Erste Schritte' });
    await checklist.getByText('4 von 5 erledigt').waitFor();
    expect(await checklist.getByRole('link').allTextContents()).toEqual(['Bank oder Kontoauszug verbindenHält den Kontostand ohne Abtippen aktuell.']);
    await checklist.getByRole('button', { name: 'Erste Schritte ausblenden' }).click();
    await checklist.waitFor({ state: 'detached' });
    await page.reload();
    await widget(page, 'safe').locator('.metric').waitFor(slow);
    expect(await page.locator('.setup-checklist').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('starts empty or loads the demo plan from the welcome card, and asks before replacing an own plan', async () => {
    const { context, page } = await freshPage();
    await page.getByRole('checkbox', { name: /Ich akzeptiere die/ }).check();
    await page.getByRole('button', { name: 'Erst mal mit Beispieldaten umsehen' }).click();
    await page.locator('.meta-chip.demo').waitFor(slow);
    expect((await storedPlan(page)).isDemo).toBe(true);
    // The demo plan shows no first steps and no welcome card.
    await widget(page, 'safe').locator('.metric').waitFor(slow);
    expect(await page.locator('.setup-checklist, .welcome-card').count()).toBe(0);

    // From the settings' address: the demo plan is replaced without a question, by "Leer starten".
    await page.goto(`${env.site.baseUrl}/settings/?setup=1`);
    const dialog = page.getByRole('dialog', { name: 'Eigenen Plan einrichten' });
    await dialog.waitFor(slow);
    let asked = 0;
    page.on('dialog', (d) => { asked++; void d.accept(); });
    await dialog.getByRole('button', { name: 'Leer starten' }).click();
    await page.waitForURL('**/dashboard/', slow);
    await page.getByRole('heading', { name: 'Willkommen bei VELLANORDA' }).waitFor(slow);
    expect(asked).toBe(0);
    expect((await storedPlan(page)).isDemo).toBe(false);

    // An own plan with one payment: the setup asks first; refusing keeps the plan.
    const own = { ...createEmptyPlan(today), events: createDemoPlan(today).events.slice(0, 1).map((e) => ({ ...e, source: 'manual' as const })) };
    const opened = await openPlanPage(env, 'settings', own);
    opened.page.on('dialog', (d) => { asked++; void d.dismiss(); });
    await opened.page.getByRole('button', { name: 'Neu einrichten' }).click();
    const again = opened.page.getByRole('dialog', { name: 'Eigenen Plan einrichten' });
    await again.waitFor();
    for (let i = 0; i < 3; i++) await again.getByRole('button', { name: 'Weiter' }).click();
    await again.getByRole('button', { name: 'Finanzplan erstellen' }).click();
    await expect.poll(() => asked).toBe(1);
    expect(await again.isVisible()).toBe(true);
    expect((await storedPlan(opened.page)).events).toHaveLength(1);
    await opened.context.close();
    await context.close();
  });
});

describe('widgets', () => {
  async function openDashboard(plan: Plan, options: { lang?: 'de' | 'en'; theme?: string } = {}) {
    const opened = await openPlanPage(env, 'dashboard', plan, options);
    await opened.page.evaluate(([key, value]) => localStorage.setItem(key, value), [layoutStorageKey, everyWidget]);
    await opened.page.reload();
    await widget(opened.page, 'forecast').locator('.chart-value-line').first().waitFor({ state: 'attached', ...slow });
    return opened;
  }

  it('shows every widget on the demo plan, with drawers and the what-if handed to the future page', async () => {
    const stamp = `${today}T08:00:00.000Z`;
    const holding = { id: 'fonds', isin: 'DE0001234567', name: 'Weltfonds', sharesMicros: 1_500_000, costBasisCents: 15_000, currentValueCents: 18_000, createdAt: stamp, updatedAt: stamp };
    const demo = { ...createDemoPlan(today), holdings: [holding] } as Plan;
    const { context, page, errors } = await openDashboard(demo);
    const anchor = today;
    const projection = dashboardProjection(demo, anchor);
    const safe = safeToSpend(demo, projection, anchor);
    expect(plain(await widget(page, 'safe').locator('.metric-value').textContent())).toBe(plain(money(safe.amountCents!)));
    expect(plain(await widget(page, 'balance').locator('.metric-value').textContent())).toBe(plain(money(demo.account.openingBalanceCents)));
    expect(await widget(page, 'payments').locator('.dash-row').count()).toBe(4);
    expect(await widget(page, 'subscriptions').locator('.dash-row').count()).toBe(3);
    expect(await widget(page, 'goals').getByRole('img', { name: /Sommerurlaub: \d+ %/ }).count()).toBe(1);
    expect(await widget(page, 'insights').locator('dt').allTextContents()).toEqual(['Am Monatsende', 'Niedrigster Stand im nächsten Jahr']);
    expect(await page.locator('.setup-checklist').count()).toBe(0);
    // The depot card lists the holding; depot values stay out of the balance.
    await page.getByRole('heading', { name: 'Depot' }).waitFor();
    await page.locator('.accounts-rows').getByText('Weltfonds').waitFor();

    // The safe-to-spend drawer with the spend-today check; focus back on the opener.
    const info = page.getByRole('button', { name: 'Frei verfügbar erklären' });
    await info.click();
    const drawer = page.getByRole('dialog', { name: 'So viel ist frei verfügbar' });
    await drawer.waitFor();
    await drawer.getByLabel('Was passiert, wenn ich heute folgenden Betrag ausgebe? (€)').fill('100000');
    await drawer.locator('.dash-spend-result.negative').waitFor();
    await expectNoSeriousAxe(page, 'safe-to-spend drawer');
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });
    expect(await info.evaluate((el) => el === document.activeElement)).toBe(true);

    // One day's balance from the first upcoming payment.
    const first = projection.occurrences.find((o) => o.direction === 'expense' && o.date >= anchor)!;
    await widget(page, 'payments').getByRole('button', { name: /^Tagessaldo prüfen am/ }).first().click();
    const day = page.getByRole('dialog').filter({ hasText: 'Geplante Buchungen an diesem Tag' });
    await day.waitFor();
    const closing = projection.days.find((d) => d.date === first.date)!.closingCents;
    expect(plain(await day.textContent())).toContain(plain(money(closing)));
    await page.keyboard.press('Escape');
    await day.waitFor({ state: 'detached' });

    // The what-if: a purchase of 899 € changes the twelve-month figure; keep editing opens the simulator.
    const whatif = widget(page, 'whatif');
    const withoutChange = plain(money(projection.days.at(-1)!.closingCents));
    expect(plain(await whatif.locator('.dash-whatif-result strong').textContent())).toBe(withoutChange);
    await whatif.getByLabel('Betrag').fill('1.000,00');
    await whatif.getByText('Mit der Änderung in 12 Monaten').waitFor();
    expect(plain(await whatif.locator('.dash-whatif-result strong').textContent())).toBe(plain(money(projection.days.at(-1)!.closingCents - 100_000)));
    await widget(page, 'forecast').getByText('Mit Änderung am').waitFor();
    await whatif.getByLabel('Betrag').fill('abc');
    expect(await whatif.getByRole('button', { name: 'Durchrechnen' }).isDisabled()).toBe(true);
    await whatif.getByLabel('Betrag').fill('50');
    await whatif.getByRole('button', { name: 'Weiter bearbeiten' }).click();
    await page.waitForURL('**/future/', slow);
    expect(await storedPlan(page).then((p) => p.scenarios.length)).toBe(demo.scenarios.length);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('shows long lists in pages with a button for the rest, and a closed list only once opened', async () => {
    const stamp = `${today}T08:00:00.000Z`;
    const base = createEmptyPlan(today);
    const plan = planSchema.parse({
      ...base,
      account: { ...base.account, openingBalanceCents: 1_000_000 },
      accounts: [{ id: 'spar', name: 'Sparkonto', kind: 'savings', currency: 'EUR', openingBalanceCents: 500_000, balanceAsOfDate: today, createdAt: stamp, updatedAt: stamp }],
      // Twelve cancellation deadlines within the next two weeks make twelve notices.
      subscriptions: Array.from({ length: 12 }, (_, i) => createSubscription({
        serviceName: `Dienst ${i + 1}`, amountCents: 999, nextBillingDate: addDays(today, 20), cancellationDeadline: addDays(today, 4 + (i % 8)),
      })),
      loans: Array.from({ length: 25 }, (_, i) => ({
        id: `loan-${i}`, direction: 'lent', counterparty: `Person ${i + 1}`, principalCents: 1_000 + i, accountId: 'primary',
        date: today, status: 'open', repayments: [], createdAt: stamp, updatedAt: stamp,
      })),
      transfers: Array.from({ length: 30 }, (_, i) => ({
        id: `trf-${i}`, fromAccountId: 'spar', toAccountId: 'primary', amountCents: 100 + i, date: addDays(today, i + 1), arrivalDate: addDays(today, i + 1),
        createdAt: stamp, updatedAt: stamp,
      })),
    });
    const { context, page, errors } = await openDashboard(plan);
    const notices = page.locator('.alerts-panel');
    expect(await notices.locator('.alert-row').count()).toBe(10);
    await notices.getByRole('button', { name: '2 weitere anzeigen (10 von 12)' }).click();
    expect(await notices.locator('.alert-row').count()).toBe(12);
    expect(await page.evaluate(() => document.activeElement === document.querySelectorAll('.alerts-panel .alert-row')[10])).toBe(true);
    expect(await notices.locator('.paged-more').count()).toBe(0);

    const loans = page.locator('.dash-loans');
    expect(await loans.locator('.dash-loan-row').count()).toBe(10);
    await loans.getByRole('button', { name: '10 weitere anzeigen (10 von 25)' }).click();
    await loans.getByRole('button', { name: '5 weitere anzeigen (20 von 25)' }).click();
    expect(await loans.locator('.dash-loan-row').count()).toBe(25);
    expect(await page.evaluate(() => document.activeElement === document.querySelectorAll('.dash-loan-row')[20])).toBe(true);

    const planned = page.locator('.accounts-planned');
    expect(await planned.locator('.accounts-row').count()).toBe(0);
    await planned.getByText('Geplante Umbuchungen (30)').click();
    await planned.locator('.accounts-row').nth(19).waitFor();
    expect(await planned.locator('.accounts-row').count()).toBe(20);
    await planned.getByRole('button', { name: '10 weitere anzeigen (20 von 30)' }).click();
    expect(await planned.locator('.accounts-row').count()).toBe(30);
    await expectNoSeriousAxe(page, 'paged lists');
    expect(errors).toEqual([]);
    await context.close();

    const english = await openDashboard(plan, { lang: 'en' });
    await english.page.locator('.alerts-panel').getByRole('button', { name: 'Show 2 more (10 of 12)' }).waitFor();
    await english.page.locator('.dash-loans').getByRole('button', { name: 'Show 10 more (10 of 25)' }).waitFor();
    await english.context.close();
  });

  it('shows the empty texts on a plan without records and nothing but the welcome card on an empty one', async () => {
    const onlyBalance = { ...createEmptyPlan(today), account: { ...createEmptyPlan(today).account, openingBalanceCents: 42_000 } };
    const { context, page } = await openDashboard(onlyBalance);
    expect(plain(await widget(page, 'safe').locator('.metric-value').textContent())).toBe('Offen');
    await widget(page, 'safe').getByText('Trag dein nächstes Einkommen ein, dann rechnet die App das aus.').waitFor();
    await widget(page, 'payments').getByText('Keine geplanten Ausgaben.').waitFor();
    await widget(page, 'goals').getByText('Noch keine Sparziele.').waitFor();
    await widget(page, 'subscriptions').getByText('Keine Abbuchungen geplant.').waitFor();
    await page.getByRole('region', { name: 'Erste Schritte' }).getByText('1 von 5 erledigt').waitFor();
    await page.getByRole('button', { name: 'Frei verfügbar erklären' }).click();
    await page.getByRole('dialog', { name: 'So viel ist frei verfügbar' }).getByText('Einkommen fehlt').waitFor();
    expect(await page.locator('#depot-title').count()).toBe(0);
    await context.close();

    const empty = await openPlanPage(env, 'dashboard', createEmptyPlan(today));
    await empty.page.getByRole('heading', { name: 'Willkommen bei VELLANORDA' }).waitFor(slow);
    expect(await empty.page.locator('[data-widget], .alerts-panel, .setup-checklist, .chart-card').count()).toBe(0);
    await empty.context.close();
  });

  it('speaks English on the dashboard, the welcome card and the guided setup', async () => {
    const { context, page } = await openDashboard(createDemoPlan(today), { lang: 'en' });
    await widget(page, 'safe').getByText('Safe-to-spend').waitFor();
    expect(await germanLeftInEnglish(page)).toEqual([]);
    await context.close();

    const fresh = await freshPage({ lang: 'en' });
    expect(await germanLeftInEnglish(fresh.page)).toEqual([]);
    await fresh.page.getByRole('checkbox', { name: /I accept the/ }).check();
    await fresh.page.getByRole('button', { name: /Guided setup/ }).click();
    const dialog = fresh.page.getByRole('dialog', { name: 'Set up your own plan' });
    await dialog.waitFor();
    for (const heading of ['Account and income', 'Regular spending', 'Savings goal and buffer', 'About you (optional)']) {
      await dialog.getByRole('heading', { name: heading }).waitFor();
      expect(await germanLeftInEnglish(fresh.page)).toEqual([]);
      if (heading !== 'About you (optional)') await dialog.getByRole('button', { name: 'Next' }).click();
    }
    await fresh.context.close();
  });

  it('takes screenshots of onboarding and the dashboard in both themes, desktop and phone', async () => {
    const folder = shotFolder('dashboard');
    const problems = await screenshots(env, 'dashboard', { demo: createDemoPlan(today), empty: createEmptyPlan(today) }, folder);
    for (const theme of ['obsidian', 'light']) {
      for (const [width, height] of [[1280, 800], [390, 844]]) {
        const { context, page } = await freshPage({ theme, width, height });
        await page.getByRole('checkbox', { name: /Ich akzeptiere die/ }).check();
        await page.getByRole('button', { name: /Geführt einrichten/ }).click();
        await page.getByRole('dialog', { name: 'Eigenen Plan einrichten' }).waitFor();
        await expectNoSeriousAxe(page, `guided setup ${theme} ${width}`);
        await page.screenshot({ path: path.join(folder, `setup-${theme}-${width}.png`) });
        await context.close();
      }
    }
    expect(problems).toEqual([]);
  }, 240_000);
});
