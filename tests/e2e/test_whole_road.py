#!/usr/bin/env python3
"""The whole road end to end: the real program on a private display, its error reports going to a
loopback receiver, against the stand-in site (tests/e2e/site) and a private CUPS scheduler whose raw
queues capture their jobs (tests/with-cups). The sign-in page lists the printers and prints through
the command bridge; a foreign frame and a plain-http page try the same and are refused; a fatal
signal is reported. Figures (start-up, a print's round trip) are printed and kept in
E2E_ARTIFACTS/figures.txt."""
import glob
import json
import os
import signal
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import receiver  # noqa: E402
from harness.session import PRODUCT, TestCase, main, record_figure  # noqa: E402

START = "https://%s/giris" % PRODUCT
FOREIGN = "https://elsewhere.localhost"  # no grant admits it; the window does not keep it
ACL_REFUSAL = "Command print_raw_data not allowed by ACL"
MISSING = "Olmayan_Yazıcı"
# Opening a printer that does not exist: the spooler's error 1801, shown as its result code.
MISSING_REFUSAL = ("Yazıcı açılamadı: %s (The printer name is invalid. (0x80070709))" % MISSING)

# The wall-clock time (ms) at which the page's load event ended, once it has.
LOAD_END = """
if (document.readyState !== 'complete') {
  await new Promise((resolve) => addEventListener('load', resolve, {once: true}));
}
await new Promise((resolve) => setTimeout(resolve, 0));
return performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd;
"""

# The outcome of the page's call number N (0-based), once it has settled.
REPLY = """
const n = %d;
await new Promise((resolve) => {
  const check = () => site.replies.length > n ? resolve() : setTimeout(check, 10);
  check();
});
const {arrived, ...entry} = site.replies[n];
return entry;
"""


def queues():
    return os.environ["VOSTANE_CUPS_QUEUES"].split()


def captured():
    """Every job file that reached any queue."""
    return sorted(glob.glob(os.path.join(os.environ["VOSTANE_CUPS_CAPTURE"], "*", "*.raw")))


def scheduler_jobs():
    """The queue of every job the scheduler has taken, finished or not."""
    listing = subprocess.run(["lpstat", "-W", "all", "-o"], check=True, text=True,
                             stdout=subprocess.PIPE).stdout
    # Lines "QUEUE-JOB USER SIZE DATE", the queue name percent-encoded.
    return [urllib.parse.unquote(line.split()[0].rpartition("-")[0])
            for line in listing.splitlines()]


def wait_for_job(queue, timeout=20):
    """The bytes and meta lines of the first job that reaches `queue`, and the time (ms) its bytes
    were written."""
    folder = os.path.join(os.environ["VOSTANE_CUPS_CAPTURE"], queue)
    end = time.monotonic() + timeout
    while True:
        jobs = sorted(glob.glob(os.path.join(folder, "*.raw")))
        if jobs:
            with open(jobs[0], "rb") as raw, open(jobs[0][:-4] + ".meta") as meta:
                return raw.read(), meta.read().splitlines(), os.stat(jobs[0]).st_mtime_ns / 1e6
        if time.monotonic() > end:
            raise AssertionError("no job reached %s within %d s" % (queue, timeout))
        time.sleep(0.005)


