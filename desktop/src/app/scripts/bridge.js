// Desktop bridge: window.__VELLANORDA__.invoke(name, args) -> Promise of the command's reply.
// Resolves with the value, rejects with the command's error text.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vellanorda;
  if (!channel || window.__VELLANORDA__) return;
  const invoke = (name, args) =>
    Promise.resolve()
      .then(() => channel.postMessage({ cmd: String(name), args: args === undefined ? {} : args }))
      .then((reply) => {
        if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
        throw reply && typeof reply.value === 'string' ? reply.value : 'Ungültige Antwort des Programms.';
      }, (error) => {
        throw typeof error === 'string' ? error : String(error && error.message ? error.message : error);
      });
  Object.defineProperty(window, '__VELLANORDA__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
