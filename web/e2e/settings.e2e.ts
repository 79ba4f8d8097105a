import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { putActivePlan, withSiteAndBrowser } from './harness';
import { storedSettingsPlan as storedPlan } from './settingsPage';
import { createEmptyPlan } from '../src/lib/store';
import { todayBerlin } from '../src/lib/dates';

const env = withSiteAndBrowser();

async function openSettings(context: BrowserContext, query = ''): Promise<Page> {
  const page = await context.newPage();
  await page.goto(env.site.baseUrl + '/settings/' + query);
  await page.getByRole('heading', { name: 'Einstellungen', level: 1 }).waitFor();
  await page.getByRole('button', { name: 'Kontodaten ändern' }).and(page.locator(':enabled')).waitFor();
  return page;
}

const restorePointReasons = (page: Page) => page.evaluate(() => new Promise<string[]>((resolve, reject) => {
  const open = indexedDB.open('vellanorda-snapshots-v1', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('snapshots', { keyPath: 'id', autoIncrement: true });
  open.onsuccess = () => {
    const request = open.result.transaction('snapshots').objectStore('snapshots').getAll();
    request.onsuccess = () => {
      open.result.close();
      resolve((request.result as { reason: string }[]).map((r) => r.reason));
    };
    request.onerror = () => reject(request.error);
  };
  open.onerror = () => reject(open.error);
}));

describe('settings page', () => {
  it('edits the main account and the calculation basis, refusing bad entries in the dialog', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await openSettings(context);
    expect(await page.title()).toBe('Einstellungen · VELLANORDA');

    const opener = page.getByRole('button', { name: 'Kontodaten ändern' });
    await opener.click();
    const sheet = page.getByRole('dialog', { name: 'Kontodaten ändern' });
    await sheet.getByLabel('Kontoname').fill('   ');
    await sheet.getByRole('button', { name: 'Speichern' }).click();
    await sheet.getByRole('alert').filter({ hasText: 'Bitte gib einen Kontonamen ein.' }).waitFor();
    await sheet.getByLabel('Kontoname').fill('Haushaltskonto');
    await sheet.getByLabel('Kontostand zu Tagesbeginn').fill('12,345');
    await sheet.getByRole('button', { name: 'Speichern' }).click();
    await sheet.getByRole('alert').filter({ hasText: 'höchstens zwei Nachkommastellen' }).waitFor();
    await sheet.getByLabel('Kontostand zu Tagesbeginn').fill('-1.234,56');
    await sheet.getByLabel('Stand vom').fill('2026-01-15');
    await sheet.getByRole('button', { name: 'Speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'Deine Einstellungen wurden übernommen.' }).waitFor();
    expect(await sheet.count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Kontodaten ändern');

    await page.getByRole('button', { name: 'Ändern', exact: true }).click();
    const basis = page.getByRole('dialog', { name: 'Berechnungsgrundlagen ändern' });
    for (const text of ['21', '2,555']) {
      await basis.getByLabel('Inflation in % pro Jahr (optional)').fill(text);
      await basis.getByRole('button', { name: 'Speichern' }).click();
      expect(await basis.getByRole('alert').textContent()).toBe('Bitte einen Wert zwischen 0 und 20 % angeben, z. B. 2,0.');
    }
    await basis.getByLabel('Inflation in % pro Jahr (optional)').fill('2,5');
    await basis.getByLabel('Konservativer Anteil in %').fill('99');
    await basis.getByRole('button', { name: 'Speichern' }).click();
    await basis.getByRole('alert').filter({ hasText: 'von 100 bis 300' }).waitFor();
    await basis.getByLabel('Konservativer Anteil in %').fill('130');
    await basis.getByLabel('Gewünschte Reserve').fill('500');
    await basis.getByLabel('Rücklage für unregelmäßige Kosten bilden').check();
    await basis.getByRole('button', { name: 'Speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'Deine Einstellungen wurden übernommen.' }).waitFor();

    await page.reload();
    await page.getByText('Haushaltskonto', { exact: true }).waitFor();
    const text = (await page.locator('.settings-grid').textContent())!.replace(/\u00a0/g, ' ');
    for (const part of ['-1.234,56 €', '15. Januar 2026', '500,00 €', '130 %', 'Rücklage für unregelmäßige KostenAn', '2,5 % p. a.']) {
      expect(text).toContain(part);
    }
    const plan = await storedPlan(page);
    expect(plan).toMatchObject({ bufferCents: 50_000, inflationBasisPoints: 250, conservativePercent: 130, reserveIrregularCosts: true });
    expect(plan.account).toMatchObject({ name: 'Haushaltskonto', openingBalanceCents: -123_456, balanceAsOfDate: '2026-01-15' });

    // An empty inflation field switches the display off and removes the stored value.
    await page.getByRole('button', { name: 'Ändern', exact: true }).click();
    await basis.getByLabel('Inflation in % pro Jahr (optional)').fill('');
    await basis.getByRole('button', { name: 'Speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'Deine Einstellungen wurden übernommen.' }).waitFor();
    expect('inflationBasisPoints' in (await storedPlan(page))).toBe(false);
    await context.close();
  });

  it('keeps an editor open with the store\'s message when the save fails, and saves on the next try', async () => {
    const context = await env.browser.newContext();
    const page = await openSettings(context);
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      const w = window as unknown as { failPuts: boolean };
      w.failPuts = true;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
        if (w.failPuts && this.name === 'plans') throw new DOMException('Quota exceeded', 'QuotaExceededError');
        return put.apply(this, args);
      };
    });
    await page.getByRole('button', { name: 'Kontodaten ändern' }).click();
    const sheet = page.getByRole('dialog', { name: 'Kontodaten ändern' });
    await sheet.getByLabel('Kontoname').fill('Nie gespeichert');
    await sheet.getByRole('button', { name: 'Speichern' }).click();
    await sheet.getByRole('alert').filter({ hasText: 'Änderung konnte nicht gespeichert werden.' }).waitFor();
    expect(await page.getByRole('status').filter({ hasText: 'übernommen' }).count()).toBe(0);
    expect(((await storedPlan(page)).account as { name: string }).name).toBe('Girokonto');

    await page.evaluate(() => { (window as unknown as { failPuts: boolean }).failPuts = false; });
    await sheet.getByRole('button', { name: 'Speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'Deine Einstellungen wurden übernommen.' }).waitFor();
    expect(((await storedPlan(page)).account as { name: string }).name).toBe('Nie gespeichert');
    await context.close();
  });

  it('opens an editor named by the address once; a reload does not repeat it', async () => {
    const context = await env.browser.newContext();
    const page = await openSettings(context, '?edit=assumptions&x=2');
    await page.getByRole('dialog', { name: 'Berechnungsgrundlagen ändern' }).waitFor();
    expect(new URL(page.url()).search).toBe('?x=2');
    await page.reload();
    await page.getByRole('heading', { name: 'Einstellungen', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Kontodaten ändern' }).and(page.locator(':enabled')).waitFor();
    await page.waitForTimeout(200);
    expect(await page.getByRole('dialog').count()).toBe(0);
    await context.close();
  });

  it('loads the demo profile after a restore point and drops the hand-overs of the old plan', async () => {
    const context = await env.browser.newContext();
    const page = await openSettings(context);
    await page.evaluate(() => {
      sessionStorage.setItem('vellanorda-draft', '{"name":"Was wäre wenn"}');
      sessionStorage.setItem('VELLANORDA-reviewed-offer', '{"id":"o1"}');
      sessionStorage.setItem('vellanorda-other', 'bleibt');
    });
    await page.getByRole('button', { name: 'Demoprofil laden' }).click();
    const sheet = page.getByRole('dialog', { name: 'Demoprofil laden?' });
    await sheet.getByRole('button', { name: 'Abbrechen' }).click();
    expect(await page.evaluate(() => sessionStorage.getItem('vellanorda-draft'))).not.toBeNull();

    await page.getByRole('button', { name: 'Demoprofil laden' }).click();
    await sheet.getByRole('button', { name: 'Demo laden' }).click();
    await page.getByRole('status').filter({ hasText: 'Das Demoprofil wurde wiederhergestellt.' }).waitFor();
    await page.getByRole('heading', { name: 'Demoprofil' }).waitFor();
    await page.getByRole('button', { name: 'Demo zurücksetzen' }).waitFor();
    expect(await page.evaluate(() => [sessionStorage.getItem('vellanorda-draft'), sessionStorage.getItem('VELLANORDA-reviewed-offer'), sessionStorage.getItem('vellanorda-other')]))
      .toEqual([null, null, 'bleibt']);
    expect((await storedPlan(page)).isDemo).toBe(true);
    expect(await restorePointReasons(page)).toContain('Vor dem Laden des Demoplans');
    await context.close();
  });

  it('refuses to clear a plan that another window changed meanwhile', async () => {
    const context = await env.browser.newContext();
    const page = await openSettings(context);
    await page.getByRole('button', { name: 'Finanzdaten löschen' }).click();
    // Another window writes a plan without this page hearing of it.
    const other = { ...createEmptyPlan(todayBerlin()), bufferCents: 7_700 };
    await putActivePlan(page, other);
    await page.getByRole('dialog', { name: 'Alle Finanzdaten löschen?' }).getByRole('button', { name: 'Daten löschen' }).click();
    await page.getByRole('alert').filter({ hasText: 'Der Plan wurde inzwischen geändert' }).waitFor();
    expect(await page.getByRole('status').filter({ hasText: 'entfernt' }).count()).toBe(0);
    expect((await storedPlan(page)).bufferCents).toBe(7_700);

    // After a reload the page shows that plan and clearing works.
    await page.reload();
    await page.getByRole('button', { name: 'Finanzdaten löschen' }).and(page.locator(':enabled')).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Daten löschen' }).click();
    await page.getByRole('status').filter({ hasText: 'Die lokalen Finanzdaten wurden entfernt.' }).waitFor();
    expect((await storedPlan(page)).bufferCents).toBe(0);
    expect(await restorePointReasons(page)).toContain('Vor dem Leeren aller Daten');
    await context.close();
  });

  it.each([
    { opener: 'Finanzdaten löschen', title: 'Alle Finanzdaten löschen?', confirm: 'Daten löschen', message: 'Die lokalen Finanzdaten wurden entfernt.' },
    { opener: 'Demoprofil laden', title: 'Demoprofil laden?', confirm: 'Demo laden', message: 'Das Demoprofil wurde wiederhergestellt.' },
  ])('keeps the plan a second window saved while "$title" was open', async ({ opener, title, confirm, message }) => {
    const context = await env.browser.newContext();
    const page = await openSettings(context);
    await page.getByRole('button', { name: opener }).click();
    const sheet = page.getByRole('dialog', { name: title });
    await sheet.waitFor();

    // The second window saves a new reserve; its broadcast reloads the plan of the first.
    const second = await openSettings(context);
    await second.getByRole('button', { name: 'Ändern', exact: true }).click();
    await second.getByRole('dialog', { name: 'Berechnungsgrundlagen ändern' }).getByLabel('Gewünschte Reserve').fill('77');
    await second.getByRole('dialog').getByRole('button', { name: 'Speichern' }).click();
    await second.getByRole('status').filter({ hasText: 'Deine Einstellungen wurden übernommen.' }).waitFor();
    await page.waitForFunction(() => document.querySelector('main')?.textContent?.includes('77,00'));

    await sheet.getByRole('button', { name: confirm }).click();
    await page.getByRole('alert').filter({ hasText: 'Der Plan wurde inzwischen geändert' }).waitFor();
    expect(await page.getByRole('status').filter({ hasText: message }).count()).toBe(0);
    const stored = await storedPlan(page);
    expect([stored.bufferCents, stored.isDemo]).toEqual([7_700, false]);
    await context.close();
  });
});
