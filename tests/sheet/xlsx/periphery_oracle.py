#!/usr/bin/python3
"""Reference dump of the worksheet periphery and workbook settings, from openpyxl.

  dump <file>      one block per file: the workbook's calcPr, book views, workbook
                   protection and defined names, then per worksheet its tab colour,
                   merged ranges, each cell's hyperlink, views with pane and
                   selections, autofilter, validations, conditional formats, page
                   setup, print options, margins, header and footer, breaks and
                   protection, then per chart sheet its properties, views and
                   protection; "error<TAB>text" when openpyxl cannot read the file

Normalisation (the C++ side prints the model the same way):
- an attribute openpyxl leaves at None prints as the value an absent attribute
  has in the model; Booleans print as 0/1, enumerations by name, doubles as repr;
- a singleton record (print options, margins, page setup, header/footer, sheet
  and workbook protection, calcPr) prints only where it differs from the defaults
  of an absent element, and openpyxl's default margins object counts as absent;
- conditional-format rules print one line each (with their sqref) in sorted
  order, since openpyxl merges conditionalFormatting elements of equal sqref;
- a numeric cfvo value prints as a double; header/footer texts print unescaped;
- defined names Print_Titles and Print_Area are left out (openpyxl moves them to
  the sheets), so is _FilterDatabase (openpyxl rebuilds it from the autofilter), and
  the worksheet-level sortState is not compared (openpyxl drops it);
- texts the model decodes (hyperlink, validation, header/footer, filter and rule
  texts) have their _xHHHH_ escapes decoded here too;
- whether calcPr and pageMargins are in the file is read from the raw XML, and a
  chart sheet's password hash too (openpyxl hashes the stored hash once more).
"""
import posixpath
import re
import sys
import warnings
import zipfile
from xml.sax.saxutils import unescape

import openpyxl
from openpyxl.worksheet.page import PageMargins


def xdecode(v):
    """_xHHHH_ escapes as the model decodes them in the texts it keeps."""
    if v is None:
        return ""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), str(v))


class Parts:
    """The raw XML of the workbook part and of each sheet part, by sheet name."""

    def __init__(self, path):
        self.workbook = b""
        self.sheets = {}
        try:
            with zipfile.ZipFile(path) as z:
                names = set(z.namelist())
                rels = z.read("_rels/.rels").decode("utf-8", "replace")
                m = re.search(r'<(?:\w+:)?Relationship\b[^>]*officeDocument"[^>]*>', rels) or \
                    re.search(r'<(?:\w+:)?Relationship\b[^>]*officeDocument[^>]*>', rels)
                target = re.search(r'Target="([^"]*)"', m.group(0)).group(1).lstrip("/")
                self.workbook = z.read(target)
                folder = posixpath.dirname(target)
                relsname = posixpath.join(folder, "_rels", posixpath.basename(target) + ".rels")
                wbrels = z.read(relsname).decode("utf-8", "replace") if relsname in names else ""
                ids = {}
                for r in re.finditer(r"<(?:\w+:)?Relationship\b[^>]*>", wbrels):
                    i = re.search(r'Id="([^"]*)"', r.group(0))
                    t = re.search(r'Target="([^"]*)"', r.group(0))
                    if i and t:
                        tt = t.group(1)
                        ids[i.group(1)] = tt.lstrip("/") if tt.startswith("/") else posixpath.normpath(
                            posixpath.join(folder, tt))
                for sh in re.finditer(rb"<(?:\w+:)?sheet\b[^>]*>", self.workbook):
                    tag = sh.group(0).decode("utf-8", "replace")
                    n = re.search(r'\bname="([^"]*)"', tag)
                    i = re.search(r':id="([^"]*)"', tag)
                    if n and i and ids.get(i.group(1)) in names:
                        self.sheets[unescape(n.group(1), {"&quot;": '"', "&apos;": "'"})] = z.read(ids[i.group(1)])
        except Exception:
            pass

    def has(self, sheet, element):
        return re.search(rb"<(?:\w+:)?" + element.encode() + rb"[\s/>]", self.sheets.get(sheet, b"")) is not None


