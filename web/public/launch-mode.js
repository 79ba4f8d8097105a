/* Runs in <head> before the first paint: sets theme, studio paint, layout and motion attributes on <html>.
   Every step has its own guard so that blocked storage or bad JSON only skips that step. */
(function () {
  var root = document.documentElement;
  var loc = window.location;
  // Host of the public web edition that must be served over https (empty in the desktop build).
  var WEB_HOST = '';

  try {
    var host = loc.hostname.toLowerCase();
    if (WEB_HOST && loc.protocol === 'http:' && (host === WEB_HOST || host.slice(-(WEB_HOST.length + 1)) === '.' + WEB_HOST)) {
      loc.replace('https://' + loc.host + loc.pathname + loc.search + loc.hash);
      return;
    }
  } catch (e) { /* skipped */ }

  try {
    if (/(^#?|&)(type=recovery|error_code=)/.test(loc.hash) && loc.pathname !== '/settings' && loc.pathname !== '/settings/') {
      loc.replace('/settings/' + loc.search + loc.hash);
      return;
    }
  } catch (e) { /* skipped */ }

  var themes = ['obsidian', 'midnight', 'arctic', 'amethyst', 'copper', 'graphite', 'light'];
  var theme = 'obsidian';
  try {
    var stored = localStorage.getItem('vellanorda-theme');
    if (themes.indexOf(stored) >= 0) theme = stored;
  } catch (e) { /* default theme */ }
  root.setAttribute('data-theme', theme);

  try {
    var raw = localStorage.getItem('vellanorda-studio-paint');
    if (raw) {
      var paint = JSON.parse(raw);
      var hex = /^#[0-9a-fA-F]{6}$/;
      var angle = /^(\d{1,3})deg$/.exec(String(paint['--studio-angle']));
      var mix = /^(\d{1,2})%$/.exec(String(paint['--studio-mix']));
      if (hex.test(paint['--studio-g1']) && hex.test(paint['--studio-g2']) && hex.test(paint['--studio-g3']) &&
          angle && Number(angle[1]) <= 349 && mix && Number(mix[1]) <= 60) {
        ['--studio-g1', '--studio-g2', '--studio-g3', '--studio-angle', '--studio-mix'].forEach(function (p) {
          root.style.setProperty(p, paint[p]);
        });
        root.setAttribute('data-studio', 'gradient');
      }
    }
  } catch (e) { /* no gradient */ }

  try {
    if (/(^\?|&)layout=reset(&|$)/.test(loc.search)) {
      var old = localStorage.getItem('vellanorda-layout');
      if (old !== null) localStorage.setItem('vellanorda-layout-before-reset', old);
      localStorage.removeItem('vellanorda-layout');
    }
    var layout = JSON.parse(localStorage.getItem('vellanorda-layout') || 'null');
    if (layout && typeof layout === 'object') {
      if (['sidebar', 'collapsed', 'top', 'rail'].indexOf(layout.nav) >= 0) root.setAttribute('data-nav', layout.nav);
      if (['comfortable', 'compact', 'spacious'].indexOf(layout.density) >= 0) root.setAttribute('data-density', layout.density);
    }
  } catch (e) { /* default layout */ }

  try {
    if (localStorage.getItem('vellanorda-motion') === 'off') root.setAttribute('data-motion', 'off');
  } catch (e) { /* motion on */ }

  try {
    if (localStorage.getItem('vellanorda-launch-motion') === 'always') root.setAttribute('data-launch-motion', 'always');
  } catch (e) { /* default */ }

  try {
    if (sessionStorage.getItem('vellanorda-launch-seen') === '1') root.setAttribute('data-launch', 'warm');
  } catch (e) { /* cold start */ }
})();
