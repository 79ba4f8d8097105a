// Desktop bridge: window.__VELLANORDA__.invoke(name, args) -> Promise of the command's reply.
// Resolves with the value, rejects with the command's error text.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vellanorda;
  if (!channel || window.__VELLANORDA__) return;
  // Large byte arrays travel as Base64 text: a message with millions of numbers is slow to pass.
  const packBytes = (value) => {
    if (!Array.isArray(value) || value.length < 4096) return value;
    for (let i = 0; i < value.length; i++) {
      const b = value[i];
      if (typeof b !== 'number' || !Number.isInteger(b) || b < 0 || b > 255) return value;
    }
    let binary = '';
    for (let i = 0; i < value.length; i += 0x8000) binary += String.fromCharCode.apply(null, value.slice(i, i + 0x8000));
    return { $bytes: btoa(binary) };
  };
  const pack = (args) => {
    if (args === undefined) return {};
    if (args === null || typeof args !== 'object' || Array.isArray(args)) return args;
    const packed = {};
    for (const key of Object.keys(args)) packed[key] = packBytes(args[key]);
    return packed;
  };
  const invoke = (name, args) =>
    Promise.resolve()
      .then(() => channel.postMessage({ cmd: String(name), args: pack(args) }))
      .then((text) => {
        let reply;
        try {
          reply = typeof text === 'string' ? JSON.parse(text) : text;
        } catch {
          reply = undefined;
        }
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
