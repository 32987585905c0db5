#!/usr/bin/python3
"""Writes column_letters.txt: the A1 letters of every sheet column (index 0
to 16383, one per line) as openpyxl spells them. Run with /usr/bin/python3."""
import os
from openpyxl.utils import get_column_letter

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "column_letters.txt"), "w", newline="\n") as f:
    for i in range(1, 16385):
        f.write(get_column_letter(i) + "\n")