def b(v, default):
    return "1" if (default if v is None else v) else "0"


def i(v, default=0):
    return str(int(default if v is None else v))


def d(v, default=0.0):
    return repr(float(default if v is None else v))


def s(v):
    return "" if v is None else str(v)


def e(v, default=""):
    return default if v is None else str(v)


def color(c):
    if c is None:
        return ""
    if c.type == "rgb":
        return "rgb:" + str(c.rgb).upper()
    if c.type == "theme":
        return "theme:%d:%s" % (c.theme, repr(float(c.tint or 0)))
    if c.type == "indexed":
        return "indexed:%d" % c.indexed
    return "auto"


def sqref(r):
    text = "" if r is None else " ".join(str(x) for x in (r.ranges if hasattr(r, "ranges") else [r]))
    return text.replace("$", "")


def hftext(t):
    """openpyxl writes a space after a font-size code; the file may not have one."""
    return re.sub(r"(&\d+) ", r"\1", t)


def i32(v, default):
    """A number the model's 32-bit field cannot hold keeps the default."""
    return default if v is None or not -2 ** 31 <= int(v) < 2 ** 31 else v


def cfval(v):
    if v is None:
        return ""
    try:
        return repr(float(v))
    except (TypeError, ValueError):
        return str(v)


def line(*fields):
    print("\t".join(fields))


def single(tag, fields, defaults):
    if fields != defaults:
        line(tag, *["%s=%s" % kv for kv in fields])


def dump_views(views):
    for v in views.sheetView:
        line("view", "tabSelected=" + b(v.tabSelected, False), "zoomScale=" + i(v.zoomScale, 100),
             "showGridLines=" + b(v.showGridLines, True), "showRowColHeaders=" + b(v.showRowColHeaders, True),
             "showZeros=" + b(v.showZeros, True), "rightToLeft=" + b(v.rightToLeft, False),
             "showFormulas=" + b(v.showFormulas, False), "view=" + e(v.view, "normal"),
             "topLeftCell=" + s(v.topLeftCell), "zoomScaleNormal=" + i(v.zoomScaleNormal),
             "workbookViewId=" + i(v.workbookViewId))
        p = v.pane
        if p is not None:
            fields = ("xSplit=" + d(p.xSplit), "ySplit=" + d(p.ySplit), "topLeftCell=" + s(p.topLeftCell),
                      "activePane=" + e(p.activePane, "topLeft"), "state=" + e(p.state, "split"))
            if fields != ("xSplit=0.0", "ySplit=0.0", "topLeftCell=", "activePane=topLeft", "state=split"):
                line("pane", *fields)
        for sel in v.selection:
            line("sel", "pane=" + e(sel.pane, "topLeft"), "activeCell=" + (s(sel.activeCell) or "A1"),
                 "activeCellId=" + i(sel.activeCellId), "sqref=" + (sqref(sel.sqref) or "A1"))


def dump_sort(tag, st):
    if st is None:
        return
    line(tag, "ref=" + s(st.ref), "columnSort=" + b(st.columnSort, False), "caseSensitive=" + b(st.caseSensitive, False),
         "sortMethod=" + e(st.sortMethod, "none"))
    for c in st.sortCondition:
        line("sortcond", "ref=" + s(c.ref), "descending=" + b(c.descending, False), "sortBy=" + e(c.sortBy, "value"),
             "customList=" + xdecode(c.customList), "dxfId=" + i(c.dxfId, -1), "iconSet=" + e(c.iconSet, "3Arrows"),
             "iconId=" + i(c.iconId))


