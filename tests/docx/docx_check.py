"""Reads a .docx back with independent readers (python-docx, zipfile) for the docx tests.

docx_check.py paragraphs FILE   one line per paragraph:
                                text TAB bold TAB font TAB size TAB alignment TAB space-after
                                (bold: bold/plain/mixed, "-" where a paragraph has no run)
docx_check.py entries FILE      one line per ZIP entry in stored order: name TAB sha256
docx_check.py certificate FILE  "var" TAB name TAB value per document variable, then
                                "para" TAB text for every paragraph of the document part
                                (field results included) and "header" TAB text for headers
"""
import hashlib
import sys
import xml.etree.ElementTree as ET
import zipfile

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def paragraphs(path):
    import docx

    document = docx.Document(path)
    for p in document.paragraphs:
        runs = p.runs
        if runs:
            flags = {bool(r.bold) for r in runs}
            bold = "mixed" if len(flags) > 1 else ("bold" if True in flags else "plain")
            font = runs[0].font.name or "-"
            size = "%g" % runs[0].font.size.pt if runs[0].font.size else "-"
        else:
            bold = font = size = "-"
        alignment = "-" if p.alignment is None else str(int(p.alignment))
        after = p.paragraph_format.space_after
        after = "-" if after is None else "%g" % after.pt
        print("\t".join([p.text, bold, font, size, alignment, after]))


def entries(path):
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            sys.exit("damaged entry: " + bad)
        for info in z.infolist():
            print(info.filename + "\t" + hashlib.sha256(z.read(info)).hexdigest())


def paragraph_texts(xml_bytes):
    root = ET.fromstring(xml_bytes)
    for p in root.iter(W + "p"):
        yield "".join(t.text or "" for t in p.iter(W + "t"))


def certificate(path):
    import docx

    docx.Document(path)  # the package must open in a real reader
    with zipfile.ZipFile(path) as z:
        settings = ET.fromstring(z.read("word/settings.xml"))
        for var in settings.iter(W + "docVar"):
            print("var\t" + var.get(W + "name") + "\t" + var.get(W + "val", ""))
        for text in paragraph_texts(z.read("word/document.xml")):
            print("para\t" + text)
        for name in z.namelist():
            if name.startswith("word/header"):
                for text in paragraph_texts(z.read(name)):
                    print("header\t" + text)


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    {"paragraphs": paragraphs, "entries": entries, "certificate": certificate}[sys.argv[1]](
        sys.argv[2]
    )
