"""One end-to-end run: a private X display, a private home whose default handler for addresses is
a recorder, the HTTPS stand-in with a test CA that only this run trusts, a receiver for the
program's error reports, and the program itself.

The test scripts call harness.session.main() instead of unittest.main(): outside the sandbox it
makes the run's folder and certificates, then runs itself again inside tests/sandbox (a network of
its own, loopback only, and the system's CA bundle shown with the test CA appended). Nothing on the
machine changes and nothing reaches beyond loopback.

Settings come from the environment that CTest gives (tests/e2e/CMakeLists.txt): VOSTANE_BIN,
E2E_XDRIVER, E2E_INSPECT, E2E_ARTIFACTS, E2E_PRODUCT_DOMAIN, E2E_PREVIEW_HOST, E2E_HOSTING_DOMAIN;
and from tests/with-cups when a test prints: CUPS_SERVER, VOSTANE_CUPS_QUEUES, VOSTANE_CUPS_CAPTURE.
"""
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from . import receiver, standin

HERE = os.path.dirname(os.path.abspath(__file__))
SANDBOX = os.path.join(HERE, "..", "..", "sandbox")
SITE = os.path.join(HERE, "..", "site")

PRODUCT = os.environ.get("E2E_PRODUCT_DOMAIN", "vostane.localhost")
PREVIEW = os.environ.get("E2E_PREVIEW_HOST", "preview.localhost")
HOSTING = os.environ.get("E2E_HOSTING_DOMAIN", "hosting.localhost")

# Schemes whose default handler is the recorder: every one a page could try to hand over.
HANDLED_SCHEMES = ("https", "http", "mailto", "tel", "ftp", "file", "data", "javascript", "smb",
                   "ms-msdt", "ms-settings")
HANDLED_TYPES = ("text/plain", "text/html", "inode/directory", "application/octet-stream")


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, **kwargs)