def dump_autofilter(af):
    if af is None or not af.ref and not af.filterColumn:
        return
    line("autofilter", "ref=" + s(af.ref))
    for c in af.filterColumn:
        line("fcol", "colId=" + i(c.colId), "hiddenButton=" + b(c.hiddenButton, False), "showButton=" + b(c.showButton, True))
        if c.filters is not None:
            line("filters", "blank=" + b(c.filters.blank, False), "calendarType=" + e(c.filters.calendarType, "none"),
                 "values=" + "|".join(xdecode(x) for x in c.filters.filter), "dateGroups=%d" % len(c.filters.dateGroupItem))
        if c.top10 is not None:
            t = c.top10
            line("top10", "top=" + b(t.top, True), "percent=" + b(t.percent, False), "val=" + d(t.val),
                 "filterVal=" + d(t.filterVal))
        if c.customFilters is not None and c.customFilters.customFilter:
            cf = c.customFilters
            fields = ["and=" + b(cf._and, False)]
            for k, f in enumerate(cf.customFilter[:2]):
                fields += ["op%d=%s" % (k + 1, e(f.operator, "equal")), "val%d=%s" % (k + 1, xdecode(f.val))]
            line("custom", *fields)
        if c.dynamicFilter is not None:
            f = c.dynamicFilter
            line("dynamic", "type=" + e(f.type), "val=" + d(f.val), "maxVal=" + d(f.maxVal))
        if c.colorFilter is not None and c.colorFilter.dxfId is not None:
            line("colorf", "dxfId=" + i(c.colorFilter.dxfId, -1), "cellColor=" + b(c.colorFilter.cellColor, True))
        if c.iconFilter is not None:
            line("iconf", "iconSet=" + e(c.iconFilter.iconSet), "iconId=" + i(c.iconFilter.iconId))
    dump_sort("afsort", af.sortState)


def cfvos(tag, lst):
    return ["%s=%s,%s,%s" % (tag, e(v.type), cfval(v.val), b(v.gte, True)) for v in lst]


def dump_cf(ws):
    rules = []
    for cf in ws.conditional_formatting:
        for r in cf.rules:
            f = ["sqref=" + sqref(cf.sqref), "type=" + e(r.type), "dxfId=" + i(r.dxfId, -1), "priority=" + i(r.priority),
                 "stopIfTrue=" + b(r.stopIfTrue, False), "aboveAverage=" + b(r.aboveAverage, True),
                 "percent=" + b(r.percent, False), "bottom=" + b(r.bottom, False), "operator=" + e(r.operator),
                 "text=" + xdecode(r.text), "timePeriod=" + e(r.timePeriod), "rank=" + i(r.rank), "stdDev=" + i(r.stdDev),
                 "equalAverage=" + b(r.equalAverage, False), "formulas=" + "|".join(s(x) for x in r.formula[:3])]
            if r.colorScale is not None:
                f += ["colorScale"] + cfvos("cfvo", r.colorScale.cfvo) + ["color=" + color(c) for c in r.colorScale.color]
            if r.dataBar is not None:
                db = r.dataBar
                f += ["dataBar", "minLength=" + i(db.minLength, 10), "maxLength=" + i(db.maxLength, 90),
                      "showValue=" + b(db.showValue, True)] + cfvos("cfvo", db.cfvo[:2]) + ["color=" + color(db.color)]
            if r.iconSet is not None:
                st = r.iconSet
                f += ["iconSet", "iconSet=" + e(st.iconSet, "3TrafficLights1"), "showValue=" + b(st.showValue, True),
                      "percent=" + b(st.percent, True), "reverse=" + b(st.reverse, False)] + cfvos("cfvo", st.cfvo)
            rules.append("\t".join(["cf"] + f))
    for r in sorted(rules):
        print(r)


