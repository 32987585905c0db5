#!/usr/bin/python3
"""Writes the instant workbooks of tests/app/test_ImportDates.cpp at test time.

usage: make_instants.py OUT.xlsx OUT.xls

Each book has the sheets
  SecondsAM, SecondsPM  every whole second of 2024-03-04 (00:00:00 to 11:59:59,
                        12:00:00 to 23:59:59), shown yyyy-mm-dd hh:mm:ss
  Millis                12:00:00.000 to 12:00:00.999 of that day, shown
                        yyyy-mm-dd hh:mm:ss.000
with the columns ID (the second, or the millisecond, counted from the first
row's instant) and D15, D16, D17: the instant's serial as a writer keeping 15,
16 or 17 significant digits stores it (a Python writer's 00:00:16 is
45355.00018518518, a hair below the second). The .xlsx cells hold exactly
those digits; the .xls cells the double they read as. A day is split in two
sheets because a BIFF8 sheet holds 65,536 rows at most.
"""
import struct
import sys
import zipfile

DAY = 45355  # 2024-03-04


def digits(value, n):
    return "%.*g" % (n, value)


def sheets():
    out = {}
    for name, first, count, unit, fmt in (("SecondsAM", 0, 43200, 86400, "yyyy-mm-dd hh:mm:ss"),
                                          ("SecondsPM", 43200, 43200, 86400, "yyyy-mm-dd hh:mm:ss"),
                                          ("Millis", 0, 1000, 86400000, "yyyy-mm-dd hh:mm:ss.000")):
        base = 0.5 * unit if name == "Millis" else 0
        rows = []
        for i in range(first, first + count):
            exact = DAY + (base + i) / unit
            rows.append((i, [digits(exact, n) for n in (15, 16, 17)]))
        out[name] = (fmt, ["D15", "D16", "D17"], rows)
    return out


# ---- .xlsx: the parts written by hand, so that each cell holds its digits ----
# books: sheet name -> (number format, value column names, rows of (ID, value
# texts)); the tests import this module for books of their own. The number
# format may be a list, one format per value column; a value None is no cell.

def column_formats(book):
    fmt, columns = book[0], book[1]
    return list(fmt) if isinstance(fmt, (list, tuple)) else [fmt] * len(columns)


def all_formats(books):
    out = []
    for n in books:
        for f in column_formats(books[n]):
            if f not in out:
                out.append(f)
    return out

def col_name(c):
    name = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        name = chr(ord("A") + r) + name
    return name


def write_xlsx(path, books):
    names = list(books)
    unique = all_formats(books)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/styles.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
                   + "".join('<Override PartName="/xl/worksheets/sheet%d.xml" '
                             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                             % (i + 1) for i in range(len(names)))
                   + '</Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" '
                   'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                   + "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i + 1, i + 1)
                             for i, n in enumerate(names))
                   + '</sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   + "".join('<Relationship Id="rId%d" '
                             'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                             'Target="worksheets/sheet%d.xml"/>' % (i + 1, i + 1) for i in range(len(names)))
                   + '<Relationship Id="rId%d" '
                     'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
                     'Target="styles.xml"/></Relationships>' % (len(names) + 1))
        z.writestr("xl/styles.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                   '<numFmts count="%d">' % len(unique)
                   + "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % (164 + i, f) for i, f in enumerate(unique))
                   + '</numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
                     '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
                     '<borders count="1"><border/></borders>'
                     '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
                     '<cellXfs count="%d"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
                   % (len(unique) + 1)
                   + "".join('<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
                             % (164 + i) for i in range(len(unique)))
                   + '</cellXfs></styleSheet>')
        for i, n in enumerate(names):
            fmt, columns, rows = books[n]
            styles = [1 + unique.index(f) for f in column_formats(books[n])]
            parts = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                     '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
                     '<row r="1">'
                     + "".join('<c r="%s1" t="inlineStr"><is><t>%s</t></is></c>' % (col_name(c), h)
                               for c, h in enumerate(["ID"] + columns))
                     + '</row>']
            for r, (ident, values) in enumerate(rows, start=2):
                parts.append('<row r="%d"><c r="A%d"><v>%d</v></c>' % (r, r, ident)
                             + "".join('<c r="%s%d" s="%d"><v>%s</v></c>' % (col_name(c), r, styles[c - 1], v)
                                       for c, v in enumerate(values, start=1) if v is not None)
                             + '</row>')
            parts.append('</sheetData></worksheet>')
            z.writestr("xl/worksheets/sheet%d.xml" % (i + 1), "".join(parts))


# ---- .xls: a plain BIFF8 workbook in a compound file ----

