#!/usr/bin/python3
"""Peer of xlsdump for the xls tests: the same JSON lines from other implementations.

  xls_peer.py cfb FILE...                  olefile's entries (a "file" line before each)
  xls_peer.py cat FILE STREAM              olefile's bytes of the stream to stdout
  xls_peer.py cathash FILE...              MD5 of every stream olefile reads, per file
  xls_peer.py records [--data] FILE        records of the olefile stream (or plain file)
  xls_peer.py records-many FILE...         the same for many files, each after a "file" line
  xls_peer.py decrypt PASSWORD|- FILE OUT  msoffcrypto-tool's decrypted copy ("-": the
                                           default password)
  xls_peer.py version FILE...              xlrd's BIFF version of each file
  xls_peer.py externs FILE                 the SUPBOOK, EXTERNNAME and EXTERNSHEET tables of the
                                           globals, read with struct (one JSON line each)
  xls_peer.py rk                           reads u32 values on stdin, prints xlrd's RK value
                                           of each as repr()

Runs with /usr/bin/python3 and Debian's python3-olefile, python3-msoffcrypto-tool and
python3-xlrd.
"""
import io
import json
import struct
import sys

import olefile


def cfb_lines(path):
    ole = olefile.OleFileIO(path)
    try:
        yield json.dumps({"sector_size": ole.sectorsize})
        entries = []
        for parts in ole.listdir(streams=True, storages=True):
            name = "/".join(parts)
            kind = ole.get_type(parts)
            if kind == olefile.STGTY_STREAM:
                entries.append((name, "stream", ole.get_size(parts)))
            elif kind == olefile.STGTY_STORAGE:
                entries.append((name, "storage", 0))
        for name, kind, size in sorted(entries):
            yield json.dumps({"path": name, "type": kind, "size": size})
    finally:
        ole.close()


def workbook_stream(path_or_bytes):
    data = path_or_bytes
    if isinstance(path_or_bytes, str):
        with open(path_or_bytes, "rb") as f:
            data = f.read()
    if not data.startswith(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"):
        return data
    ole = olefile.OleFileIO(io.BytesIO(data))
    try:
        for name in ("Workbook", "Book"):
            for parts in ole.listdir():
                if len(parts) == 1 and parts[0].upper() == name.upper():
                    return ole.openstream(parts).read()
        raise SystemExit("The file is not an Excel workbook")
    finally:
        ole.close()


BOF_IDS = (0x0009, 0x0209, 0x0409, 0x0809)


def record_lines(stream, with_data):
    pos = 0
    number = 0
    substream = -1
    while len(stream) - pos >= 4:  # fewer bytes after the last record are padding
        rid, length = struct.unpack_from("<HH", stream, pos)
        if length > len(stream) - pos - 4:
            raise SystemExit("record %d runs past the end" % number)
        if rid in BOF_IDS or substream < 0:
            substream += 1
        obj = {"substream": substream, "number": number, "offset": pos, "id": rid, "length": length}
        if with_data:
            obj["data"] = stream[pos + 4:pos + 4 + length].hex()
        yield json.dumps(obj, ensure_ascii=False)
        pos += 4 + length
        number += 1


def _body(data, pos, count):
    wide = data[pos] & 1
    n = count * (2 if wide else 1)
    raw = data[pos + 1:pos + 1 + n]
    text = raw.decode("utf-16-le") if wide else raw.decode("latin-1")
    return text, pos + 1 + n


def extern_lines(stream):
    pos, books = 0, -1
    while len(stream) - pos >= 4:
        rid, length = struct.unpack_from("<HH", stream, pos)
        d = stream[pos + 4:pos + 4 + length]
        if rid == 0x000A:  # EOF of the globals
            break
        if rid == 0x01AE:
            books += 1
            tabs, second = struct.unpack_from("<HH", d, 0)
            obj = {"supbook": books, "tabs": tabs}
            if second in (0x0401, 0x3A01):
                obj.update({"marker": second, "path": [], "sheets": []})
            else:
                path, p = _body(d, 4, second)
                sheets = []
                for _ in range(tabs):
                    (n,) = struct.unpack_from("<H", d, p)
                    name, p = _body(d, p + 2, n)
                    sheets.append(name)
                obj.update({"marker": 0, "path": [ord(c) for c in path], "sheets": sheets})
            yield json.dumps(obj, ensure_ascii=False)
        elif rid == 0x0023:
            (options,) = struct.unpack_from("<H", d, 0)
            name, _ = _body(d, 7, d[6])
            yield json.dumps({"externname": books, "options": options, "name": name}, ensure_ascii=False)
        elif rid == 0x0017:
            (n,) = struct.unpack_from("<H", d, 0)
            for i in range(n):
                sb, first, last = struct.unpack_from("<HHH", d, 2 + 6 * i)
                yield json.dumps({"externsheet": i, "supbook": sb, "first": first, "last": last})
        pos += 4 + length


def main(argv):
    mode = argv[1]
    if mode == "cfb":
        for path in argv[2:]:
            print(json.dumps({"file": path}))
            try:
                for line in cfb_lines(path):
                    print(line)
            except Exception as e:  # olefile refuses: say so, the test decides
                print(json.dumps({"error": str(e)}))
    elif mode == "externs":
        for line in extern_lines(workbook_stream(argv[2])):
            print(line)
    elif mode == "cat":
        ole = olefile.OleFileIO(argv[2])
        sys.stdout.buffer.write(ole.openstream(argv[3]).read())
    elif mode == "cathash":
        import hashlib
        for path in argv[2:]:
            print(json.dumps({"file": path}))
            try:
                ole = olefile.OleFileIO(path)
                for parts in sorted(ole.listdir(streams=True, storages=False)):
                    digest = hashlib.md5(ole.openstream(parts).read()).hexdigest()
                    print(json.dumps({"path": "/".join(parts), "md5": digest}))
                ole.close()
            except Exception as e:  # noqa: BLE001
                print(json.dumps({"error": str(e)}))
    elif mode == "records-many":
        for path in argv[2:]:
            print(json.dumps({"file": path}))
            try:
                for line in list(record_lines(workbook_stream(path), False)):
                    print(line)
            except BaseException as e:  # noqa: BLE001
                print(json.dumps({"error": str(e)}))
    elif mode == "records":
        with_data = "--data" in argv
        path = [a for a in argv[2:] if a != "--data"][0]
        for line in record_lines(workbook_stream(path), with_data):
            print(line)
    elif mode == "decrypt":
        import msoffcrypto
        password = "VelvetSweatshop" if argv[2] == "-" else argv[2]
        with open(argv[3], "rb") as f:
            office = msoffcrypto.OfficeFile(f)
            office.load_key(password=password)
            with open(argv[4], "wb") as out:
                office.decrypt(out)
    elif mode == "version":
        import xlrd
        for path in argv[2:]:
            try:
                book = xlrd.open_workbook(path, on_demand=True, logfile=open("/dev/null", "w"))
                print(json.dumps({"file": path, "biff_version": book.biff_version}))
            except Exception as e:
                print(json.dumps({"file": path, "error": str(e)}))
    elif mode == "rk":
        from xlrd.sheet import unpack_RK
        for line in sys.stdin:
            if line.strip():
                print(repr(unpack_RK(struct.pack("<I", int(line)))))
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv)
