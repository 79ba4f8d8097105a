// Shown once after the host has reloaded the page because its web process ended unexpectedly.
(() => {
  'use strict';
  if (document.getElementById('vn-view-restarted')) return;
  let english = false;
  try {
    english = localStorage.getItem('vellanorda-app-lang') === 'en';
  } catch {
    english = document.documentElement.lang === 'en';
  }
  const text = english
    ? { title: 'The view was restarted', body: 'It had stopped unexpectedly. Nothing was lost: your plan is stored on this computer.', close: 'Close' }
    : { title: 'Die Ansicht wurde neu gestartet', body: 'Sie war unerwartet beendet worden. Es ging nichts verloren: Dein Finanzplan ist auf diesem Computer gespeichert.', close: 'Schließen' };
  const box = document.createElement('div');
  box.id = 'vn-view-restarted';
  box.setAttribute('role', 'status');
  box.setAttribute('lang', english ? 'en' : 'de');
  box.style.cssText = 'position:fixed;right:20px;bottom:20px;z-index:2147483647;max-width:380px;padding:14px 16px;'
    + 'border-radius:12px;border:1px solid var(--line,#263040);background:var(--surface,#12161c);color:var(--text,#f1f5f9);'
    + 'box-shadow:0 12px 32px rgba(0,0,0,.35);font-size:14px;line-height:1.45;display:flex;gap:12px;align-items:flex-start';
  if (document.body) box.style.fontFamily = getComputedStyle(document.body).fontFamily;
  const words = document.createElement('div');
  const title = document.createElement('strong');
  title.textContent = text.title;
  title.style.display = 'block';
  const body = document.createElement('span');
  body.textContent = text.body;
  words.append(title, body);
  const close = document.createElement('button');
  close.type = 'button';
  close.textContent = text.close;
  close.style.cssText = 'flex:none;padding:6px 10px;border-radius:8px;border:1px solid var(--line,#263040);'
    + 'background:transparent;color:inherit;font:inherit;cursor:pointer';
  close.addEventListener('click', () => box.remove());
  box.append(words, close);
  // Beside the body, which the front end renders into.
  document.documentElement.append(box);
})();
