// The stand-in's own script, shared by its pages: it calls the desktop program's command bridge
// the way the hosted application does, and shows every reply on the page. Page scripts (and the
// tests, through the driver) use the global `site`.
'use strict';

const site = (() => {
  // Wall-clock milliseconds, finer than Date.now(): the tests compare them with file times.
  const now = () => performance.timeOrigin + performance.now();
  const $ = (id) => document.getElementById(id);
  const element = (tag, className, text) => {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  };

  // The test label: a label program in UTF-8 with Turkish letters, then printer control bytes,
  // 0x00 and 0xFF among them. The same bytes on every call.
  const label = () => {
    const text = new TextEncoder().encode(
        '^XA^CI28^FO40,40^A0N,40,40^FDVostane deneme etiketi^FS' +
        '^FO40,100^A0N,30,30^FDçğıöşü ÇĞİÖŞÜ^FS^XZ\r\n');
    const control = [0x1B, 0x40, 0x00, 0xFF, 0x00, 0x0D, 0x0A, 0x7F, 0x80, 0xFE, 0xFF, 0x00];
    const bytes = new Uint8Array(text.length + control.length);
    bytes.set(text);
    bytes.set(control, text.length);
    return bytes;
  };

  const replies = [];  // every call's outcome, in the order they settled

  const describe = (entry) => {
    if (entry.command === 'list_system_printers') {
      return entry.ok ? 'Yazıcılar alındı: ' + entry.value.length
                      : 'Yazıcılar alınamadı: ' + entry.value;
    }
    const where = entry.printer === undefined ? '' : entry.printer + ': ';
    return entry.ok ? where + 'etiket yazdırıldı (' + entry.size + ' bayt), yanıt: ' +
                          JSON.stringify(entry.value)
                    : where + entry.value;
  };

  // Adds one line to the page's reply list (the element #yanitlar), newest first.
  const show = (entry, origin) => {
    const list = $('yanitlar');
    if (!list) return;
    const item = element('li', entry.ok ? 'tamam' : 'hata');
    item.append(element('span', 'isaret', entry.ok ? '✓' : '✗'));
    if (origin) item.append(element('span', 'kaynak', origin));
    item.append(element('span', 'metin', describe(entry)));
    list.prepend(item);
  };

  // One command through the bridge; the outcome is recorded and shown, never thrown.
  const call = async (command, args, extra = {}) => {
    const entry = {command, ...extra, from: location.href, calledAt: now()};
    try {
      if (!window.__toolkit) throw 'Masaüstü uygulaması bulunamadı; bu sayfa tarayıcıda açılmış.';
      entry.value = await window.__toolkit.invoke(command, args);
      entry.ok = true;
    } catch (error) {
      entry.ok = false;
      entry.value = typeof error === 'string' ? error : String((error && error.message) || error);
    }
    entry.settledAt = now();
    replies.push(entry);
    show(entry);
    return entry;
  };

  const listPrinters = () => call('list_system_printers', {});
  const print = (printer, bytes = label()) =>
      call('print_raw_data', {printerName: printer, data: Array.from(bytes)},
           {printer, size: bytes.length});

  const query = (name) => new URLSearchParams(location.search).get(name);

  // Classic hex dump: offset, sixteen bytes, their printable characters.
  const hexDump = (hex) => {
    const bytes = hex.match(/../g) || [];
    const lines = [];
    for (let at = 0; at < bytes.length; at += 16) {
      const row = bytes.slice(at, at + 16);
      const text = row.map((b) => {
        const c = parseInt(b, 16);
        return c >= 0x20 && c < 0x7F ? String.fromCharCode(c) : '.';
      }).join('');
      lines.push(at.toString(16).padStart(8, '0') + '  ' + row.join(' ').padEnd(47) + '  |' +
                 text + '|');
    }
    return lines.join('\n');
  };

  // What reached the printers, as the stand-in sees its capture folder (null: it has none).
  const arrived = async () => (await fetch('/__site/alinan', {cache: 'no-store'})).json();

  return {now, $, element, label, replies, show, call, listPrinters, print, query, hexDump,
          arrived};
})();
