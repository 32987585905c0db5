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
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PASSWORD = "VelvetSweatshop"


def libreoffice():
    import uno
    from com.sun.star.beans import PropertyValue

    def prop(name, value):
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    with tempfile.TemporaryDirectory() as tmp:
        pipe = "sl2xls%d" % os.getpid()
        proc = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                                 "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                                 "--accept=pipe,name=%s;urp;" % pipe],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            ctx = None
            for _ in range(60):
                try:
                    ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                    break
                except Exception:  # noqa: BLE001
                    time.sleep(0.5)
            if ctx is None:
                raise SystemExit("LibreOffice did not start")
            desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.join(HERE, "lo.xlsx")), "_blank", 0,
                                               (prop("Hidden", True),))
            for name, password in (("lo.xls", None), ("lo_pw.xls", DEFAULT_PASSWORD)):
                args = [prop("FilterName", "MS Excel 97"), prop("Overwrite", True)]
                if password:
                    args.append(prop("Password", password))
                doc.storeToURL(uno.systemPathToFileUrl(os.path.join(HERE, name)), tuple(args))
            doc.close(True)
            try:
                desktop.terminate()
            except Exception:  # noqa: BLE001
                pass
        finally:
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()


def gnumeric():
    subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff7", os.path.join(HERE, "lo.xlsx"),
                    os.path.join(HERE, "gn7.xls")], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    libreoffice()
    gnumeric()
