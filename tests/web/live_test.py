"""The page started live (?live=HOST:PORT) in headless Chromium, against a
scripted editor on a WebSocket (tests/web/ws_editor.py): found once it comes,
the show's tracks asked for one message each, the editor's keys, rows and
pauses obeyed, rows told while playing, Remote Export offered as a tar of the
track files, the editor leaving and coming back, and every kind of bad peer
dropped with one WARNING while the show draws on. With KOVRA_ROCKET_EDITOR
naming a GNU Rocket editor built with Qt WebSockets, the same page against it
(skipped without one).

  live_test.py SITE [unittest options]"""
import io
import math
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

import numpy

import ws_editor
from devtools import REPOSITORY, Chromium, PageServer
from ws_editor import Editor

SITE = None
ROWS_PER_SECOND = 261 / 60 * 8
# Where the tests look: a row of the first drop, where the picture is bright.
LOOK_ROW = 1100


def mean_brightness(picture):
    return float(numpy.asarray(picture, dtype=numpy.float64).mean())


def psnr(a, b):
    error = numpy.mean((numpy.asarray(a, dtype=numpy.float64) - numpy.asarray(b, dtype=numpy.float64)) ** 2)
    return math.inf if error == 0 else 10 * math.log10(255.0 ** 2 / error)


def encode_track(keys):
    """A track file in the desktop's 8-byte form."""
    return struct.pack("<q", len(keys)) + b"".join(struct.pack("<ifb", r, v, t) for r, v, t in keys)