def dump_dv(ws):
    dvs = ws.data_validations
    for v in dvs.dataValidation:
        line("dv", "sqref=" + sqref(v.sqref), "type=" + e(v.type, "none"), "operator=" + e(v.operator, "between"),
             "errorStyle=" + e(v.errorStyle, "stop"), "imeMode=" + e(v.imeMode, "noControl"),
             "allowBlank=" + b(v.allowBlank, False), "showDropDown=" + b(v.showDropDown, False),
             "showInputMessage=" + b(v.showInputMessage, False), "showErrorMessage=" + b(v.showErrorMessage, False),
             "errorTitle=" + xdecode(v.errorTitle), "error=" + xdecode(v.error), "promptTitle=" + xdecode(v.promptTitle),
             "prompt=" + xdecode(v.prompt), "formula1=" + s(v.formula1), "formula2=" + s(v.formula2))


def dump_print(ws, parts):
    ps = ws.page_setup
    fit = ws.sheet_properties.pageSetUpPr.fitToPage if ws.sheet_properties.pageSetUpPr is not None else None
    single("pagesetup", [("orientation", e(ps.orientation, "default")), ("paperSize", i(ps.paperSize or None, 1)),
                         ("scale", i(ps.scale, 100)), ("fitToWidth", i(ps.fitToWidth, 1)),
                         ("fitToHeight", i(ps.fitToHeight, 1)), ("firstPageNumber", i(ps.firstPageNumber, 1)),
                         ("useFirstPageNumber", b(ps.useFirstPageNumber, False)),
                         ("pageOrder", e(ps.pageOrder, "downThenOver")),
                         ("usePrinterDefaults", b(ps.usePrinterDefaults, True)),
                         ("blackAndWhite", b(ps.blackAndWhite, False)), ("draft", b(ps.draft, False)),
                         ("cellComments", e(ps.cellComments, "none")), ("errors", e(ps.errors, "displayed")),
                         ("horizontalDpi", i(i32(ps.horizontalDpi, 600))), ("verticalDpi", i(i32(ps.verticalDpi, 600))),
                         ("copies", i(ps.copies, 1)), ("fitToPage", b(fit, False))],
           [("orientation", "default"), ("paperSize", "1"), ("scale", "100"), ("fitToWidth", "1"), ("fitToHeight", "1"),
            ("firstPageNumber", "1"), ("useFirstPageNumber", "0"), ("pageOrder", "downThenOver"),
            ("usePrinterDefaults", "1"), ("blackAndWhite", "0"), ("draft", "0"), ("cellComments", "none"),
            ("errors", "displayed"), ("horizontalDpi", "600"), ("verticalDpi", "600"), ("copies", "1"),
            ("fitToPage", "0")])
    po = ws.print_options
    single("printoptions", [("horizontalCentered", b(po.horizontalCentered, False)),
                            ("verticalCentered", b(po.verticalCentered, False)), ("headings", b(po.headings, False)),
                            ("gridLines", b(po.gridLines, False)), ("gridLinesSet", b(po.gridLinesSet, True))],
           [("horizontalCentered", "0"), ("verticalCentered", "0"), ("headings", "0"), ("gridLines", "0"),
            ("gridLinesSet", "1")])
    m = ws.page_margins
    model_default = [("left", "0.7"), ("right", "0.7"), ("top", "0.75"), ("bottom", "0.75"), ("header", "0.3"),
                     ("footer", "0.3")]
    fields = [(k, d(getattr(m, k))) for k in ("left", "right", "top", "bottom", "header", "footer")]
    if not parts.has(ws.title, "pageMargins"):
        fields = model_default
    single("margins", fields, model_default)
    hf = ws.HeaderFooter
    texts = []
    for k in ("oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader", "firstFooter"):
        item = getattr(hf, k)
        texts.append((k, hftext(xdecode(unescape(str(item)))) if item else ""))
    single("hf", [("differentOddEven", b(hf.differentOddEven, False)), ("differentFirst", b(hf.differentFirst, False)),
                  ("scaleWithDoc", b(hf.scaleWithDoc, True)), ("alignWithMargins", b(hf.alignWithMargins, True))] + texts,
           [("differentOddEven", "0"), ("differentFirst", "0"), ("scaleWithDoc", "1"), ("alignWithMargins", "1")] +
           [(k, "") for k, _ in texts])
    for tag, br in (("rowbrk", ws.row_breaks), ("colbrk", ws.col_breaks)):
        for x in br.brk:
            line(tag, "id=" + i(x.id), "min=" + i(x.min), "max=" + i(x.max), "man=" + b(x.man, False), "pt=" + b(x.pt, False))


