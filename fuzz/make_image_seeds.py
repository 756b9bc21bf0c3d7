#!/usr/bin/env python3
"""Seeds of the image fuzz targets: a small picture of text in every codec's format (made with
Debian's imagemagick, as the scans fixture is), and image dictionaries for the samples target.
Run from anywhere: python3 fuzz/make_image_seeds.py"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures", "ocr"))
from make_scans import jbig2_embedded, tiff_strip  # noqa: E402

CONVERT = "/usr/bin/convert"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"


def put(target, name, data):
    d = os.path.join(HERE, "seeds", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def main():
    tmp = tempfile.mkdtemp()
    w, h = 96, 32
    gray = os.path.join(tmp, "g.pgm")
    subprocess.run([CONVERT, "-size", f"{w}x{h}", "xc:white", "-font", FONT, "-pointsize", "14",
                    "-annotate", "+4+20", "Seed text", "-colorspace", "Gray", "-depth", "8", gray],
                   check=True)
    for name, args in (("gray.jpg", []), ("cmyk.jpg", ["-colorspace", "CMYK"]),
                       ("progressive.jpg", ["-interlace", "Plane"])):
        out = os.path.join(tmp, name)
        subprocess.run([CONVERT, gray] + args + ["-quality", "50", out], check=True)
        put("image_dct", name, open(out, "rb").read())
    for name in ("gray.jp2", "gray.j2k"):
        out = os.path.join(tmp, name)
        subprocess.run([CONVERT, gray, "-quality", "30", out], check=True)
        put("image_jpx", name, open(out, "rb").read())
    tif = os.path.join(tmp, "g4.tif")
    subprocess.run([CONVERT, gray, "-threshold", "50%", "-type", "bilevel", "-compress", "Group4",
                    "-define", f"tiff:rows-per-strip={h}", tif], check=True)
    g4 = tiff_strip(tif)
    # Group 4, columns and rows as the picture's.
    put("image_fax", "g4", bytes([0, (w - 1) & 0xFF, (h - 1) & 0xFF, ((h - 1) >> 8) & 3]) + g4)
    put("image_fax", "g3-eol", bytes([1, 7, 0, 0]) + b"\x00\x1b\x60")
    put("image_jbig2", "mmr-region", b"\x00" + jbig2_embedded(g4, w, h))
    samples = {
        "gray8": (b"/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", bytes(range(0, 256, 32))),
        "rgb16": (b"/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16", bytes(range(12))),
        "indexed": (b"/Width 4 /Height 1 /ColorSpace [/Indexed /DeviceCMYK 2 <00000000FF00FF00000000FF>] /BitsPerComponent 2", b"\x1b"),
        "mask": (b"/W 8 /H 2 /IM true /D [1 0]", b"\xf0\x0f"),
        "devicen": (b"/Width 2 /Height 1 /ColorSpace [/DeviceN [/A /B /C] /DeviceCMYK null] /BitsPerComponent 4 /Decode [1 0 0 1 1 0]", b"\x12\x34\x56"),
        "runlength": (b"/Width 6 /Height 1 /ColorSpace /Lab /BitsPerComponent 8 /Filter /RunLengthDecode", b"\x02abc\xfd\x00\x80"),
        "fax": (b"/Width 96 /Height 32 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 96 /Rows 32 /BlackIs1 true >>", g4),
    }
    for name, (d, data) in samples.items():
        put("image_samples", name, d + b"\x00" + data)


if __name__ == "__main__":
    main()
