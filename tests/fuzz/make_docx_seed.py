#!/usr/bin/python3
"""Writes the raw-file seeds of the docx fuzzer from its text-archive seed: the template as a
real .docx ("R" and the ZIP), and the same with its entries stored instead of deflated.
Run from anywhere: make_docx_seed.py; the seeds land in corpus/docx/ beside this script."""
import io
import os
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus", "docx")
with open(os.path.join(corpus, "template.txt"), "rb") as f:
    text = f.read()[1:]

entries = []
for piece in text.split(b"\n@@")[1:]:
    header, _, data = piece.partition(b"\n")
    entries.append((header.decode(), data))

for name, method in (("template.docx", zipfile.ZIP_DEFLATED), ("template_stored.docx", zipfile.ZIP_STORED)):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        for entry, data in entries:
            z.writestr(zipfile.ZipInfo(entry, (1980, 1, 1, 0, 0, 0)), data, compress_type=method)
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(b"R" + buffer.getvalue())
