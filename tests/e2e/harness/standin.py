"""The stand-in of the hosted application: HTTPS on port 443 (and 8443), HTTP on 80, 3000 and
8080, on every loopback address, for every host name.

Every page it serves runs the driver: it says hello (its address, whether it is the top-level
document) and then runs the commands the test queues for it, one at a time, posting each result
back. The test thereby sees which pages really loaded, in which frame, and can act inside them.
A page is a bare driver page, or, when the stand-in has a site folder (tests/e2e/site), that
site's page for the path (/giris is giris.html) with the driver added. Without the driver (the demo)
only the site is served.

With a capture folder (tests/with-cups) the site can also read what reached the printers:
GET /__site/alinan gives the jobs, oldest first.
"""
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DRIVER_SCRIPT = """
(async () => {
  const page = Math.random().toString(36).slice(2) + Date.now().toString(36);
  const where = document.getElementById('where');
  if (where) where.textContent = location.href;
  const post = (path, body) => fetch(path, {method: 'POST', body: JSON.stringify(body)});
  // A navigation that starts, even one that is then refused, cancels the page's loads in flight:
  // every request is retried until it gets through.
  const pause = () => new Promise((resolve) => setTimeout(resolve, 50));
  const send = async (path, body) => {
    for (;;) {
      try { if ((await post(path, body)).ok) return; } catch (e) {}
      await pause();
    }
  };
  await send('/__e2e/hello', {page, href: location.href, top: window === window.top});
  const AsyncFunction = (async () => {}).constructor;
  let done = 0;
  for (;;) {
    let command;
    try {
      command = await (await fetch('/__e2e/next?page=' + page + '&after=' + done)).json();
    } catch (e) {
      await pause();
      continue;
    }
    if (command.op !== 'eval') continue;
    if (!command.answer) {
      // Fire and forget, for scripts that may take the page away.
      done = command.id;
      setTimeout(() => new AsyncFunction(command.code)(), 0);
      continue;
    }
    let result;
    try {
      const value = await new AsyncFunction(command.code)();
      result = {ok: true, value: value === undefined ? null : value};
    } catch (e) {
      result = {ok: false, value: String(e)};
    }
    await send('/__e2e/result', {page, id: command.id, ok: result.ok, value: result.value});
    done = command.id;
  }
})();
"""

DRIVER_PAGE = """<!doctype html>
<html lang="tr"><head><meta charset="utf-8"><title>Giriş</title>
<style>body{font:16px sans-serif;margin:0;padding:8px} a,button{display:block;margin:6px 0}</style>
</head><body><h1>Stand-in</h1><p id="where"></p>
<script>""" + DRIVER_SCRIPT + """</script></body></html>
"""

NOT_FOUND_PAGE = """<!doctype html>
<html lang="tr"><head><meta charset="utf-8"><title>Bulunamadı</title></head>
<body><h1>Sayfa bulunamadı</h1></body></html>
"""

CONTENT_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                 ".css": "text/css; charset=utf-8", ".png": "image/png"}

# Bytes of a captured job that /__site/alinan shows.
SHOWN_BYTES = 4096


