"""What the loopback stand-in servers of the UI tests share: the mode file that
tells a server how to answer, the answers themselves, and starting on a free
port announced as the first output line "port N"."""
import http.server
import os
import socket


class QuietHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def log_request_path(self, folder):
        with open(os.path.join(folder, "requests.txt"), "a") as f:
            f.write(self.path + "\n")

    def answer_by_mode(self, folder, content_type, modes_with_empty=False):
        """Answers as DIR/mode.txt says: first line "ok", "500", "close" (the
        connection is dropped), "empty" (an empty 200 where the server allows it);
        the rest is the body. Returns the mode for modes the caller handles."""
        mode, answer = "ok", ""
        try:
            with open(os.path.join(folder, "mode.txt"), encoding="utf-8") as f:
                mode, _, answer = f.read().partition("\n")
        except OSError:
            pass
        if mode == "close":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return mode
        if mode not in ("ok", "500", "empty"):
            return mode
        data = b"" if (modes_with_empty and mode == "empty") else answer.encode("utf-8")
        self.send_bytes(data, content_type, 500 if mode == "500" else 200)
        return mode

    def send_bytes(self, data, content_type, status=200):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def serve_forever(handler, threading=True):
    cls = http.server.ThreadingHTTPServer if threading else http.server.HTTPServer
    server = cls(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()
