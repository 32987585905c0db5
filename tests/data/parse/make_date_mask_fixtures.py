#!/usr/bin/python3
"""Builds date_masks.tsv: sample texts for every date mask of the format list,
with the date-time Python reads from each text.

Columns: mask (as the detector table writes it), text, expected, skip.
expected is "YYYY-MM-DD HH:MM:SS.ffffff", or "HH:MM:SS.ffffff" for the masks
that hold a time only (their date part is a default that differs between
readers). A non-empty skip column says why the mask's texts cannot go through
the test database's TIMESTAMP_FORMAT (the compatibility function over
PostgreSQL's to_timestamp); such rows carry no expected value.

Samples have day > 12 and year > 31, so that no field can be read as another,
a two-digit year is one of the 2000s,
and seconds wherever the mask has them. Texts are read with
datetime.strptime; a zone is read and then dropped, because the zone text is
removed before the value is bound. Spreadsheet serials are read with
openpyxl's from_excel, rounded to the second as the serial masks bind whole
seconds.

Run:  /usr/bin/python3 tests/data/parse/make_date_mask_fixtures.py
Needs python3-openpyxl; the tests only read the committed output.
"""
import datetime
import os

from openpyxl.utils.datetime import from_excel

HERE = os.path.dirname(os.path.abspath(__file__))

MASKS = [
    "dd/mon/yyyy:hh24:mi:ss TZR", "mon dd yyyy hh:miAM", "mm/dd/yyyy", "yyyy.mm.dd", "dd/mm/yyyy",
    "dd.mm.yyyy", "dd-mm-yyyy", "dd mon yyyy", "mon dd, yyyy", "hh24:mi:ss", "mon dd yyyy hh:mi:ss:fffAM",
    "mm-dd-yyyy", "yyyy/mm/dd", "yyyymmdd", "yyyymmddhh24miss", "dd mon yyyy hh24:mi:ss:fff",
    "hh24:mi:ss:fff", "hh24:mi:ss AM", "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi", "yyyymmdd hh24:mi:ss",
    "yyyy-mm-dd hh24:mi:ss.f", "yyyy-mm-dd hh24:mi:ss.ff", "yyyy-mm-dd hh24:mi:ss.fff",
    "yyyy-mm-ddThh24:mi:ss.fff", "yyyy.mm.dd hh24:mi:ss.fff", "yyyy mm dd hh24:mi:ss", "mm/dd/yy",
    "yy.mm.dd", "dd/mm/yy", "dd.mm.yy", "dd-mm-yy", "dd mon yy", "mon dd, yy", "mm-dd-yy", "yy/mm/dd",
    "yymmdd", "yyyymm", "yyyy-mm", "mm/dd/yy hh:mi:ss AM", "yyyy-mm-dd", "dd/mm/yyyy hh24:mi:ss",
    "mm.dd.yyyy hh24.mi.ss", "yyyy/mm/dd hh24:mi", "dd/mm/yyyy hh24:mi", "dd-mon-yy",
    "yyyy/mm/dd AM hh:mi:ss", "yyyy-mm-dd AM hh:mi:ss", "yyyy-mm-dd-hh24.mi.ss.ffffff",
    "yyyy-mm-dd hh24:mi:ss.ffffff", "yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy-mm-dd hh24:mi:ss.fffffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffff TZR", "yyyy-mm-dd hh24:mi:ss.ffffffTZR", "dy, dd mon yyyy",
    "dy, dd mon yyyy hh24:mi:ss TZR", "dy mon dd yyyy hh24:mi:ss GMTTZR", "dy mon dd hh24:mi:ss TZR yyyy",
    "ISODate", "yyyy-mm-dd hh24:mi:ssTZR", "yyyy-mm-dd hh24:mi:ssZ", "yyyy-mm-ddThh24:mi:ssZ",
    "yyyy-mm-ddThh24:mi:ss.fffZ", "yyyy-mm-ddThh24:mi:ss.ffffffZ", "yyyy-mm-ddThh24:mi:ss.ffffff",
    "yyyy-mm-ddThh24:mi:ss", "yyyy-mm-ddThh24:mi:ssTZR", "yyyy-mm-ddThh24:mi:ss.fffTZR", "dd.mm.yyyy.",
    "dd.mm.yyyy. hh24:mi:ss", "dd.mm.yyyy hh24:mi:ss", "yyyy/mm/dd hh24:mi:ss", "mm/dd/yy hh24:mi:ss",
    "dd-mm-yy hh24:mi", "mm/dd/yyyy hh:mi:ss AM", "dd/mm/yyyy hh:mi:ss AM", "mm/dd/yy hh:mi AM",
    "dd/mm/yyyy hh24.mi", "yyyy_mm_dd_hh24:mi:ss", "yyyy_mm_dd hh24:mi:ss", "yyyy_mm_dd hh24_mi_ss",
    "yyyy:mm:dd", "yyyy:mm:dd hh24:mi:ss", "yyyy:mm:dd hh24:mi:ssTZR", "yyyy-mm-dd hh24:mi:ss UTC",
    "Excel Time", "Excel Date", "Excel DateTime",
]

