// Notices on screen, browser notifications with permission granted and denied, the cancellation
// letter (save, copy, print) and the recovery panel, in Chromium against the exported site.
import { beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { checkDialog, expectNoSeriousAxe, putActivePlan, withSiteAndBrowser } from './harness';
import { createEmptyPlan } from '../src/lib/store';
import { createEvent, createSubscription, type Plan } from '../src/lib/plan';
import { cancellationLetter, initialLetterForm } from '../src/features/subscriptions/letter';

const env = withSiteAndBrowser();
const shots = path.join(os.tmpdir(), 'vellanorda-alerts-shots');
// Every page runs on this fixed instant: 4 May 2026, 10:00 in Berlin.
const fixedNow = new Date('2026-05-04T08:00:00.000Z');
const today = '2026-05-04';

beforeAll(() => {
  fs.mkdirSync(shots, { recursive: true });
});

/** Minus 50 € today: one critical notice. */
function overdrawnPlan(): Plan {
  const plan = createEmptyPlan(today);
  return {
    ...plan,
    account: { ...plan.account, openingBalanceCents: -5000 },
    events: [createEvent({ title: 'Miete', amountCents: 80_000, startDate: '2026-05-20', recurrenceType: 'monthly', accountId: plan.account.id })],
  };
}

// Records what the page asks the notification API to show, then lets the real API show it.
function recordNotifications(): void {
  const shown: { title: string; options: NotificationOptions }[] = [];
  (window as unknown as { __shown: typeof shown }).__shown = shown;
  const Real = window.Notification;
  window.Notification = new Proxy(Real, {
    construct(target, args: [string, NotificationOptions]) {
      shown.push({ title: args[0], options: args[1] });
      return Reflect.construct(target, args) as object;
    },
  });
  const show = ServiceWorkerRegistration.prototype.showNotification;
  ServiceWorkerRegistration.prototype.showNotification = function (title: string, options?: NotificationOptions) {
    shown.push({ title, options: options ?? {} });
    return show.call(this, title, options);
  };
}

const shown = (page: Page) => page.evaluate(() => (window as unknown as { __shown: { title: string; options: NotificationOptions }[] }).__shown);

interface ContextOptions { notifications?: boolean; viewport?: { width: number; height: number }; theme?: string }

async function context(options: ContextOptions = {}): Promise<BrowserContext> {
  const ctx = await env.browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 }, acceptDownloads: true });
  if (options.notifications) await ctx.grantPermissions(['notifications'], { origin: env.site.baseUrl });
  if (options.theme) await ctx.addInitScript((theme) => localStorage.setItem('vellanorda-theme', theme), options.theme);
  await ctx.clock.setFixedTime(fixedNow);
  return ctx;
}

async function openWith(page: Page, route: string, plan: unknown): Promise<void> {
  await page.goto(env.site.baseUrl + route);
  await page.locator('main#main .vn-route-stage').waitFor();
  await putActivePlan(page, plan);
  await page.reload();
}

