"""Reads a .docx back with independent readers (python-docx, zipfile), and makes the one
fixture that the window tests need.

read_docx.py paragraphs FILE    one line per paragraph:
                                text TAB bold TAB font TAB size TAB alignment TAB space-after
                                (bold: bold/plain/mixed, "-" where a paragraph has no run)
read_docx.py entries FILE       one line per ZIP entry in stored order: name TAB sha256
read_docx.py certificate FILE   "var" TAB name TAB value per document variable, then
                                "para" TAB text for every paragraph of the document part
                                (field results included) and "header" TAB text for headers
read_docx.py part FILE NAME     the bytes of the entry NAME as they are stored
read_docx.py template FILE      writes a certificate template: the document variable
                                "director" and a DOCVARIABLE field that shows it
"""
import hashlib
import sys
import xml.etree.ElementTree as ET
import zipfile

WORD = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
W = "{" + WORD + "}"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'

TEMPLATE = {
    "[Content_Types].xml": DECL
    + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/settings.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/></Types>',
    "_rels/.rels": DECL
    + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="' + REL + '/officeDocument" Target="word/document.xml"/>'
    "</Relationships>",
    "word/_rels/document.xml.rels": DECL
    + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="' + REL + '/settings" Target="settings.xml"/>'
    "</Relationships>",
    "word/document.xml": DECL
    + '<w:document xmlns:w="' + WORD + '"><w:body><w:p>'
    '<w:r><w:t xml:space="preserve">Директор: </w:t></w:r>'
    '<w:fldSimple w:instr=" DOCVARIABLE director "><w:r><w:t>Иванов И.И.</w:t></w:r>'
    "</w:fldSimple></w:p></w:body></w:document>",
    "word/settings.xml": DECL
    + '<w:settings xmlns:w="' + WORD + '"><w:docVars>'
    '<w:docVar w:name="director" w:val="Иванов И.И."/></w:docVars></w:settings>',
}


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


def part(path, name):
    with zipfile.ZipFile(path) as z:
        sys.stdout.buffer.write(z.read(name))


def template(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for name, text in TEMPLATE.items():
            package.writestr(name, text.encode("utf-8"))


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    modes = {"paragraphs": (paragraphs, 1), "entries": (entries, 1),
             "certificate": (certificate, 1), "part": (part, 2), "template": (template, 1)}
    if len(sys.argv) < 2 or sys.argv[1] not in modes or len(sys.argv) != 2 + modes[sys.argv[1]][1]:
        sys.exit("usage: read_docx.py paragraphs|entries|certificate|template FILE, "
                 "or read_docx.py part FILE NAME")
    mode, _ = modes[sys.argv[1]]
    mode(*sys.argv[2:])
