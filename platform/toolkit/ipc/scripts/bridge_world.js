// The bridge script, injected at document start into every frame in the isolated script world that
// alone can post to the native message handler. Page scripts cannot reach the handler, nor change
// what this script reads (this world has built-ins of its own): it stamps every call with its own
// frame's address.
//
// A call comes from the page API as the text {"id":<id>,"cmd":...}. The script reads the id from
// its start and nothing else, and posts {"url": <this frame's location.href>, "call": <the text>}:
// the address comes first, where the page's text cannot reach, and native code reads the whole
// message as JSON before serving it. The reply from native code is the JSON text
// {"ok": true|false, "value": <value>}, handed back as {"id": <id>, "reply": <the reply>}.
//
// Both listeners capture and are added before any page script runs, so that no listener of the
// page's can stop the bridge's events before they arrive.
(() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.toolkitInvoke;
  if (!handler) return;

  const kIdStart = '{"id":';
  const answer = (id, replyText) =>
    window.dispatchEvent(new CustomEvent('toolkit-bridge-reply', {
      detail: '{"id":' + id + ',"reply":' + replyText + '}',
    }));
  const failure = (error) =>
    JSON.stringify({ok: false, value: String((error && error.message) || error)});

  window.addEventListener('toolkit-bridge-call', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string' || !detail.startsWith(kIdStart)) return;
    // The page API's ids: a positive safe integer in plain digits.
    const end = detail.indexOf(',', kIdStart.length);
    const id = detail.slice(kIdStart.length, end);
    if (end < 0 || !/^[1-9][0-9]{0,15}$/.test(id) || !Number.isSafeInteger(+id)) return;
    const message = '{"url":' + JSON.stringify(location.href) + ',"call":' + detail + '}';
    handler.postMessage(message).then(
        (reply) => answer(id, typeof reply === 'string' ? reply
                                                       : failure('the native side sent no reply')),
        (error) => answer(id, failure(error)));
  }, true);
})();