class LivePage:
    """The page started live, at 640x360 in the window, and what it said."""

    def __init__(self, test, server, place, downloads=None):
        self.page = test.browser()
        if downloads:
            self.page.call("Page.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        self.page.open(f"{server.url}?live={place}")
        self.page.wait_for("!document.getElementById('demo').disabled", 120, "the page to load")
        self.page.evaluate("document.getElementById('fullscreen').checked = false;"
                           "document.getElementById('resolution').value = '640x360'")
        self.page.click("#demo")
        self.page.wait_for("window.kovraTimes.firstFrame", 120, "the first frame")

    def wait_connected(self, times):
        """Until the page has said times that it found the editor."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.page.evaluate("1")  # takes in what the page said meanwhile
            if sum("Connected to the editor" in str(text) for _, text in self.page.console) >= times:
                return
            time.sleep(0.2)
        raise AssertionError(f"the page did not find the editor; it said: {self.page.console[-10:]}")

    def frames(self):
        return self.page.evaluate("window.kovraTimes.frames")

    def row(self):
        return self.page.evaluate("Module._kovraRow()")

    def wait_row(self, row, what):
        try:
            self.page.wait_for(f"Math.floor(Module._kovraRow()) === {row}", 30, what)
        except AssertionError:
            raise AssertionError(f"{what}: the page is at row {self.row()}, not {row}") from None

    def picture(self):
        return self.page.screenshot(*self.page.evaluate(
            "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
            " return [r.x, r.y, r.width, r.height]; })()"))

    def settled_picture(self):
        """The canvas once two pictures a moment apart agree (the paused row, drawn on)."""
        previous = self.picture()
        for _ in range(40):
            time.sleep(0.3)
            current = self.picture()
            if numpy.abs(numpy.asarray(current, dtype=numpy.float64) -
                         numpy.asarray(previous, dtype=numpy.float64)).mean() < 0.5:
                return current
            previous = current
        return previous

    def warnings(self):
        """The link's WARNINGs: an editor lost, or a peer dropped."""
        return [text for _, text in self.page.console
                if str(text).startswith(("WARNING - Lost the editor", "WARNING - Dropped "))]

    def errors(self):
        # The browser's own line for each refused attempt while the editor is away is not the page's.
        return [text for text in self.page.errors() if not str(text).startswith("WebSocket connection to")]


def link(editor, tracks):
    """Takes the page's next connection, greets it and answers its requests with the show's keys, as an
    editor holding the timeline's document does. Returns the connection and the names asked for."""
    connection = editor.accept()
    connection.greet()
    names = connection.read_requests(len(tracks))
    for index, name in enumerate(names):
        for row, value, kind in tracks[name]:
            connection.send(ws_editor.set_key(index, row, value, kind))
    return connection, names


class LiveTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PageServer(SITE)
        cls.tracks = ws_editor.show_tracks(REPOSITORY)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def browser(self, *flags):
        chromium = Chromium(flags)
        self.addCleanup(chromium.close)
        return chromium

    def editor(self, port):
        editor = Editor(port)
        self.addCleanup(editor.close)
        return editor

    def test_the_page_follows_the_editor(self):
        port = ws_editor.free_port()
        downloads = tempfile.mkdtemp(prefix="kovra-live-downloads-")
        self.addCleanup(shutil.rmtree, downloads, True)
        live = LivePage(self, self.server, f"127.0.0.1:{port}", downloads)

        # No editor yet: the show plays from its files, trying quietly.
        frames = live.frames()
        time.sleep(3)
        self.assertGreater(live.frames(), frames, "the show stopped drawing without an editor")
        self.assertEqual(live.warnings(), [])

        editor = self.editor(port)
        connection, names = link(editor, self.tracks)
        self.assertEqual(sorted(names), sorted(self.tracks), "the show's tracks, each asked for once")
        # While the editor answered, the tracks kept their files' keys: no frame drew them empty.
        live.page.evaluate("1")
        self.assertEqual([text for _, text in live.page.console if "Illegal nearz" in str(text)], [],
                         "a frame drew the tracks empty while the editor answered")

        # Paused at a row: sound and picture there, and held.
        connection.send(ws_editor.pause(True))
        connection.send(ws_editor.set_row(LOOK_ROW))
        live.wait_row(LOOK_ROW, "the editor's row")
        time.sleep(1.5)
        self.assertEqual(math.floor(live.row()), LOOK_ROW, "the paused page moved on")
        before = live.settled_picture()
        self.assertGreater(mean_brightness(before), 5, "the paused row is drawn black")

        # A key set while paused shows at once: the picture turned down by 8 stops, then back.
        brightness = names.index("Post-brightness")
        connection.send(ws_editor.set_key(brightness, LOOK_ROW, -8.0, 0))
        dark = live.settled_picture()
        dark.save(os.path.join(tempfile.gettempdir(), "kovra-live-dark.png"))
        before.save(os.path.join(tempfile.gettempdir(), "kovra-live-before.png"))
        self.assertLess(mean_brightness(dark), mean_brightness(before) / 8, "the key set at the cursor")

        # Remote Export: every track file, the edited one with its new key.
        connection.send(bytes([ws_editor.SAVE_TRACKS]))
        archive = os.path.join(downloads, "tumblecrew-tracks.tar")
        deadline = time.monotonic() + 30
        while not os.path.exists(archive) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(os.path.exists(archive), "no archive offered on Remote Export")
        with tarfile.open(archive) as tar:
            members = {member.name: tar.extractfile(member).read() for member in tar.getmembers()}
            for member in tar.getmembers():
                self.assertTrue(member.isfile() and "/" not in member.name, member.name)
                self.assertGreater(member.mtime, time.time() - 3600, "an archive dated long ago")
        self.assertEqual(sorted(members), sorted(f"sync_{name}.track" for name in self.tracks))
        edited = sorted({row: (row, v, t) for row, v, t in self.tracks["Post-brightness"] + [(LOOK_ROW, -8.0, 0)]}
                        .values())
        for name, keys in self.tracks.items():
            expected = encode_track(edited if name == "Post-brightness" else keys)
            self.assertEqual(members[f"sync_{name}.track"], expected, name)

        # Deleting it brings the picture back.
        if all(row != LOOK_ROW for row, _, _ in self.tracks["Post-brightness"]):
            connection.send(ws_editor.delete_key(brightness, LOOK_ROW))
            back = live.settled_picture()
            self.assertGreater(mean_brightness(back), mean_brightness(before) * 0.8, "the key deleted")
            connection.send(ws_editor.set_key(brightness, LOOK_ROW, -8.0, 0))
            live.settled_picture()

        # Playing: the page tells the editor its rows as they pass.
        connection.send(ws_editor.pause(False))
        rows = connection.rows_sent(3.0)
        self.assertGreater(len(rows), 10, f"rows told while playing: {rows}")
        self.assertEqual(rows, sorted(rows))
        self.assertGreater(rows[-1] - rows[0], ROWS_PER_SECOND)
        connection.send(ws_editor.pause(True))
        connection.send(ws_editor.set_row(LOOK_ROW))
        live.wait_row(LOOK_ROW, "the editor's row again")
        connection.rows_sent(0.5)  # what the page said while it played

        # The live build's keys on the page: a beat on, told to the editor, whose cursor follows.
        live.page.press_key("ArrowRight", 39)
        live.wait_row(LOOK_ROW + 8, "Right to move a beat on")
        self.assertEqual(connection.rows_sent(1.0), [LOOK_ROW + 8])
        connection.send(ws_editor.set_row(LOOK_ROW))
        live.wait_row(LOOK_ROW, "the editor's row once more")
        # Back at the row after playing and moving on: the picture playing through shows there, not the
        # history of where the page was.
        back_again = live.settled_picture()
        self.assertGreater(psnr(back_again, dark), 50, "the jump back drew another picture than the row's")

        # The editor leaves (and stops listening): said once, the show keeps the keys it had and draws on,
        # and the page comes back once the editor is there again.
        connection.close()
        editor.close()
        deadline = time.monotonic() + 10
        while not any("Lost the editor" in w for w in live.warnings()) and time.monotonic() < deadline:
            live.page.evaluate("1")
            time.sleep(0.1)
        lost = [w for w in live.warnings() if "Lost the editor" in w]
        self.assertEqual(len(lost), 1, live.warnings())
        frames = live.frames()
        time.sleep(2.5)  # a few quiet retries meanwhile
        # A jump's warm-up may still be drawing in the browser's GPU process: frames come once it is done.
        deadline = time.monotonic() + 30
        while live.frames() <= frames and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertGreater(live.frames(), frames, "the show stopped drawing once the editor left")
        kept = live.settled_picture()
        self.assertLess(mean_brightness(kept), mean_brightness(before) / 8,
                        f"the edited key was not kept once the editor left: brightness {mean_brightness(kept):.2f}"
                        f" against {mean_brightness(dark):.2f} with the key, {mean_brightness(before):.2f} before")
        self.assertEqual(len([w for w in live.warnings() if "Lost the editor" in w]), 1,
                         "a retry was not quiet")
        again = self.editor(port).accept(timeout=10)
        again.greet()
        self.assertEqual(sorted(again.read_requests(len(self.tracks))), sorted(self.tracks))
        again.close()
        self.assertEqual(live.errors(), [])

    def test_a_bad_peer_is_dropped_once_and_the_show_draws_on(self):
        port = ws_editor.free_port()
        editor = self.editor(port)
        live = LivePage(self, self.server, f"127.0.0.1:{port}")
        count = len(self.tracks)
        # (what, what the editor does once linked or instead of greeting, a part of the WARNING)
        cases = [
            ("a wrong greeting", lambda c: c.send(b"hello, player"), "greeting is not an editor's"),
            ("a greeting cut short", lambda c: c.send(b"hello, de"), "greeting is cut short"),
            ("a greeting as text", lambda c: c.send_text("hello, demo!"), "text message"),
            ("a cut message", lambda c: c.send(ws_editor.set_key(0, 5, 1.0, 1)[:9]), "ends inside a command"),
            ("an unknown command", lambda c: c.send(bytes([7, 0, 0])), "command 7 is unknown"),
            ("a track out of range", lambda c: c.send(ws_editor.set_key(count, 5, 1.0, 1)),
             f"track {count} was never asked for"),
            ("a NaN value", lambda c: c.send(ws_editor.set_key_bits(0, 5, 0x7FC00000, 1)), "not a finite number"),
            ("an infinite value", lambda c: c.send(ws_editor.set_key_bits(1, 5, 0x7F800000, 1)),
             "not a finite number"),
        ]
        for what, misbehave, reason in cases:
            with self.subTest(what):
                told = len(live.warnings())
                connection = editor.accept()
                opcode, payload = connection.receive()
                self.assertEqual((opcode, payload), (ws_editor.TEXT, ws_editor.PLAYER_GREETING.encode()))
                if "greeting" in what:
                    misbehave(connection)
                else:
                    connection.send(ws_editor.EDITOR_GREETING)
                    connection.read_requests(count)
                    misbehave(connection)
                self.assertTrue(connection.wait_closed(), "the page kept a bad peer")
                connection.close()
                frames = live.frames()
                time.sleep(0.5)
                new = live.warnings()[told:]
                self.assertEqual(len(new), 1, new)
                self.assertIn(reason, new[0])
                print(f"{what}: {new[0]}", flush=True)
                self.assertGreater(live.frames(), frames, "the show stopped drawing")
        # And a good editor after them all is taken as ever.
        connection, names = link(editor, self.tracks)
        self.assertEqual(sorted(names), sorted(self.tracks))
        connection.send(ws_editor.pause(True))
        connection.send(ws_editor.set_row(LOOK_ROW))
        live.wait_row(LOOK_ROW, "the row of an editor after the bad ones")
        connection.close()
        self.assertEqual(live.errors(), [])

    def test_a_place_no_page_can_reach_is_refused_in_words(self):
        for place in ["nohost", "127.0.0.1:0", "127.0.0.1:99999", "a/b:1339", "x y:1339"]:
            with self.subTest(place):
                page = self.browser()
                page.open(f"{self.server.url}?live={place}")
                page.wait_for("!document.getElementById('demo').disabled", 120, "the page to load")
                page.evaluate("document.getElementById('fullscreen').checked = false")
                page.click("#demo")
                status = page.wait_for("(() => { const p = document.getElementById('panel');"
                                       " return !p.hidden && document.getElementById('status').textContent; })()",
                                       60, "the panel back with a reason")
                print(f"live={place}: {status}", flush=True)
                self.assertIn("The show stopped", status)
                self.assertRegex(status, "HOST:PORT|live|address")


class RealEditorTest(unittest.TestCase):
    """The GNU Rocket editor itself (KOVRA_ROCKET_EDITOR), driven by its keys under the display: its
    cursor moves the paused page, its Space plays and pauses it, and a document with other keys
    changes the picture. It listens on
    every interface at fixed ports, so it runs only in a network of its own (private_net.sh)."""

    PORT = 1339

    @classmethod
    def setUpClass(cls):
        missing = real_editor_missing()
        if missing:
            raise unittest.SkipTest(missing)
        cls.server = PageServer(SITE)
        cls.folder = tempfile.mkdtemp(prefix="kovra-real-editor-")
        document = os.path.join(cls.folder, "show.rocket")
        subprocess.run([KOVRA_TRACK, "export", os.path.join(REPOSITORY, "show", "tumblecrew.timeline"), "-o",
                        document], check=True, stdout=subprocess.DEVNULL)
        with open(document) as file:
            text = file.read()
        # The same show with its picture turned down by 8 stops throughout.
        start = text.index('<track name="Post-brightness">')
        end = text.index("</track>", start)
        darker = (text[:start] + '<track name="Post-brightness">\n\t\t\t<key row="0" value="-8" interpolation="0"/>'
                  "\n\t\t" + text[end:])
        cls.documents = {"show": document, "darker": os.path.join(cls.folder, "darker.rocket")}
        with open(cls.documents["darker"], "w") as file:
            file.write(darker)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def browser(self, *flags):
        chromium = Chromium(flags)
        self.addCleanup(chromium.close)
        return chromium

    def start_editor(self, document):
        editor = subprocess.Popen([os.environ["KOVRA_ROCKET_EDITOR"], document],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: editor.poll() is None and (editor.kill(), editor.wait()))
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(editor.pid)],
                               capture_output=True, text=True, timeout=60)
        window = found.stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
        return editor, window

    def keys(self, window, key, repeat=1):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
        subprocess.run(["xdotool", "key", "--delay", "2", "--repeat", str(repeat), key], check=True, timeout=120)

    def move_cursor(self, live, window, row):
        """The editor's cursor to row by its arrow keys, until the page is there: a key held a moment
        too long on a busy machine repeats (the virtual display repeats keys), so the rest is made up."""
        for _ in range(6):
            # Where the page is once the editor's rows stop coming.
            now, previous = math.floor(live.row()), None
            for _ in range(60):
                if now == previous:
                    break
                time.sleep(0.5)
                previous, now = now, math.floor(live.row())
            if now == row:
                return
            self.keys(window, "Down" if now < row else "Up", abs(row - now))
        live.wait_row(row, f"the editor's cursor moved to row {row}")

    def test_the_real_editor_moves_and_changes_the_page(self):
        editor, window = self.start_editor(self.documents["show"])
        live = LivePage(self, self.server, "")  # ?live: this machine's editor, port 1339
        # On connecting the editor pauses the page at its cursor, row 0.
        live.wait_connected(1)
        live.wait_row(0, "the editor's cursor (row 0)")
        self.move_cursor(live, window, LOOK_ROW)
        time.sleep(1.5)
        self.assertEqual(math.floor(live.row()), LOOK_ROW, "the paused page moved on")
        bright = live.settled_picture()
        bright.save(os.path.join(tempfile.gettempdir(), "kovra-real-editor-show.png"))
        self.assertGreater(mean_brightness(bright), 5)

        # The editor's Space plays the page and pauses it again, where it holds.
        self.keys(window, "space")
        live.page.wait_for(f"Module._kovraRow() > {LOOK_ROW + 30}", 30, "the editor's Space to play the page")
        self.keys(window, "space")
        time.sleep(1.0)
        held = live.row()
        time.sleep(1.0)
        self.assertAlmostEqual(live.row(), held, delta=0.01, msg="the page played on after the editor's Space")

        # Another document: the page finds the new editor, and at the same row the picture is darker.
        editor.terminate()
        editor.wait(timeout=30)
        editor, window = self.start_editor(self.documents["darker"])
        live.wait_connected(2)
        live.wait_row(0, "the second editor's cursor (row 0)")
        self.move_cursor(live, window, LOOK_ROW)
        dark = live.settled_picture()
        dark.save(os.path.join(tempfile.gettempdir(), "kovra-real-editor-darker.png"))
        print(f"mean brightness at row {LOOK_ROW}: {mean_brightness(bright):.1f} with the show's document, "
              f"{mean_brightness(dark):.1f} with the darker one", flush=True)
        self.assertLess(mean_brightness(dark), mean_brightness(bright) / 8)
        self.assertEqual(len([w for w in live.warnings() if "Lost the editor" in w]), 1, live.warnings())
        self.assertEqual(live.errors(), [])


def real_editor_missing():
    """Why the real editor's test cannot run here, or None."""
    path = os.environ.get("KOVRA_ROCKET_EDITOR")
    if not path or not os.access(path, os.X_OK):
        return "KOVRA_ROCKET_EDITOR names no GNU Rocket editor"
    if not shutil.which("xdotool") or not os.environ.get("DISPLAY"):
        return "no xdotool or no display to drive the editor with"
    if os.environ.get("KOVRA_PRIVATE_NET") != "1":
        return "not in a network of its own (private_net.sh found no way to make one)"
    return None


KOVRA_TRACK = None

if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SITE = sys.argv[1]
    if not os.path.isfile(os.path.join(SITE, "tumblecrew.wasm")):
        sys.exit(f"no browser build in {SITE}: run `make web` first")
    arguments = sys.argv[2:]
    if arguments[:1] == ["--real-editor"]:
        # The real editor's test alone; exit 77 (CTest's skip) when it cannot run here.
        KOVRA_TRACK = arguments[1]
        missing = real_editor_missing()
        if missing:
            print(f"skipped: {missing}", flush=True)
            sys.exit(77)
        arguments = ["RealEditorTest", *arguments[2:]]
    unittest.main(argv=[sys.argv[0], *arguments], verbosity=2)
