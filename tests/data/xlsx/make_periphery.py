#!/usr/bin/python3
"""Writes the worksheet-periphery fixtures of the xlsx reader tests into this folder.

  periphery.xlsx       openpyxl: merges, both kinds of hyperlink, frozen and split
                       panes with several selections, an autofilter with custom and
                       top-10 filters and a sort state, four kinds of validation,
                       cellIs/expression/colorScale/dataBar/iconSet rules, fit-to
                       landscape page setup, header and footer, breaks, password
                       protection, tab colour, calcPr, book views, workbook
                       protection and defined names with their attributes
  periphery_x.xlsx     periphery.xlsx with the worksheets' main namespace under an
                       "x:" prefix and the relationship namespace under "rel:"
  chartsheet.xlsx      openpyxl create_chartsheet: tab colour, views, protection
  dialogsheet.xlsx     periphery.xlsx plus a hand-made dialog sheet (sheetFormatPr,
                       oleObjects, controls) between its worksheets
  olealt.xlsx          a worksheet whose oleObject and control stand in an
                       mc:AlternateContent block, objectPr/controlPr with r:ids
  lo_panes.xlsx        LibreOffice's save of a sheet written with a split pane and
                       several selections (made only where LibreOffice is installed;
                       the committed copy is what the tests use). A headless save
                       writes LibreOffice's own single view: the split does not
                       survive, LibreOffice's view, page setup and margins do
Run: /usr/bin/python3 tests/data/xlsx/make_periphery.py
"""
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.formatting.rule import CellIsRule, ColorScaleRule, DataBarRule, FormulaRule, IconSetRule
from openpyxl.styles import Font, PatternFill
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.workbook.protection import WorkbookProtection
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.filters import CustomFilter, CustomFilters, FilterColumn, Filters, SortCondition, SortState, Top10
from openpyxl.worksheet.hyperlink import Hyperlink
from openpyxl.worksheet.pagebreak import Break, ColBreak, RowBreak
from openpyxl.worksheet.views import Pane, Selection

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def periphery_book():
    wb = Workbook()
    ws = wb.active
    ws.title = "Main"
    for r in range(1, 30):
        for c in range(1, 6):
            ws.cell(r, c, r * 10 + c)
    ws.merge_cells("A1:B2")
    ws.merge_cells("D4:F4")
    ws["C1"].hyperlink = "https://example.com/a?b=1&c=2"
    ws["C2"].hyperlink = Hyperlink(ref="C2", location="'Other'!B3", display="to Other", tooltip="go_x0041_ there")
    ws["C3"].hyperlink = Hyperlink(ref="C3", target="mailto:someone@example.com", tooltip="mail")
    ws.freeze_panes = "B3"
    ws.sheet_properties.tabColor = "FF00B050"
    ws.sheet_view.zoomScale = 85

    ws.auto_filter.ref = "A10:E29"
    ws.auto_filter.filterColumn.append(
        FilterColumn(colId=0, customFilters=CustomFilters(_and=True, customFilter=[
            CustomFilter(operator="greaterThan", val="100"), CustomFilter(operator="lessThan", val="250")])))
    ws.auto_filter.filterColumn.append(FilterColumn(colId=1, top10=Top10(top=False, percent=True, val=20)))
    ws.auto_filter.filterColumn.append(FilterColumn(colId=2, filters=Filters(blank=True, filter=["113", "123"])))
    ws.auto_filter.sortState = SortState(ref="A11:E29", sortCondition=[SortCondition(ref="B11:B29", descending=True)])

    whole = DataValidation(type="whole", operator="between", formula1="1", formula2="10", allow_blank=True,
                           showErrorMessage=True, errorTitle="Bad", error="1 to 10", errorStyle="warning")
    whole.add("A30:A40")
    lst = DataValidation(type="list", formula1='"red,green,blue"', showInputMessage=True, promptTitle="Colour",
                         prompt="Pick one")
    lst.add("B30:B40")
    lst.add("D30")
    date = DataValidation(type="date", operator="greaterThan", formula1="DATE(2020,1,1)")
    date.add("C30")
    text = DataValidation(type="textLength", operator="lessThanOrEqual", formula1="5")
    text.add("E30:E31")
    custom = DataValidation(type="custom", formula1="ISNUMBER(A1)")
    custom.add("F30")
    for dv in (whole, lst, date, text, custom):
        ws.add_data_validation(dv)

    red = DifferentialStyle(font=Font(color="FF9C0006"), fill=PatternFill(bgColor="FFFFC7CE"))
    ws.conditional_formatting.add("A1:A9", CellIsRule(operator="greaterThan", formula=["50"], font=Font(color="FF9C0006")))
    ws.conditional_formatting.add("B1:B9", CellIsRule(operator="between", formula=["10", "20"], stopIfTrue=True,
                                                      fill=PatternFill(bgColor="FFFFC7CE")))
    ws.conditional_formatting.add("C1:C9 E1:E9", FormulaRule(formula=["MOD(ROW(),2)=0"], font=Font(bold=True)))
    ws.conditional_formatting.add("D1:D9", ColorScaleRule(start_type="min", start_color="FFF8696B", mid_type="percentile",
                                                          mid_value=50, mid_color="FFFFEB84", end_type="max",
                                                          end_color="FF63BE7B"))
    ws.conditional_formatting.add("E10:E20", DataBarRule(start_type="num", start_value=0, end_type="max",
                                                         color="FF638EC6", showValue=False))
    ws.conditional_formatting.add("F1:F9", IconSetRule("5Arrows", "percent", [0, 20, 40, 60, 80], reverse=True))
    del red

    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    ws.print_options.gridLines = True
    ws.print_options.horizontalCentered = True
    ws.page_margins.left = 0.5
    ws.page_margins.top = 1.25
    ws.oddHeader.center.text = "Report & Co"
    ws.oddHeader.right.text = "Page &P of &N"
    ws.oddFooter.left.text = "Left foot"
    ws.row_breaks.append(Break(id=10))
    ws.row_breaks.append(Break(id=20))
    ws.col_breaks.append(Break(id=3))
    ws.protection.sheet = True
    ws.protection.password = "secret"
    ws.protection.formatCells = False
    ws.protection.sort = False

    other = wb.create_sheet("Other")
    other["A1"] = "split"
    other.sheet_view.pane = Pane(xSplit=2400, ySplit=1800, topLeftCell="D6", activePane="bottomRight", state="split")
    other.sheet_view.selection = [
        Selection(pane="topRight", activeCell="D1", sqref="D1"),
        Selection(pane="bottomLeft", activeCell="A7", sqref="A7"),
        Selection(pane="bottomRight", activeCell="E8", activeCellId=1, sqref="D6:E7 E8 G10:H12"),
    ]
    other.sheet_view.showGridLines = False
    other.sheet_view.tabSelected = False

    wb.calculation.fullCalcOnLoad = True
    wb.calculation.iterate = True
    wb.calculation.iterateCount = 50
    wb.calculation.calcMode = "manual"
    wb.security = WorkbookProtection(workbookPassword="book", lockStructure=True)
    wb.views[0].activeTab = 0
    wb.views[0].tabRatio = 750
    wb.defined_names.append(DefinedName("Total", attr_text="Main!$A$1:$A$9", comment="sum range", hidden=True))
    wb.defined_names.append(DefinedName("Local", attr_text="Other!$A$1", localSheetId=1, description="local one"))
    return wb