class WholeRoad(TestCase):
    session_options = {"site": True}

    def test_the_sign_in_page_lists_the_printers_prints_and_foreign_callers_are_refused(self):
        session = self.session
        session.start_app()
        page = session.standin.wait_page(START)
        record_figure("start-up to the sign-in page's load-finished",
                      page.eval(LOAD_END) - session.started_at * 1000)

        # The printers, as the program gives them: the scheduler's queues, sorted.
        expected = sorted(queues())
        listing = page.eval(REPLY % 0)
        self.assertEqual((listing["command"], listing["ok"]), ("list_system_printers", True))
        self.assertEqual(listing["value"], expected)
        self.assertEqual(page.eval("return [...site.$('yazici').options].map((o) => o.value);"),
                         expected)

        # The foreign frame's call, made as the page loaded: refused.
        frame_src = page.eval("await printers; return site.$('cerceve').src;")
        self.assertTrue(frame_src.startswith(FOREIGN + "/cerceve?"), frame_src)
        frame = session.standin.wait_page(frame_src, top=False)
        self.assertEqual(frame.eval("return (await attempt).value;"), ACL_REFUSAL)
        reported = page.eval("return await frameReplied;")
        self.assertEqual((reported["ok"], reported["value"]), (False, ACL_REFUSAL))

        # A printer that does not exist: the open-failure text, shown on the page.
        refused = page.eval("return await site.print(%s);" % json.dumps(MISSING))
        self.assertEqual((refused["ok"], refused["value"]), (False, MISSING_REFUSAL))
        shown = page.eval("return site.$('yanitlar').innerText;")
        self.assertIn(MISSING_REFUSAL, shown)
        self.assertIn(ACL_REFUSAL, shown)

        # The plain-http page on the product domain stays in the window, but may not print.
        mark = session.standin.mark()
        plain_href = page.eval("return site.$('duz').href;")
        self.assertTrue(plain_href.startswith("http://%s/duz?" % PRODUCT), plain_href)
        session.click(page, "#duz")
        plain = session.standin.wait_page(plain_href, since=mark)
        self.assertEqual(plain.eval("return (await attempt).value;"), ACL_REFUSAL)
        mark = session.standin.mark()
        session.click(plain, "#geri")
        page = session.standin.wait_page(START, since=mark)

        # The test label to the chosen printer, with a real click on the page's button.
        queue = next(q for q in queues() if not q.isascii())
        self.assertEqual(page.eval("await printers; site.$('yazici').value = %s;"
                                   "return site.$('yazici').value;" % json.dumps(queue)), queue)
        session.click(page, "#yazdir")
        printed = page.eval(REPLY % 1)
        self.assertEqual(printed["command"], "print_raw_data")
        self.assertEqual(printed["printer"], queue)
        self.assertIs(printed["ok"], True, printed["value"])
        self.assertIsNone(printed["value"])
        label = bytes(page.eval("return Array.from(site.label());"))
        self.assertIn(0x00, label)
        self.assertIn(0xFF, label)
        data, meta, written_at = wait_for_job(queue)
        self.assertEqual(data, label)
        self.assertIn("title=Vostane Etiket", meta)
        record_figure("a print's round trip, the page's call to the bytes in the capture file",
                      written_at - printed["calledAt"])
        record_figure("a print's call to its promise settling",
                      printed["settledAt"] - printed["calledAt"])
        # The page shows what arrived, as the stand-in reads it from the capture folder.
        arrived = page.eval("return await site.replies[1].arrived;")
        self.assertEqual(bytes.fromhex(arrived["hex"]), label)

        # Nothing else was printed: the refused calls never reached the scheduler.
        self.assertEqual(len(captured()), 1, captured())
        self.assertEqual(scheduler_jobs(), [queue])

        # A link to another site goes to the system's browser; the page stays.
        session.click(page, "#disari")
        self.assertEqual(session.wait_handoffs(1), [FOREIGN + "/disari"])
        self.assertEqual(page.eval("return location.href;"), START)
        # No error report during a normal run.
        self.assertEqual(session.receiver.events, [])

    def test_a_fatal_signal_is_reported_by_the_next_start_without_user_and_request(self):
        session = self.session
        app = session.start_app()
        session.standin.wait_page(START)
        os.kill(app.pid, signal.SIGSEGV)
        self.assertEqual(session.wait_exit(), -signal.SIGSEGV)
        events = session.receiver.wait_events(1, timeout=1)
        print("fatal signal report sent", "by the next start" if not events else "at once",
              flush=True)
        if not events:
            mark = session.standin.mark()
            session.start_app()
            session.standin.wait_page(START, since=mark)
            events = session.receiver.wait_events(1, timeout=20)
        self.assertEqual(len(events), 1, events)
        event = events[0]
        self.assertEqual(event["exception"]["values"][0]["type"], "SIGSEGV")
        self.assertEqual(event["level"], "fatal")
        self.assertEqual(event["release"], "vostane-desktop@1.0.5")
        self.assertEqual(event["environment"], "production")
        self.assertNotIn("user", event)
        self.assertNotIn("request", event)
        path, headers, _ = session.receiver.requests[0]
        self.assertEqual(path, "/api/%s/envelope/" % receiver.PROJECT)
        auth = {name.lower(): value for name, value in headers.items()}["x-sentry-auth"]
        self.assertIn("sentry_key=" + receiver.KEY, auth)


if __name__ == "__main__":
    main()
