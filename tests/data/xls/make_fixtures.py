#!/usr/bin/python3
"""Writes the small xls fixtures of the xls tests into this folder (outputs committed).

Producers:
  - LibreOffice through python3-uno: BIFF8 from an XlsxWriter workbook, plain and with
    a 1- and a 15-character password (LibreOffice writes standard RC4);
  - Gnumeric's ssconvert: BIFF7 ("Book" stream) and BIFF8;
  - gsf createole (512-byte sectors): hand-built streams in the mini stream, a "Book"
    only file, a stream named "WORKBOOK", an encrypted .xlsx's two streams;
  - python3-gi with gir1.2-gsf-1: a 4096-byte-sector file;
  - struct: plain BIFF2/3/4 streams and a plain BIFF8 stream, no container.
The 8 MB stream that needs a DIFAT is made by the tests at run time (gsf createole).
Run: /usr/bin/python3 tests/data/xls/make_fixtures.py
"""
import datetime
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../../tools"))
import lo_session  # noqa: E402

PASSWORDS = {"lo_pw1.xls": "x", "lo_pw15.xls": "abcdefghijklmn\u00e9", "lo_strings_pw.xls": "strings"}


def rec(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def biff8_stream(cells=3):
    """A minimal BIFF8 globals + one sheet: BOF, CODEPAGE, BOUNDSHEET, EOF, sheet BOF, NUMBERs, EOF."""
    bof_globals = struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x0006)
    bof_sheet = struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x0006)
    name = b"Sheet1"
    globals_ = rec(0x0809, bof_globals) + rec(0x0042, struct.pack("<H", 1200))
    boundsheet_len = 4 + 8 + 2 + len(name)
    sheet_offset = len(globals_) + boundsheet_len + 4
    globals_ += rec(0x0085, struct.pack("<IBBBB", sheet_offset, 0, 0, len(name), 0) + name)
    globals_ += rec(0x000A)
    sheet = rec(0x0809, bof_sheet)
    for r in range(cells):
        sheet += rec(0x0203, struct.pack("<HHHd", r, 0, 0, r + 0.5))
    sheet += rec(0x000A)
    return globals_ + sheet


def biff5_stream():
    bof = struct.pack("<HHHH", 0x0500, 0x0005, 0x0DBB, 0x07CC)
    return rec(0x0809, bof) + rec(0x0042, struct.pack("<H", 1252)) + rec(0x000A)


