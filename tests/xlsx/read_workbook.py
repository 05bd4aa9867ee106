"""Prints what openpyxl reads from a workbook: sheets, the active one, every cell that has a
value or a format, row heights and column widths. Used by the xlsx tests as an independent
reader."""
import sys

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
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


if __name__ == "__main__":
    main(sys.argv[1])
