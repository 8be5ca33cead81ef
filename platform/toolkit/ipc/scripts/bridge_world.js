// The bridge script, injected at document start into every frame in the isolated script world that
// alone can post to the native message handler. Page scripts cannot reach the handler, nor change
// what this script reads: it stamps every call with its own frame's address.
//
// Message to native code: {"url": <this frame's location.href>, "call": <the page's call>}.
// Reply from native code: the JSON text {"ok": true|false, "value": <value>}.
(() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.toolkitInvoke;
  if (!handler) return;

  const answer = (id, replyText) =>
    window.dispatchEvent(new CustomEvent('toolkit-bridge-reply', {
      detail: '{"id":' + id + ',"reply":' + replyText + '}',
    }));

  window.addEventListener('toolkit-bridge-call', async (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    let call;
    try {
      call = JSON.parse(detail);
    } catch (_) {
      return;
    }
    if (call === null || typeof call !== 'object' || !Number.isSafeInteger(call.id)) return;
    // `detail` is one complete JSON value (it parsed), so it cannot break out of its member.
    const message = '{"url":' + JSON.stringify(location.href) + ',"call":' + detail + '}';
    let reply;
    try {
      reply = await handler.postMessage(message);
      if (typeof reply !== 'string') throw new Error('the native side sent no reply');
      JSON.parse(reply);  // one complete JSON value, or the catch below answers instead
    } catch (error) {
      reply = JSON.stringify({ok: false, value: String((error && error.message) || error)});
    }
    answer(call.id, reply);
  });
})();
