#!/usr/bin/env python3
"""The page server on its own: what it answers to odd paths, and that it goes
on serving after them. Needs no browser build: it serves a folder of its own."""
import http.client
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import PageServer  # noqa: E402


class ServeTest(unittest.TestCase):
    def test_odd_paths_get_an_answer_and_the_server_goes_on(self):
        with tempfile.TemporaryDirectory() as site:
            with open(os.path.join(site, "index.html"), "w") as page:
                page.write("<p>page</p>")
            server = PageServer(site)
            self.addCleanup(server.close)
            host, port = server.url.split("//")[1].rstrip("/").split(":")
            cases = [
                ("/index.html", 200),
                ("/index.html%00.js", 400),  # a NUL names no file: it made the server fail the request
                ("/%00", 400),
                ("/a%00b/index.html", 400),
                ("/missing.js", 404),
                ("/index.html", 200),
            ]
            for path, status in cases:
                with self.subTest(path=path):
                    connection = http.client.HTTPConnection(host, int(port), timeout=10)
                    connection.request("GET", path)
                    response = connection.getresponse()
                    response.read()
                    self.assertEqual(response.status, status)
                    if status == 200:
                        self.assertEqual(response.getheader("Cross-Origin-Opener-Policy"), "same-origin")
                    connection.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
