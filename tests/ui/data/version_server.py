#!/usr/bin/env python3
"""Loopback stand-in for the web site's version page.

  version_server.py serve DIR   serves on 127.0.0.1 (a free port, printed as the
                                first line "port N"); each GET appends its path to
                                DIR/requests.txt. DIR/mode.txt says how to answer:
                                first line "ok", "500", "close" or "hang" (no
                                answer until the client gives up), the rest is the
                                answer's body.
"""
import http.server
import os
import socket
import sys
import time


def serve(folder):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            with open(os.path.join(folder, "requests.txt"), "a") as f:
                f.write(self.path + "\n")
            mode, answer = "ok", ""
            try:
                with open(os.path.join(folder, "mode.txt"), encoding="utf-8") as f:
                    mode, _, answer = f.read().partition("\n")
            except OSError:
                pass
            if mode == "close":
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if mode == "hang":
                time.sleep(120)
                return
            data = answer.encode("utf-8")
            self.send_response(500 if mode == "500" else 200)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    serve(sys.argv[2])