# Patterns PostgreSQL's to_timestamp does not read: fractions of more than six
# digits (it knows FF1 to FF6), and a meridian indicator beside a 24-hour hour
# (it takes AM/PM for a 12-hour clock and refuses hour 17 or 0).
SKIPS = {
    "hh24:mi:ss AM": "HH24 with AM: PostgreSQL refuses a meridian indicator beside a 24-hour hour",
    "yyyy-mm-dd hh24:mi:ss.fffffff": "FF7: PostgreSQL reads fractions of up to six digits",
    "yyyy-mm-dd hh24:mi:ss.fffffffff": "FF9: PostgreSQL reads fractions of up to six digits",
    "yyyy-mm-dd hh24:mi:ss.fffffff TZR": "FF7: PostgreSQL reads fractions of up to six digits",
}

TIME_ONLY = {"hh24:mi:ss", "hh24:mi:ss:fff", "hh24:mi:ss AM", "Excel Time"}

# Two moments: an afternoon in a year past 2031 and the first minutes of the
# last day of a year before 1990 (a 12-hour clock then shows 12 AM).
SAMPLES = [
    dict(when=datetime.datetime(2043, 7, 25, 17, 42, 36, 123456), zone="+0530", fraction="123456789"),
    dict(when=datetime.datetime(1987, 12, 31, 0, 5, 7, 987654), zone="-08:00", fraction="987654321"),
]


def tokens(mask):
    """The mask's tokens, longest first, as (token, text) pairs."""
    order = ["yyyy", "hh24", "mon", "TZR", "GMT", "UTC", "yy", "mm", "dd", "dy", "hh", "mi", "ss", "AM"]
    i = 0
    while i < len(mask):
        if mask[i] == "f":
            n = 1
            while i + n < len(mask) and mask[i + n] == "f":
                n += 1
            yield "f" * n
            i += n
            continue
        for t in order:
            if mask.startswith(t, i):
                yield t
                i += len(t)
                break
        else:
            yield mask[i]
            i += 1


def sample(mask, s):
    """The text of the moment under the mask, and the strptime format reading it."""
    w = s["when"]
    hour12 = w.hour % 12 or 12
    text, fmt = [], []
    for t in tokens(mask):
        if t.startswith("f"):
            text.append(s["fraction"][:len(t)])
            fmt.append("%f")
            continue
        part = {
            "yyyy": (w.strftime("%Y"), "%Y"), "yy": (w.strftime("%y"), "%y"),
            "mm": (w.strftime("%m"), "%m"), "mon": (w.strftime("%b"), "%b"),
            "dd": (w.strftime("%d"), "%d"), "dy": (w.strftime("%a"), "%a"),
            "hh24": (w.strftime("%H"), "%H"), "hh": ("%02d" % hour12, "%I"),
            "mi": (w.strftime("%M"), "%M"), "ss": (w.strftime("%S"), "%S"),
            "AM": (w.strftime("%p"), "%p"), "TZR": (s["zone"], "%z"),
        }.get(t, (t, t.replace("%", "%%")))
        text.append(part[0])
        fmt.append(part[1])
    return "".join(text), "".join(fmt)


def serial_text(when):
    """The moment as a spreadsheet serial, written as a General cell shows it."""
    delta = when.replace(microsecond=0) - datetime.datetime(1899, 12, 30)
    return ("%.10f" % (delta.days + delta.seconds / 86400)).rstrip("0").rstrip(".")


def to_second(value):
    return (value + datetime.timedelta(microseconds=500000)).replace(microsecond=0)


def rows():
    for mask in MASKS:
        if mask in SKIPS:
            text, _ = sample(mask, SAMPLES[0])
            yield mask, text, "", SKIPS[mask]
            continue
        for s in SAMPLES:
            w = s["when"]
            if mask == "ISODate":
                inner, fmt = sample("yyyy-mm-ddThh24:mi:ss.fffZ", s)
                text, value = 'ISODate("%s")' % inner, datetime.datetime.strptime(inner, fmt)
            elif mask.startswith("Excel "):
                serial = serial_text(w)
                if mask == "Excel Date":
                    serial = serial.split(".")[0]
                elif mask == "Excel Time":
                    serial = "0." + serial.split(".")[1]
                text, value = serial, from_excel(float(serial))
                if isinstance(value, datetime.time):
                    value = datetime.datetime.combine(datetime.date(1900, 1, 1), value)
                value = to_second(value)
            else:
                text, fmt = sample(mask, s)
                value = datetime.datetime.strptime(text, fmt).replace(tzinfo=None)
                if "yy" in tokens(mask):
                    # A two-digit year is one of the 2000s, as the program
                    # reads it (strptime would put 87 in the 1900s).
                    value = value.replace(year=2000 + value.year % 100)
            expected = value.strftime("%H:%M:%S.%f" if mask in TIME_ONLY else "%Y-%m-%d %H:%M:%S.%f")
            yield mask, text, expected, ""


def main():
    with open(os.path.join(HERE, "date_masks.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("mask\ttext\texpected\tskip\n")
        for row in rows():
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
