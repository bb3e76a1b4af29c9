#!/usr/bin/python3
"""The browser build's figures, beside the native build's:

  bench/web_figures.py [SITE] [NATIVE-BUILD]   (build/web, build/release)

- what a viewer downloads: the page's files, raw and gzip-compressed;
- the time from opening the page to the show's first frame, Demo clicked the
  moment the page is ready (headless Chromium, SwiftShader);
- frames a second over the show's first SECONDS at 640 x 360 in headless
  Chromium, and the native capture tool's over the same span and size under
  the X display it is given (run it under xvfb-run), read back included."""
import gzip
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "web"))
from devtools import REPOSITORY, Chromium, PageServer  # noqa: E402

SECONDS = 10


def sizes(site):
    total_raw = total_gzip = 0
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as file:
            data = file.read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_gzip += packed
        print(f"  {name:24} {len(data) / 1e6:8.2f} MB raw {packed / 1e6:8.2f} MB gzip")
    print(f"  {'all':24} {total_raw / 1e6:8.2f} MB raw {total_gzip / 1e6:8.2f} MB gzip")


def browser_figures(site):
    server = PageServer(site)
    page = Chromium()
    try:
        page.open(server.url)
        page.wait_for("!document.getElementById('demo').disabled", 300, "the page to load")
        page.evaluate("document.getElementById('fullscreen').checked = false;"
                      "document.getElementById('resolution').value = '640x360'")
        page.click("#demo")
        first = page.wait_for("window.kovraTimes.firstFrame", 300, "the first frame")
        ready = page.evaluate("window.kovraTimes.ready")
        print(f"  page ready (loaded, compiled) {ready / 1000:.2f} s after opening it")
        print(f"  first frame {first / 1000:.2f} s after opening it (Demo clicked at once)")
        start_frames, start = page.evaluate("[window.kovraTimes.frames, performance.now()]")
        time.sleep(SECONDS)
        end_frames, end = page.evaluate("[window.kovraTimes.frames, performance.now()]")
        fps = (end_frames - start_frames) / ((end - start) / 1000)
        print(f"  headless Chromium, 640x360: {fps:.1f} frames a second")
        if page.errors():
            print(f"  console errors: {page.errors()}")
    finally:
        page.close()
        server.close()


def native_figures(build):
    capture = os.path.join(build, "tools", "capture", "tumblecrew-capture")
    if not os.path.exists(capture):
        print(f"  no {capture}: build it (make release) to compare")
        return
    out = os.path.join("/tmp", f"kovra-web-figures-{os.getpid()}")
    run = subprocess.run([capture, "--size", "640x360", "--from", "0", "--to", str(SECONDS), "--fps", "60",
                          "--stills", "1", "--out", out + ".png"], cwd=REPOSITORY, capture_output=True, text=True)
    if os.path.exists(out + ".png"):
        os.remove(out + ".png")
    found = re.search(r"([\d.]+) frames a second; per frame: render ([\d.]+) ms, read-back ([\d.]+) ms", run.stdout)
    if not found:
        print(f"  the native capture failed: {run.stdout[-300:]} {run.stderr[-300:]}")
        return
    rate, render, read_back = map(float, found.groups())
    print(f"  native under this X display, 640x360: {rate:.1f} frames a second offline "
          f"({1000 / (render + read_back):.1f} counting render and read-back only)")


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPOSITORY, "build", "web")
    build = sys.argv[2] if len(sys.argv) > 2 else os.path.join(REPOSITORY, "build", "release")
    print("download:")
    sizes(site)
    print("browser:")
    browser_figures(site)
    print("native:")
    native_figures(build)


if __name__ == "__main__":
    main()
