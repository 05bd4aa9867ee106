"""Small .docx helper for the window tests, independent of the program's own ZIP code.

  docx_tool.py part FILE NAME     prints the entry NAME of the package FILE
  docx_tool.py template FILE      writes a certificate template: the document variable
                                  "director" and a DOCVARIABLE field that shows it
"""
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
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
    + '<w:document xmlns:w="' + W + '"><w:body><w:p>'
    '<w:r><w:t xml:space="preserve">Директор: </w:t></w:r>'
    '<w:fldSimple w:instr=" DOCVARIABLE director "><w:r><w:t>Иванов И.И.</w:t></w:r>'
    "</w:fldSimple></w:p></w:body></w:document>",
    "word/settings.xml": DECL
    + '<w:settings xmlns:w="' + W + '"><w:docVars>'
    '<w:docVar w:name="director" w:val="Иванов И.И."/></w:docVars></w:settings>',
}


def main(argv):
    if argv[1] == "part":
        with zipfile.ZipFile(argv[2]) as package:
            sys.stdout.buffer.write(package.read(argv[3]))
    elif argv[1] == "template":
        with zipfile.ZipFile(argv[2], "w", zipfile.ZIP_DEFLATED) as package:
            for name, text in TEMPLATE.items():
                package.writestr(name, text.encode("utf-8"))
    else:
        sys.exit("unknown command " + argv[1])


if __name__ == "__main__":
    main(sys.argv)