def plain_files():
    # BIFF2: BOF 0x0009 (version, type); BIFF3 0x0209 and BIFF4 0x0409 (version, type, build).
    label = b"abc"
    files = {
        "plain_biff2.xls": rec(0x0009, struct.pack("<HH", 0x0002, 0x0010))
        + rec(0x0004, struct.pack("<HH3sB", 0, 0, b"\0\0\0", len(label)) + label) + rec(0x000A),
        "plain_biff3.xls": rec(0x0209, struct.pack("<HHH", 0x0003, 0x0010, 0)) + rec(0x000A),
        "plain_biff4.xls": rec(0x0409, struct.pack("<HHH", 0x0004, 0x0010, 0)) + rec(0x000A),
        "plain_biff8.xls": biff8_stream(),
        "not_a_workbook.xls": b"this is plain text, not a workbook\n",
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


def gsf_files():
    gsf = shutil.which("gsf")
    if not gsf:
        print("gsf not installed: compound fixtures kept as committed")
        return
    with tempfile.TemporaryDirectory() as tmp:
        def make(out, streams):
            paths = []
            for sname, data in streams:
                p = os.path.join(tmp, sname)
                with open(p, "wb") as f:
                    f.write(data)
                paths.append(p)
            target = os.path.join(HERE, out)
            if os.path.exists(target):
                os.remove(target)
            subprocess.run([gsf, "createole", target] + paths, check=True, stdout=subprocess.DEVNULL)
            for p in paths:
                os.remove(p)
        # A small Workbook stream lands in the mini stream (below 4096 bytes).
        make("cfb_ministream.xls", [("Workbook", biff8_stream())])
        make("cfb_book_only.xls", [("Book", biff5_stream())])
        make("cfb_upper_workbook.xls", [("WORKBOOK", biff8_stream(400))])
        make("cfb_no_workbook.xls", [("Other", b"x" * 100)])
        # An encrypted .xlsx is a compound file with these two streams; the
        # bytes do not matter, only that there is no workbook stream.
        make("cfb_encrypted_package.xlsx", [("EncryptionInfo", struct.pack("<HHI", 4, 4, 0x40) + b"\0" * 60),
                                            ("EncryptedPackage", struct.pack("<Q", 1000) + bytes(range(256)) * 4)])


def gsf_4096():
    try:
        import gi
        gi.require_version("Gsf", "1")
        from gi.repository import Gsf
    except Exception as e:  # noqa: BLE001
        print("python3-gi with Gsf missing:", e)
        return
    path = os.path.join(HERE, "cfb_sector4096.xls")
    if os.path.exists(path):
        os.remove(path)
    sink = Gsf.OutputStdio.new(path)
    ole = Gsf.OutfileMSOle.new_full(sink, 4096, 64)
    for name, data in (("Workbook", biff8_stream(700)), ("Small", b"tiny stream")):
        child = ole.new_child(name, False)
        child.write(data)
        child.close()
    ole.close()


def xlsxwriter_source(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Data")
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    pct = wb.add_format({"num_format": "0.00%"})
    for r in range(200):
        ws.write_number(r, 0, r * 1.25)
        ws.write_string(r, 1, "text %d \u00e9" % (r % 17))
        ws.write_datetime(r, 2, datetime.datetime(2020, 1, 1) + datetime.timedelta(days=r), date)
        ws.write_number(r, 3, r / 1000.0, pct)
        ws.write_formula(r, 4, "=A%d*2" % (r + 1), None, r * 2.5)
    wb.add_worksheet("Second").write_string(0, 0, "second sheet")
    wb.close()


def strings_source(path):
    """Long and many shared strings, shared and array formulas, every result kind."""
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Strings")
    ws.write_string(0, 0, "a" * 10000)
    ws.write_string(1, 0, "\u0416\u4e2d" * 5000)
    ws.write_string(2, 0, ("x\u00e9" * 2500) + ("\u4e2dy" * 2500))
    ws.write_string(3, 0, "\u00e9" * 9000 + "\u20ac")
    for r in range(4, 1204):
        ws.write_string(r, 0, "string number %d \u00fc" % r)
        ws.write_string(r, 1, "\u0441\u0442\u0440\u043e\u043a\u0430 %d" % (r * 7))
    fx = wb.add_worksheet("Formulas")
    for r in range(50):
        fx.write_number(r, 0, r * 1.5)
        fx.write_number(r, 1, r - 10)
        fx.write_formula(r, 2, "=A%d+B%d*2" % (r + 1, r + 1))
        fx.write_formula(r, 3, "=IF(B%d>0,\"pos\",\"\")" % (r + 1))
        fx.write_formula(r, 4, "=B%d>0" % (r + 1))
        fx.write_formula(r, 5, "=1/B%d" % (r + 1))
    fx.write_array_formula("G1:G3", "{=A1:A3*2}")
    fx.write_array_formula("H1:H2", "{=B1:B2>0}")
    fx.write_formula(0, 8, "=NA()")
    fx.write_formula(1, 8, "=REPT(\"ab\",300)")
    wb.close()


def libreoffice_files():
    if not shutil.which("soffice"):
        print("LibreOffice not installed: LibreOffice fixtures kept as committed")
        return
    with tempfile.TemporaryDirectory() as tmp, lo_session.desktop("fixtures") as (desktop, prop):
        src = os.path.join(tmp, "source.xlsx")
        xlsxwriter_source(src)
        doc = lo_session.load(desktop, prop, src)
        outputs = [("lo_plain.xls", None)] + sorted((k, v) for k, v in PASSWORDS.items() if "strings" not in k)
        for name, password in outputs:
            lo_session.store(doc, prop, os.path.join(HERE, name), password)
        doc.close(True)
        strings = os.path.join(tmp, "strings.xlsx")
        strings_source(strings)
        doc = lo_session.load(desktop, prop, strings)
        doc.calculateAll()
        for name, password in (("lo_strings.xls", None), ("lo_strings_pw.xls", "strings")):
            lo_session.store(doc, prop, os.path.join(HERE, name), password)
        doc.close(True)


def ssconvert_files():
    if not shutil.which("ssconvert"):
        print("ssconvert not installed: Gnumeric fixtures kept as committed")
        return
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "source.xlsx")
        xlsxwriter_source(src)
        for name, exporter in (("gn_biff7.xls", "Gnumeric_Excel:excel_biff7"),
                               ("gn_biff8.xls", "Gnumeric_Excel:excel_biff8")):
            subprocess.run(["ssconvert", "-T", exporter, src, os.path.join(HERE, name)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        strings = os.path.join(tmp, "strings.xlsx")
        strings_source(strings)
        for name, exporter in (("gn_strings7.xls", "Gnumeric_Excel:excel_biff7"),
                               ("gn_strings8.xls", "Gnumeric_Excel:excel_biff8")):
            subprocess.run(["ssconvert", "--recalc", "-T", exporter, strings, os.path.join(HERE, name)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    plain_files()
    gsf_files()
    gsf_4096()
    ssconvert_files()
    libreoffice_files()
    with open(os.path.join(HERE, "passwords.tsv"), "w") as f:
        for name, password in sorted(PASSWORDS.items()):
            f.write("%s\t%s\n" % (name, password))
