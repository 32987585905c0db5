#!/usr/bin/python3
"""Writes the date-cell import workbooks: dates.xlsx, dates1904.xlsx and dates.xls.

Each sheet is one case of tests/app/test_ImportDates.cpp: a header row "ID", "V"
and rows of IDs 1, 2, ... with one value each. The date sheets hold cells that
hold a date or a time under many number formats (every day 12 or less, so that
a reader of the shown texts cannot tell the day from the month); the text
sheets (xlsx only) hold date texts, number texts and a duration. dates1904.xlsx
holds the date sheets in the 1904 date system. Each book has a "DayZero" sheet
of its own date system. XlsxWriter writes the .xlsx books; the
.xls book is written here as a plain BIFF8 workbook in a compound file (no
spreadsheet application is needed). Run with Debian's python3 in this folder;
the outputs are committed.
"""
import datetime
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def d(y, m, day, hh=0, mi=0, ss=0):
    return datetime.datetime(y, m, day, hh, mi, ss)


def t(hh, mi, ss):
    return datetime.time(hh, mi, ss)


# name -> rows of (value, number format); value None is an empty cell.
DATE_SHEETS = {
    "Mixed": [(d(2024, 3, 4), "dd/mm/yyyy"), (d(2024, 12, 1), "d/m/yyyy"), (d(2024, 1, 5), "mm/dd/yyyy"),
              (d(2023, 11, 10), "yyyy-mm-dd"), (d(2024, 2, 12), "mmm d, yyyy"),
              (d(2024, 7, 8), "dddd, mmmm d, yyyy")],
    "DayFirst": [(d(2024, 3, 4), "dd/mm/yyyy"), (d(2024, 12, 1), "dd/mm/yyyy"), (d(2024, 1, 5), "dd/mm/yyyy"),
                 (d(2023, 11, 10), "dd/mm/yyyy")],
    "Stamps": [(d(2024, 3, 4, 13, 14, 15), "dd/mm/yyyy hh:mm"), (d(2024, 12, 1, 8, 9, 10), "d/m/yyyy h:mm:ss"),
               (d(2024, 1, 5), "mm/dd/yyyy")],
    "Times": [(t(13, 14, 15), "h:mm:ss AM/PM"), (t(1, 2, 3), "hh:mm"), (t(23, 59, 59), "h:mm AM/PM")],
    "YearMonth": [(d(2024, 3, 15), "yyyy-mm"), (d(2023, 11, 30), "yyyy-mm")],
    "Flags": [(True, None), (None, None), (False, None)],
    # 4 March 2024 in formats a month-first or day-first mask reads otherwise or not at all.
    "Foreign": [(d(2024, 3, 4), "d/m/yy"), (d(2024, 3, 4), "dd.mm.yyyy"), (d(2024, 3, 4), "mmmm d, yyyy")],
    # Years a two-digit-year mask reads in another century, and one it reads right.
    "TwoDigitYears": [(d(1949, 12, 31), "mm/dd/yy"), (d(1930, 1, 1), "mm/dd/yy"), (d(2024, 3, 4), "mm/dd/yy")],
    # One minute, shown as minutes and seconds.
    "Minute": [(t(0, 1, 0), "mm:ss.0"), (t(13, 14, 15), "hh:mm:ss")],
    # Texts of three forms and a date cell, for "Detect Per Record".
    "PerRecord": [("2024-03-04", None), ("03/05/2024", None), ("6 Mar 2024", None), (d(2024, 3, 7), "dd/mm/yyyy"),
                  ("no date", None)],
    # A time with a fraction of a second, shown with it.
    "Fraction": [(datetime.time(13, 14, 15, 250000), "hh:mm:ss.000")],
    # A date shown with its month's whole name.
    "MonthName": [(d(2024, 3, 4), "mmmm dd, yyyy")],
}

# Sheets of one book only.
DAY_ZERO_1900 = {
    # Serial 0 under a date format shows 1900-01-00, no day.
    "DayZero": [(0, "yyyy-mm-dd"), (d(2024, 3, 4), "yyyy-mm-dd")],
}
DAY_ZERO_1904 = {
    # Serial 0 and 0.5 under date formats: 1904-01-01, and its noon.
    "DayZero": [(d(1904, 1, 1), "yyyy-mm-dd"), (d(1904, 1, 1, 12), "yyyy-mm-dd hh:mm")],
}

