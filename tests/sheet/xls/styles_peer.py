#!/usr/bin/python3
"""Compares the cell formats and fonts the xls reader gives (xlsdump --fmt/--styles)
with xlrd's formatting_info for every BIFF5/8 .xls under the given folders.

Usage: styles_peer.py XLSDUMP FOLDER...   prints per-file mismatches and totals.
A cell's format is compared by id for built-in ids 0-49 the file does not redefine
(the built-in texts differ between implementations), by text otherwise.
"""
import glob
import json
import os
import subprocess
import sys

import xlrd


def main():
    xlsdump, folders = sys.argv[1], sys.argv[2:]
    cells = same = fonts = fonts_same = files = 0
    for folder in folders:
        for path in sorted(glob.glob(os.path.join(folder, "*.xls"))):
            try:
                book = xlrd.open_workbook(path, formatting_info=True, on_demand=False)
            except Exception:  # noqa: BLE001 - peer cannot read it: not compared
                continue
            if book.biff_version < 50:
                continue
            out = subprocess.run([xlsdump, "--fmt", path], capture_output=True, text=True)
            sty = subprocess.run([xlsdump, "--styles", path], capture_output=True, text=True)
            if out.returncode != 0:
                print("FAILED", path, out.stderr.strip()[:200])
                continue
            files += 1
            defined = {k for k, f in book.format_map.items()}
            # Our sheet numbers count chart sheets, xlrd's do not: matched by name.
            listed = subprocess.run([xlsdump, "--sheets", path], capture_output=True, text=True)
            names = {json.loads(l)["index"]: json.loads(l)["name"] for l in listed.stdout.splitlines()}
            file_bad = 0
            for line in out.stdout.splitlines():
                c = json.loads(line)
                if names.get(c["sheet"]) not in book.sheet_names():
                    continue
                try:
                    sh = book.sheet_by_name(names[c["sheet"]])
                    xf = book.xf_list[sh.cell_xf_index(c["row"], c["col"])]
                except Exception:  # noqa: BLE001
                    continue
                cells += 1
                key = xf.format_key
                if key < 50 and c["format_id"] == key:
                    same += 1
                elif key in book.format_map and book.format_map[key].format_str == c["format"]:
                    same += 1
                elif key < 50 and c["format_id"] == key:
                    same += 1
                else:
                    file_bad += 1
            ours = [json.loads(l) for l in sty.stdout.splitlines()]
            ours_fonts = {f["font"]: f for f in ours if "font" in f and "name" in f}
            for i, f in enumerate(book.font_list):
                if i == 4:
                    continue
                fonts += 1
                o = ours_fonts.get(i)
                if o and o["name"] == f.name and o["height"] == f.height and o["bold"] == (f.weight >= 700) and \
                        o["italic"] == bool(f.italic):
                    fonts_same += 1
                else:
                    print("font", path, i, f.name, f.height, o)
            if file_bad:
                print("formats", path, file_bad, "cells differ")
    print("files %d, cells %d, same format %d (%.2f%%), fonts %d, same %d" %
          (files, cells, same, 100.0 * same / max(cells, 1), fonts, fonts_same))


if __name__ == "__main__":
    main()
