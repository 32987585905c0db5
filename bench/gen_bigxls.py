#!/usr/bin/python3
"""Deterministic xls benchmark workbooks: a 65,536 x 20 BIFF8 sheet (numbers, shared
strings, dates, percentages and a formula column) written by XlsxWriter and saved as
.xls by LibreOffice (python3-uno), plus the same saved with a password (RC4).

Usage: /usr/bin/python3 bench/gen_bigxls.py OUT.xls OUT_PASSWORD.xls [PASSWORD]
       (PASSWORD default "bench-password")
"""
import datetime
import os
import sys
import tempfile

import xlsxwriter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tools"))
import lo_session  # noqa: E402

ROWS = 65536
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]


def write_xlsx(path):
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    wb.set_properties({"created": datetime.datetime(2024, 1, 1)})
    ws = wb.add_worksheet("Data")
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    pct = wb.add_format({"num_format": "0.00%"})
    money = wb.add_format({"num_format": "#,##0.00"})
    base = datetime.datetime(2000, 1, 1)
    for r in range(ROWS):
        row = r + 1
        ws.write_number(r, 0, r)
        ws.write_number(r, 1, (r * 7919 % 100000) / 100.0, money)
        ws.write_string(r, 2, "%s %s" % (WORDS[r % 10], WORDS[(r // 10) % 10]))
        ws.write_datetime(r, 3, base + datetime.timedelta(days=r % 9000), date)
        ws.write_number(r, 4, (r % 1000) / 1000.0, pct)
        ws.write_formula(r, 5, "=A%d*2+B%d" % (row, row), None, r * 2 + (r * 7919 % 100000) / 100.0)
        for c in range(6, 20):
            if c % 3 == 0:
                ws.write_string(r, c, "%s-%d" % (WORDS[(r + c) % 10], (r * c) % 5000))
            else:
                ws.write_number(r, c, ((r + 1) * (c + 3)) % 1000003 / 7.0)
    wb.close()


def save_with_libreoffice(src, outputs):
    with lo_session.desktop("benchxls", start_seconds=60) as (desktop, prop):
        doc = lo_session.load(desktop, prop, src)
        for out, password in outputs:
            lo_session.store(doc, prop, out, password)
        doc.close(True)


def main():
    out, out_pw = sys.argv[1], sys.argv[2]
    password = sys.argv[3] if len(sys.argv) > 3 else "bench-password"
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "big.xlsx")
        write_xlsx(src)
        save_with_libreoffice(src, [(out, None), (out_pw, password)])


if __name__ == "__main__":
    main()
