import { describe, expect, it } from 'vitest';
import { withSiteAndBrowser } from './harness';
import { setupVault } from '../src/lib/vault';

const env = withSiteAndBrowser();

describe('local sign-in', () => {
  it('sets up, locks, backs off after three failures and unlocks with the recovery code', async () => {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(env.site.baseUrl + '/login/');
    await page.locator('main h1', { hasText: 'Lokale Anmeldung einrichten' }).waitFor();

    // Bad input is refused before anything is stored.
    await page.locator('input[name="password"]').fill('kurz');
    await page.locator('input[name="confirm"]').fill('kurz');
    await page.getByRole('button', { name: 'Mit Passwort schützen' }).click();
    await page.getByText('Bitte wähle ein Passwort mit mindestens 10 Zeichen.').waitFor();
    await page.locator('input[name="password"]').fill('Sicheres-Passwort-7');
    await page.locator('input[name="confirm"]').fill('Sicheres-Passwort-8');
    await page.getByRole('button', { name: 'Mit Passwort schützen' }).click();
    await page.getByText('Die beiden Passwörter stimmen nicht überein.').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('vellanorda-auth-v1'))).toBeNull();

    await page.locator('input[name="displayName"]').fill('Alex');
    await page.locator('input[name="confirm"]').fill('Sicheres-Passwort-7');
    await page.getByRole('button', { name: 'Mit Passwort schützen' }).click();
    const codeBox = page.getByTestId('setup-recovery-code');
    await codeBox.waitFor({ timeout: 30_000 });
    const code = (await codeBox.textContent())!.trim();
    expect(code).toMatch(/^([A-HJ-NP-Z2-9]{4}-){7}[A-HJ-NP-Z2-9]{4}$/);

    // The overview link asks for the tick first.
    await page.getByRole('link', { name: 'Zur Übersicht' }).click();
    await page.getByText('Bitte bestätige zuerst, dass du den Code gesichert hast.').waitFor();
    // Saving the code as a file.
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Als .txt sichern' }).click();
    expect((await download).suggestedFilename()).toBe('VELLANORDA-Wiederherstellungscode.txt');

    await page.getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Jetzt sperren & testen' }).click();
    await page.getByRole('heading', { name: 'Willkommen zurück, Alex' }).waitFor();

    // Three wrong passwords: the third starts a 5 s back-off.
    const field = page.locator('input[name="password"]');
    for (let i = 1; i <= 3; i++) {
      await field.fill(`falsch-${i}-falsch`);
      await page.getByRole('button', { name: 'Entsperren' }).click();
      await page.getByRole('alert').filter({ hasText: 'Das Passwort ist nicht korrekt.' }).waitFor();
      if (i < 3) await page.getByRole('button', { name: 'Entsperren' }).and(page.locator(':enabled')).waitFor();
    }
    await page.getByRole('alert').filter({ hasText: 'Nächster Versuch in 5 Sekunden.' }).waitFor();
    await page.getByText(/Vorübergehend gesperrt\. Nächster Versuch in \d s\./).waitFor();
    expect(await page.getByRole('button', { name: 'Entsperren' }).isDisabled()).toBe(true);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vellanorda-auth-v1')!));
    expect(stored.failedAttempts).toBe(3);

    // Reload keeps the back-off and the lock.
    await page.reload();
    await page.getByText(/Vorübergehend gesperrt/).waitFor();

    // Recovery: a short new password is refused first, then the code resets the password.
    await page.getByRole('button', { name: 'Passwort vergessen / Wiederherstellungscode verwenden' }).click();
    await page.locator('input[name="recovery"]').fill(code.toLowerCase().replace(/-/g, ' '));
    await page.locator('input[name="new-password"]').fill('123456789');
    await page.locator('input[name="confirm-password"]').fill('123456789');
    await page.getByRole('button', { name: 'Passwort zurücksetzen' }).click();
    await page.getByText('Das neue Passwort muss mindestens 10 Zeichen lang sein.').waitFor();
    await page.locator('input[name="new-password"]').fill('Neues-Passwort-2027');
    await page.locator('input[name="confirm-password"]').fill('Neues-Passwort-2027');
    await page.getByRole('button', { name: 'Passwort zurücksetzen' }).click();
    const fresh = page.getByTestId('recovery-code');
    await fresh.waitFor({ timeout: 30_000 });
    expect((await fresh.textContent())!.trim()).not.toBe(code);
    const cont = page.getByRole('button', { name: 'Zu VELLANORDA fortfahren' });
    expect(await cont.isDisabled()).toBe(true);
    await page.getByRole('checkbox').check();
    await cont.click();

    // Unlocked: the frame offers "Jetzt sperren" and the profile is encrypted.
    await page.locator('main#main .vn-route-stage').waitFor();
    await page.getByRole('button', { name: 'Jetzt sperren', exact: true }).waitFor();
    expect(await page.locator('.profile').textContent()).toContain('AES-256 verschlüsselt');
    const after = await page.evaluate(() => JSON.parse(localStorage.getItem('vellanorda-auth-v1')!));
    expect(after.failedAttempts).toBe(0);

    // Lock by hand and unlock with the new password; nothing of the frame is left behind the lock screen.
    await page.getByRole('button', { name: 'Jetzt sperren', exact: true }).click();
    await page.getByRole('heading', { name: 'Willkommen zurück, Alex' }).waitFor();
    expect(await page.locator('.app-frame, main#main, .launch').count()).toBe(0);
    expect(await page.locator('body').textContent()).not.toContain('Planstand');
    await page.locator('input[name="password"]').fill('Neues-Passwort-2027');
    await page.getByRole('button', { name: 'Entsperren' }).click();
    await page.locator('main#main .vn-route-stage').waitFor({ timeout: 30_000 });
    await context.close();
  });

  it('mounts nothing below the gate while locked and counts a running lock-out from the current time', async () => {
    const password = 'Sicheres-Passwort-7';
    const { config } = await setupVault({ passphrase: password, displayName: 'Kim', iterations: 1_000 });
    const stored = JSON.stringify({ ...config, failedAttempts: 3, lockedUntil: Date.now() + 4_000 });
    const context = await env.browser.newContext();
    await context.addInitScript((text) => {
      localStorage.setItem('vellanorda-auth-v1', text);
      const probe = window as unknown as { opens: number; warnings: string[] };
      probe.opens = 0;
      probe.warnings = [];
      const open = indexedDB.open.bind(indexedDB);
      indexedDB.open = (...args: Parameters<IDBFactory['open']>) => { probe.opens++; return open(...args); };
      new MutationObserver(() => {
        document.querySelectorAll('.vn-auth-warning').forEach((node) => probe.warnings.push(node.textContent ?? ''));
      }).observe(document, { childList: true, subtree: true, characterData: true });
    }, stored);
    const page = await context.newPage();
    await page.goto(env.site.baseUrl + '/dashboard/');
    await page.getByRole('heading', { name: 'Willkommen zurück, Kim' }).waitFor();
    await page.getByText(/Vorübergehend gesperrt/).waitFor();
    const locked = await page.evaluate(() => {
      const probe = window as unknown as { opens: number; warnings: string[] };
      return { opens: probe.opens, launchSeen: sessionStorage.getItem('vellanorda-launch-seen'), warnings: probe.warnings };
    });
    // The plan provider, launch overlay and frame never started: no database was opened.
    expect(locked.opens).toBe(0);
    expect(locked.launchSeen).toBeNull();
    const seconds = locked.warnings.map((text) => Number(/in (\d+) s\./.exec(text)?.[1]));
    expect(seconds.length).toBeGreaterThan(0);
    expect(Math.max(...seconds)).toBeLessThanOrEqual(4);

    await page.getByRole('button', { name: 'Entsperren' }).and(page.locator(':enabled')).waitFor({ timeout: 8_000 });
    await page.locator('input[name="password"]').fill(password);
    await page.getByRole('button', { name: 'Entsperren' }).click();
    await page.locator('main#main .vn-route-stage').waitFor({ timeout: 30_000 });
    expect(await page.evaluate(() => (window as unknown as { opens: number }).opens)).toBeGreaterThan(0);
    await context.close();
  });

  it.each([
    { minutes: 5, idleMs: 5 * 60_000 + 10_000, locks: true },
    { minutes: 0, idleMs: 60 * 60_000, locks: false },
  ])('idle lock after $minutes minutes: locked after $idleMs ms without input = $locks', async ({ minutes, idleMs, locks }) => {
    const password = 'Sicheres-Passwort-7';
    const { config } = await setupVault({ passphrase: password, displayName: 'Kim', autoLockMinutes: minutes, iterations: 1_000 });
    const context = await env.browser.newContext();
    await context.addInitScript((text) => localStorage.setItem('vellanorda-auth-v1', text), JSON.stringify(config));
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(env.site.baseUrl + '/dashboard/');
    await page.locator('input[name="password"]').fill(password);
    await page.getByRole('button', { name: 'Entsperren' }).click();
    await page.locator('main#main .vn-route-stage').waitFor({ timeout: 30_000 });
    // Input just before the limit moves the last activity; the limit then counts from there.
    await page.clock.fastForward(idleMs - 60_000);
    await page.mouse.move(200, 200);
    await page.clock.fastForward(50_000);
    expect(await page.locator('main#main').count()).toBe(1);
    await page.clock.fastForward(idleMs);
    if (locks) await page.getByRole('heading', { name: 'Willkommen zurück, Kim' }).waitFor();
    else expect(await page.locator('main#main .vn-route-stage').count()).toBe(1);
    await context.close();
  });

  it('follows other windows: sign-in switched on there locks here, switched off there unlocks here', async () => {
    const { config } = await setupVault({ passphrase: 'Sicheres-Passwort-7', iterations: 1_000 });
    const context = await env.browser.newContext();
    const here = await context.newPage();
    const there = await context.newPage();
    await here.goto(env.site.baseUrl + '/dashboard/');
    await there.goto(env.site.baseUrl + '/dashboard/');
    await here.locator('main#main .vn-route-stage').waitFor();
    await there.evaluate((text) => localStorage.setItem('vellanorda-auth-v1', text), JSON.stringify(config));
    await here.getByRole('heading', { name: 'Lokalen Tresor entsperren' }).waitFor();
    expect(await here.locator('.app-frame').count()).toBe(0);
    await there.evaluate(() => localStorage.removeItem('vellanorda-auth-v1'));
    await here.locator('main#main .vn-route-stage').waitFor();
    await context.close();
  });

  it('opens the legal dialog from the lock screen footer', async () => {
    const context = await env.browser.newContext();
    const page = await context.newPage();
    await page.goto(env.site.baseUrl + '/login/');
    await page.getByRole('button', { name: 'Datenschutz' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('heading', { name: 'Datenschutzerklärung (Art. 13 DSGVO)' }).waitFor();
    await dialog.getByRole('tab', { name: 'Nutzung' }).click();
    expect(await dialog.getByRole('tab', { name: 'Nutzung' }).getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Datenschutz' }).click();
    expect(await page.getByRole('tab', { name: 'Datenschutz' }).getAttribute('aria-selected')).toBe('true');
    await context.close();
  });
});
