#!/usr/bin/python3
"""Reference answers for the xlsx reader tests, from Python's own zipfile and expat.

  files <corpus_dir>           xlsx files of the corpus (kind xlsx, outside robustness/)
  zip <file>...                name, size, CRC-32 of every entry
  variants <file> <out_dir>    the file rewritten: streamed (data descriptors),
                               with a long comment, as ZIP64, cut before the directory
  events <file>...             XML events of every XML entry (text only directly after a
                               start tag, whitespace-only text kept)
"""
import io
import os
import sys
import zipfile
import zlib
import xml.parsers.expat


def files(corpus):
    with open(os.path.join(corpus, "manifest.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) > 4 and cols[4] == "xlsx" and not cols[0].startswith("robustness/"):
                print(cols[0])


def zip_listing(path):
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            data = z.read(info)
            print("%s\t%d\t%08x" % (info.filename, len(data), zlib.crc32(data) & 0xFFFFFFFF))


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.buf = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buf += b
        return len(b)


def variants(path, out):
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i)) for i in z.infolist()]
    base = os.path.basename(path)
    # Streamed: an unseekable target makes zipfile write data descriptors.
    pipe = Unseekable()
    with zipfile.ZipFile(pipe, "w", zipfile.ZIP_DEFLATED) as w:
        for info, data in entries:
            w.writestr(info.filename, data)
    with open(os.path.join(out, base + ".stream.zip"), "wb") as f:
        f.write(pipe.buf)
    # Cut before the central directory: only the local headers remain.
    cut = bytes(pipe.buf)
    first_cd = cut.find(b"PK\x01\x02")
    with open(os.path.join(out, base + ".cut.zip"), "wb") as f:
        f.write(cut[:first_cd])
    for name, kw in (("comment", {}), ("zip64", {"force_zip64": True})):
        with zipfile.ZipFile(os.path.join(out, base + "." + name + ".zip"), "w", zipfile.ZIP_DEFLATED) as w:
            for info, data in entries:
                with w.open(info.filename, "w", **kw) as e:
                    e.write(data)
            if name == "comment":
                w.comment = b"c" * 65000


def events(path):
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            name = info.filename
            if not (name.endswith(".xml") or name.endswith(".rels") or name.endswith(".vml")):
                continue
            data = z.read(info)
            try:
                text = entry_events(data)
            except xml.parsers.expat.ExpatError:
                continue  # not well-formed: no reference answer
            sys.stdout.write("## " + name + "\n" + text)


def entry_events(data):
    out = []
    pending = [None]  # text collected right after a start tag

    def flush():
        if pending[0] is not None and pending[0] != "":
            out.append("T " + esc(pending[0]))
        pending[0] = None

    def start(name, attrs):
        flush()
        out.append("S " + name)
        for i in range(0, len(attrs), 2):
            out.append("A " + attrs[i] + "=" + esc(attrs[i + 1]))
        pending[0] = ""

    def end(name):
        flush()
        out.append("E " + name)

    def chars(text):
        if pending[0] is not None:
            pending[0] += text

    def other(*args):
        flush()

    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    p.CommentHandler = other
    p.ProcessingInstructionHandler = other
    p.Parse(data, True)
    return "".join(line + "\n" for line in out)


def esc(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "files":
        files(sys.argv[2])
    elif cmd == "zip":
        for path in sys.argv[2:]:
            sys.stdout.write("#### " + path + "\n")
            sys.stdout.flush()
            zip_listing(path)
            sys.stdout.flush()
    elif cmd == "variants":
        variants(sys.argv[2], sys.argv[3])
    elif cmd == "events":
        for path in sys.argv[2:]:
            sys.stdout.write("#### " + path + "\n")
            events(path)
