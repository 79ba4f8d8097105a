/* VELLANORDA service worker of the web edition. The build writes the version and the precache list
   (tools/web-edition.mjs). The plan never passes through here: it lives in the page's IndexedDB. */
'use strict';

const VERSION = "__VN_BUILD_VERSION__";
const CACHE = 'vellanorda-' + VERSION;
const PRECACHE = "__VN_PRECACHE_LIST__";
const PAGE_TIMEOUT_MS = 3500;
const OFFLINE_TEXT = 'Offline – diese Seite ist noch nicht gespeichert.';

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE).then((cache) => cache.addAll(PRECACHE.map((address) => new Request(address, { cache: 'reload' })))),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names
        .filter((name) => name.startsWith('vellanorda-') && name !== CACHE)
        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('message', (event) => {
  if (event.data === 'vellanorda-activate-update') {
    self.skipWaiting();
  } else if (event.data === 'vellanorda-version' && event.source) {
    event.source.postMessage({ type: 'vellanorda-version', version: VERSION });
  }
});

function offlineAnswer() {
  return new Response(OFFLINE_TEXT, { status: 503, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });
}

/** This build's copy of the request (query ignored); a folder address without its "/" finds the folder. */
async function cached(request) {
  const cache = await caches.open(CACHE);
  const hit = await cache.match(request, { ignoreSearch: true });
  if (hit) return hit;
  const url = new URL(request.url);
  if (request.mode === 'navigate' && !url.pathname.endsWith('/') && !/\.[a-z0-9]+$/i.test(url.pathname)) {
    return cache.match(url.origin + url.pathname + '/', { ignoreSearch: true });
  }
  return undefined;
}

/**
 * Network first within the time-out; else the stored page, else the stored not-found page (an address
 * that is no page of this build; the start page there would not match the address the page hydrates
 * on), else the stored start page, else the offline answer.
 */
function pageLoad(request) {
  return new Promise((resolve) => {
    let settled = false;
    const fallBack = () => {
      if (settled) return;
      settled = true;
      cached(request)
        .then((hit) => hit || caches.open(CACHE).then((cache) => cache.match('/404/').then((notFound) => notFound || cache.match('/'))))
        .then((hit) => resolve(hit || offlineAnswer()), () => resolve(offlineAnswer()));
    };
    const timer = setTimeout(fallBack, PAGE_TIMEOUT_MS);
    fetch(request).then((response) => {
      if (settled) return;
      if (response.ok) {
        settled = true;
        clearTimeout(timer);
        resolve(response);
      } else {
        clearTimeout(timer);
        fallBack();
      }
    }, () => {
      clearTimeout(timer);
      fallBack();
    });
  });
}

function storesCopy(url) {
  return url.pathname.startsWith('/_next/static/') || url.pathname.startsWith('/ocr/');
}

async function cacheFirst(request) {
  const hit = await cached(request);
  if (hit) return hit;
  const response = await fetch(request);
  if (response.ok && storesCopy(new URL(request.url))) {
    const copy = response.clone();
    caches.open(CACHE).then((cache) => cache.put(request, copy)).catch(() => undefined);
  }
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(request.mode === 'navigate' ? pageLoad(request) : cacheFirst(request));
});
