#!/usr/bin/env python3
"""Writes sample.pdf, the document that `scripts/run` converts when it is
given no files: two pages of plain text in Helvetica and Times, written as
readable, uncompressed content; only the cross-reference offsets are
computed.

Run from this folder:  python3 make_sample.py
"""

PAGES = [
    [b"pdf2text sample document",
     b"",
     b"This file was written by hand for the pdf2text project.",
     b"Each page of it becomes a text file of its own:",
     b"1.txt for this page and 2.txt for the next one,",
     b"in a new folder named after the PDF file."],
    [b"Page two",
     b"",
     b"Text is taken in the order the page shows it.",
     b"Accented letters come through as well: caf\\351, na\\357ve, \\374ber.",
     b"The end."],
]


def content(lines, font):
    ops = [b"BT /%s 12 Tf 14 TL 72 720 Td" % font]
    for i, line in enumerate(lines):
        ops.append((b"(%s) Tj" % line) if i == 0 else (b"(%s) '" % line))
    ops.append(b"ET")
    return b"\n".join(ops)


def main():
    fonts = b"<< /F1 3 0 R /F2 4 0 R >>"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [5 0 R 7 0 R] /Count 2 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
    ]
    for i, (lines, font) in enumerate(zip(PAGES, [b"F1", b"F2"])):
        body = content(lines, font)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       b"/Resources << /Font " + fonts + b" >> /Contents %d 0 R >>" % (6 + 2 * i))
        objects.append(b"<< /Length %d >>\nstream\n" % len(body) + body + b"\nendstream")
    objects.append(b"<< /Title (pdf2text sample) /Producer (make_sample.py) >>")

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for num, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R >>\n" % (len(objects) + 1, len(objects))
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    with open("sample.pdf", "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
