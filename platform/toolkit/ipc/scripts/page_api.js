// The page's side of the command bridge, injected at document start into every frame in the page's
// own script world. It gives page scripts
//
//   window.__toolkit.invoke(cmd, args, options) -> Promise
//
// where args is a JSON object, a Uint8Array or an ArrayBuffer (raw bytes), and options may carry
// `headers` (an object of strings). Calls go to the bridge script of the isolated world, which adds
// the frame's own address and posts them to native code; replies come back the same way.
//
// Page scripts run after this one and may change any built-in. Everything used after start-up is
// taken here first and called through Reflect.apply, the pending calls live in an object without a
// prototype, and both listeners are capturing ones added before any page script can add its own:
// so every call that invoke() accepts is settled, whatever the page has changed since.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__toolkit')) return;

  const apply = Reflect.apply;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const Custom = CustomEvent;
  const Promise_ = Promise;
  const TypeError_ = TypeError;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toBase64 = btoa;
  const fromCharCode = String.fromCharCode;
  const isArray = Array.isArray;
  const createObject = Object.create;
  const U8 = Uint8Array;
  const typedArrayProto = Object.getPrototypeOf(U8.prototype);
  const typedArrayKind = Object.getOwnPropertyDescriptor(typedArrayProto, Symbol.toStringTag).get;
  const typedArrayLength = Object.getOwnPropertyDescriptor(typedArrayProto, 'length').get;
  const subarray = typedArrayProto.subarray;
  const bufferLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get;
  const pending = createObject(null);
  let next = 1;

  apply(EventTarget.prototype.addEventListener, window, ['toolkit-bridge-reply', (event) => {
    let answer;
    try {
      answer = parse(apply(detailOf, event, []));
    } catch (_) {
      return;
    }
    if (answer === null || typeof answer !== 'object') return;
    const id = answer.id;
    if (typeof id !== 'number') return;
    const entry = pending[id];
    if (entry === undefined) return;
    delete pending[id];
    const reply = answer.reply;
    if (reply !== null && typeof reply === 'object' && reply.ok === true) entry[0](reply.value);
    else entry[1](reply !== null && typeof reply === 'object' ? reply.value : reply);
  }, true]);

  const isUint8Array = (value) => apply(typedArrayKind, value, []) === 'Uint8Array';
  const isArrayBuffer = (value) => {
    try {
      apply(bufferLength, value, []);
      return true;
    } catch (_) {
      return false;
    }
  };

  const base64 = (bytes) => {
    const length = apply(typedArrayLength, bytes, []);
    let text = '';
    for (let i = 0; i < length; i += 0x8000) {
      text += apply(fromCharCode, null, apply(subarray, bytes, [i, i + 0x8000]));
    }
    return toBase64(text);
  };

  // The JSON text of a value, or a TypeError for one that JSON cannot carry (stringify may meet a
  // toJSON of the page's and give something else than a text).
  const json = (value, what) => {
    const text = stringify(value);
    if (typeof text !== 'string') throw new TypeError_('invoke: ' + what + ' cannot be sent as JSON');
    return text;
  };

  const invoke = (cmd, args = {}, options = {}) =>
    new Promise_((resolve, reject) => {
      if (typeof cmd !== 'string') throw new TypeError_('invoke: the command must be a string');
      let payload;
      if (args !== null && typeof args === 'object' && isUint8Array(args)) {
        payload = ',"bytes":"' + base64(args) + '"';
      } else if (args !== null && typeof args === 'object' && isArrayBuffer(args)) {
        payload = ',"bytes":"' + base64(new U8(args)) + '"';
      } else if (args === null || args === undefined) {
        payload = ',"args":{}';
      } else if (typeof args === 'object' && !isArray(args)) {
        payload = ',"args":' + json(args, 'the arguments');
      } else {
        throw new TypeError_('invoke: the arguments must be an object, a Uint8Array or an ArrayBuffer');
      }
      const headers = options ? options.headers : undefined;
      if (headers !== undefined) payload += ',"headers":' + json(headers, 'the headers');
      const id = next++;
      // The command comes before the payload, so that native code can check it without reading on.
      const detail = '{"id":' + id + ',"cmd":' + stringify(cmd) + payload + '}';
      const init = createObject(null);
      init.detail = detail;
      pending[id] = [resolve, reject];
      apply(dispatchEvent, window, [new Custom('toolkit-bridge-call', init)]);
    });

  Object.defineProperty(window, '__toolkit', {
    value: Object.freeze({invoke}),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
