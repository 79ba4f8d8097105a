// Alt+1/2/3 go to the dashboard, the future page and the scenarios page.
(() => {
  'use strict';
  const routes = { Digit1: '/dashboard/', Digit2: '/future/', Digit3: '/scenarios/' };
  const editable = 'input, textarea, select, [contenteditable="true"]';
  document.addEventListener('keydown', (event) => {
    if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || event.repeat) return;
    if (document.querySelector('[role="dialog"]')) return;
    const target = event.target;
    if (target instanceof Element && target.closest(editable)) return;
    const route = Object.prototype.hasOwnProperty.call(routes, event.code) ? routes[event.code] : undefined;
    if (!route || location.pathname === route) return;
    event.preventDefault();
    const link = document.querySelector('a[href="' + route + '"]');
    if (link) link.click();
    else location.assign(route);
  });
})();
