#!/usr/bin/env python3
"""The main window end to end: the real program against the loopback stand-in of the hosted
application, in a real window on a private display (harness/session.py)."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness.session import PREVIEW, PRODUCT, TestCase, main, sha256_hex  # noqa: E402

START = "https://%s/giris" % PRODUCT


class MainWindow(TestCase):
    def start_page(self):
        """Starts the program and gives the sign-in page once it runs."""
        self.session.start_app()
        return self.session.standin.wait_page(START)

    def navigate(self, page, address):
        page.start("location.href = %s;" % json.dumps(address))

    def test_opens_on_the_sign_in_page_with_title_size_and_icon(self):
        page = self.start_page()
        self.assertEqual(page.eval("return location.href;"), START)
        window = self.session.main_window()
        self.assertEqual(window["name"], "Vostane")
        self.assertEqual((window["width"], window["height"]), (1280, 800))
        self.assertEqual(window["min_size"], [1024, 640])
        self.assertIsNone(window["max_size"])
        self.assertEqual(len(window["icons"]), 1)
        icon = window["icons"][0]
        self.assertEqual((icon["width"], icon["height"]), (32, 32))
        expected = self.session.inspect("context")["default_window_icon"]["rgba_sha256"]
        self.assertEqual(sha256_hex(icon["rgba"]), expected)
        self.assertEqual(len(self.session.windows()), 1)

    def test_trusted_addresses_stay(self):
        page = self.start_page()
        for address, loaded in [
                ("https://a.b.%s/derin" % PRODUCT, None),
                ("https://pr-7.%s/onizleme" % PREVIEW, None),
                ("http://localhost:3000/giris", None),
                ("https://127.0.0.1:8443/port", None),
                ("http://127.0.0.1:8080/port", None),
                ("HTTPS://%s/BUYUK" % PRODUCT.upper(), "https://%s/BUYUK" % PRODUCT)]:
            mark = self.session.standin.mark()
            self.navigate(page, address)
            page = self.session.standin.wait_page(loaded or address, since=mark)
            self.assertEqual(page.eval("return location.href;"), loaded or address)
        self.assertEqual(self.session.handoffs(), [])

    def test_untrusted_addresses_are_refused_and_handed_off(self):
        page = self.start_page()
        mark = self.session.standin.mark()
        untrusted = ["https://evil%s/giris" % PRODUCT,   # the domain glued to a longer label
                     "https://%s/" % PREVIEW,            # the preview host itself
                     "https://127.0.0.2/",
                     "https://[::1]/",
                     "https://elsewhere.localhost/yol?a=1#b"]
        for count, address in enumerate(untrusted, start=1):
            self.navigate(page, address)
            self.assertEqual(self.session.wait_handoffs(count)[-1], address)
            # The page stays: it still answers, at its own address.
            self.assertEqual(page.eval("return location.href;"), START)
        self.assertEqual(self.session.handoffs(), untrusted)
        self.assertEqual([h for h in self.session.standin.hellos_since(mark)], [])

    def test_unsafe_schemes_are_refused_without_hand_off(self):
        page = self.start_page()
        for address in ["ftp://%s/dosya" % PRODUCT, "file:///etc/hostname",
                        "data:text/html,<b>x</b>", "ms-msdt:/id PCWDiagnostic",
                        "smb://127.0.0.1/share", "ms-settings:printers"]:
            self.navigate(page, address)
            self.assertEqual(page.eval("return location.href;"), START)
        # A hand-off after them: once it is there, none of them was handed off before it.
        self.navigate(page, "mailto:sonra@example.com")
        self.assertEqual(self.session.wait_handoffs(1), ["mailto:sonra@example.com"])

    def test_a_mailto_link_is_handed_off(self):
        page = self.start_page()
        page.eval("document.body.insertAdjacentHTML('beforeend', "
                  "'<a id=\"mail\" href=\"mailto:destek@example.com?subject=Merhaba\">mail</a>');"
                  "return null;")
        self.session.click(page, "#mail")
        self.assertEqual(self.session.wait_handoffs(1),
                         ["mailto:destek@example.com?subject=Merhaba"])
        self.assertEqual(page.eval("return location.href;"), START)

    def test_a_blank_target_https_link_is_handed_off_without_a_second_window(self):
        page = self.start_page()
        page.eval("document.body.insertAdjacentHTML('beforeend', '<a id=\"out\" "
                  "href=\"https://elsewhere.localhost/yeni\" target=\"_blank\">out</a>"
                  "<a id=\"same\" href=\"https://%s/yeni\" target=\"_blank\">same</a>');"
                  "return null;" % PRODUCT)
        mark = self.session.standin.mark()
        self.session.click(page, "#out")
        self.assertEqual(self.session.wait_handoffs(1), ["https://elsewhere.localhost/yeni"])
        # Even a trusted address opens in the system's browser rather than in a new window.
        self.session.click(page, "#same")
        self.assertEqual(self.session.wait_handoffs(2)[-1], "https://%s/yeni" % PRODUCT)
        self.assertEqual(len(self.session.windows()), 1)
        self.assertEqual(self.session.standin.hellos_since(mark), [])
        self.assertEqual(page.eval("return location.href;"), START)

    def test_alert_shows_the_dialog_at_once(self):
        page = self.start_page()
        main_window = self.session.main_window()
        # alert() returns at once: the script goes on while the dialog is up.
        self.assertEqual(page.eval("alert('Yazıcı bulunamadı'); return 'sonra';"), "sonra")
        windows = self.session.wait_windows(lambda ws: len(ws) == 2, what="message dialog")
        dialog = next(w for w in windows if w["id"] != main_window["id"])
        self.assertEqual(dialog["transient_for"], main_window["id"])
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", dialog["types"])
        self.assertEqual(dialog["name"], "Vostane")
        # The page is not blocked by the dialog.
        self.assertEqual(page.eval("return 1 + 1;"), 2)

    def test_sub_frames_navigate_freely_but_may_not_take_the_window_away(self):
        page = self.start_page()
        mark = self.session.standin.mark()
        page.eval("for (const src of ['https://elsewhere.localhost/cerceve', "
                  "'https://%s/ayni-cerceve']) {"
                  " const f = document.createElement('iframe'); f.src = src;"
                  " document.body.appendChild(f); } return null;" % PRODUCT)
        foreign = self.session.standin.wait_page("https://elsewhere.localhost/cerceve",
                                                 since=mark, top=False)
        same = self.session.standin.wait_page("https://%s/ayni-cerceve" % PRODUCT, since=mark,
                                              top=False)
        # A sub-frame's own navigation, to another untrusted address: not the window's business.
        self.navigate(foreign, "https://elsewhere.localhost/ikinci")
        self.session.standin.wait_page("https://elsewhere.localhost/ikinci", since=mark,
                                       top=False)
        # A sub-frame that navigates the top-level document: judged like any navigation.
        same.start("top.location.href = 'https://elsewhere.localhost/ele-gecirme';")
        self.assertEqual(self.session.wait_handoffs(1),
                         ["https://elsewhere.localhost/ele-gecirme"])
        self.assertEqual(page.eval("return location.href;"), START)

    def test_developer_tools_stay_closed(self):
        page = self.start_page()
        window = self.session.main_window()
        self.session.xdriver("move", window["x"] + 600, window["y"] + 400)
        self.session.xdriver("key", "ctrl+shift+i")
        self.session.xdriver("key", "F12")
        # The inspector would open in a window of its own; give it time to show up.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            self.assertEqual(len(self.session.windows()), 1)
            time.sleep(0.1)
        self.assertEqual(page.eval("return location.href;"), START)

    def test_closing_the_window_ends_the_process_with_the_exit_code(self):
        self.start_page()
        self.session.xdriver("close", self.session.main_window()["id"])
        self.assertEqual(self.session.wait_exit(), 0)


if __name__ == "__main__":
    main()
