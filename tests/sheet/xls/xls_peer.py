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
  xls_peer.py sheets FILE                  the BOUNDSHEET list read with struct, as
                                           xlsdump --sheets prints it
  xls_peer.py xlrdsheets FILE              xlrd's worksheet names and visibility
  xls_peer.py cells FILE                   xlrd's non-empty cells as xlsdump --cells prints
                                           them (sheet = BOUNDSHEET index; no kind prefix)
  xls_peer.py samecells OURS PEER          compares xlsdump --cells output with the peer's:
                                           numbers bit for bit, texts, booleans, error codes
  xls_peer.py corpus XLSDUMP CORPUSDIR     both comparisons for every BIFF2-8 file of the
                                           manifest, one JSON line per file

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
STATES = ("visible", "hidden", "veryhidden")
TYPES = {0: "worksheet", 1: "macrosheet", 2: "chart", 6: "vbmodule"}


def codec_of(codepage):
    if codepage in (1200, 367, 32769):
        return "cp1252"
    if codepage in (32768, 10000):
        return "mac_roman"
    return "cp%d" % codepage


def boundsheets(stream):
    """(name, visibility, type) of every BOUNDSHEET of the globals, in order."""
    pos = 0
    version = None
    codepage = 1252
    out = []
    first = True
    while len(stream) - pos >= 4:
        rid, length = struct.unpack_from("<HH", stream, pos)
        data = stream[pos + 4:pos + 4 + length]
        pos += 4 + length
        if first:
            first = False
            if rid != 0x0809:
                return [("Sheet1", 0, 0)]
            version = struct.unpack_from("<H", data, 0)[0]
            continue
        if rid == 0x000A:
            break
        if rid == 0x0042:
            codepage = struct.unpack_from("<H", data, 0)[0]
        elif rid == 0x0085:
            vis, typ, n = data[4] & 3, data[5], data[6]
            if version >= 0x0600:
                if data[7] & 1:
                    name = data[8:8 + 2 * n].decode("utf-16-le")
                else:
                    name = data[8:8 + n].decode("latin-1")
            else:
                name = data[7:7 + n].decode(codec_of(codepage), errors="replace")
            out.append((name, vis, typ))
    return out


def sheet_lines(stream):
    for i, (name, vis, typ) in enumerate(boundsheets(stream)):
        yield json.dumps({"index": i, "name": name, "state": STATES[vis],
                          "type": TYPES.get(typ, "type%d" % typ)})


def _mac_codecs(name):
    # xlrd names the Mac code pages by number; Python knows them by name.
    import codecs
    names = {"cp10000": "mac_roman", "cp10006": "mac_greek", "cp10007": "mac_cyrillic",
             "cp10029": "mac_latin2", "cp10079": "mac_iceland", "cp10081": "mac_turkish"}
    return codecs.lookup(names[name]) if name in names else None


def open_xlrd(path):
    import codecs
    import xlrd
    codecs.register(_mac_codecs)
    return xlrd.open_workbook(path, logfile=open("/dev/null", "w"))


def xlrd_sheet_lines(path):
    book = open_xlrd(path)
    for i, name in enumerate(book.sheet_names()):
        yield json.dumps({"name": name, "state": STATES[book.sheet_by_index(i).visibility]})


def xlrd_cell_lines(path):
    import xlrd
    stream = workbook_stream(path)
    bound = boundsheets(stream)
    worksheet_index = [i for i, (_, _, typ) in enumerate(bound) if typ == 0]
    book = open_xlrd(path)
    kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "number",
             xlrd.XL_CELL_BOOLEAN: "boolean", xlrd.XL_CELL_ERROR: "error"}
    for k in range(book.nsheets):
        sh = book.sheet_by_index(k)
        index = worksheet_index[k] if k < len(worksheet_index) else k
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                kind = kinds.get(cell.ctype)
                if kind is None:
                    continue
                value = cell.value
                if kind == "boolean":
                    value = bool(value)
                yield json.dumps({"sheet": index, "row": r, "col": c, "kind": kind, "value": value})


def load_cells(lines):
    cells = {}
    for line in lines:
        if not line.strip():
            continue
        o = json.loads(line)
        kind = o["kind"].replace("formula-", "")
        if kind in ("blank", "none"):
            continue
        cells[(o["sheet"], o["row"], o["col"])] = (kind, o["value"])
    return cells


