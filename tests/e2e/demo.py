#!/usr/bin/env python3
"""The demo (scripts/demo): the program built for the loopback stand-in (preset e2e), the stand-in
site over HTTPS and a private print scheduler whose raw queues keep every job in a file
(tests/with-cups), all inside the end-to-end sandbox (harness/session.py: a network of its own,
loopback only; the stand-in's test CA trusted there alone).

It shows the main job: the sign-in page lists the printers, a test label is printed, and the bytes
that reached the printer are shown, on the page and here. On the current display (when $DISPLAY
can be opened) the window then stays for the user until it is closed or Ctrl+C is pressed; without
one it runs on a private Xvfb, saves a screenshot and prints its path. Either way everything it
started is stopped when it ends.
"""
import glob
import json
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.path.join(ROOT, "build", "e2e")
os.environ.setdefault("VOSTANE_BIN", os.path.join(BUILD, "src", "vostane"))
os.environ.setdefault("E2E_XDRIVER", os.path.join(BUILD, "tests", "e2e", "e2e_xdriver"))

sys.path.insert(0, HERE)
from harness import session as e2e  # noqa: E402

SCREENSHOT = os.path.join(BUILD, "demo", "screenshot.png")


def say(text=""):
    print(text, flush=True)


def display_works(name):
    """Whether the program could open display `name` from here (inside the sandbox)."""
    if not name:
        return False
    probe = subprocess.run([os.environ["E2E_XDRIVER"], "windows"], env=dict(os.environ, DISPLAY=name),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


def hex_dump(data):
    lines = []
    for at in range(0, len(data), 16):
        row = data[at:at + 16]
        text = "".join(chr(b) if 0x20 <= b < 0x7F else "." for b in row)
        lines.append("%08x  %-47s  |%s|" % (at, " ".join("%02x" % b for b in row), text))
    return "\n".join(lines)


class Watcher:
    """Reports each job that reaches a queue, and each address handed to the system, once."""

    def __init__(self, session):
        self.session = session
        self.jobs = set()
        self.handoffs = 0

    def poll(self):
        capture = os.environ["VOSTANE_CUPS_CAPTURE"]
        for raw in sorted(glob.glob(os.path.join(capture, "*", "*.raw"))):
            if raw in self.jobs:
                continue
            self.jobs.add(raw)
            with open(raw, "rb") as job:
                data = job.read()
            queue = os.path.basename(os.path.dirname(raw))
            number = os.path.basename(raw)[:-4]
            say("-- %d bytes reached the printer %s (job %s), exactly as the page sent them:"
                % (len(data), queue, number))
            say(hex_dump(data))
        handed = self.session.handoffs()
        for address in handed[self.handoffs:]:
            say("-- the program handed %s to the system's default handler" % address)
        self.handoffs = len(handed)


def screenshot(session):
    """The main window as it shows now, from the screen (the web view draws itself there, not in
    the window's own picture), once its drawing has settled."""
    window = session.main_window()
    geometry = "%dx%d+%d+%d" % (window["width"], window["height"], window["x"], window["y"])
    os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
    previous = None
    for _ in range(60):
        time.sleep(0.25)
        subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage", SCREENSHOT],
                       env=session.environment(), check=True)
        with open(SCREENSHOT, "rb") as image:
            current = image.read()
        # Blank (one or two colours) until the web view's first frame is on the screen.
        colours = subprocess.run(["identify", "-format", "%k", SCREENSHOT], check=True,
                                 stdout=subprocess.PIPE, text=True).stdout
        if current == previous and int(colours) > 16:
            return
        previous = current


def interrupt(number, frame):
    raise KeyboardInterrupt


def run_demo():
    e2e.enter_sandbox()  # outside: certificates, then this script again inside the sandbox
    # A closed terminal or a plain kill ends the demo as Ctrl+C does: stopping what it started.
    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGHUP, interrupt)
    desktop = os.environ.get("DISPLAY")
    on_desktop = display_works(desktop)
    session = e2e.Session("demo", site=True, display=desktop if on_desktop else None)
    try:
        start = "https://%s/giris" % e2e.PRODUCT
        queues = os.environ["VOSTANE_CUPS_QUEUES"].split()
        say("== Vostane demo")
        say("   program:  %s" % os.path.relpath(os.environ["VOSTANE_BIN"], ROOT))
        say("   site:     %s (the stand-in of the hosted application, on loopback)" % start)
        say("   printers: %s (raw queues of a private print scheduler; each job is kept in a file)"
            % ", ".join(queues))
        say("   display:  %s" % ("%s (yours)" % desktop if on_desktop
                                 else "a private Xvfb (no usable $DISPLAY)"))
        session.start_app()
        page = session.standin.wait_page(start, timeout=60)
        listing = page.eval("return await printers;")
        if not listing["ok"]:
            say("-- the sign-in page could not list the printers: %s" % listing["value"])
            return 1
        say("-- the sign-in page listed the printers through the program: %s"
            % ", ".join(listing["value"]))
        page.eval("site.$('yazdir').click(); return null;")
        printed = page.eval("""
          await new Promise((resolve) => {
            const check = () => site.replies.length > 1 ? resolve() : setTimeout(check, 10);
            check();
          });
          const entry = site.replies[1];
          if (entry.arrived) await entry.arrived;
          return {printer: entry.printer, ok: entry.ok, value: entry.value};""")
        if printed["ok"]:
            say("-- the page printed its test label to %s; the call resolved with %s"
                % (printed["printer"], json.dumps(printed["value"])))
        else:
            say("-- the page's print to %s failed: %s" % (printed["printer"], printed["value"]))
        watcher = Watcher(session)
        watcher.poll()

        if not on_desktop:
            screenshot(session)
            say("-- screenshot of the window: %s" % SCREENSHOT)
            return 0 if printed["ok"] else 1

        say()
        say("The window is yours now: print again, try the links. Close it (or press Ctrl+C)")
        say("to end; everything the demo started is stopped then.")
        while session.app.poll() is None:
            watcher.poll()
            time.sleep(0.2)
        watcher.poll()
        return 0
    except KeyboardInterrupt:
        return 130
    finally:
        say("== stopping the program, the site, the display and the print scheduler")
        session.close(failed=False)


if __name__ == "__main__":
    sys.exit(run_demo())
