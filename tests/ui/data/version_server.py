#!/usr/bin/env python3
"""Loopback stand-in for the web site's version page.

  version_server.py serve DIR   serves on 127.0.0.1 (a free port, printed as the
                                first line "port N"); each GET appends its path to
                                DIR/requests.txt. DIR/mode.txt says how to answer:
                                first line "ok", "500", "close" or "hang" (no
                                answer until the client gives up), the rest is the
                                answer's body.
"""
import sys
import time

from loopback import QuietHandler, serve_forever


def serve(folder):
    class Handler(QuietHandler):
        def do_GET(self):
            self.log_request_path(folder)
            if self.answer_by_mode(folder, "text/plain; charset=utf-8") == "hang":
                time.sleep(120)

    serve_forever(Handler)


if __name__ == "__main__":
    serve(sys.argv[2])
