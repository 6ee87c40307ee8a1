#!/usr/bin/python3
# Fills cells of a workbook's first sheet as a performer would, with an
# independent writer: fill_workbook.py FILE CELL=VALUE ... ; a value that
# reads as a number is written as one, an empty value empties the cell.
import sys
import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
for assignment in sys.argv[2:]:
    cell, value = assignment.split("=", 1)
    if value == "":
        sheet[cell].value = None
        continue
    try:
        sheet[cell].value = float(value) if "." in value or "e" in value else int(value)
    except ValueError:
        sheet[cell].value = value
book.save(sys.argv[1])
