#!/usr/bin/env python3
"""Writes the benchmark's own documents: text pages in a few standard fonts, every content
stream Flate-compressed, a classic cross-reference table, and the same files rewritten with
object streams and a cross-reference stream by qpdf.

    bench/corpus/generate.py [OUTDIR]      (default: build/bench-data)

The text is made from a fixed seed, so every run writes the same bytes."""
import os
import random
import shutil
import subprocess
import sys
import zlib

WORDS = ("the converter reads every page of a document and writes its text in the order "
         "the content stream shows it fast simple exact lines of words numbers 1024 3.14 "
         "quality paragraph section figure table appendix reference index chapter").split()
FONTS = ["Helvetica", "Times-Roman", "Courier", "Helvetica-Bold"]
LINES_PER_PAGE = 46


def page_content(rng):
    out = ["BT"]
    y = 760
    font = 0
    out.append("/F1 10 Tf 12 TL 56 %d Td" % y)
    for line in range(LINES_PER_PAGE):
        if line % 12 == 0:
            font = rng.randrange(len(FONTS))
            out.append("/F%d %d Tf" % (font + 1, 9 + font))
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(8, 14)))
        if line % 5 == 4:
            # Kerned pieces, as typesetting programs write them.
            half = len(words) // 2
            out.append("[(%s) -250 (%s)] TJ T*" % (words[:half], words[half:]))
        else:
            out.append("(%s) Tj T*" % words)
    out.append("ET")
    return "\n".join(out).encode("latin-1")


def write_pdf(path, pages, seed):
    rng = random.Random(seed)
    objs = {}
    n_fonts = len(FONTS)
    # 1 catalog, 2 pages root, 3.. fonts, then page/content pairs
    first_page = 3 + n_fonts
    kids = []
    for i in range(n_fonts):
        objs[3 + i] = b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % FONTS[i].encode()
    fontres = b" ".join(b"/F%d %d 0 R" % (i + 1, 3 + i) for i in range(n_fonts))
    for p in range(pages):
        num = first_page + 2 * p
        kids.append(b"%d 0 R" % num)
        objs[num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                     + fontres + b" >> >> /Contents %d 0 R >>" % (num + 1))
        data = zlib.compress(page_content(rng), 6)
        objs[num + 1] = (b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data
                         + b"\nendstream")
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, b" ".join(kids))
    size = max(objs) + 1
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[num]) if num in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else "build/bench-data"
    os.makedirs(outdir, exist_ok=True)
    for pages in (1000, 2000):
        classic = os.path.join(outdir, "text-%d.pdf" % pages)
        write_pdf(classic, pages, seed=pages)
        print(classic)
        objstm = os.path.join(outdir, "text-%d-objstm.pdf" % pages)
        if shutil.which("qpdf"):
            subprocess.run(["qpdf", "--object-streams=generate", "--compress-streams=y",
                            classic, objstm], check=True)
            print(objstm)
        else:
            print("qpdf missing: no object-stream variant", file=sys.stderr)


if __name__ == "__main__":
    main()
