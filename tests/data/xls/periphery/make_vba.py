#!/usr/bin/python3
"""Writes vba_streamnames.xls: a workbook (the Workbook stream of ../lo_plain.xls)
with a VBA project assembled here and packed by gsf createole. Its modules live
in streams whose names differ from the module names ("Module1" in "ModStream_A",
"Sheet1" in "S1code"), the project's code page is 1251 and a source line holds
Cyrillic text, so the reader must take stream names from MODULESTREAMNAME and
decode 8-bit text with the project's code page.

Needs gsf (libgsf-bin); the output is committed, so the tests need neither.

Usage: /usr/bin/python3 tests/data/xls/periphery/make_vba.py
"""
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CODEPAGE = 1251


def compress(data):
    """An MS-OVBA compressed container made of literal tokens only (valid, not small)."""
    out = bytearray(b"\x01")
    for start in range(0, max(len(data), 1), 3000):
        chunk = data[start:start + 3000]
        body = bytearray()
        for g in range(0, len(chunk), 8):
            body.append(0)  # eight literals
            body += chunk[g:g + 8]
        out += struct.pack("<H", 0xB000 | (len(body) + 2 - 3)) + body
    return bytes(out)


def rec(rid, data=b""):
    return struct.pack("<HI", rid, len(data)) + data


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


MODULES = [
    # name, stream, type record, source
    ("Module1", "ModStream_A", 0x0021,
     'Attribute VB_Name = "Module1"\r\nSub Hello()\r\n    \' привет\r\n    MsgBox "Hi"\r\nEnd Sub\r\n'),
    ("Sheet1", "S1code", 0x0022,
     'Attribute VB_Name = "Sheet1"\r\nAttribute VB_Base = "0{00020820-0000-0000-C000-000000000046}"\r\n'
     'Attribute VB_Creatable = False\r\nOption Explicit\r\n'),
]


def dir_stream():
    d = rec(0x0001, u32(1)) + rec(0x0002, u32(0x409)) + rec(0x0014, u32(0x409)) + rec(0x0003, u16(CODEPAGE))
    d += rec(0x0004, b"VBAProject") + rec(0x0005) + rec(0x0040) + rec(0x0006) + rec(0x003D)
    d += rec(0x0007, u32(0)) + rec(0x0008, u32(0))
    d += struct.pack("<HI", 0x0009, 4) + u32(1) + u16(2)  # PROJECTVERSION: size 4, 6 bytes
    d += rec(0x000C) + rec(0x003C)
    d += rec(0x000F, u16(len(MODULES))) + rec(0x0013, u16(0xFFFF))
    for name, stream, kind, _ in MODULES:
        d += rec(0x0019, name.encode("cp1251")) + rec(0x0047, name.encode("utf-16-le"))
        d += rec(0x001A, stream.encode("cp1251")) + rec(0x0032, stream.encode("utf-16-le"))
        d += rec(0x001C) + rec(0x0048) + rec(0x0031, u32(7)) + rec(0x001E, u32(0)) + rec(0x002C, u16(0xFFFF))
        d += rec(kind) + rec(0x002B)
    d += rec(0x0010)
    return compress(d)


with tempfile.TemporaryDirectory() as tmp:
    wb = subprocess.run(["gsf", "cat", os.path.join(HERE, "..", "lo_plain.xls"), "Workbook"],
                        check=True, capture_output=True).stdout
    with open(os.path.join(tmp, "Workbook"), "wb") as f:
        f.write(wb)
    vba = os.path.join(tmp, "_VBA_PROJECT_CUR", "VBA")
    os.makedirs(vba)
    with open(os.path.join(vba, "dir"), "wb") as f:
        f.write(dir_stream())
    with open(os.path.join(vba, "_VBA_PROJECT"), "wb") as f:
        f.write(bytes([0xCC, 0x61, 0xFF, 0xFF, 0x00, 0x00, 0x00]))
    for name, stream, _, source in MODULES:
        with open(os.path.join(vba, stream), "wb") as f:
            f.write(b"\x00" * 7 + compress(source.encode("cp1251")))
    with open(os.path.join(tmp, "_VBA_PROJECT_CUR", "PROJECT"), "wb") as f:
        f.write(b'ID="{00000000-0000-0000-0000-000000000000}"\r\nModule=Module1\r\n'
                b'Document=Sheet1/&H00000000\r\nName="VBAProject"\r\n')
    out = os.path.join(tmp, "out.xls")
    subprocess.run(["gsf", "createole", out, "Workbook", "_VBA_PROJECT_CUR"], cwd=tmp, check=True,
                   capture_output=True)
    shutil.copy(out, os.path.join(HERE, "vba_streamnames.xls"))