def make_certificates(folder):
    """A test CA and a server certificate for every name the tests use, EC keys (fast)."""
    os.makedirs(folder)
    names = [PRODUCT, "*." + PRODUCT, "a.b." + PRODUCT, PREVIEW, "*." + PREVIEW, "*." + HOSTING,
             "localhost", "evil" + PRODUCT, "elsewhere.localhost", "*.elsewhere.localhost"]
    names = list(dict.fromkeys(names))
    san = ",".join(["DNS:" + n for n in names] + ["IP:127.0.0.1", "IP:127.0.0.2", "IP:::1"])
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run(["openssl", "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
         "-subj", "/CN=Vostane E2E Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"], cwd=folder)
    run(["openssl", "req", *ec, "-keyout", "server.key", "-out", "server.csr",
         "-subj", "/CN=" + PRODUCT], cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=" + san + "\n")
    run(["openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"],
        cwd=folder)
    with open(os.path.join(folder, "chain.pem"), "w") as chain:
        for name in ("server.pem", "ca.pem"):
            with open(os.path.join(folder, name)) as part:
                chain.write(part.read())


def enter_sandbox():
    """Outside the sandbox: makes the run's folder and certificates, runs the calling script again
    inside the sandbox and exits with its status. Inside: returns. Host names must be under
    "localhost": the sandbox has no name service, and the web engine resolves only those itself."""
    if os.environ.get("VOSTANE_IN_SANDBOX"):
        return
    workdir = tempfile.mkdtemp(prefix="vostane-e2e-")
    make_certificates(os.path.join(workdir, "tls"))
    os.environ["E2E_WORKDIR"] = workdir
    os.environ["SANDBOX_EXTRA_CA"] = os.path.join(workdir, "tls", "ca.pem")
    script = os.path.abspath(sys.modules["__main__"].__file__)
    child = subprocess.Popen([SANDBOX, sys.executable, script] + sys.argv[1:])
    while True:
        try:
            status = child.wait()
            break
        except KeyboardInterrupt:
            pass  # Ctrl+C reached the child as well: it stops what it started, then ends
    shutil.rmtree(workdir, ignore_errors=True)
    sys.exit(status)


def main():
    """Runs the calling test module's tests inside the sandbox."""
    enter_sandbox()
    unittest.main(verbosity=2)


def record_figure(name, value, unit="ms"):
    """A measured figure: printed with the test's output and kept in E2E_ARTIFACTS/figures.txt."""
    line = "figure: %s: %.1f %s" % (name, value, unit)
    print(line, flush=True)
    folder = os.environ.get("E2E_ARTIFACTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "figures.txt"), "a") as out:
            out.write(line + "\n")


class Display:
    """A private Xvfb display, large enough for a 1280x800 window."""

    def __init__(self, log_path):
        read_end, write_end = os.pipe()
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
             "-nolisten", "tcp", "-nolisten", "unix"],
            pass_fds=(write_end,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


class ExistingDisplay:
    """A display that is already there (the demo on the user's desktop); never stopped."""

    def __init__(self, name):
        self.name = name

    def stop(self):
        pass


class SessionBus:
    """A private D-Bus session bus. On a display that outlives the run, a bus that the program
    would otherwise start for itself through the display (and the accessibility bus that the web
    engine starts through that) would outlive it too; this one is stopped with the run."""

    def __init__(self, env):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                         "--print-address"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.process.stdout.readline().decode().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


class Session:
    """Everything one test needs; start_app() runs the program in it. With `site` the stand-in
    serves tests/e2e/site (and, under tests/with-cups, what reached the printers); `driver=False`
    leaves the driver out of its pages; `display` names a display to use instead of a new Xvfb."""

    def __init__(self, name, on_page=None, site=False, driver=True, display=None):
        self.name = name
        self.root = tempfile.mkdtemp(prefix=name + "-", dir=os.environ["E2E_WORKDIR"])
        self.home = os.path.join(self.root, "home")
        self.handoff_log = os.path.join(self.root, "handoffs.log")
        self.app = None
        self.app_log_path = os.path.join(self.root, "app.log")
        for sub in ("run", ".config", ".local/share/applications", ".cache"):
            os.makedirs(os.path.join(self.home, sub))
        os.chmod(os.path.join(self.home, "run"), 0o700)
        self._install_recorder()
        self.display = (ExistingDisplay(display) if display
                        else Display(os.path.join(self.root, "xvfb.log")))
        tls = os.path.join(os.environ["E2E_WORKDIR"], "tls")
        self.standin = standin.StandIn(os.path.join(tls, "chain.pem"),
                                       os.path.join(tls, "server.key"), on_page,
                                       site=SITE if site else None, driver=driver,
                                       capture=os.environ.get("VOSTANE_CUPS_CAPTURE"))
        self.receiver = receiver.Receiver()
        self.bus = None
        self.bus = SessionBus(self.environment()) if display else None
        self.started_at = None

    def _install_recorder(self):
        """The system's default handler, replaced for this run: it records each address."""
        recorder = os.path.join(self.root, "recorder.sh")
        with open(recorder, "w") as out:
            out.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.handoff_log)
        os.chmod(recorder, 0o755)
        types = ["x-scheme-handler/" + s for s in HANDLED_SCHEMES] + list(HANDLED_TYPES)
        with open(os.path.join(self.home, ".local/share/applications/e2e-recorder.desktop"),
                  "w") as out:
            out.write("[Desktop Entry]\nType=Application\nName=E2E hand-off recorder\n"
                      "Exec=%s %%u\nNoDisplay=true\nMimeType=%s;\n" % (recorder, ";".join(types)))
        with open(os.path.join(self.home, ".config/mimeapps.list"), "w") as out:
            out.write("[Default Applications]\n")
            for mime in types:
                out.write("%s=e2e-recorder.desktop\n" % mime)

    def environment(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DBUS_SESSION_BUS_ADDRESS", "GTK_USE_PORTAL", "BROWSER",
                              "SANDBOX_EXTRA_CA", "WAYLAND_DISPLAY")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_DATA_DIRS="/usr/local/share:/usr/share", XDG_CONFIG_DIRS="/etc/xdg",
                   DISPLAY=self.display.name, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                   VOSTANE_TEST_CRASH_REPORT_DSN=self.receiver.dsn)
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        return env

    # --- the program ---

    def start_app(self, command=None):
        if self.app:
            self.app_log.close()
        self.app_log = open(self.app_log_path, "a")
        self.started_at = time.time()
        self.app = subprocess.Popen(command or [os.environ["VOSTANE_BIN"]], env=self.environment(),
                                    stdout=self.app_log, stderr=subprocess.STDOUT)
        return self.app

    def wait_exit(self, timeout=20):
        return self.app.wait(timeout)

    # --- what the test looks at ---

    def xdriver(self, *args):
        out = run([os.environ["E2E_XDRIVER"], *[str(a) for a in args]], env=self.environment())
        return json.loads(out.stdout) if out.stdout.strip() else None

    def windows(self):
        """The program's mapped top-level windows."""
        return [w for w in self.xdriver("windows") if self.app and w["pid"] == self.app.pid]

    def wait_windows(self, predicate, timeout=20, what="windows"):
        end = time.monotonic() + timeout
        while True:
            found = self.windows()
            if predicate(found):
                return found
            if time.monotonic() > end:
                raise AssertionError("no %s within %d s; windows: %s" % (what, timeout, found))
            time.sleep(0.05)

    def main_window(self):
        windows = self.wait_windows(lambda ws: any(w["name"] == "Vostane" for w in ws),
                                    what="main window")
        return next(w for w in windows if w["name"] == "Vostane" and not w["transient_for"])

    def handoffs(self):
        try:
            with open(self.handoff_log) as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_handoffs(self, count, timeout=20):
        end = time.monotonic() + timeout
        while len(self.handoffs()) < count:
            if time.monotonic() > end:
                raise AssertionError("expected %d hand-offs, got %s" % (count, self.handoffs()))
            time.sleep(0.02)
        return self.handoffs()

    def click(self, page, selector, button=1, modifiers=""):
        """A real click in the middle of the element, through the X server."""
        x, y = page.eval("const r = document.querySelector(%s).getBoundingClientRect();"
                         "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];"
                         % json.dumps(selector))
        window = self.main_window()
        args = ["click", window["x"] + x, window["y"] + y, button]
        if modifiers:
            args.append(modifiers)
        self.xdriver(*args)

    def inspect(self, *args):
        return json.loads(run([os.environ["E2E_INSPECT"], *args]).stdout)

    # --- the end ---

    def close(self, failed):
        if failed:
            self.keep_artifacts()
        if self.app and self.app.poll() is None:
            self.app.send_signal(signal.SIGTERM)
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        if self.app:
            self.app_log.close()
        self.standin.stop()
        self.receiver.stop()
        if self.bus:
            self.bus.stop()
        self.display.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def keep_artifacts(self):
        folder = os.environ.get("E2E_ARTIFACTS")
        if not folder:
            return
        os.makedirs(folder, exist_ok=True)
        subprocess.call(["import", "-window", "root", os.path.join(folder, self.name + ".png")],
                        env=self.environment(), stderr=subprocess.DEVNULL)
        for name in ("app.log", "handoffs.log", "xvfb.log"):
            source = os.path.join(self.root, name)
            if os.path.exists(source):
                shutil.copy(source, os.path.join(folder, "%s-%s" % (self.name, name)))
        with open(os.path.join(folder, self.name + "-pages.json"), "w") as out:
            json.dump({"hellos": self.standin.hellos_since(0),
                       "requests": self.standin.state.requests}, out, indent=1)


class TestCase(unittest.TestCase):
    """A test with a fresh session; a failing test keeps a screenshot and the logs."""

    session_options = {}  # passed to Session

    def setUp(self):
        self.session = Session(self.id().split(".")[-1], **self.session_options)
        self.addCleanup(self._finish)

    def _finish(self):
        result = self._outcome.result
        failed = any(test is self for test, _ in result.failures + result.errors)
        self.session.close(failed)


def sha256_hex(hex_text):
    return hashlib.sha256(bytes.fromhex(hex_text)).hexdigest()
