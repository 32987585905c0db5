#!/usr/bin/python3
"""Writes orders_head.tsv (run with /usr/bin/python3 gen_orders_head.py): the
header and first 10 rows of samples/orders.xlsx as openpyxl reads them, each
value written as the workbook shows it (the sample's formats: "0", "#,##0.00",
"yyyy-mm-dd" and text). The summary step's preview must show the same.
"""
import datetime
import os
import sys

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))


def shown(cell):
    v = cell.value
    if v is None:
        return ""
    if isinstance(v, datetime.datetime):
        if cell.number_format != "yyyy-mm-dd":
            raise SystemExit("unexpected date format %r" % cell.number_format)
        return v.strftime("%Y-%m-%d")
    if isinstance(v, (int, float)):
        fmt = cell.number_format
        if fmt == "#,##0.00":
            return "{:,.2f}".format(v)
        if fmt in ("0", "General"):
            return str(int(v)) if float(v).is_integer() else repr(v)
        raise SystemExit("unexpected number format %r" % fmt)
    return str(v)


def main(out):
    wb = openpyxl.load_workbook(os.path.join(HERE, "../../../../samples/orders.xlsx"))
    ws = wb["Orders"]
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        for row in ws.iter_rows(min_row=1, max_row=11):
            f.write("\t".join(shown(c) for c in row) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "orders_head.tsv"))
