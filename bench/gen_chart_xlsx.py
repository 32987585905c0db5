#!/usr/bin/python3
"""XlsxWriter workbooks for the chart benchmarks.

Usage: gen_chart_xlsx.py OUT.xlsx big N   -> one line chart over N rows: its
         category cache (c:strCache) and value cache (c:numCache) hold N points
       gen_chart_xlsx.py OUT.xlsx many N  -> N sheets with one column chart each"""
import sys

import xlsxwriter


def main():
    out, mode, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    wb = xlsxwriter.Workbook(out)
    if mode == "big":
        ws = wb.add_worksheet("Data")
        for i in range(n):
            ws.write_string(i, 0, "r%d" % i)
            ws.write_number(i, 1, i * 0.5)
        c = wb.add_chart({"type": "line"})
        c.add_series({"categories": ["Data", 0, 0, n - 1, 0], "values": ["Data", 0, 1, n - 1, 1]})
        ws.insert_chart("D2", c)
    else:
        for s in range(n):
            ws = wb.add_worksheet("S%d" % s)
            for i in range(10):
                ws.write_row(i, 0, ["c%d" % i, i, i * 2])
            c = wb.add_chart({"type": "column"})
            for col in (1, 2):
                c.add_series({"categories": [ws.name, 0, 0, 9, 0], "values": [ws.name, 0, col, 9, col]})
            ws.insert_chart("E2", c)
    wb.close()


if __name__ == "__main__":
    main()