def dump_protection(ws):
    p = ws.protection
    names = [("sheet", False), ("objects", False), ("scenarios", False), ("formatCells", True), ("formatColumns", True),
             ("formatRows", True), ("insertColumns", True), ("insertRows", True), ("insertHyperlinks", True),
             ("deleteColumns", True), ("deleteRows", True), ("selectLockedCells", False), ("sort", True),
             ("autoFilter", True), ("pivotTables", True), ("selectUnlockedCells", False)]
    fields = [(n, b(getattr(p, n), dflt)) for n, dflt in names]
    pw = p.password
    fields.append(("password", "%X" % int(pw, 16) if pw else "0"))
    single("protection", fields, [(n, "1" if dflt else "0") for n, dflt in names] + [("password", "0")])


def dump_links(ws):
    for coord, cell in sorted(ws._cells.items()):
        h = cell.hyperlink
        if h is None:
            continue
        line("link", cell.coordinate, "ref=" + s(h.ref), "target=" + s(h.target), "location=" + xdecode(h.location),
             "display=" + xdecode(h.display), "tooltip=" + xdecode(h.tooltip))


def dump_book(wb, parts):
    c = wb.calculation
    keys = ("calcId", "calcMode", "fullCalcOnLoad", "refMode", "iterate", "iterateCount", "iterateDelta",
            "fullPrecision", "calcCompleted", "calcOnSave", "concurrentCalc", "concurrentManualCount", "forceFullCalc")
    tag = re.search(rb"<(?:\w+:)?calcPr\b[^>]*>", parts.workbook)
    present = set(re.findall(r"(\w+)=", tag.group(0).decode("utf-8", "replace"))) if tag else set()
    # openpyxl puts its own defaults into attributes the file leaves out
    c = type("Calc", (), {k: (getattr(c, k) if c is not None and k in present else None) for k in keys})()
    if True:
        single("calc", [("calcId", i(c.calcId, 125725)), ("calcMode", e(c.calcMode, "auto")),
                        ("fullCalcOnLoad", b(c.fullCalcOnLoad, False)), ("refMode", e(c.refMode, "A1")),
                        ("iterate", b(c.iterate, False)), ("iterateCount", i(c.iterateCount, 100)),
                        ("iterateDelta", d(c.iterateDelta, 0.001)), ("fullPrecision", b(c.fullPrecision, True)),
                        ("calcCompleted", b(c.calcCompleted, True)), ("calcOnSave", b(c.calcOnSave, True)),
                        ("concurrentCalc", b(c.concurrentCalc, True)),
                        ("concurrentManualCount", i(c.concurrentManualCount)),
                        ("forceFullCalc", b(c.forceFullCalc, False))], None)
    for v in wb.views or [type("Default", (), {k: None for k in (
            "visibility", "minimized", "showHorizontalScroll", "showVerticalScroll", "showSheetTabs", "xWindow",
            "yWindow", "windowWidth", "windowHeight", "tabRatio", "firstSheet", "activeTab",
            "autoFilterDateGrouping")})()]:
        line("bookview", "visibility=" + e(v.visibility, "visible"), "minimized=" + b(v.minimized, False),
             "showHorizontalScroll=" + b(v.showHorizontalScroll, True), "showVerticalScroll=" + b(v.showVerticalScroll, True),
             "showSheetTabs=" + b(v.showSheetTabs, True), "xWindow=" + i(v.xWindow), "yWindow=" + i(v.yWindow),
             "windowWidth=" + i(v.windowWidth), "windowHeight=" + i(v.windowHeight), "tabRatio=" + i(v.tabRatio, 600),
             "firstSheet=" + i(v.firstSheet), "activeTab=" + i(v.activeTab),
             "autoFilterDateGrouping=" + b(v.autoFilterDateGrouping, True))
    sec = wb.security
    if sec is not None:
        hexpw = lambda p: "%X" % int(p, 16) if p else "0"
        single("security", [("workbookPassword", hexpw(sec.workbookPassword)),
                            ("revisionsPassword", hexpw(sec.revisionsPassword)),
                            ("lockStructure", b(sec.lockStructure, False)), ("lockWindows", b(sec.lockWindows, False)),
                            ("lockRevision", b(sec.lockRevision, False))],
               [("workbookPassword", "0"), ("revisionsPassword", "0"), ("lockStructure", "0"), ("lockWindows", "0"),
                ("lockRevision", "0")])
    for n in wb.defined_names.definedName:
        if n.name == "_xlnm._FilterDatabase":
            continue  # openpyxl rebuilds it from the autofilter
        line("name", s(n.name), "localSheetId=" + i(n.localSheetId, -1), "value=" + s(n.attr_text),
             "comment=" + s(n.comment), "customMenu=" + s(n.customMenu), "description=" + s(n.description),
             "help=" + s(n.help), "statusBar=" + s(n.statusBar), "hidden=" + b(n.hidden, False),
             "function=" + b(n.function, False), "vbProcedure=" + b(n.vbProcedure, False), "xlm=" + b(n.xlm, False),
             "functionGroupId=" + i(n.functionGroupId), "shortcutKey=" + s(n.shortcutKey),
             "publishToServer=" + b(n.publishToServer, False), "workbookParameter=" + b(n.workbookParameter, False))


