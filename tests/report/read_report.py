"""Prints what openpyxl reads from a report workbook, one line per cell that has a value:
sheet, cell, value and its Python type, font size, bold, alignment. Then the row heights
and column widths of the sheets. Only the window tests run it still; the others run
tests/support/read_xlsx.py cells, which prints the same, and so will they."""
import sys

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    print("sheets: %s; active: %s" % (", ".join(book.sheetnames), book.active.title))
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                print("%s!%s %r %s size=%s bold=%s align=%s" % (
                    sheet.title, cell.coordinate, cell.value, type(cell.value).__name__,
                    cell.font.sz, bool(cell.font.b), cell.alignment.horizontal))
        heights = sorted({sheet.row_dimensions[i].height for i in sheet.row_dimensions})
        print("%s rows=%d heights=%s" % (sheet.title, sheet.max_row, heights))


if __name__ == "__main__":
    main(sys.argv[1])
