"""The show in headless Chromium: the page and its panel, the show started,
timed by the sound and ended from the keyboard or by leaving fullscreen;
stills that match the native capture tool's frames; and a browser without
WebGL told so in words.

  web_test.py SITE CAPTURE [unittest options]
SITE: the browser build (build/web); CAPTURE: the native tumblecrew-capture."""
import math
import os
import subprocess
import sys
import tempfile
import time
import unittest

import numpy
from PIL import Image

from devtools import REPOSITORY, Chromium, PageServer

SITE = CAPTURE = None
ROWS_PER_SECOND = 261 / 60 * 8
# SwiftShader and llvmpipe compute the shaders alike; what still differs is
# where they rasterise (SwiftShader places vertices to 1/16 pixel, llvmpipe to
# 1/256, and lines by other rules), which shows at the model's edges and, fed
# back, in its trails. Each still must reach 35 dB.
GOAL_PSNR_DB = 35.0
# A dozen rows spread over the show, from the intro to the tail.
STILL_ROWS = [200, 600, 1000, 1400, 1800, 2200, 2600, 3000, 3400, 3800, 4200, 4600]
STILL_LEAD_ROWS = 16  # each still is rendered from half a second before it, feedback and all
STILL_FPS = 30


def psnr(a, b):
    error = numpy.mean((numpy.asarray(a, dtype=numpy.float64) - numpy.asarray(b, dtype=numpy.float64)) ** 2)
    return math.inf if error == 0 else 10 * math.log10(255 ** 2 / error)


class WebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PageServer(SITE)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def browser(self, *flags):
        chromium = Chromium(flags)
        self.addCleanup(chromium.close)
        return chromium

    def test_demo_runs_on_the_heard_clock_and_ends_back_at_the_panel(self):
        page = self.browser()
        page.open(self.server.url)
        page.wait_for("!document.getElementById('demo').disabled", 120, "the page to load")
        self.assertEqual(page.evaluate("document.title"), "Tumblecrew")
        sizes = page.evaluate("[...document.querySelectorAll('#resolution option')].map(o => o.value)")
        self.assertIn("640x360", sizes)
        for size in sizes:
            width, height = map(int, size.split("x"))
            self.assertEqual(height, width * 9 // 16, size)
        page.evaluate("document.getElementById('fullscreen').checked = false;"
                      "document.getElementById('resolution').value = '640x360'")
        page.click("#demo")
        page.wait_for("window.kovraTimes.firstFrame", 120, "the first frame")
        self.assertTrue(page.evaluate("document.getElementById('panel').hidden"))

        # The row follows the sound heard: over a few seconds of the audio
        # context's output it moves by as many seconds' worth of rows.
        clock = ("(() => { const c = Module.kovraAudio.context; const s = c.getOutputTimestamp();"
                 " return [Module._kovraRow(), s.contextTime || c.currentTime]; })()")
        page.wait_for("Module._kovraRow() > 0", 30, "the music to be heard")
        # Start-up holds the page's thread, so the first buffers are heard late and
        # the clock closes that gap over a ramp (at most half again as fast):
        # measure once it has run at the sound's pace for a second.
        rate = ("(async () => { const c = Module.kovraAudio.context;"
                " const a = [Module._kovraRow(), c.getOutputTimestamp().contextTime];"
                " await new Promise(r => setTimeout(r, 1000));"
                " const b = [Module._kovraRow(), c.getOutputTimestamp().contextTime];"
                f" return Math.abs((b[0] - a[0]) / {ROWS_PER_SECOND} / (b[1] - a[1]) - 1) < 0.05; }})()")
        page.wait_for(rate, 60, "the clock to run at the pace of the sound")
        row0, heard0 = page.evaluate(clock)
        page.wait_for(f"Module.kovraAudio.context.getOutputTimestamp().contextTime > {heard0 + 3}", 30,
                      "three seconds of sound")
        row1, heard1 = page.evaluate(clock)
        self.assertAlmostEqual((row1 - row0) / ROWS_PER_SECOND, heard1 - heard0, delta=0.3)

        picture = page.screenshot(*page.evaluate(
            "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
            " return [r.x, r.y, r.width, r.height]; })()"))
        pixels = numpy.asarray(picture, dtype=numpy.float64)
        self.assertGreater(pixels.mean(), 3.0, "the canvas is black a few seconds into the show")

        page.press_escape()
        page.wait_for("!document.getElementById('panel').hidden", 30, "Escape to bring the panel back")
        self.assertEqual(page.errors(), [])

        # Again, fullscreen this time: leaving fullscreen ends it as Escape does.
        page.evaluate("window.kovraTimes.firstFrame = 0; document.getElementById('fullscreen').checked = true")
        page.click("#demo")
        page.wait_for("window.kovraTimes.firstFrame", 60, "the first frame of the second run")
        page.wait_for("document.fullscreenElement !== null", 30, "fullscreen")
        page.evaluate("document.exitFullscreen()")
        page.wait_for("!document.getElementById('panel').hidden", 30, "leaving fullscreen to bring the panel back")
        self.assertEqual(page.errors(), [])

    def test_stills_match_the_native_capture(self):
        page = self.browser()
        lowest = math.inf
        with tempfile.TemporaryDirectory() as folder:
            for row in STILL_ROWS:
                start = row - STILL_LEAD_ROWS
                with self.subTest(row=row):
                    sheet = os.path.join(folder, f"{row}.png")
                    subprocess.run([CAPTURE, "--size", "320x180", "--fps", str(STILL_FPS), "--from", f"{start}r",
                                    "--to", f"{row + 1}r", "--stills-at", f"{row}r", "--out", sheet],
                                   check=True, cwd=REPOSITORY, stdout=subprocess.DEVNULL)
                    # A sheet of one: the frame framed by a 4-pixel border.
                    native = Image.open(sheet).convert("RGB").crop((4, 4, 324, 184))
                    page.open(f"{self.server.url}?still={row}r&from={start}r&fps={STILL_FPS}&size=320x180")
                    page.wait_for("document.title.startsWith('still ')", 120, f"the still at row {row}")
                    self.assertEqual(page.evaluate("document.title"), "still ready", page.errors())
                    web = page.screenshot(0, 0, 320, 180)
                    value = psnr(web, native)
                    lowest = min(lowest, value)
                    print(f"row {row}: PSNR {value:.2f} dB", flush=True)
                    if value < GOAL_PSNR_DB:
                        # Both frames, to see where they part.
                        web.save(os.path.join(tempfile.gettempdir(), f"kovra-web-still-{row}.png"))
                        native.save(os.path.join(tempfile.gettempdir(), f"kovra-native-still-{row}.png"))
                    self.assertGreaterEqual(value, GOAL_PSNR_DB, f"row {row}: PSNR against the native capture")
                    self.assertEqual(page.errors(), [])
        print(f"lowest PSNR against the native capture: {lowest:.2f} dB", flush=True)

    def test_a_still_without_from_is_the_show_at_that_moment(self):
        # Its warm-up alone is drawn before it, not the show up to it.
        page = self.browser()
        with tempfile.TemporaryDirectory() as folder:
            # The one frame of the span as a PNG (a contact sheet shrinks a frame this wide).
            subprocess.run([CAPTURE, "--size", "640x360", "--fps", "60", "--from", "40", "--to", "40.01",
                            "--out", folder + "/"], check=True, cwd=REPOSITORY, stdout=subprocess.DEVNULL)
            native = Image.open(os.path.join(folder, "frame_000000.png")).convert("RGB")
            started = time.monotonic()
            page.open(f"{self.server.url}?still=40&size=640x360")
            page.wait_for("document.title.startsWith('still ')", 300, "the still at 40 s")
            self.assertEqual(page.evaluate("document.title"), "still ready", page.errors())
            # The title changes once the frames are asked for; the picture is
            # there once the renderer has drawn them.
            web = page.screenshot(0, 0, 640, 360)
            took = time.monotonic() - started
            value = psnr(web, native)
            if value < GOAL_PSNR_DB:
                web.save(os.path.join(tempfile.gettempdir(), "kovra-web-still-40s.png"))
                native.save(os.path.join(tempfile.gettempdir(), "kovra-native-still-40s.png"))
            print(f"still at 40 s without from, 640x360: {took:.1f} s, PSNR {value:.2f} dB", flush=True)
            self.assertGreaterEqual(value, GOAL_PSNR_DB, "the still at 40 s against the native capture from 40 s")
            self.assertEqual(page.errors(), [])

    def test_a_still_outside_the_show_says_why(self):
        page = self.browser()
        page.open(f"{self.server.url}?still=9000r&from=8990r&fps=30&size=320x180")
        page.wait_for("document.title.startsWith('still ')", 120, "the still to give up")
        self.assertEqual(page.evaluate("document.title"), "still failed")
        self.assertIn("outside the show", page.evaluate("document.getElementById('message').textContent"))

    def test_links_asking_too_much_are_refused(self):
        # Each would hold the tab for minutes or leave a black canvas saying "still ready".
        cases = [
            ("?still=1e308&size=320x180", "later than any show"),
            ("?still=140&from=0&fps=1000&size=320x180", "a still draws at most 3600"),
            ("?still=2&size=8192x8192", "larger than a still of the page may be"),
        ]
        for link, reason in cases:
            with self.subTest(link=link):
                page = self.browser()
                page.open(self.server.url + link)
                page.wait_for("document.title.startsWith('still ')", 120, f"the still of {link} to give up")
                self.assertEqual(page.evaluate("document.title"), "still failed")
                self.assertIn(reason, page.evaluate("document.getElementById('message').textContent"))

    def test_a_lost_webgl_context_is_an_error_the_page_states(self):
        page = self.browser()
        page.open(f"{self.server.url}?still=2&size=320x180")
        page.wait_for("document.title.startsWith('still ')", 120, "the still")
        self.assertEqual(page.evaluate("document.title"), "still ready")
        page.evaluate("document.getElementById('canvas').getContext('webgl2')"
                      ".getExtension('WEBGL_lose_context').loseContext()")
        page.wait_for("document.title === 'still failed'", 30, "the page to say the context is lost")
        self.assertIn("took the WebGL context away", page.evaluate("document.getElementById('message').textContent"))

        # In the show: it ends, and the panel says why; nothing can draw on that canvas again.
        page.open(self.server.url)
        page.wait_for("!document.getElementById('demo').disabled", 180, "the page to load")
        page.click("#demo")
        page.wait_for("window.kovraTimes.firstFrame", 60, "the first frame")
        page.evaluate("document.getElementById('canvas').getContext('webgl2')"
                      ".getExtension('WEBGL_lose_context').loseContext()")
        page.wait_for("!document.getElementById('panel').hidden", 30, "the panel to come back")
        self.assertIn("took the WebGL context away", page.evaluate("document.getElementById('status').textContent"))
        self.assertTrue(page.evaluate("document.getElementById('demo').disabled"))

    def test_loading_shows_megabytes_and_a_bar(self):
        page = self.browser()
        # A slow link, so the download lasts long enough to be watched.
        page.call("Network.enable")
        page.call("Network.emulateNetworkConditions", offline=False, latency=0,
                  downloadThroughput=2_000_000, uploadThroughput=-1)
        page.open(self.server.url)
        seen = page.wait_for("(() => { const s = document.getElementById('status').textContent;"
                             " const b = document.getElementById('loading');"
                             " return /^Loading the show: [0-9.]+ of [0-9.]+ MB$/.test(s) && !b.hidden"
                             " && b.value > 0 && b.value < b.max && s; })()", 60, "the download's progress")
        self.assertNotRegex(seen, r"\(\d+/\d+\)")
        page.wait_for("!document.getElementById('demo').disabled", 180, "the page to load")
        self.assertTrue(page.evaluate("document.getElementById('loading').hidden"))

    def test_without_webgl_the_page_says_so(self):
        page = self.browser("--disable-webgl", "--disable-webgl2")
        page.open(self.server.url)
        text = page.wait_for("(() => { const m = document.getElementById('message');"
                             " return !m.hidden && m.textContent; })()", 30, "the message")
        self.assertIn("WebGL 2", text)
        self.assertTrue(page.evaluate("document.getElementById('panel').hidden"))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SITE, CAPTURE = sys.argv[1], sys.argv[2]
    if not os.path.isfile(os.path.join(SITE, "tumblecrew.wasm")):
        sys.exit(f"no browser build in {SITE}: run `make web` first")
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