describe('notice panel and browser notifications', () => {
  it('shows the alert and, once permitted, notifies it exactly once', async () => {
    const ctx = await context({ notifications: true });
    const page = await ctx.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.addInitScript(recordNotifications);
    await openWith(page, '/dashboard/', overdrawnPlan());

    const panel = page.locator('section.alerts-panel');
    await panel.getByRole('link', { name: 'Dringend: Konto rutscht heute ins Minus' }).waitFor();
    expect(await panel.getByRole('heading', { name: /Hinweise/ }).textContent()).toBe('Hinweise 1');
    expect(await panel.getByRole('link').getAttribute('href')).toBe('/future/');
    const toggle = panel.getByRole('button', { name: 'Benachrichtigen' });
    expect(await toggle.getAttribute('aria-pressed')).toBe('false');
    await page.screenshot({ path: path.join(shots, 'panel-1280.png'), fullPage: true });
    await expectNoSeriousAxe(page, 'notice panel', { include: 'section.alerts-panel' });

    await toggle.click();
    await panel.getByRole('button', { name: 'Benachrichtigungen an', pressed: true }).waitFor();
    await page.waitForFunction(() => (window as unknown as { __shown: unknown[] }).__shown.length === 1);
    expect(await shown(page)).toEqual([{
      title: 'VELLANORDA',
      options: { body: 'Dein Konto rutscht laut Prognose heute ins Minus.', tag: `negative:${today}`, icon: '/icons/icon-192.png' },
    }]);
    expect(await page.evaluate(() => localStorage.getItem('vellanorda-notified-v1'))).toBe(`["negative:${today}"]`);

    // The shell's check 4 s later, and a reload with its own check, find it already notified.
    await page.waitForTimeout(4500);
    expect(await shown(page)).toHaveLength(1);
    await page.reload();
    await panel.getByRole('button', { name: 'Benachrichtigungen an', pressed: true }).waitFor();
    await page.waitForTimeout(4500);
    expect(await shown(page)).toEqual([]);
    expect(errors).toEqual([]);
    await ctx.close();
  });

  it('keeps the switch off when the browser refuses permission, and sends nothing', async () => {
    const ctx = await context();
    const page = await ctx.newPage();
    await page.addInitScript(recordNotifications);
    await openWith(page, '/dashboard/', overdrawnPlan());
    const panel = page.locator('section.alerts-panel');
    await panel.getByRole('button', { name: 'Benachrichtigen' }).click();
    await page.waitForFunction(() => localStorage.getItem('vellanorda-notify-v1') !== null);
    expect(await page.evaluate(() => [Notification.permission, localStorage.getItem('vellanorda-notify-v1')]))
      .toEqual(['denied', '{"enabled":false}']);
    expect(await panel.getByRole('button', { name: 'Benachrichtigen' }).getAttribute('aria-pressed')).toBe('false');
    await page.waitForTimeout(4500);
    expect(await shown(page)).toEqual([]);
    await ctx.close();
  });

  it('hides a dismissed notice at once and for good, keeping focus in the panel', async () => {
    const ctx = await context({ viewport: { width: 390, height: 844 }, theme: 'light' });
    const page = await ctx.newPage();
    await openWith(page, '/dashboard/', overdrawnPlan());
    const panel = page.locator('section.alerts-panel');
    await panel.getByRole('link', { name: 'Dringend: Konto rutscht heute ins Minus' }).waitFor();
    await expectNoSeriousAxe(page, 'notice panel, light, phone', { include: 'section.alerts-panel' });
    await panel.getByRole('button', { name: 'Hinweis „Konto rutscht heute ins Minus“ ausblenden' }).click();
    await panel.getByText('Alles im grünen Bereich: keine Hinweise für die nächsten 30 Tage.').waitFor();
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('alerts-title');
    await page.screenshot({ path: path.join(shots, 'panel-dismissed-390.png'), fullPage: true });
    await page.reload();
    await panel.getByText('Alles im grünen Bereich', { exact: false }).waitFor();
    expect(await panel.getByRole('listitem').count()).toBe(0);
    await ctx.close();
  });
});

