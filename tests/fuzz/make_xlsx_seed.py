#!/usr/bin/python3
"""Writes the seeds of the xlsx fuzzer: inputs that make its builder (xlsx_fuzzer.cpp) fill a
workbook the way the closing-record report does, and one full of texts the escaping must
change. The fuzzer reads its input through libFuzzer's FuzzedDataProvider, which takes texts
from the front and numbers from the back; this script writes both ends in that order.
Run from anywhere; the seeds land in corpus/xlsx/ beside this script."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus", "xlsx")


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the numbers are taken

    def text(self, value):
        data = value.encode("utf-8", "surrogatepass") if isinstance(value, str) else value
        self.front += data.replace(b"\\", b"\\\\") + b"\\ "

    def integer(self, low, high, value):
        span = high - low
        count = 0
        while span >> (8 * count) and count < 8:
            count += 1
        chunk = (value - low).to_bytes(max(count, 1), "big")[-count:] if count else b""
        # Bytes are taken from the end, the first taken being the most significant.
        self.back += chunk

    def boolean(self, value):
        self.back += bytes([1 if value else 0])

    def fraction(self, low, high, value):
        self.back += struct.pack(">Q", round((value - low) / (high - low) * (2**64 - 1)))

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))

    # The builder's steps, as xlsx_fuzzer.cpp takes them.
    def cell(self, sheet, choice, row, column, sheets):
        self.integer(0, sheets - 1, sheet)
        self.integer(0, 10, choice)
        self.integer(0, 15, 2 if row > 40 else 3)
        self.integer(0, 1023 if row > 40 else 40, row)
        self.integer(0, 63, 9)
        self.integer(0, 30, column)

    def write_text(self, sheet, row, column, text, sheets=2):
        self.cell(sheet, 0, row, column, sheets)
        self.text(text)

    def write_number(self, sheet, row, column, eighths, sheets=2):
        self.cell(sheet, 4, row, column, sheets)
        self.integer(0, 4, 1)
        self.integer(-1000, 1000, eighths)


def report():
    s = Seed()
    s.boolean(True)
    s.text("Times New Roman")
    s.fraction(1.0, 409.0, 10.0)
    s.integer(1, 3, 2)
    s.text("Проверка наличия")
    s.text("Заверитель")
    s.write_text(0, 0, 0, "\n")
    s.write_text(0, 1, 1, "1")
    s.write_text(0, 1, 2, "нп3а")
    s.write_text(0, 1, 3, "п4")
    s.write_text(0, 2, 1, "в11")
    s.cell(0, 6, 1, 1, 2)
    s.integer(0, 3, 3)  # right
    s.cell(0, 7, 1, 1, 2)
    s.fraction(1.0, 409.0, 16.0)
    s.write_text(1, 0, 0, "\t\t\t\tФонд 12 опись 3")
    s.write_text(1, 2, 1, "Всего в наличии: ")
    s.write_number(1, 2, 2, 160)  # 20
    s.write_text(1, 3, 2, "двадцать")
    s.cell(1, 8, 2, 1, 2)
    s.integer(0, 15, 1)  # bold
    s.cell(1, 9, 0, 0, 2)
    s.fraction(0.0, 409.0, 24.0)
    s.cell(1, 10, 0, 1, 2)
    s.fraction(0.0, 255.0, 7.03)
    return s.bytes()


def hostile():
    s = Seed()
    s.boolean(False)
    s.integer(1, 3, 1)
    s.text("A&amp;B 'x' Z")
    for row, text in enumerate([
        b"ctrl\x01\x08\x0b\x0c\x1f\x7f\xc2\x85 end",
        b"\xef\xbf\xbe\xef\xbf\xbf",  # U+FFFE, U+FFFF
        b"\xed\xa0\x80\xed\xbf\xbf",  # surrogates encoded in UTF-8
        b"\xc0\x80\xe0\x80\x80\xf4\x90\x80\x80\xff\xfe",  # overlong, above U+10FFFF, stray
        b"\xe2\x82",  # cut short
        b"&amp;&lt;&gt;&quot;&apos;&#37; &nbsp; &#1; &",
        b"\" % ' < >\r\n\r",
    ]):
        s.write_text(0, row, row % 3, text, sheets=1)
    return s.bytes()


for name, data in (("report", report()), ("hostile_texts", hostile())):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