def dump(path):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            wb = openpyxl.load_workbook(path)
    except Exception as ex:  # openpyxl cannot read it: nothing to compare
        line("error", type(ex).__name__)
        return
    parts = Parts(path)
    dump_book(wb, parts)
    for ws in wb.worksheets:
        line("sheet", ws.title)
        tab = ws.sheet_properties.tabColor
        if tab is not None:
            line("tab", color(tab))
        for r in ws.merged_cells.ranges:
            line("merge", str(r))
        dump_links(ws)
        dump_views(ws.views)
        dump_autofilter(ws.auto_filter)
        dump_dv(ws)
        dump_cf(ws)
        dump_print(ws, parts)
        dump_protection(ws)
    for cs in wb.chartsheets:
        line("chartsheet", cs.title)
        pr = cs.sheetPr
        if pr is not None and (pr.published is False or pr.codeName or pr.tabColor is not None):
            line("cspr", "published=" + b(pr.published, True), "codeName=" + s(pr.codeName), "tab=" + color(pr.tabColor))
        for v in cs.sheetViews.sheetView:
            line("csview", "tabSelected=" + b(v.tabSelected, False), "zoomScale=" + i(v.zoomScale, 100),
                 "workbookViewId=" + i(v.workbookViewId), "zoomToFit=" + b(v.zoomToFit, False))
        p = cs.sheetProtection
        if p is not None:
            # openpyxl hashes the stored hash once more on load: take the file's own
            raw = re.search(rb"<(?:\w+:)?sheetProtection\b[^>]*\bpassword=\"([0-9A-Fa-f]*)\"", parts.sheets.get(cs.title, b""))
            pw = raw.group(1).decode() if raw else None
        if p is not None and (p.content or p.objects or pw):
            line("csprotection", "content=" + b(p.content, False), "objects=" + b(p.objects, False),
                 "password=" + ("%X" % int(pw, 16) if pw else "0"))


def main():
    if len(sys.argv) < 3 or sys.argv[1] != "dump":
        raise SystemExit(__doc__)
    for path in sys.argv[2:]:
        dump(path)


if __name__ == "__main__":
    main()
