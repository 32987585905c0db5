#!/usr/bin/python3
"""Writes lo_periphery.xls: a LibreOffice BIFF8 workbook with data validations
(list, whole number, date, custom; prompt and error texts), conditional formats
(cell value and formula rules with font, border and pattern blocks) and an
autofilter with a text and a number condition; a validation through a defined
name of another sheet's cell. LibreOffice also converts that
.xls back to lo_periphery.xlsx, and openpyxl's reading of it goes to
lo_periphery.expected.tsv, which the tests compare the BIFF reader with.

Needs XlsxWriter, openpyxl and LibreOffice (soffice); the outputs are committed,
so the tests need none of them.

Usage: /usr/bin/python3 tests/data/xls/periphery/make_periphery.py
"""
import os
import shutil
import subprocess
import tempfile

import openpyxl
import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))


def build(path):
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Checks")
    for r in range(1, 21):
        ws.write(r, 0, ["East", "West", "North", "South"][r % 4])
        ws.write(r, 1, r * 500)
        ws.write(r, 2, r)
    ws.write_row(0, 0, ["Region", "Sales", "Count"])
    limits = wb.add_worksheet("Limits")
    limits.write(0, 0, 50)
    wb.define_name("Cap", "=Limits!$A$1")
    ws.data_validation("E2:E10", {"validate": "list", "source": ["alpha", "beta", "gamma"],
                                  "input_title": "Pick one", "input_message": "From the list",
                                  "error_title": "Not listed", "error_message": "Use the list"})
    ws.data_validation("F2:F10", {"validate": "integer", "criteria": "between", "minimum": 1, "maximum": 10,
                                  "input_title": "Whole", "input_message": "1 to 10",
                                  "error_title": "Out of range", "error_message": "Only 1 to 10",
                                  "error_type": "warning"})
    ws.data_validation("G2:G10", {"validate": "date", "criteria": ">=", "value": "=DATE(2020,1,1)",
                                  "error_title": "Too early", "error_message": "2020 or later",
                                  "error_type": "information"})
    ws.data_validation("H2:H10", {"validate": "custom", "value": "=AND(H2>0,H2<100)",
                                  "input_title": "Custom", "input_message": "Between 0 and 100"})
    ws.data_validation("I2:I10", {"validate": "integer", "criteria": ">", "value": "=$C$2",
                                  "ignore_blank": False})
    ws.data_validation("J2:J10", {"validate": "integer", "criteria": "<=", "value": "=Cap"})
    red = wb.add_format({"bold": True, "font_color": "#FF0000"})
    boxed = wb.add_format({"border": 2, "border_color": "#0000FF"})
    filled = wb.add_format({"bg_color": "#FFFF00", "pattern": 1, "italic": True})
    ws.conditional_format("B2:B21", {"type": "cell", "criteria": ">", "value": 5000, "format": red})
    ws.conditional_format("B2:B21", {"type": "cell", "criteria": "between", "minimum": 1000, "maximum": 2000,
                                     "format": boxed})
    ws.conditional_format("C2:C21", {"type": "formula", "criteria": "=MOD(C2,2)=0", "format": filled,
                                     "multi_range": "C2:C21 E12:E14"})
    ws.conditional_format("A2:A21", {"type": "cell", "criteria": "==", "value": '"East"', "format": boxed,
                                     "multi_range": "A2:A21"})
    ws.autofilter("A1:C21")
    ws.filter_column("A", "x != West")
    ws.filter_column("B", "x > 1000 and x <= 8000")
    for r in range(1, 21):
        region = ["East", "West", "North", "South"][r % 4]
        if region == "West" or not (1000 < r * 500 <= 8000):
            ws.set_row(r, options={"hidden": True})
    wb.close()


def soffice(src, fmt, outdir):
    subprocess.run(["soffice", "--headless", "--convert-to", fmt, src, "--outdir", outdir],
                   check=True, capture_output=True)


def cell(v):
    return "" if v is None else str(v).replace("\t", " ").replace("\n", "\\n")


def expected(xlsx, out):
    wb = openpyxl.load_workbook(xlsx)
    ws = wb["Checks"]
    lines = []
    for dv in ws.data_validations.dataValidation:
        lines.append("\t".join(["DV", " ".join(sorted(str(r) for r in dv.sqref.ranges)), cell(dv.type),
                                cell(dv.operator), cell(dv.formula1), cell(dv.formula2),
                                cell(dv.promptTitle), cell(dv.prompt), cell(dv.errorTitle), cell(dv.error),
                                cell(dv.errorStyle), "1" if dv.allow_blank else "0"]))
    for cf in ws.conditional_formatting:
        for rule in cf.rules:
            d = rule.dxf
            bold = "1" if d is not None and d.font is not None and d.font.b else "0"
            italic = "1" if d is not None and d.font is not None and d.font.i else "0"
            border = d.border.left.style if d is not None and d.border is not None and d.border.left is not None else None
            fill = d.fill.patternType if d is not None and d.fill is not None else None
            lines.append("\t".join(["CF", " ".join(sorted(str(r) for r in cf.sqref.ranges)), cell(rule.type),
                                    cell(rule.operator), "|".join(rule.formula or []), bold, italic,
                                    cell(border), cell(fill)]))
    af = ws.auto_filter
    lines.append("\t".join(["AF", cell(af.ref)]))
    for fc in af.filterColumn:
        if fc.customFilters is not None:
            conds = [f"{c.operator or 'equal'} {c.val}" for c in fc.customFilters.customFilter]
            lines.append("\t".join(["AFC", str(fc.colId), "and" if fc.customFilters._and else "or"] + conds))
        elif fc.filters is not None:
            lines.append("\t".join(["AFC", str(fc.colId), "or"] + [f"equal {f}" for f in fc.filters.filter]))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "lo_periphery.xlsx")
    build(src)
    conv = os.path.join(tmp, "xls")
    os.mkdir(conv)
    soffice(src, "xls:MS Excel 97", conv)
    xls = os.path.join(HERE, "lo_periphery.xls")
    shutil.copy(os.path.join(conv, "lo_periphery.xls"), xls)
    back = os.path.join(tmp, "back")
    os.mkdir(back)
    soffice(xls, "xlsx:Calc MS Excel 2007 XML", back)
    shutil.copy(os.path.join(back, "lo_periphery.xlsx"), os.path.join(HERE, "lo_periphery.xlsx"))
    expected(os.path.join(HERE, "lo_periphery.xlsx"), os.path.join(HERE, "lo_periphery.expected.tsv"))
