#!/usr/bin/env python3
"""Serves the browser build to a browser on this machine only.

  web/serve.py [FOLDER] [--port N]   (FOLDER: build/web; port 0 or none: any free one)

Binds 127.0.0.1, prints the address to open, and sends what the page needs:
WebAssembly as application/wasm, and the two headers that make the page
cross-origin isolated, without which a browser gives it no shared memory for
the show's threads.
"""
import argparse
import functools
import http.server
import os
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def send_head(self):
        # No file name holds a NUL: the file system calls would fail on it and
        # drop the client without an answer.
        if "\0" in urllib.parse.unquote(self.path):
            self.send_error(400, "A path with a NUL byte names no file")
            return None
        return super().send_head()

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if os.environ.get("KOVRA_SERVE_QUIET") != "1":
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description="Serve the browser build on 127.0.0.1.")
    parser.add_argument("folder", nargs="?", default="build/web")
    parser.add_argument("--port", type=int, default=0)
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.folder, "index.html")):
        sys.exit(f"serve: no page in {options.folder}: build it with `make web` first")
    handler = functools.partial(Handler, directory=options.folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler)
    except OSError as error:
        sys.exit(f"serve: cannot listen on 127.0.0.1:{options.port}: {error.strerror}")
    print(f"Serving {options.folder} at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