# The texts of the mask-part comparison, in its order.
PART_TEXTS = [
    "2024-03-04", "3/4/2024", "04/03/75", "04 March 2024", "Mon 04/03/2024",
    "2024-03-04 13:14:15", "2024-03-04 12:30:00", "12:30:00", "2024-03-04 12:30:00 PM", "2024-03-04 12:30:00 AM",
    "01:30 PM", "13:14:15.5", "13:14:15.25", "13:14:15.125", "2024-03-04 13:14:15.125000",
    "13:14:15.1250000", "13:14:15.125000000", "13:14:15.5", "2024-03-04 13:14:15 +05:00", "2024-03-04 13:14:15 GMT",
    "2024-03-04T13:14:15Z", "Mar 4 2024 1:30PM",
]

TEXT_SHEETS = {
    "StampTexts": [("2024-02-29", None), ("2024-03-01", None), ("2024-03-02 13:14:15", None),
                   ("2024-03-03 13:14", None)],
    "TwoFormats": [(d(2024, 2, 29), "yyyy-mm-dd"), (d(2024, 3, 1), "mmm d, yyyy")],
    "Duration": [(d(2024, 3, 4), "dd/mm/yyyy"), (d(2024, 12, 1), "dd/mm/yyyy"), (1.5, "[h]:mm")],
    # A sign stands once; NaN is no number.
    "Numbers": [("7", None), ("+-5", None), ("-+5", None), ("--5", None), ("NaN", None), ("-Infinity", None),
                ("-5", None)],
    # Texts at the edges of their masks: three fraction digits, a zone, and
    # texts that show fewer digits or parts than their masks ask.
    "FractionText": [("13:14:15.123", None)],
    "ZoneText": [("2024-03-04 13:14:15 +05:00", None)],
    "ShortTexts": [("04/03/2024", None), ("1/5/24", None), ("00/01/2024", None), ("4/3/2024", None)],
    "MonText": [("4-Mar-24", None), ("04-Mar-2024", None)],
    "ZeroText": [("0000-00-00", None), ("2024-03-04", None)],
    # Serial numbers as General cells: a date and time, a date, a time of day.
    "Serials": [(43831.5, None), (43831, None), (0.25, None)],
    # An hour of a mask without AM or PM: a date cell whose shown text the
    # mask reads.
    "HourCell": [(d(2024, 3, 4, 12, 30), "yyyy-mm-dd hh:mm:ss")],
    # A time of day three ways: a text, a cell holding the time alone, and a
    # cell holding a date and time, which a time-only mask does not read.
    "TimeOnly": [("13:14:15", None), (t(13, 14, 15), "hh:mm:ss"), (d(2024, 3, 4, 13, 14, 15), "yyyy-mm-dd hh:mm:ss")],
    # One text a row, for one mask part each (tests/app/test_ImportDates.cpp
    # picks the row).
    "PartTexts": [(text, None) for text in PART_TEXTS],
}


def write_xlsx(path, sheets, date_1904):
    import xlsxwriter  # here, so that the BIFF8 writer is imported without it

    wb = xlsxwriter.Workbook(path, {"date_1904": date_1904})
    wb.set_properties({"created": datetime.datetime(2024, 1, 1)})
    formats = {}
    for name, rows in sheets.items():
        ws = wb.add_worksheet(name)
        ws.write_string(0, 0, "ID")
        ws.write_string(0, 1, "V")
        for i, (value, fmt) in enumerate(rows, start=1):
            ws.write_number(i, 0, i)
            f = None
            if fmt:
                f = formats.setdefault(fmt, wb.add_format({"num_format": fmt}))
            if value is None:
                continue
            if isinstance(value, bool):
                ws.write_boolean(i, 1, value)
            elif isinstance(value, (datetime.datetime, datetime.time)):
                ws.write_datetime(i, 1, value, f)
            elif isinstance(value, str):
                ws.write_string(i, 1, value)
            else:
                ws.write_number(i, 1, value, f)
    wb.close()


# ---- a plain BIFF8 workbook ------------------------------------------------

