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
  const isPlainObject = (value) => {
    const proto = Object.getPrototypeOf(value);
    return proto === Object.prototype || proto === null;
  };
  const pack = (args) => {
    if (args === undefined) return {};
    if (args === null || typeof args !== 'object' || Array.isArray(args) || !isPlainObject(args)) return args;
    const packed = {};
    for (const key of Object.keys(args)) packed[key] = packBytes(args[key]);
    return packed;
  };
  // Only what JSON carries unchanged: plain objects, arrays, strings, numbers, booleans, null.
  // Functions, symbols and other objects (DOM nodes, maps, class instances) are refused rather
  // than silently dropped or emptied.
  const plainJson = (key, value) => {
    if (typeof value === 'function' || typeof value === 'symbol') throw new TypeError('not JSON');
    if (value !== null && typeof value === 'object' && !Array.isArray(value) && !isPlainObject(value)) {
      throw new TypeError('not JSON');
    }
    return value;
  };
  // The arguments as JSON text, made here: the web view silently drops a message it cannot
  // copy, and that call would never settle. Text that cannot be made is sent empty, which the
  // host refuses with its invalid-arguments message.
  const argsText = (args) => {
    try {
      const text = JSON.stringify(pack(args), plainJson);
      return typeof text === 'string' ? text : '';
    } catch {
      return '';
    }
  };
  const invoke = (name, args) =>
    Promise.resolve()
      .then(() => channel.postMessage({ cmd: String(name), args: argsText(args) }))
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