class State:
    """What the pages reported, shared by every listener."""

    def __init__(self):
        self.lock = threading.Condition()
        self.hellos = []         # {"page", "href", "top", "host"}, in arrival order
        self.requests = []       # (host, path)
        self.commands = {}       # page -> commands, in order; kept until the test stops
        self.results = {}        # (page, id) -> result
        self.next_id = 1
        self.on_page = None
        self.site = None         # folder of the site's files, or None
        self.driver = True       # whether pages run the driver
        self.capture = None      # capture folder of tests/with-cups, or None
        self.released = set()    # keys of held attachments that may finish

    def wait(self, predicate, timeout, what):
        end = time.monotonic() + timeout
        with self.lock:
            while True:
                found = predicate()
                if found is not None:
                    return found
                left = end - time.monotonic()
                if left <= 0:
                    raise TimeoutError("stand-in: no " + what + " within %.0f s" % timeout)
                self.lock.wait(left)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None  # set per server

    def log_message(self, fmt, *args):
        pass

    def send(self, code, ctype, body):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def read_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        return json.loads(self.rfile.read(length) or b"null")

    def note(self):
        with self.state.lock:
            self.state.requests.append((self.headers.get("Host"), self.path))

    def do_GET(self):
        self.note()
        path, _, query = self.path.partition("?")
        if path == "/__e2e/next":
            # The first command after the last one the page finished; a command stays until its
            # answer arrives, so a poll that a navigation cancelled loses nothing.
            args = urllib.parse.parse_qs(query)
            page = args.get("page", [""])[0]
            after = int(args.get("after", ["0"])[0])

            def pending():
                for command in self.state.commands.get(page, []):
                    if command["id"] > after:
                        return command
                return None
            try:
                command = self.state.wait(pending, 10, "command")
            except TimeoutError:
                command = {"op": "none"}
            return self.send(200, "application/json", json.dumps(command))
        if path == "/__e2e/ek":
            return self.send_attachment(urllib.parse.parse_qs(query))
        if path == "/__site/alinan":
            return self.send(200, "application/json", json.dumps(captured_jobs(self.state.capture)))
        found = site_file(self.state.site, path)
        if found:
            with open(found, "rb") as source:
                body = source.read()
            extension = os.path.splitext(found)[1]
            if extension == ".html" and self.state.driver:
                body = body.replace(b"</body>", b"<script>" + DRIVER_SCRIPT.encode() +
                                    b"</script></body>", 1)
            return self.send(200, CONTENT_TYPES.get(extension, "application/octet-stream"), body)
        if self.state.driver:
            return self.send(200, "text/html; charset=utf-8", DRIVER_PAGE)
        self.send(404, "text/html; charset=utf-8", NOT_FOUND_PAGE)

    def send_attachment(self, args):
        """A file to save: /__e2e/ek?ad=NAME&icerik=TEXT, Content-Disposition: attachment with
        the name in UTF-8; boyut=N repeats TEXT to N bytes. With kes=1 the body stops half way and the connection is closed (a
        download that fails); with bekle=KEY the second half waits until release(KEY)."""
        name = args.get("ad", ["dosya.bin"])[0]
        body = args.get("icerik", ["içerik"])[0].encode()
        if args.get("boyut"):
            size = int(args["boyut"][0])
            body = (body * (size // max(len(body), 1) + 1))[:size]
        self.send_response(200)
        self.send_header("Content-Type", args.get("tur", ["application/octet-stream"])[0])
        self.send_header("Content-Disposition",
                         "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe=""))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        half = len(body) // 2
        self.wfile.write(body[:half])
        self.wfile.flush()
        if args.get("kes"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        key = args.get("bekle", [None])[0]
        if key:
            self.state.wait(lambda: True if key in self.state.released else None, 60,
                            "release of " + key)
        self.wfile.write(body[half:])

    def do_POST(self):
        self.note()
        body = self.read_json()
        with self.state.lock:
            if self.path == "/__e2e/hello":
                body["host"] = self.headers.get("Host")
                self.state.hellos.append(body)
                if self.state.on_page:
                    self.state.on_page(body)
            elif self.path == "/__e2e/result":
                self.state.results[(body["page"], body["id"])] = body
            self.state.lock.notify_all()
        self.send(200, "application/json", "null")


def site_file(site, path):
    """The site's file for a request path: /giris is giris.html, /site.js is site.js; or None."""
    if not site:
        return None
    name = path.lstrip("/")
    if not name or "/" in name or name.startswith("."):
        return None
    for candidate in (name, name + ".html"):
        full = os.path.join(site, candidate)
        if os.path.splitext(candidate)[1] in CONTENT_TYPES and os.path.isfile(full):
            return full
    return None


def captured_jobs(capture):
    """The jobs in a capture folder of tests/with-cups, oldest first; None without one."""
    if not capture:
        return None
    jobs = []
    for queue in sorted(os.listdir(capture)) if os.path.isdir(capture) else []:
        folder = os.path.join(capture, queue)
        for name in os.listdir(folder):
            job, extension = os.path.splitext(name)
            if extension != ".raw" or not job.isdigit():
                continue
            raw = os.path.join(folder, name)
            meta = {}
            with open(os.path.join(folder, job + ".meta"), encoding="utf-8",
                      errors="replace") as lines:
                for line in lines:
                    key, _, value = line.rstrip("\n").partition("=")
                    meta[key] = value
            with open(raw, "rb") as data:
                shown = data.read(SHOWN_BYTES)
            jobs.append({"queue": queue, "job": int(job), "title": meta.get("title", ""),
                         "size": os.path.getsize(raw), "hex": shown.hex(),
                         "arrivedAt": os.stat(raw).st_mtime_ns / 1e6})
    jobs.sort(key=lambda job: (job["arrivedAt"], job["job"]))
    return jobs


class Server(ThreadingHTTPServer):
    address_family = socket.AF_INET6
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a page that navigated away leaves its long poll behind; its socket is gone

    def server_bind(self):
        # Both IPv6 and IPv4 on one socket: [::1], 127.0.0.1, 127.0.0.2, ...
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


class StandIn:
    HTTPS_PORTS = (443, 8443)
    HTTP_PORTS = (80, 3000, 8080)

    def __init__(self, certificate_chain, key, on_page=None, site=None, driver=True,
                 capture=None):
        """`on_page`, when given, is called with each hello (on a server thread); `site` is the
        site's folder; `driver` whether pages run the driver; `capture` the capture folder."""
        self.state = State()
        self.state.on_page = on_page
        self.state.site = site
        self.state.driver = driver
        self.state.capture = capture
        handler = type("BoundHandler", (Handler,), {"state": self.state})
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate_chain, key)
        self.servers = []
        for port in self.HTTPS_PORTS + self.HTTP_PORTS:
            server = Server(("::", port), handler)
            if port in self.HTTPS_PORTS:
                server.socket = context.wrap_socket(server.socket, server_side=True)
            self.servers.append(server)
        self.threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in self.servers]
        for thread in self.threads:
            thread.start()

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()

    # --- what the test uses ---

    def mark(self):
        """A position in the hello list; wait_page() looks only at hellos after it."""
        with self.state.lock:
            return len(self.state.hellos)

    def hellos_since(self, mark):
        with self.state.lock:
            return list(self.state.hellos[mark:])

    def wait_page(self, href, since=0, top=True, timeout=20):
        def find():
            for hello in self.state.hellos[since:]:
                if hello["href"] == href and hello["top"] == top:
                    return hello
            return None
        hello = self.state.wait(find, timeout, "page " + href)
        return Page(self, hello["page"], hello["href"])

    def run(self, page, code, timeout=20, answer=True):
        with self.state.lock:
            command_id = self.state.next_id
            self.state.next_id += 1
            self.state.commands.setdefault(page, []).append(
                {"op": "eval", "id": command_id, "code": code, "answer": answer})
            self.state.lock.notify_all()
        if not answer:
            return None
        result = self.state.wait(lambda: self.state.results.get((page, command_id)), timeout,
                                 "answer from page " + page)
        if not result["ok"]:
            raise RuntimeError("page script failed: " + str(result["value"]))
        return result["value"]

    def release(self, key):
        """Lets the held attachments with bekle=KEY finish."""
        with self.state.lock:
            self.state.released.add(key)
            self.state.lock.notify_all()


class Page:
    """One loaded driver page (one document in one frame)."""

    def __init__(self, standin, page, href):
        self.standin = standin
        self.id = page
        self.href = href

    def eval(self, code, timeout=20):
        """Runs `code` as the body of an async function in the page; gives its result."""
        return self.standin.run(self.id, code, timeout)

    def start(self, code):
        """Runs `code` in the page without waiting for it: for scripts that navigate."""
        self.standin.run(self.id, code, answer=False)
