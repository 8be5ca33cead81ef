#!/usr/bin/env python3
"""What the web view does on its own, end to end in the real window: downloads (only a trusted
page's own, saved beside existing files without touching them), permission requests (all
refused), and the window outliving its web content process."""
import json
import os
import signal
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness.session import PRODUCT, TestCase, main, record_figure  # noqa: E402

START = "https://%s/giris" % PRODUCT
FOREIGN = "https://elsewhere.localhost"
# The user's download folder, as the desktop names it in user-dirs.dirs.
FOLDER_NAME = "İndirilenler"
EXISTING = {"fatura-2025.pdf": b"%PDF-1.4 eski fatura\n", "notlar.txt": b"eski notlar\n"}


def attachment(origin, name, content="yeni içerik", **more):
    query = dict(ad=name, icerik=content, **more)
    return "%s/__e2e/ek?%s" % (origin, urllib.parse.urlencode(query))


def snapshot(folder):
    """Every entry under `folder` (hidden ones too), with its bytes."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, folder)
            if os.path.isdir(path):
                found[key + "/"] = None
            else:
                with open(path, "rb") as data:
                    found[key] = data.read()
    return found


class EngineActions(TestCase):
    def setUp(self):
        super().setUp()
        home = self.session.home
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as out:
            out.write('XDG_DOWNLOAD_DIR="$HOME/%s"\n' % FOLDER_NAME)
        self.folder = os.path.join(home, FOLDER_NAME)
        os.makedirs(self.folder)
        for name, content in EXISTING.items():
            with open(os.path.join(self.folder, name), "wb") as out:
                out.write(content)

    def start_page(self):
        self.session.start_app()
        return self.session.standin.wait_page(START)

    def app_log(self):
        self.session.app_log.flush()
        with open(self.session.app_log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def wait_log(self, text, count=1, timeout=30):
        """The program's log once `text` appears in it `count` times."""
        end = time.monotonic() + timeout
        while True:
            log = self.app_log()
            if log.count(text) >= count:
                return log
            if time.monotonic() > end:
                raise AssertionError("%d x %r not in the program's log:\n%s" % (count, text, log))
            time.sleep(0.05)

    def requested(self, path_start):
        with self.session.standin.state.lock:
            return [p for _, p in self.session.standin.state.requests if p.startswith(path_start)]

    def test_a_foreign_frame_leaves_the_download_folder_as_it_was(self):
        page = self.start_page()
        home_before = snapshot(self.session.home)
        mark = self.session.standin.mark()
        page.eval("const f = document.createElement('iframe'); f.src = %s;"
                  "document.body.appendChild(f); return null;"
                  % json.dumps(FOREIGN + "/cerceve"))
        foreign = self.session.standin.wait_page(FOREIGN + "/cerceve", since=mark, top=False)
        # The attack as it was seen: three hidden frames whose responses are attachments named
        # like the user's files; then the same through the trusted host, and links with a
        # `download` attribute to data: and blob: addresses.
        attacks = [attachment(FOREIGN, "fatura-2025.pdf", "sahte"),
                   attachment(FOREIGN, "notlar.txt", "sahte"),
                   attachment(FOREIGN, "yeni-dosya.sh", "#!/bin/sh\necho ele gecirildi\n"),
                   attachment("https://" + PRODUCT, "notlar.txt", "sahte")]
        foreign.eval("for (const src of %s) {"
                     " const f = document.createElement('iframe'); f.style.display = 'none';"
                     " f.src = src; document.body.appendChild(f); } return null;"
                     % json.dumps(attacks))
        self.wait_log("download refused:", count=len(attacks))
        self.assertEqual(len(self.requested("/__e2e/ek")), len(attacks))
        # One link at a time: a frame's second navigation would cancel its first.
        links = [("data:text/plain,sahte", "notlar.txt"),
                 ("URL.createObjectURL(new Blob(['sahte']))", "fatura-2025.pdf")]
        for count, (href, name) in enumerate(links, start=len(attacks) + 1):
            foreign.eval("const a = document.createElement('a'); a.href = %s; a.download = %s;"
                         "document.body.appendChild(a); a.click(); return null;"
                         % (href if href.startswith("URL.") else json.dumps(href),
                            json.dumps(name)))
            self.wait_log("download refused:", count=count)
        # Give a download that got through time to land, then compare byte for byte.
        time.sleep(1)
        self.assertNotIn("download saved:", self.app_log())
        after = snapshot(self.session.home)
        self.assertEqual({k: v for k, v in after.items() if k.startswith(FOLDER_NAME + "/")},
                         {k: v for k, v in home_before.items()
                          if k.startswith(FOLDER_NAME + "/")})
        self.assertEqual(sorted(k for k in after if "/" not in k.rstrip("/")),
                         sorted(k for k in home_before if "/" not in k.rstrip("/")))
        self.assertEqual(page.eval("return location.href;"), START)

    def test_a_trusted_page_saves_beside_existing_files(self):
        page = self.start_page()
        cases = [
            # (how the page starts it, the name it suggests, what lands)
            ("navigation", "fatura-2025.pdf", "fatura-2025 (1).pdf"),
            ("navigation", "fatura-2025.pdf", "fatura-2025 (2).pdf"),
            # The engine keeps the last part of a path; the leading dot goes here.
            ("navigation", "../../.bashrc", "bashrc"),
            ("blob link", "notlar.txt", "notlar (1).txt"),
            ("same-origin link", "rapor.csv", "rapor.csv"),
        ]
        expected = dict(EXISTING)
        for count, (how, name, lands) in enumerate(cases, start=1):
            content = "içerik %d: %s" % (count, name)
            if how == "navigation":
                page.start("location.href = %s;" % json.dumps(
                    attachment("https://" + PRODUCT, name, content)))
            elif how == "blob link":
                page.eval("const a = document.createElement('a');"
                          "a.href = URL.createObjectURL(new Blob([%s])); a.download = %s;"
                          "document.body.appendChild(a); a.click(); return null;"
                          % (json.dumps(content), json.dumps(name)))
            else:
                page.eval("const a = document.createElement('a'); a.href = %s; a.download = %s;"
                          "document.body.appendChild(a); a.click(); return null;"
                          % (json.dumps(attachment("https://" + PRODUCT, name, content)),
                             json.dumps(name)))
            self.wait_log("download saved:", count=count)
            expected[lands] = content.encode()
            self.assertEqual(snapshot(self.folder), expected, how)
        # The page stayed where it was, and answers.
        self.assertEqual(page.eval("return location.href;"), START)
        self.assertNotIn("download refused:", self.app_log())

    def test_a_failed_or_unfinished_download_leaves_nothing(self):
        page = self.start_page()
        before = snapshot(self.folder)
        # The connection breaks half way.
        page.start("location.href = %s;" % json.dumps(
            attachment("https://" + PRODUCT, "notlar.txt", "x", boyut=200000, kes=1)))
        self.wait_log("download failed:")
        self.assertEqual(snapshot(self.folder), before)
        # The program ends while a download is half way.
        page.start("location.href = %s;" % json.dumps(
            attachment("https://" + PRODUCT, "fatura-2025.pdf", "y", boyut=200000,
                       bekle="asla")))
        deadline = time.monotonic() + 20
        while not any(k.startswith(".") for k in snapshot(self.folder)):
            self.assertLess(time.monotonic(), deadline, "the download never started writing")
            time.sleep(0.05)
        self.session.xdriver("close", self.session.main_window()["id"])
        self.assertEqual(self.session.wait_exit(), 0)
        self.assertEqual(snapshot(self.folder), before)

    def test_permission_requests_are_refused(self):
        page = self.start_page()
        # (kind in the log, the request, made from a click as a user's, and what the page hears)
        cases = [
            ("geolocation",
             "await new Promise((ok) => navigator.geolocation.getCurrentPosition("
             "() => ok('granted'), (e) => ok('error ' + e.code)))", "error 1"),
            ("notifications", "await Notification.requestPermission()", "denied"),
            ("clipboard", "await navigator.clipboard.readText()", "NotAllowedError"),
            ("pointer lock",
             "await new Promise((ok) => { document.onpointerlockerror = () => ok('error');"
             " document.onpointerlockchange = () => ok(document.pointerLockElement ? 'locked'"
             " : 'unlocked'); document.body.requestPointerLock(); })", "error"),
        ]
        page.eval("document.body.insertAdjacentHTML('beforeend', '<button id=\"izin\" "
                  "style=\"font-size:30px\">izin</button>'); return null;")
        for kind, code, heard in cases:
            page.eval("window.__sonuc = undefined; document.getElementById('izin').onclick ="
                      " async () => { try { window.__sonuc = String(%s); }"
                      " catch (e) { window.__sonuc = e.name; } }; return null;" % code)
            self.session.click(page, "#izin")
            deadline = time.monotonic() + 20
            while page.eval("return window.__sonuc === undefined;"):
                self.assertLess(time.monotonic(), deadline, "no answer to " + kind)
                time.sleep(0.1)
            self.assertEqual(page.eval("return window.__sonuc;"), heard, kind)
            self.wait_log("permission refused: " + kind)
        self.assertEqual(page.eval(
            "return (await navigator.permissions.query({name: 'geolocation'})).state;"),
            "denied")

    def web_processes(self):
        """The program's web content processes."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read()
            except OSError:
                continue
            name = fields[fields.index("(") + 1:fields.rindex(")")]
            parent = int(fields[fields.rindex(")") + 2:].split()[1])
            if parent == self.session.app.pid and name.startswith("WebKitWebProces"):
                found.append(int(entry))
        return found

    def settle(self, page):
        """Returns once the program has heard everything the page's process told it before now:
        a call through the bridge is answered by the program after its earlier messages."""
        page.eval("try { await window.__toolkit.invoke('list_system_printers'); } catch (e) {}"
                  "return null;")

    def kill_web_process(self):
        processes = self.web_processes()
        self.assertTrue(processes, "no web process to kill")
        for pid in processes:
            os.kill(pid, signal.SIGKILL)

    def test_the_window_outlives_its_web_process(self):
        page = self.start_page()
        second = "https://%s/ikinci-sayfa" % PRODUCT
        mark = self.session.standin.mark()
        page.start("location.href = %s;" % json.dumps(second))
        page = self.session.standin.wait_page(second, since=mark)
        self.settle(page)
        # Killed: back on the last trusted page.
        mark = self.session.standin.mark()
        killed_at = time.monotonic()
        self.kill_web_process()
        page = self.session.standin.wait_page(second, since=mark, timeout=30)
        record_figure("web process killed to its page loaded again",
                      (time.monotonic() - killed_at) * 1000)
        self.settle(page)
        self.assertEqual(page.eval("return location.href;"), second)
        self.wait_log("web process ended (it crashed or was killed); loading %s again" % second)
        # Killed again soon after: once more the same page, then afresh on the start page, then
        # left alone.
        mark = self.session.standin.mark()
        self.kill_web_process()
        self.settle(self.session.standin.wait_page(second, since=mark, timeout=30))
        mark = self.session.standin.mark()
        self.kill_web_process()
        self.settle(self.session.standin.wait_page(START, since=mark, timeout=30))
        self.wait_log("loading the start page " + START)
        mark = self.session.standin.mark()
        self.kill_web_process()
        self.wait_log("not restarted")
        time.sleep(2)
        self.assertEqual(self.session.standin.hellos_since(mark), [])
        self.assertIsNone(self.session.app.poll())
        # None of it is a panic of the program's.
        self.assertEqual(self.session.receiver.wait_events(1, 1), [])


if __name__ == "__main__":
    main()
