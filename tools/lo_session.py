"""A private headless LibreOffice for fixture generators.

Each generator that saves workbooks through LibreOffice (its binary formats, its
passwords) starts one with its own throw-away profile, so that runs never meet a
desktop instance or each other, and shuts it down however the generator ends.

    with lo_session.desktop("tag") as (desktop, prop):
        doc = lo_session.load(desktop, prop, "/abs/source.xlsx")
        lo_session.store(doc, prop, "/abs/out.xls", password=None)
        doc.close(True)
"""
import contextlib
import os
import subprocess
import tempfile
import time


def _prop_factory():
    from com.sun.star.beans import PropertyValue

    def prop(name, value):
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    return prop


@contextlib.contextmanager
def desktop(tag, start_seconds=60):
    import uno

    prop = _prop_factory()
    with tempfile.TemporaryDirectory() as tmp:
        pipe = "sl2%s%d" % (tag, os.getpid())
        proc = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                                 "-env:UserInstallation=file://" + os.path.join(tmp, "profile"),
                                 "--accept=pipe,name=%s;urp;" % pipe],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desk = None
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            ctx = None
            for _ in range(int(start_seconds * 2)):
                try:
                    ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                    break
                except Exception:  # noqa: BLE001
                    time.sleep(0.5)
            if ctx is None:
                raise SystemExit("LibreOffice did not start")
            desk = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
            yield desk, prop
        finally:
            if desk is not None:
                try:
                    desk.terminate()
                except Exception:  # noqa: BLE001
                    pass
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()


def load(desk, prop, path):
    import uno

    return desk.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                     (prop("Hidden", True),))


def store(doc, prop, path, password=None, filter_name="MS Excel 97"):
    import uno

    args = [prop("FilterName", filter_name), prop("Overwrite", True)]
    if password:
        args.append(prop("Password", password))
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(path)), tuple(args))
