"""Reads a workbook back with openpyxl, independently of the program's writer.

read_xlsx.py workbook FILE  sheets, the active one, then per sheet every cell that has a
                            value or a format (coordinate, value, font name and size, bold,
                            alignment), its row heights and its column widths
read_xlsx.py cells FILE     "sheets: ...; active: ...", then one line per cell that has a
                            value: sheet!cell, value, its Python type, font size, bold,
                            alignment; after each sheet its row count and set of heights
"""
import sys

import openpyxl


def workbook(book):
    print("sheets: " + ", ".join(book.sheetnames))
    print("active: %d" % book.index(book.active))
    for sheet in book.worksheets:
        print(sheet.title)
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None and not cell.has_style:
                    continue
                print("  %s %r font=%s %s bold=%s align=%s" % (
                    cell.coordinate, cell.value, cell.font.name, cell.font.sz,
                    cell.font.b, cell.alignment.horizontal))
        for index in sorted(sheet.row_dimensions):
            height = sheet.row_dimensions[index].height
            if height is not None:
                print("  row %d height=%s" % (index, height))
        for letter in sorted(sheet.column_dimensions):
            dim = sheet.column_dimensions[letter]
            print("  columns %s:%s width=%s custom=%s" % (
                openpyxl.utils.get_column_letter(dim.min), openpyxl.utils.get_column_letter(dim.max),
                dim.width, dim.customWidth))


def cells(book):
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
    sys.stdout.reconfigure(encoding="utf-8")
    if len(sys.argv) != 3 or sys.argv[1] not in ("workbook", "cells"):
        sys.exit("usage: read_xlsx.py workbook|cells FILE")
    {"workbook": workbook, "cells": cells}[sys.argv[1]](openpyxl.load_workbook(sys.argv[2]))
