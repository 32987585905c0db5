#!/usr/bin/env python3
"""Loopback stand-in for the web site's report page, and the parser the tests
read the saved requests with.

  report_server.py serve DIR   serves on 127.0.0.1 (a free port, printed as the
                               first line "port N"); each request is saved as
                               DIR/request-N.body with DIR/request-N.type (its
                               Content-Type). DIR/mode.txt says how to answer:
                               first line "ok", "500", "close" or "empty", the
                               rest is the answer's body.
  report_server.py parse BODY TYPE
                               prints the multipart body's parts as JSON, in
                               order: name, filename, content_type, charset,
                               encoding, size, text (UTF-8 parts).
"""
import email
import email.policy
import json
import os
import sys

from loopback import QuietHandler, serve_forever


def serve(folder):
    counter = [0]

    class Handler(QuietHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            counter[0] += 1
            base = os.path.join(folder, "request-%d" % counter[0])
            with open(base + ".type", "w") as f:
                f.write(self.headers.get("Content-Type", ""))
            with open(base + ".path", "w") as f:
                f.write(self.path)
            with open(base + ".body", "wb") as f:
                f.write(body)
            self.answer_by_mode(folder, "text/html; charset=utf-8", modes_with_empty=True)

    serve_forever(Handler, threading=False)


def parse(body_file, content_type):
    with open(body_file, "rb") as f:
        body = f.read()
    raw = b"Content-Type: " + content_type.encode("ascii") + b"\r\nMIME-Version: 1.0\r\n\r\n" + body
    message = email.message_from_bytes(raw, policy=email.policy.compat32)
    parts = []
    for part in message.get_payload():
        payload = part.get_payload(decode=True) or b""
        item = {
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_param("filename", header="content-disposition"),
            "content_type": part.get("Content-Type", ""),
            "charset": part.get_content_charset(),
            "encoding": part.get("Content-Transfer-Encoding"),
            "size": len(payload),
        }
        if item["charset"] == "utf-8":
            item["text"] = payload.decode("utf-8")
        parts.append(item)
    print(json.dumps(parts))


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2])
    else:
        parse(sys.argv[2], sys.argv[3])
