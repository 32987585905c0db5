#!/usr/bin/python3
"""Writes the .xls end-to-end import workbooks from lo.xlsx (see make_workbooks.py).

lo.xls is LibreOffice's BIFF8 save of lo.xlsx, lo_pw.xls the same saved with the
default password (standard RC4), gn7.xls Gnumeric's BIFF7 save. Their sheets show
what lo.xlsx shows, so the committed lo.<sheet>.csv files are their "as shown"
texts too. Needs LibreOffice (soffice, with its Python bridge) and ssconvert; run
with Debian's python3 in this folder. The outputs are committed.
"""
import os
import subprocess
import sys


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../../tools"))
import lo_session  # noqa: E402

DEFAULT_PASSWORD = "VelvetSweatshop"


def libreoffice():
    with lo_session.desktop("xls") as (desktop, prop):
        doc = lo_session.load(desktop, prop, os.path.join(HERE, "lo.xlsx"))
        for name, password in (("lo.xls", None), ("lo_pw.xls", DEFAULT_PASSWORD)):
            lo_session.store(doc, prop, os.path.join(HERE, name), password)
        doc.close(True)


def gnumeric():
    subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff7", os.path.join(HERE, "lo.xlsx"),
                    os.path.join(HERE, "gn7.xls")], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    libreoffice()
    gnumeric()
