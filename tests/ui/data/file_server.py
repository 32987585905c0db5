#!/usr/bin/env python3
"""Loopback file server for the URL step: serves the file given on the command
line at every path (first output line "port N"), and counts the requests in
DIR/requests.txt. A path holding "slow" sends the body in small pieces with
pauses, so that a download can be stopped."""
import http.server
import os
import sys
import time


def main(path, folder):
    data = open(path, "rb").read()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            with open(os.path.join(folder, "requests.txt"), "a") as f:
                f.write(self.path + "\n")
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                if "slow" in self.path:
                    for i in range(0, len(data), 4096):
                        self.wfile.write(data[i:i + 4096])
                        self.wfile.flush()
                        time.sleep(0.05)
                else:
                    self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
