#!/usr/bin/env python3
"""Loopback file server for the URL step: serves the file given on the command
line at every path (first output line "port N"), and counts the requests in
DIR/requests.txt. A path holding "slow" sends the body in small pieces with
pauses, so that a download can be stopped."""
import sys
import time

from loopback import QuietHandler, serve_forever


def main(path, folder):
    data = open(path, "rb").read()

    class Handler(QuietHandler):
        def do_GET(self):
            self.log_request_path(folder)
            try:
                if "slow" in self.path:
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    for i in range(0, len(data), 4096):
                        self.wfile.write(data[i:i + 4096])
                        self.wfile.flush()
                        time.sleep(0.05)
                else:
                    self.send_bytes(data, "application/octet-stream")
            except (BrokenPipeError, ConnectionResetError):
                pass

    serve_forever(Handler)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
