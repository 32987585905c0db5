#!/usr/bin/python3
# Generates the spreadsheet-source fixtures (run with Debian's python3).
import shutil
import xlsxwriter

wb = xlsxwriter.Workbook("four_sheets.xlsx")
a = wb.add_worksheet("A")
a.write_row(0, 0, ["ID", "Name", "Amount"])
for i in range(1, 5):
    a.write_row(i, 0, [i, "a%d" % i, i * 1.5])
b = wb.add_worksheet("B")
b.write_row(0, 0, ["ID", "Name", "Amount"])
c = wb.add_worksheet("C")
c.write_row(0, 0, ["ID", "Name", "Amount"])
c.write_row(1, 0, [11, "c2", 2.25])
c.write_row(2, 0, [12, "c3", 3.5])
wb.add_worksheet("D")
wb.close()
# A web export: an xlsx package under an .xls name.
shutil.copyfile("four_sheets.xlsx", "book.xls")

wb = xlsxwriter.Workbook("narrow.xlsx")
w = wb.add_worksheet("Wide")
w.write_row(0, 0, ["ID", "Name", "Amount"])
w.write_row(1, 0, [1, "w", 2])
n = wb.add_worksheet("Narrow")
n.write_row(0, 0, ["ID", "Name"])
n.write_row(1, 0, [2, "n2"])
n.write_row(2, 0, [3, "n3"])
wb.define_name("Amounts", "=Wide!$C$2:$C$3")
wb.close()

# "ALL" with a header row: the later sheet holds the first one's columns in
# another order, lacks one and has one of its own.
wb = xlsxwriter.Workbook("reordered.xlsx")
f = wb.add_worksheet("First")
f.write_row(0, 0, ["ID", "Name", "Amount"])
f.write_row(1, 0, [1, "a", 1.5])
s = wb.add_worksheet("Second")
s.write_row(0, 0, ["amount ", "Extra", "ID"])
s.write_row(1, 0, [2.5, "x", 2])
s.write_row(2, 0, [None, "only extra", None])
wb.close()
