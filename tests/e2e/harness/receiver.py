"""A loopback receiver for the program's error reports: it takes envelopes as the error-tracking
service does (POST /api/PROJECT/envelope/) and keeps the events they carry. The program is pointed
at it with VOSTANE_TEST_CRASH_REPORT_DSN, which only test builds read."""
import json
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

KEY = "0123456789abcdef0123456789abcdef"
PROJECT = "42"


def parse_envelope(body):
    """The (item header, payload bytes) pairs of one envelope; the first line is its header."""
    header_end = body.index(b"\n")
    json.loads(body[:header_end])
    items, at = [], header_end + 1
    while at < len(body):
        line_end = body.find(b"\n", at)
        if line_end < 0:
            raise ValueError("item header without payload")
        header = json.loads(body[at:line_end])
        at = line_end + 1
        if "length" in header:
            end = at + header["length"]
            if end > len(body):
                raise ValueError("item longer than the envelope")
        else:
            end = body.find(b"\n", at)
            end = len(body) if end < 0 else end
        items.append((header, body[at:end]))
        at = end + 1
    return items


class Receiver:
    def __init__(self):
        self.lock = threading.Condition()
        self.requests = []  # (path, headers, body)
        self.events = []    # the parsed "event" items, in arrival order
        receiver = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, fmt, *args):
                pass

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                events = []
                try:
                    events = [json.loads(payload) for header, payload in parse_envelope(body)
                              if header.get("type") == "event"]
                except ValueError:
                    pass  # kept in requests; the test sees it there
                with receiver.lock:
                    receiver.requests.append((self.path, dict(self.headers), body))
                    receiver.events.extend(events)
                    receiver.lock.notify_all()
                answer = json.dumps({"id": events[0]["event_id"] if events else None}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def dsn(self):
        return "http://%s@127.0.0.1:%d/%s" % (KEY, self.server.server_address[1], PROJECT)

    def wait_events(self, count, timeout):
        """The events once at least `count` have arrived, or those there are after `timeout`."""
        end = time.monotonic() + timeout
        with self.lock:
            while len(self.events) < count and time.monotonic() < end:
                self.lock.wait(end - time.monotonic())
            return list(self.events)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