def same_value(kind, a, b):
    if kind == "number":
        if a is None or b is None:
            return a is None and b is None
        return struct.pack("<d", float(a)) == struct.pack("<d", float(b))
    return a == b


def compare_cells(ours, peer):
    """Differences as readable lines (at most 20), and their count."""
    diffs = []
    for key in sorted(set(ours) | set(peer)):
        a, b = ours.get(key), peer.get(key)
        if a is None or b is None or a[0] != b[0] or not same_value(a[0], a[1], b[1]):
            diffs.append("%r: ours %r, peer %r" % (key, a, b))
    return diffs


def corpus(xlsdump, corpus_dir):
    import os
    import subprocess
    import tempfile
    with open(os.path.join(corpus_dir, "manifest.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    for row in rows:
        rel, kind, password = row[0], row[4], row[5]
        if not kind.startswith("xls-BIFF"):
            continue
        path = os.path.join(corpus_dir, rel)
        result = {"file": rel}
        args = [xlsdump]
        peer_path = path
        tmp = None
        try:
            if password:
                args += ["--password", "VelvetSweatshop" if password == "default" else password]
                tmp = tempfile.NamedTemporaryFile(suffix=".xls", delete=False)
                tmp.close()
                try:
                    import msoffcrypto
                    with open(path, "rb") as fin:
                        office = msoffcrypto.OfficeFile(fin)
                        office.load_key(password="VelvetSweatshop" if password == "default" else password)
                        with open(tmp.name, "wb") as out:
                            office.decrypt(out)
                    peer_path = tmp.name
                except Exception as e:  # noqa: BLE001
                    peer_path = None
                    result["peer"] = "no decrypted copy: %s" % e
            ours_sheets = subprocess.run([xlsdump, "--sheets"] + args[1:] + [path], capture_output=True, text=True)
            ours_cells = subprocess.run([xlsdump, "--cells"] + args[1:] + [path], capture_output=True, text=True)
            result["ours_rc"] = ours_cells.returncode
            if ours_cells.returncode != 0:
                result["ours"] = ours_cells.stderr.strip().splitlines()[-1] if ours_cells.stderr.strip() else "failed"
            if peer_path is None:
                print(json.dumps(result))
                continue
            try:
                stream = workbook_stream(peer_path)
                peer_sheets = list(sheet_lines(stream))
                if ours_sheets.returncode == 0:
                    result["sheets"] = "same" if ours_sheets.stdout.splitlines() == peer_sheets else "differ"
            except BaseException as e:  # noqa: BLE001
                result["peer"] = "struct: %s" % e
            try:
                peer_cells = load_cells(xlrd_cell_lines(peer_path))
                xs = list(xlrd_sheet_lines(peer_path))
                if ours_sheets.returncode == 0 and not kind.startswith("xls-BIFF4") and len(peer_sheets) > 0 \
                        and workbook_stream(peer_path)[:2] == b"\x09\x08":
                    ws = [json.loads(l) for l in ours_sheets.stdout.splitlines()]
                    ws = [json.dumps({"name": o["name"], "state": o["state"]}) for o in ws if o["type"] == "worksheet"]
                    result["xlrdsheets"] = "same" if ws == xs else "differ"
                if ours_cells.returncode == 0:
                    diffs = compare_cells(load_cells(ours_cells.stdout.splitlines()), peer_cells)
                    result["cells"] = "same" if not diffs else "%d differ" % len(diffs)
                    if diffs:
                        result["first"] = diffs[:3]
            except BaseException as e:  # noqa: BLE001
                result["peer"] = "xlrd: %s" % str(e).splitlines()[0] if str(e) else "xlrd: %r" % e
        finally:
            if tmp is not None:
                os.unlink(tmp.name)
        print(json.dumps(result), flush=True)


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
    elif mode == "sheets":
        for line in sheet_lines(workbook_stream(argv[2])):
            print(line)
    elif mode == "xlrdsheets":
        for line in xlrd_sheet_lines(argv[2]):
            print(line)
    elif mode == "cells":
        for line in xlrd_cell_lines(argv[2]):
            print(line)
    elif mode == "samecells":
        with open(argv[2], encoding="utf-8") as a, open(argv[3], encoding="utf-8") as b:
            diffs = compare_cells(load_cells(a), load_cells(b))
        for d in diffs[:20]:
            print(d)
        if diffs:
            raise SystemExit("%d cells differ" % len(diffs))
    elif mode == "corpus":
        corpus(argv[2], argv[3])
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv)