def prefixed(src, dst):
    """The worksheets' main namespace under x:, the relationship one under rel:."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info)
            if info.filename.startswith("xl/worksheets/sheet") and info.filename.endswith(".xml"):
                text = data.decode("utf-8")
                text = re.sub(r"<(/?)([A-Za-z][\w]*)([\s/>])", r"<\1x:\2\3", text)
                text = text.replace('xmlns="%s"' % MAIN, 'xmlns:x="%s"' % MAIN)
                text = text.replace('xmlns:r="%s"' % RELNS, 'xmlns:rel="%s"' % RELNS)
                text = re.sub(r"\br:id=", "rel:id=", text)
                if 'xmlns:rel=' not in text:
                    text = text.replace('xmlns:x="%s"' % MAIN, 'xmlns:x="%s" xmlns:rel="%s"' % (MAIN, RELNS), 1)
                data = text.encode("utf-8")
            zout.writestr(info, data)


def add_parts(src, dst, parts, workbook_edit, rels_add, types_add):
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info).decode("utf-8") if info.filename.endswith((".xml", ".rels")) else zin.read(info)
            if info.filename == "xl/workbook.xml":
                data = workbook_edit(data)
            elif info.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace("</Relationships>", rels_add + "</Relationships>")
            elif info.filename == "[Content_Types].xml":
                data = data.replace("</Types>", types_add + "</Types>")
            zout.writestr(info, data)
        for name, data in parts.items():
            zout.writestr(name, data)


DIALOG = ('<dialogsheet xmlns="%s" xmlns:r="%s"><sheetPr><tabColor rgb="FF0000FF"/></sheetPr>'
          '<sheetViews><sheetView workbookViewId="0"/></sheetViews>'
          '<sheetFormatPr defaultRowHeight="12.75"/><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" '
          'header="0.3" footer="0.3"/><legacyDrawing r:id="rId9"/>'
          '<oleObjects><oleObject progId="Package" shapeId="1025" r:id="rId7"/></oleObjects>'
          '<controls><control shapeId="1026" r:id="rId8" name="Button 2"/></controls></dialogsheet>') % (MAIN, RELNS)

OLEALT = ('<worksheet xmlns="%s" xmlns:r="%s" '
          'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
          'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac">'
          '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>'
          '<oleObjects><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
          '<mc:Choice Requires="x14"><oleObject progId="Package" shapeId="1025" r:id="rId3">'
          '<objectPr defaultSize="0" r:id="rId4"><anchor moveWithCells="1"><from><xdr:col '
          'xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing">1</xdr:col></from>'
          '</anchor></objectPr></oleObject></mc:Choice>'
          '<mc:Fallback><oleObject progId="Package" shapeId="1025" r:id="rId3"/></mc:Fallback>'
          '</mc:AlternateContent></oleObjects>'
          '<controls><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
          '<mc:Choice Requires="x14"><control shapeId="1026" r:id="rId5" name="Check Box 1">'
          '<controlPr defaultSize="0" autoPict="0" r:id="rId6"/></control></mc:Choice>'
          '<mc:Fallback><control shapeId="1026" r:id="rId5" name="Check Box 1"/></mc:Fallback>'
          '</mc:AlternateContent></controls></worksheet>') % (MAIN, RELNS)


def main():
    out = lambda name: os.path.join(HERE, name)
    wb = periphery_book()
    wb.save(out("periphery.xlsx"))
    prefixed(out("periphery.xlsx"), out("periphery_x.xlsx"))

    cwb = Workbook()
    data = cwb.active
    data.title = "Data"
    for i in range(1, 6):
        data.append([i, i * i])
    cs = cwb.create_chartsheet("Chart1")
    chart = BarChart()
    chart.add_data(Reference(data, min_col=2, min_row=1, max_row=5))
    cs.add_chart(chart)
    from openpyxl.chartsheet.properties import ChartsheetProperties
    from openpyxl.chartsheet.protection import ChartsheetProtection
    from openpyxl.styles.colors import Color
    cs.sheetPr = ChartsheetProperties(published=False, codeName="ChartOne", tabColor=Color("FFFF0000"))
    cs.sheetViews.sheetView[0].zoomScale = 80
    cs.sheetViews.sheetView[0].zoomToFit = True
    cs.sheetViews.sheetView[0].tabSelected = True
    cs.sheetProtection = ChartsheetProtection(content=True, objects=True, password="chart")
    chart2 = BarChart()
    chart2.add_data(Reference(data, min_col=1, min_row=1, max_row=5))
    cwb.create_chartsheet("Chart2").add_chart(chart2)
    cwb.save(out("chartsheet.xlsx"))

    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    add_parts(out("periphery.xlsx"), out("dialogsheet.xlsx"), {"xl/dialogsheets/sheet1.xml": DIALOG},
              lambda x: x.replace('</sheets>', '<sheet xmlns:r="%s" name="Dialog1" sheetId="9" r:id="rIdDlg"/></sheets>' % RELNS),
              '<Relationship Id="rIdDlg" Type="%sdialogsheet" Target="dialogsheets/sheet1.xml"/>' % rel,
              '<Override PartName="/xl/dialogsheets/sheet1.xml" ContentType="application/'
              'vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml"/>')

    owb = Workbook()
    owb.active.title = "Ole"
    owb.save(out("olealt.xlsx"))
    tmp = out("olealt.tmp")
    with zipfile.ZipFile(out("olealt.xlsx")) as zin, zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info)
            if info.filename == "xl/worksheets/sheet1.xml":
                data = OLEALT.encode("utf-8")
            zout.writestr(info, data)
    os.replace(tmp, out("olealt.xlsx"))

    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice:
        with tempfile.TemporaryDirectory() as tmpdir:
            lwb = Workbook()
            ws = lwb.active
            ws.title = "Panes"
            for r in range(1, 20):
                for c in range(1, 10):
                    ws.cell(r, c, r * c)
            ws.sheet_view.pane = Pane(xSplit=3000, ySplit=2000, topLeftCell="E8", activePane="bottomRight",
                                      state="split")
            ws.sheet_view.selection = [
                Selection(pane="topRight", activeCell="F2", sqref="F2"),
                Selection(pane="bottomLeft", activeCell="B9", sqref="B9"),
                Selection(pane="bottomRight", activeCell="F9", sqref="F9:G11"),
            ]
            src = os.path.join(tmpdir, "lo_panes_src.xlsx")
            lwb.save(src)
            subprocess.run([soffice, "--headless", "-env:UserInstallation=file://" + tmpdir + "/profile",
                            "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", os.path.join(tmpdir, "o"), src],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            shutil.copy(os.path.join(tmpdir, "o", "lo_panes_src.xlsx"), out("lo_panes.xlsx"))


if __name__ == "__main__":
    main()
