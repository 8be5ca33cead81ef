// The page's side of the command bridge, injected at document start into every frame in the page's
// own script world. It gives page scripts
//
//   window.__toolkit.invoke(cmd, args, options) -> Promise
//
// where args is a JSON object, a Uint8Array or an ArrayBuffer (raw bytes), and options may carry
// `headers` (an object of strings). Calls go to the bridge script of the isolated world, which adds
// the frame's own address and posts them to native code; replies come back the same way.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__toolkit')) return;

  // Taken before any page script runs, so that later changes to the globals do not reach us.
  const dispatch = EventTarget.prototype.dispatchEvent.bind(window);
  const listen = EventTarget.prototype.addEventListener.bind(window);
  const Custom = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toBase64 = btoa;
  const fromCharCodes = String.fromCharCode;
  const isArray = Array.isArray;
  const U8 = Uint8Array;
  const Buffer = ArrayBuffer;
  const pending = new Map();
  let next = 1;

  listen('toolkit-bridge-reply', (event) => {
    let answer;
    try {
      answer = parse(event.detail);
    } catch (_) {
      return;
    }
    const entry = answer && pending.get(answer.id);
    if (!entry) return;
    pending.delete(answer.id);
    const reply = answer.reply || {};
    if (reply.ok === true) entry.resolve(reply.value);
    else entry.reject(reply.value);
  });

  const base64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += fromCharCodes.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return toBase64(text);
  };

  const invoke = (cmd, args = {}, options = {}) =>
    new Promise((resolve, reject) => {
      if (typeof cmd !== 'string') throw new TypeError('invoke: the command must be a string');
      const call = {id: next++, cmd};
      if (args instanceof U8) call.bytes = base64(args);
      else if (args instanceof Buffer) call.bytes = base64(new U8(args));
      else if (args === null || args === undefined) call.args = {};
      else if (typeof args === 'object' && !isArray(args)) call.args = args;
      else throw new TypeError('invoke: the arguments must be an object, a Uint8Array or an ArrayBuffer');
      if (options && options.headers !== undefined) call.headers = options.headers;
      const detail = stringify(call);  // throws on values that JSON cannot carry
      pending.set(call.id, {resolve, reject});
      dispatch(new Custom('toolkit-bridge-call', {detail}));
    });

  Object.defineProperty(window, '__toolkit', {
    value: Object.freeze({invoke}),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
