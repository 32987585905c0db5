#!/usr/bin/python3
"""Compares the sheet layout the xls reader gives (xlsdump --layout, --styles) with peers.

  layout_peer.py openpyxl XLSDUMP FILE.xls FILE.xlsx
      rows (height, hidden), column entries (width, hidden), merged areas, hyperlinks
      (address, location), page setup, margins and the header of the .xls against
      openpyxl's reading of its xlsx conversion.
  layout_peer.py xlrd XLSDUMP FOLDER...
      for every BIFF5/8 .xls xlrd reads with formatting_info: rowinfo_map (height,
      hidden), colinfo_map (stored width, hidden) and colour_map (entries 8-63);
      for every BIFF8 one name_obj_list (name, scope, hidden, built-in).

Prints one "MISMATCH" line per difference and a closing "TOTAL" line with counts;
exit status 0 whether or not they differ (the test reads the lines).
"""
import json
import subprocess
import sys
import glob
import os
import urllib.parse


def dump(xlsdump, mode, path):
    out = subprocess.run([xlsdump, mode, path], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return [json.loads(line) for line in out.stdout.splitlines()]


def plain_link(o):
    """The address and location of a hyperlink line as the file holds them: the
    model prefixes file and network paths with file:///, escapes URL characters
    and marks a place in the workbook with "#"."""
    location = o["location"][1:] if o["location"].startswith("#") else o["location"]
    address = o["address"]
    if address.lower().startswith("file:///"):
        address = address[8:]
    return urllib.parse.unquote(address), location


def col_letter(n):
    s = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def with_openpyxl(xlsdump, xls, xlsx):
    import openpyxl

    ours = dump(xlsdump, "--layout", xls)
    if ours is None:
        print("FAILED", xls)
        return
    wb = openpyxl.load_workbook(xlsx)
    checked = bad = 0

    def check(what, mine, theirs):
        nonlocal checked, bad
        checked += 1
        if mine != theirs:
            bad += 1
            print("MISMATCH", what, "ours", repr(mine), "peer", repr(theirs))

    for index, ws in enumerate(wb.worksheets):
        mine = [o for o in ours if o["sheet"] == index]
        rows = {o["row"]: o for o in mine if "row" in o}
        for r, dim in ws.row_dimensions.items():
            o = rows.get(r - 1)
            check("%s row %d" % (ws.title, r), (o["height"], o["hidden"]) if o else None,
                  (round((dim.height or 15) * 20), bool(dim.hidden)))
        cols = {}
        for o in mine:
            if "cols" in o:
                for c in range(o["cols"][0], o["cols"][1] + 1):
                    cols[c] = o
        for letter, dim in ws.column_dimensions.items():
            for c in range(dim.min - 1, dim.max):
                o = cols.get(c)
                # LibreOffice writes the characters to two places, rounded its own way.
                mine_width = round(o["width"] / 256, 2) if o else None
                if o and abs(mine_width - dim.width) <= 0.02:
                    mine_width = dim.width
                check("%s column %s" % (ws.title, col_letter(c)), (mine_width, o["hidden"]) if o else None,
                      (dim.width, bool(dim.hidden)))
        check("%s merged" % ws.title, sorted(o["merge"] for o in mine if "merge" in o),
              sorted(str(r) for r in ws.merged_cells.ranges))
        links = {o["hyperlink"]: o for o in mine if "hyperlink" in o}
        for row in ws.iter_rows():
            for cell in row:
                h = cell.hyperlink
                if not h:
                    continue
                o = links.pop(cell.coordinate, None)
                theirs = ((h.target or "").replace("/", "\\") if not (h.target or "").count("://")
                          and not (h.target or "").startswith("mailto:") else h.target or "",
                          (h.location or "").replace("'", ""))
                address, location = plain_link(o) if o else ("", "")
                check("%s hyperlink %s" % (ws.title, cell.coordinate),
                      (address if address != location else "", location.replace("'", ""))
                      if o else None, theirs)
        for ref in links:
            check("%s hyperlink %s" % (ws.title, ref), "present", "absent")
        setup = next(o for o in mine if "setup" in o)
        ps, m = ws.page_setup, ws.page_margins
        check("%s page setup" % ws.title,
              (setup["setup"]["paperSize"], setup["setup"]["scale"],
               {1: "portrait", 2: "landscape"}.get(setup["setup"]["orientation"]), setup["setup"]["fitToWidth"],
               setup["setup"]["fitToHeight"], setup["setup"]["fitToPage"]),
              (int(ps.paperSize or 1), int(ps.scale or 100), ps.orientation, int(ps.fitToWidth or 1),
               int(ps.fitToHeight or 1), bool(ws.sheet_properties.pageSetUpPr.fitToPage)))
        check("%s margins" % ws.title, [round(v, 6) for v in setup["margins"]],
              [round(v, 6) for v in (m.left, m.right, m.top, m.bottom, m.header, m.footer)])
        centre = ws.oddHeader.center.text
        check("%s header" % ws.title, setup["header"], "&C" + centre if centre else "")
    print("TOTAL checked %d mismatches %d" % (checked, bad))


# Texts of the built-in names, as both sides give them.
BUILT_IN = {"Consolidate_Area", "Auto_Open", "Auto_Close", "Extract", "Database", "Criteria", "Print_Area",
            "Print_Titles", "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate", "Sheet_Title",
            "_FilterDatabase"}


def with_xlrd(xlsdump, folders):
    import xlrd

    files = rows = cols = colours = names = bad = 0
    for folder in folders:
        for path in sorted(glob.glob(os.path.join(folder, "*.xls"))):
            try:
                book = xlrd.open_workbook(path, formatting_info=True)
            except Exception:  # noqa: BLE001 - the peer cannot read it: not compared
                continue
            if book.biff_version < 50:
                continue
            layout = dump(xlsdump, "--layout", path)
            styles = dump(xlsdump, "--styles", path)
            if layout is None or styles is None:
                print("FAILED", path)
                bad += 1
                continue
            files += 1
            name = os.path.relpath(path, os.path.dirname(folder))
            # xlrd lists worksheets only; ours numbers every sheet of the list: by name.
            sheets = dump(xlsdump, "--sheets", path) or []
            by_name = {o["name"]: o["index"] for o in sheets}
            sheet_index = {k: by_name.get(sh.name, -1) for k, sh in enumerate(book.sheets())}
            for k, sh in enumerate(book.sheets()):
                mine = [o for o in layout if o["sheet"] == sheet_index.get(k, -1)]
                my_rows = {o["row"]: o for o in mine if "row" in o}
                for r, info in sh.rowinfo_map.items():
                    rows += 1
                    o = my_rows.get(r)
                    if not o or o["height"] != info.height or o["hidden"] != bool(info.hidden):
                        bad += 1
                        print("MISMATCH", name, sh.name, "row", r, "ours", o, "peer", info.height, info.hidden)
                my_cols = {}
                for o in mine:
                    if "cols" in o:
                        for c in range(o["cols"][0], o["cols"][1] + 1):
                            my_cols[c] = o
                for c, info in sh.colinfo_map.items():
                    cols += 1
                    o = my_cols.get(c)
                    # The model keeps width / 255; the stored value comes back within 1.
                    if not o or abs(o["width"] - info.width) > 1 or o["hidden"] != bool(info.hidden):
                        bad += 1
                        print("MISMATCH", name, sh.name, "column", c, "ours", o, "peer", info.width, info.hidden)
            if book.biff_version >= 80:
                ours_names = dump(xlsdump, "--names", path) or []
                mine = [(o["name"], o["scope"], o["hidden"], o["builtin"] != 0 or o["name"] in BUILT_IN)
                        for o in ours_names]
                theirs = [(n.name, n.scope, bool(n.hidden), bool(n.builtin)) for n in book.name_obj_list]
                names += len(theirs)
                if mine != theirs:
                    bad += 1
                    print("MISMATCH", name, "names", "ours", mine[:5], "peer", theirs[:5])
            my_colours = {o["colour"]: tuple(o["rgb"]) for o in styles if "rgb" in o}
            for i in range(8, 64):
                colours += 1
                theirs = book.colour_map.get(i)
                if my_colours.get(i) != theirs:
                    bad += 1
                    print("MISMATCH", name, "colour", i, "ours", my_colours.get(i), "peer", theirs)
    print("TOTAL files %d rows %d columns %d colours %d names %d mismatches %d" %
          (files, rows, cols, colours, names, bad))


def main():
    if sys.argv[1] == "openpyxl":
        with_openpyxl(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        with_xlrd(sys.argv[2], sys.argv[3:])


if __name__ == "__main__":
    main()