def rec(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def ustr16(text):
    return struct.pack("<HB", len(text), 0) + text.encode("latin-1")


def xf(fmt, style):
    # font 0, the format, a style XF or a cell XF (locked, parent 0).
    kind = 0xFFF5 if style else 0x0001
    used = 0 if style else 0xFC
    return rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, fmt, kind, 0x20, 0, 0, used, 0, 0, 0x20C0))


def write_xls(path, books):
    names = list(books)
    unique = all_formats(books)
    strings = ["ID"]
    for n in names:
        strings += [h for h in books[n][1] if h not in strings]
    out = [rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6)),
           rec(0x0042, struct.pack("<H", 1200)), rec(0x0022, struct.pack("<H", 0))]
    font = rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + struct.pack("<BB", 5, 0)
               + b"Arial")
    out += [font] * 4
    for i, f in enumerate(unique):
        out.append(rec(0x041E, struct.pack("<H", 164 + i) + ustr16(f)))
    out += [xf(0, True)] * 15 + [xf(0, False)]
    out += [xf(164 + i, False) for i in range(len(unique))]
    out.append(rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF)))
    bound_at = []
    for n in names:
        bound_at.append(sum(len(r) for r in out))
        out.append(rec(0x0085, struct.pack("<IBB", 0, 0, 0) + struct.pack("<BB", len(n), 0) + n.encode()))
    out.append(rec(0x00FC, struct.pack("<II", len(strings) * len(names), len(strings))
                   + b"".join(ustr16(s) for s in strings)))
    out.append(rec(0x000A))
    stream = bytearray(b"".join(out))
    offsets = []
    for n in names:
        fmt, columns, rows = books[n]
        styles = [16 + unique.index(f) for f in column_formats(books[n])]
        offsets.append(len(stream))
        body = [rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6)),
                rec(0x0200, struct.pack("<IIHHH", 0, len(rows) + 1, 0, len(columns) + 1, 0))]
        body += [rec(0x00FD, struct.pack("<HHHI", 0, c, 15, strings.index(h)))
                 for c, h in enumerate(["ID"] + columns)]
        for r, (ident, values) in enumerate(rows, start=1):
            body.append(rec(0x0203, struct.pack("<HHHd", r, 0, 15, float(ident))))
            for c, v in enumerate(values, start=1):
                if v is None:
                    continue
                body.append(rec(0x0203, struct.pack("<HHHd", r, c, styles[c - 1], float(v))))
        body.append(rec(0x000A))
        stream += b"".join(body)
    for at, offset in zip(bound_at, offsets):
        struct.pack_into("<I", stream, at + 4, offset)
    write_cfb(path, bytes(stream))


def write_cfb(path, workbook):
    # 512-byte sectors: the FAT sectors first (at most 109, named in the
    # header), then the directory, then the stream.
    data = workbook + b"\0" * (max(4096, -(-len(workbook) // 512) * 512) - len(workbook))
    sectors = len(data) // 512
    fat_sectors = 1
    while fat_sectors * 128 < fat_sectors + 1 + sectors:
        fat_sectors += 1
    if fat_sectors > 109:
        raise SystemExit("workbook stream too large for a header-only FAT")
    directory_at = fat_sectors
    stream_at = fat_sectors + 1
    fat = [0xFFFFFFFD] * fat_sectors + [0xFFFFFFFE]
    fat += [stream_at + i + 1 for i in range(sectors - 1)] + [0xFFFFFFFE]
    fat += [0xFFFFFFFF] * (fat_sectors * 128 - len(fat))
    header = bytearray(512)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<IIIIIII", header, 40, 0, fat_sectors, directory_at, 0, 4096, 0xFFFFFFFE, 0)
    struct.pack_into("<II", header, 68, 0xFFFFFFFE, 0)
    for i in range(109):
        struct.pack_into("<I", header, 76 + 4 * i, i if i < fat_sectors else 0xFFFFFFFF)

    def entry(name, kind, child, start, size):
        e = bytearray(128)
        raw = name.encode("utf-16-le")
        e[0:len(raw)] = raw
        struct.pack_into("<HBB", e, 64, len(raw) + 2, kind, 1)
        struct.pack_into("<III", e, 68, 0xFFFFFFFF, 0xFFFFFFFF, child)
        struct.pack_into("<II", e, 116, start, size)
        return bytes(e)

    directory = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry("Workbook", 2, 0xFFFFFFFF, stream_at, len(data))
    directory += bytes(128) * 2
    with open(path, "wb") as f:
        f.write(bytes(header) + struct.pack("<%dI" % len(fat), *fat) + directory + data)


def main():
    books = sheets()
    write_xlsx(sys.argv[1], books)
    write_xls(sys.argv[2], books)


if __name__ == "__main__":
    main()
