#!/usr/bin/python3
"""Prints every section and key of an INI file the way Python's configparser reads it,
one "section<TAB>key<TAB>value" line per key in file order, so a test can compare."""
import configparser
import sys

parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
parser.optionxform = str
with open(sys.argv[1], encoding="utf-8-sig") as f:
    parser.read_file(f)
for section in parser.sections():
    for key, value in parser.items(section, raw=True):
        sys.stdout.write("%s\t%s\t%d:%s\n" % (section, key, len(value), value[:40]))
