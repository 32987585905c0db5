#!/usr/bin/python3
# Writes the three workbooks of the N-to-1 wizard's test folder (one sheet
# "Data" each, a header row, 3 + 4 + 5 orders with distinct IDs) and a text
# file that the filter "*.xlsx" leaves out. Run from this folder:
#   /usr/bin/python3 gen_nto1.py
import datetime
import openpyxl

SETS = {"a.xlsx": range(1, 4), "b.xlsx": range(4, 8), "c.xlsx": range(8, 13)}

for name, ids in SETS.items():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["ID", "CUSTOMER", "AMOUNT", "ORDER_DATE"])
    for i in ids:
        ws.append([i, "Customer %d & Co" % i, round(i * 12.5, 2), datetime.date(2024, 1, i)])
    ws.cell(row=2, column=4).number_format = "yyyy-mm-dd"
    for row in ws.iter_rows(min_row=2, min_col=4, max_col=4):
        for c in row:
            c.number_format = "yyyy-mm-dd"
    wb.save(name)

with open("notes.txt", "w") as f:
    f.write("not a workbook: the filter *.xlsx leaves this file out\n")
