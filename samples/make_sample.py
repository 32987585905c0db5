#!/usr/bin/python3
"""Writes the bundled sample workbook orders.xlsx (run with /usr/bin/python3).

Sheet "Orders" holds 300 order rows under a header row: texts, numbers with
display formats, dates, empty cells, "N/A" texts that the sample session loads
as NULL, and five rows that an import must reject (a quantity written as a
word, impossible dates). The output is deterministic: the same script gives the
same rows every time.
"""
import datetime
import os
import random
import sys

import xlsxwriter

ROWS = 300
REJECTED_QTY = {41, 177, 260}      # quantity written as a word
REJECTED_DATE = {99, 213}          # an impossible calendar date, typed as text

CUSTOMERS = ["Abbott & Sons", "Birchwood Ltd", "Café Müller", "Dunmore Supply",
             "Eastgate Traders", "Fjord Fisheries", "Greenleaf Co-op", "Harbour Lights"]
NOTES = ["rush order", "gift wrap", "call before delivery", "", "", ""]


def main(path):
    rnd = random.Random(20241212)
    wb = xlsxwriter.Workbook(path)
    # Keep the file byte-stable across runs.
    wb.set_properties({"created": datetime.datetime(2024, 12, 12, 9, 0, 0)})
    ws = wb.add_worksheet("Orders")
    bold = wb.add_format({"bold": True})
    date_fmt = wb.add_format({"num_format": "yyyy-mm-dd"})
    money_fmt = wb.add_format({"num_format": "#,##0.00"})
    int_fmt = wb.add_format({"num_format": "0"})
    for col, name in enumerate(["ID", "CUSTOMER", "ORDER_DATE", "AMOUNT", "QTY", "NOTE"]):
        ws.write_string(0, col, name, bold)
    start = datetime.date(2024, 1, 1)
    for i in range(1, ROWS + 1):
        ws.write_number(i, 0, i, int_fmt)
        customer = "N/A" if i % 37 == 0 else CUSTOMERS[rnd.randrange(len(CUSTOMERS))]
        ws.write_string(i, 1, customer)
        if i in REJECTED_DATE:
            ws.write_string(i, 2, "2024-02-30")
        else:
            ws.write_datetime(i, 2, datetime.datetime.combine(start + datetime.timedelta(days=rnd.randrange(366)),
                                                              datetime.time()), date_fmt)
        if i % 50 != 0:  # every 50th amount is left empty
            ws.write_number(i, 3, round(rnd.uniform(5, 25000), 2), money_fmt)
        if i in REJECTED_QTY:
            ws.write_string(i, 4, "twelve")
        else:
            ws.write_number(i, 4, rnd.randrange(1, 500), int_fmt)
        note = NOTES[rnd.randrange(len(NOTES))]
        if note:
            ws.write_string(i, 5, note)
    ws.set_column(1, 1, 20)
    ws.set_column(2, 3, 12)
    wb.close()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "orders.xlsx"))