def rec(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def ustr16(text):
    return struct.pack("<HB", len(text), 0) + text.encode("latin-1")


def serial(value, date_1904):
    if isinstance(value, datetime.time):
        return (value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6) / 86400.0
    base = datetime.datetime(1904, 1, 1) if date_1904 else datetime.datetime(1899, 12, 30)
    delta = value - base
    return delta.days + (delta.seconds + delta.microseconds / 1e6) / 86400.0


def xf(font, fmt, style):
    # ifnt, ifmt, type/protection (style XF: 0xFFF5; cell XF: locked, parent 0),
    # alignment, rotation, indent, used attributes, borders, fill.
    kind = 0xFFF5 if style else 0x0001
    used = 0 if style else 0xFC
    return rec(0x00E0, struct.pack("<HHHBBBBIIH", font, fmt, kind, 0x20, 0, 0, used, 0, 0, 0x20C0))


def write_xls(path, sheets):
    # sheets: name -> rows of (value, number format), under the columns ID and V.
    write_biff8(path, {name: (["ID", "V"], [[(i, None), cell] for i, cell in enumerate(rows, start=1)])
                       for name, rows in sheets.items()})


class Text(str):
    """A text cell's text, where a plain str is a number's text."""


def write_biff8(path, sheets):
    """sheets: name -> (column names, rows); a row holds a cell (value, number
    format or None) a column. A value is None (an empty cell), a bool, a
    date or time (its 1900 serial), a Text (a text cell), or a number or a
    number's text. The number formats are numbered in the order they first
    stand; tests/data/app/make_instants.py writes its books through this too."""
    names = list(sheets)
    strings, styles = [], {}  # styles: each number format's cell XF
    for columns, rows in sheets.values():
        strings += [c for c in columns if c not in strings]
        for row in rows:
            strings += [v for v, _ in row if isinstance(v, Text) and v not in strings]
            for _, fmt in row:
                if fmt and fmt not in styles:
                    styles[fmt] = 16 + len(styles)
    fmts = list(styles)
    globals_ = [rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6)),
                rec(0x0042, struct.pack("<H", 1200)),
                rec(0x0022, struct.pack("<H", 0))]
    font = rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + struct.pack("<BB", 5, 0) + b"Arial")
    globals_ += [font] * 4
    for i, fmt in enumerate(fmts):
        globals_.append(rec(0x041E, struct.pack("<H", 164 + i) + ustr16(fmt)))
    globals_ += [xf(0, 0, True)] * 15 + [xf(0, 0, False)]
    for i in range(len(fmts)):
        globals_.append(xf(0, 164 + i, False))
    globals_.append(rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF)))  # the Normal style
    bound_at = []
    for name in names:
        bound_at.append(sum(len(r) for r in globals_))
        globals_.append(rec(0x0085, struct.pack("<IBB", 0, 0, 0) + struct.pack("<BB", len(name), 0) + name.encode()))
    sst = struct.pack("<II", len(strings) * len(names), len(strings)) + b"".join(ustr16(s) for s in strings)
    globals_.append(rec(0x00FC, sst))
    globals_.append(rec(0x000A))
    stream = bytearray(b"".join(globals_))
    offsets = []
    for name in names:
        columns, rows = sheets[name]
        offsets.append(len(stream))
        body = [rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6)),
                rec(0x0200, struct.pack("<IIHHH", 0, len(rows) + 1, 0, len(columns), 0))]
        body += [rec(0x00FD, struct.pack("<HHHI", 0, c, 15, strings.index(h))) for c, h in enumerate(columns)]
        for r, row in enumerate(rows, start=1):
            for c, (value, fmt) in enumerate(row):
                if value is None:
                    continue
                style = styles[fmt] if fmt else 15
                if isinstance(value, Text):
                    body.append(rec(0x00FD, struct.pack("<HHHI", r, c, 15, strings.index(value))))
                elif isinstance(value, bool):
                    body.append(rec(0x0205, struct.pack("<HHHBB", r, c, style, int(value), 0)))
                elif isinstance(value, (datetime.datetime, datetime.time)):
                    body.append(rec(0x0203, struct.pack("<HHHd", r, c, style, serial(value, False))))
                else:
                    body.append(rec(0x0203, struct.pack("<HHHd", r, c, style, float(value))))
        body.append(rec(0x000A))
        stream += b"".join(body)
    for at, offset in zip(bound_at, offsets):
        struct.pack_into("<I", stream, at + 4, offset)
    write_cfb(path, bytes(stream))


def write_cfb(path, workbook):
    # 512-byte sectors: the FAT sectors first (at most 109, named in the
    # header), then the directory, then the stream (at least 4096 bytes, so
    # that it stays out of the mini stream).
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
    with open(path, "wb") as out:
        out.write(bytes(header) + struct.pack("<%dI" % len(fat), *fat) + directory + data)


def main():
    write_xlsx(os.path.join(HERE, "dates.xlsx"), {**DATE_SHEETS, **TEXT_SHEETS, **DAY_ZERO_1900}, False)
    write_xlsx(os.path.join(HERE, "dates1904.xlsx"), {**DATE_SHEETS, **DAY_ZERO_1904}, True)
    write_xls(os.path.join(HERE, "dates.xls"), {k: v for k, v in DATE_SHEETS.items() if k != "PerRecord"})


if __name__ == "__main__":
    main()
