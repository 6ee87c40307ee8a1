#!/usr/bin/python3
# Prints what a spreadsheet program sees in a workbook, one fact a line, for
# the tests to compare: sheets, cells (value, type, number format, alignment,
# wrap, lock, borders), merges, column widths, hidden columns, header/footer.
import sys
import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    print("sheet", sheet.title)
    print("header", repr(sheet.oddHeader.left.text), repr(sheet.oddHeader.center.text), repr(sheet.oddHeader.right.text))
    print("footer", repr(sheet.oddFooter.left.text), repr(sheet.oddFooter.center.text), repr(sheet.oddFooter.right.text))
    for merged in sorted(str(r) for r in sheet.merged_cells.ranges):
        print("merge", merged)
    if sheet.protection.sheet:
        print("protected", sheet.protection.password is None)
    for number, dim in sorted(sheet.row_dimensions.items()):
        if dim.has_style:
            print("row", number, dim.alignment.horizontal, dim.alignment.wrap_text)
    for letter, dim in sorted(sheet.column_dimensions.items()):
        if dim.width:
            # Stored widths carry the cell padding: Excel shows the whole characters.
            print("width", letter, int(dim.width))
        if dim.hidden:
            print("hidden", letter)
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            b = cell.border
            edges = "".join(f"{n}{(getattr(b, e).style or '-')} " for n, e in
                            (("L", "left"), ("T", "top"), ("B", "bottom"), ("R", "right")))
            print("cell", cell.coordinate, repr(cell.value), type(cell.value).__name__, repr(cell.number_format),
                  cell.alignment.horizontal, cell.alignment.vertical, cell.alignment.wrap_text,
                  cell.protection.locked, edges.strip())