describe('cancellation letter', () => {
  // User text that would run as script if it were ever parsed as HTML.
  const hostile = 'Disney+ <img src=x onerror="window.__pwned=1">';
  const sender = '<script>window.__pwned=2</script>Jörg Weiß';

  function planWithDeadline(): Plan {
    const plan = createEmptyPlan(today);
    return {
      ...plan,
      subscriptions: [createSubscription({
        serviceName: hostile, amountCents: 999, nextBillingDate: '2026-05-20', cancellationDeadline: '2026-05-09', cancellationNoticeDays: 30,
      })],
    };
  }

  it('writes the letter, saves its exact bytes, copies it and prints it from text only', async () => {
    const ctx = await context();
    await ctx.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.site.baseUrl });
    const page = await ctx.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // Capture the print frame's document when it is printed, and end the print as a dialog would.
    await page.addInitScript(() => {
      const append = Node.prototype.appendChild;
      Node.prototype.appendChild = function <T extends Node>(this: Node, node: T): T {
        const result = append.call(this, node) as T;
        if (node instanceof HTMLIFrameElement && node.contentWindow) {
          const view = node.contentWindow;
          view.print = () => {
            const doc = view.document;
            (window as unknown as { __printed: unknown }).__printed = {
              title: doc.title,
              text: doc.body.textContent,
              children: doc.body.children.length,
              nodes: doc.body.childNodes.length,
              style: doc.head.querySelector('style')?.textContent,
              scripts: doc.querySelectorAll('script, img').length,
            };
            view.dispatchEvent(new Event('afterprint'));
          };
        }
        return result;
      };
    });
    const plan = planWithDeadline();
    await openWith(page, '/subscriptions/', plan);

    const card = page.getByRole('region', { name: 'Anstehende Kündigungsfristen' });
    await card.getByRole('heading', { name: 'Kündigungsfristen im Blick (1)' }).waitFor();
    await card.getByText('Noch 5 Tage bis 9. Mai 2026').waitFor();
    const opener = card.getByRole('button', { name: 'Kündigungsschreiben' });
    await opener.click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('heading', { name: `Kündigungsschreiben · ${hostile}` }).waitFor();
    expect(await dialog.getByLabel('Kündigung zum').inputValue()).toBe('19. Juni 2026');
    await dialog.getByLabel('Dein Vor- und Nachname').fill(sender);
    await dialog.getByLabel('Kundennummer (optional)').fill('K-4711');

    const subscription = plan.subscriptions[0];
    const expected = cancellationLetter(
      subscription,
      { ...initialLetterForm(subscription, today), senderName: sender, customerNumber: 'K-4711' },
      today,
    );
    expect(await dialog.getByRole('textbox', { name: 'Vorschau Kündigungsschreiben' }).inputValue()).toBe(expected);
    await page.screenshot({ path: path.join(shots, 'letter-1280.png') });

    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Als .txt sichern' }).click()]);
    expect(download.suggestedFilename()).toBe('Kuendigung-disney-img-src-x-onerror-window-pwned-1-2026-05-04.txt');
    const saved = fs.readFileSync((await download.path())!);
    expect(saved.equals(Buffer.from(expected, 'utf8'))).toBe(true);
    await dialog.getByText('Kündigungsschreiben als Textdatei gespeichert.').waitFor();

    await dialog.getByRole('button', { name: 'Text kopieren' }).click();
    await dialog.getByRole('button', { name: 'Kopiert' }).waitFor();
    await dialog.getByText('Kündigungsschreiben in die Zwischenablage kopiert.').waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(expected);

    await dialog.getByRole('button', { name: 'Drucken / PDF' }).click();
    const printed = await page.waitForFunction(() => (window as unknown as { __printed?: unknown }).__printed).then((h) => h.jsonValue());
    expect(printed).toEqual({
      title: `Kündigung ${hostile}`,
      text: expected,
      children: 0,
      nodes: 1,
      style: 'body{font-family:system-ui,-apple-system,sans-serif;max-width:68ch;margin:48px auto;line-height:1.55;white-space:pre-wrap;font-size:11pt;}',
      scripts: 0,
    });
    expect(await page.locator('iframe.letter-print-frame').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await checkDialog(page, {
      label: 'cancellation letter',
      opener,
      dialog: page.getByRole('dialog', { name: `Kündigungsschreiben · ${hostile}` }),
      initialFocus: (d) => d.getByLabel('Dein Vor- und Nachname'),
      close: (d) => d.getByRole('button', { name: 'Schließen' }).click(),
    });
    expect(errors).toEqual([]);
    await ctx.close();
  });

  it('speaks English around a German letter', async () => {
    const ctx = await context({ viewport: { width: 390, height: 844 }, theme: 'light' });
    const page = await ctx.newPage();
    await page.addInitScript(() => localStorage.setItem('vellanorda-app-lang', 'en'));
    await openWith(page, '/subscriptions/', planWithDeadline());
    await page.getByRole('heading', { name: 'Cancellation deadlines (1)' }).waitFor();
    await page.getByText('5 days left until 9 May 2026').waitFor();
    await page.getByRole('button', { name: 'Cancellation letter' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Save as .txt' }).waitFor();
    const letter = await dialog.getByRole('textbox', { name: 'Cancellation letter preview' }).inputValue();
    expect(letter).toContain('Sehr geehrte Damen und Herren,');
    await page.screenshot({ path: path.join(shots, 'letter-390-en.png') });
    await expectNoSeriousAxe(page, 'cancellation letter, light, phone, English');
    await ctx.close();
  });
});

describe('recovery panel', () => {
  const broken = { version: 1, isDemo: false, account: 'nicht lesbar', events: [{ id: 1 }] };

  /** Replaces every restore point with one holding `plan`, or with none. */
  async function setRestorePoints(page: Page, plan: Plan | null): Promise<void> {
    const json: unknown = plan === null ? null : JSON.parse(JSON.stringify(plan));
    await page.evaluate(async (stored: unknown) => {
      await new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('vellanorda-snapshots-v1', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('snapshots', { keyPath: 'id', autoIncrement: true });
        open.onsuccess = () => {
          const tx = open.result.transaction('snapshots', 'readwrite');
          tx.objectStore('snapshots').clear();
          if (stored !== null) tx.objectStore('snapshots').add({
            createdAt: '2026-05-03T18:30:00.000Z', reason: 'Vor dem Laden des Demoplans',
            counts: { events: 1, subscriptions: 0, goals: 0, scenarios: 0 }, isDemo: false, plan: stored,
          });
          tx.oncomplete = () => { open.result.close(); resolve(); };
          tx.onerror = () => reject(tx.error);
        };
        open.onerror = () => reject(open.error);
      });
    }, json);
  }

  const storedKeys = (page: Page) => page.evaluate(() => new Promise<Record<string, unknown>>((resolve) => {
    const open = indexedDB.open('vellanorda-local-v1', 1);
    open.onsuccess = () => {
      const all: Record<string, unknown> = {};
      const cursor = open.result.transaction('plans').objectStore('plans').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) { open.result.close(); resolve(all); return; }
        // A plain plan is stored as the bytes of its JSON text.
        all[String(c.key)] = c.value instanceof Uint8Array ? JSON.parse(new TextDecoder().decode(c.value)) : c.value;
        c.continue();
      };
    };
  }));

  it('saves the raw stored value and restores an earlier state without losing the unreadable one', async () => {
    const ctx = await context();
    const page = await ctx.newPage();
    await page.goto(env.site.baseUrl + '/dashboard/');
    await page.locator('main#main .vn-route-stage').waitFor();
    await setRestorePoints(page, null);
    await putActivePlan(page, broken);
    await page.reload();
    const panel = page.locator('.rec-card.recovery');
    await panel.getByRole('heading', { name: 'So kommst du weiter' }).waitFor();
    expect(await page.locator('.vn-route-stage').count()).toBe(0);
    expect(await panel.getByRole('heading', { name: 'Wiederherstellungspunkte' }).count()).toBe(0);

    const [download] = await Promise.all([page.waitForEvent('download'), panel.getByRole('button', { name: 'Rohdaten sichern' }).click()]);
    expect(download.suggestedFilename()).toBe('VELLANORDA-Rohdaten-2026-05-04.json');
    expect(fs.readFileSync((await download.path())!, 'utf8')).toBe(JSON.stringify(broken, null, 2));
    await page.getByRole('status').filter({ hasText: 'Rohdaten wurde heruntergeladen.' }).waitFor();

    const earlier = overdrawnPlan();
    await setRestorePoints(page, earlier);
    await page.reload();
    await panel.getByRole('heading', { name: 'Wiederherstellungspunkte' }).waitFor();
    await panel.getByText('Vor dem Laden des Demoplans').waitFor();
    await page.screenshot({ path: path.join(shots, 'recovery-1280.png') });
    await expectNoSeriousAxe(page, 'recovery panel');
    await panel.getByRole('button', { name: 'Diesen Stand laden' }).click();

    await page.locator('main#main .vn-route-stage').waitFor();
    await page.locator('section.alerts-panel').waitFor();
    const stored = await storedKeys(page);
    const recovered = Object.keys(stored).filter((key) => key.startsWith('recovered-'));
    expect(recovered).toHaveLength(1);
    expect(stored[recovered[0]]).toEqual(broken);
    expect((stored.active as Plan).events.map((e) => e.title)).toEqual(['Miete']);
    await ctx.close();
  });
});
