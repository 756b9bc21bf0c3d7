#!/usr/bin/env python3
"""Generates the engine's built-in font tables from Debian-packaged sources.

Writes, next to this script:
  GlyphListData.cpp     glyph list block (zlib), resource 15902
  StandardFontData.cpp  Latin glyph table (codes + widths), Symbol table
  CMapData.cpp          predefined CMaps 11101, 11102, 11103, 11105 (zlib)

Sources (read only while generating; none of them is a build dependency):
  python3-fonttools  fontTools/agl.py             Adobe Glyph List 2.0 text (_aglText)
  python3-pdfminer   pdfminer/latin_enc.py        Latin character set and encodings
  ruby-prawn         /usr/share/ruby-prawn/fonts  Adobe Core14 AFM files
  poppler-data       /usr/share/poppler/cMap/Adobe-Japan1/{90ms-RKSJ-H,90msp-RKSJ-H,
                                                  Adobe-Japan1-UCS2}
  glibc iconv        CP936 (the libc of the generating machine)

Usage: generate_fonttables.py [--root DIR] [--out DIR]
  --root  where the packages' files are found (default "/"); a folder into which the
          .deb files were unpacked with dpkg-deb -x serves as well.
"""

import argparse
import ast
import ctypes
import ctypes.util
import gzip
import os
import re
import sys
import zlib

LATIN_FONTS = [
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
]
# Widths the tables give "Euro", checked against the AFMs.
EURO_WIDTHS = {"Courier": 600, "Helvetica": 556, "Times": 500}

ADOBE_JAPAN1_LAST_CID = 15443


def fail(msg):
    sys.exit("generate_fonttables: " + msg)


def check(cond, msg):
    if not cond:
        fail(msg)


# ---------------------------------------------------------------------------------------------
# Sources

def package_version(root, package, source_name):
    """Version from the package's Debian changelog (first entry of the source name)."""
    path = os.path.join(root, "usr/share/doc", package, "changelog.Debian.gz")
    with gzip.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^(\S+) \(([^)]+)\)", line)
            if m and m.group(1) == source_name:
                return m.group(2)
    fail("no version for " + package)


def read_agl(root):
    path = os.path.join(root, "usr/lib/python3/dist-packages/fontTools/agl.py")
    tree = ast.parse(open(path, encoding="utf-8").read())
    text = None
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(
                isinstance(t, ast.Name) and t.id == "_aglText" for t in node.targets):
            text = ast.literal_eval(node.value)
    check(text is not None, "no _aglText in " + path)
    check("Table version: 2.0" in text, "the glyph list is not AGL 2.0")
    names = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        check(name not in names, "duplicate glyph name " + name)
        # A name with several code points keeps the first.
        names[name] = int(values.split()[0], 16)
    check(len(names) == 4281, "AGL has %d names, expected 4281" % len(names))
    return names


def read_latin(root):
    path = os.path.join(root, "usr/lib/python3/dist-packages/pdfminer/latin_enc.py")
    tree = ast.parse(open(path, encoding="utf-8").read())
    rows = None
    for node in tree.body:
        target = None
        if isinstance(node, ast.AnnAssign):
            target = node.target
        elif isinstance(node, ast.Assign):
            target = node.targets[0]
        if isinstance(target, ast.Name) and target.id == "ENCODING":
            rows = ast.literal_eval(node.value)
    check(rows is not None, "no ENCODING in " + path)
    # The packaged copy carries three rows the standard's table does not have: "nbspace" and two
    # more "space" rows (for the footnotes on MacRoman 202 and WinAnsi 160/173). Those codes are
    # filled by the encoding rules instead, so only the standard's 229 rows are kept.
    kept = []
    for row in rows:
        name = row[0]
        if name == "nbspace":
            continue
        if name == "space" and tuple(row[1:]) != (32, 32, 32, 32):
            continue
        kept.append(tuple(row))
    check(len(kept) == 229, "Latin table has %d rows, expected 229" % len(kept))
    names = [r[0] for r in kept]
    check(names == sorted(names, key=lambda s: s.encode()), "Latin table not in byte order")
    check(names[0] == "A" and names[-1] == "zero", "Latin table bounds")
    return kept


def read_afm(root, font):
    path = os.path.join(root, "usr/share/ruby-prawn/fonts", font + ".afm")
    metrics = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = {}
            for part in line.split(";"):
                part = part.strip().split()
                if part:
                    fields[part[0]] = part[1:]
            metrics.append((int(fields["C"][0]), fields["N"][0], int(fields["WX"][0])))
    check(metrics, "no metrics in " + path)
    return metrics


def parse_cmap(path):
    """Mappings of a CMap resource as {code bytes: target bytes}.

    cidrange/cidchar give 2-byte big-endian CIDs; bfrange/bfchar give UTF-16BE targets. The
    notdef ranges are not mappings and are skipped."""
    text = open(path, encoding="latin-1").read()
    check("usecmap" not in text, path + " uses another CMap")
    result = {}

    def hexbytes(h):
        check(len(h) % 2 == 0, "odd hex string in " + path)
        return bytes.fromhex(h)

    def add(code, target):
        check(code not in result, "code %s mapped twice in %s" % (code.hex(), path))
        result[code] = target

    for kind, body in re.findall(r"begin(cidrange|cidchar|bfrange|bfchar)(.*?)end\1", text, re.S):
        for line in body.strip().splitlines():
            line = line.strip()
            if not line:
                continue
            if kind == "cidrange":
                m = re.fullmatch(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*(\d+)", line)
                check(m, "bad cidrange line " + line)
                lo, hi, cid = hexbytes(m.group(1)), hexbytes(m.group(2)), int(m.group(3))
                check(len(lo) == len(hi), "cidrange bounds differ in length")
                for i in range(int.from_bytes(lo, "big"), int.from_bytes(hi, "big") + 1):
                    add(i.to_bytes(len(lo), "big"), (cid + i - int.from_bytes(lo, "big")).to_bytes(2, "big"))
            elif kind == "cidchar":
                m = re.fullmatch(r"<([0-9a-fA-F]+)>\s*(\d+)", line)
                check(m, "bad cidchar line " + line)
                add(hexbytes(m.group(1)), int(m.group(2)).to_bytes(2, "big"))
            elif kind == "bfchar":
                m = re.fullmatch(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>", line)
                check(m, "bad bfchar line " + line)
                add(hexbytes(m.group(1)), hexbytes(m.group(2)))
            else:
                m = re.fullmatch(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>", line)
                check(m, "bad bfrange line " + line)
                lo, hi, dst = hexbytes(m.group(1)), hexbytes(m.group(2)), hexbytes(m.group(3))
                check(len(dst) % 2 == 0, "bfrange destination of odd length")
                base = int.from_bytes(lo, "big")
                for i in range(base, int.from_bytes(hi, "big") + 1):
                    # Each code of the range takes the destination with its last UTF-16 unit
                    # raised by the code's distance from the start (Adobe's ranges step over a
                    # byte boundary, e.g. U+73FF to U+7400, but never past the unit).
                    last = int.from_bytes(dst[-2:], "big") + i - base
                    check(last <= 0xFFFF, "bfrange carries past its last unit")
                    add(i.to_bytes(len(lo), "big"), dst[:-2] + last.to_bytes(2, "big"))
    check(result, "no mappings in " + path)
    return result


def cp936_table():
    """Code page 936 through glibc's iconv: one-byte 0x20..0x80, two-byte lead 0x81..0xFE with
    trail 0x40..0xFE (0x7F excluded), keeping what iconv accepts as exactly one character."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t)]
    libc.iconv_close.argtypes = [ctypes.c_void_p]
    cd = libc.iconv_open(b"UTF-16BE", b"CP936")
    check(cd not in (None, ctypes.c_void_p(-1).value), "iconv has no CP936")

    def convert(code):
        libc.iconv(cd, None, None, None, None)  # back to the initial state
        inbuf = ctypes.create_string_buffer(code, len(code))
        outbuf = ctypes.create_string_buffer(16)
        inptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        outptr = ctypes.c_char_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(len(code))
        outleft = ctypes.c_size_t(16)
        r = libc.iconv(cd, ctypes.byref(inptr), ctypes.byref(inleft), ctypes.byref(outptr),
                       ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        out = outbuf.raw[:16 - outleft.value]
        return out if len(out) == 2 else None

    table = {}
    for b in range(0x20, 0x81):
        u = convert(bytes([b]))
        check(u is not None, "iconv CP936 rejects 0x%02X" % b)
        table[bytes([b])] = u
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            u = convert(bytes([lead, trail]))
            if u is not None:
                table[bytes([lead, trail])] = u
    libc.iconv_close(cd)
    return table


# ---------------------------------------------------------------------------------------------
# Blocks

def glyph_list_block(agl):
    records = bytearray()
    first = {}
    header_size = 3 * (ord("z") - ord("A") + 1)
    for name in sorted(agl, key=lambda s: s.encode("ascii")):
        value = agl[name]
        check(0 < value <= 0xFFFF, "glyph %s beyond one UTF-16 unit" % name)
        check(len(name) < 256, "glyph name too long")
        first.setdefault(name[0], header_size + len(records) + 1)
        records += bytes([len(name)]) + name.encode("ascii") + value.to_bytes(2, "little")
    end = header_size + len(records) + 1
    header = bytearray()
    for c in range(ord("A"), ord("z") + 1):
        # A character without records points at the next character's first record.
        pos = next((first[chr(n)] for n in range(c, ord("z") + 1) if chr(n) in first), end)
        header += pos.to_bytes(3, "little")
    block = bytes(header + records)
    check(block[header_size] == 1 and block[header_size + 1:header_size + 2] == b"A",
          "first record is not A")
    return block


def stored_cmap(mapping, section_order=None):
    """A stored CMap: sections by (input size, target size), inputs ascending, in order of first
    appearance when walking the inputs in ascending order (unless section_order is given)."""
    sections = {}
    order = []
    for code in sorted(mapping, key=lambda c: (len(c), c)):
        key = (len(code), len(mapping[code]))
        if key not in sections:
            sections[key] = []
            order.append(key)
        sections[key].append((int.from_bytes(code, "big"), mapping[code]))
    if section_order:
        order = section_order
    out = bytearray(len(order).to_bytes(4, "little"))
    for key in order:
        input_size, target_size = key
        entries = sections[key]
        check(input_size <= 4 and target_size <= 64 and len(entries) <= 65535,
              "section %s over the limits" % (key,))
        out += input_size.to_bytes(4, "little") + target_size.to_bytes(4, "little")
        out += len(entries).to_bytes(4, "little")
        width = {1: 1, 2: 2}.get(input_size, 4)
        previous = 0
        for code, _ in entries:
            out += (code - previous).to_bytes(width, "little")
            previous = code
        for _, target in entries:
            out += target
    return bytes(out), [(k[0], k[1], len(sections[k])) for k in order]


# ---------------------------------------------------------------------------------------------
# Output

HEADER = """\
// clang-format off
// GENERATED by engine/fonts/data/generate_fonttables.py; do not edit by hand.
// Sources: {sources}.
// See engine/fonts/data/README.md for how to regenerate, NOTICE for the licences.
"""


def byte_array(name, data):
    lines = ["extern const uint8_t %s[] = {" % name]
    for i in range(0, len(data), 20):
        lines.append("    " + ",".join("0x%02x" % b for b in data[i:i + 20]) + ",")
    lines.append("};")
    lines.append("extern const size_t %sSize = %d;" % (name, len(data)))
    return "\n".join(lines)


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print("wrote", path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--root", default="/")
    ap.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    args = ap.parse_args()
    root = args.root

    versions = {
        "fonttools": package_version(root, "python3-fonttools", "fonttools"),
        "pdfminer": package_version(root, "python3-pdfminer", "pdfminer"),
        "prawn": package_version(root, "ruby-prawn", "ruby-prawn"),
        "poppler-data": package_version(root, "poppler-data", "poppler-data"),
    }

    agl = read_agl(root)

    # Glyph list ------------------------------------------------------------------------------
    block = glyph_list_block(agl)
    packed = zlib.compress(block, 9)
    check(zlib.decompress(packed) == block, "glyph list round trip")
    write(os.path.join(args.out, "GlyphListData.cpp"),
          HEADER.format(sources="python3-fonttools " + versions["fonttools"] +
                        " (Adobe Glyph List 2.0, 4281 names)") +
          '\n#include "fonts/data/FontData.h"\n\nnamespace Orvane::FontData {\n\n'
          "// Glyph list: %d bytes inflated.\n" % len(block) +
          byte_array("cGlyphListBlock", packed) + "\n\n} // namespace Orvane::FontData\n")

    # Latin and Symbol tables -----------------------------------------------------------------
    latin = read_latin(root)
    widths = {}
    for font in LATIN_FONTS:
        widths[font] = {name: wx for _, name, wx in read_afm(root, font)}
    for font in LATIN_FONTS:
        family = font.split("-")[0]
        check(widths[font].get("Euro") == EURO_WIDTHS[family], "Euro width of " + font)
    rows = []
    for name, std, mac, win, pdf in latin:
        check(name in agl, "Latin name %s not in the glyph list" % name)
        ws = []
        for font in LATIN_FONTS:
            check(name in widths[font], "%s has no width in %s" % (name, font))
            ws.append(widths[font][name])

        def code(c):
            return -1 if c is None else c
        rows.append("    {%s, %d, %d, %d, %d, {%s}}," % (
            c_string(name), code(std), code(mac), code(win), code(pdf), ", ".join(map(str, ws))))

    symbol = [(c, n, w) for c, n, w in read_afm(root, "Symbol") if c >= 0]
    check(len(symbol) == 189, "Symbol has %d codes, expected 189" % len(symbol))
    codes = [c for c, _, _ in symbol]
    check(codes == sorted(codes), "Symbol codes out of order")
    check(set(codes) == set(range(32, 127)) | (set(range(160, 255)) - {240}), "Symbol code set")
    check(dict((c, (n, w)) for c, n, w in symbol)[160] == ("Euro", 750), "Symbol Euro")
    symbol_rows = []
    for c, n, w in symbol:
        check(n in agl, "Symbol name %s not in the glyph list" % n)
        symbol_rows.append("    {%d, %s, 0x%04X, %d}," % (c, c_string(n), agl[n], w))

    write(os.path.join(args.out, "StandardFontData.cpp"),
          HEADER.format(sources="python3-pdfminer " + versions["pdfminer"] +
                        " (Latin character set, standard rows only), ruby-prawn " +
                        versions["prawn"] + " (Adobe Core14 AFM widths), python3-fonttools " +
                        versions["fonttools"] + " (glyph list values)") +
          '\n#include "fonts/data/FontData.h"\n\nnamespace Orvane::FontData {\n\n'
          "// name, StandardEncoding, MacRomanEncoding, WinAnsiEncoding, PDFDocEncoding (-1: none),\n"
          "// widths in " + ", ".join(LATIN_FONTS) + ".\n"
          "extern const TPDFLatinGlyph cLatinGlyphs[] = {\n" + "\n".join(rows) + "\n};\n"
          "extern const size_t cLatinGlyphCount = %d;\n\n" % len(rows) +
          "// code, name, Unicode (glyph list), width (Symbol.afm).\n"
          "extern const TPDFSymbolGlyph cSymbolGlyphs[] = {\n" + "\n".join(symbol_rows) + "\n};\n"
          "extern const size_t cSymbolGlyphCount = %d;\n\n} // namespace Orvane::FontData\n" %
          len(symbol_rows))

    # Predefined CMaps ------------------------------------------------------------------------
    cmap_dir = os.path.join(root, "usr/share/poppler/cMap/Adobe-Japan1")
    japan1 = parse_cmap(os.path.join(cmap_dir, "Adobe-Japan1-UCS2"))
    japan1 = {k: v for k, v in japan1.items()
              if len(k) == 2 and int.from_bytes(k, "big") <= ADOBE_JAPAN1_LAST_CID}
    check(len(japan1) == ADOBE_JAPAN1_LAST_CID + 1, "Adobe-Japan1-UCS2 misses CIDs")
    check(japan1[b"\x00\x00"] == b"\xff\xfd" and japan1[b"\x00\x01"] == b"\x00\x20",
          "Adobe-Japan1-UCS2 CID 0/1")
    blocks = {}
    blocks[11101] = stored_cmap(japan1)
    for ident, name in ((11102, "90msp-RKSJ-H"), (11103, "90ms-RKSJ-H")):
        m = parse_cmap(os.path.join(cmap_dir, name))
        blocks[ident] = stored_cmap(m)
        check(blocks[ident][1] == [(1, 2, 159), (2, 2, 7724)], name + " sections")
    gbk = cp936_table()
    blocks[11105] = stored_cmap(gbk)
    check(blocks[11105][1] == [(1, 2, 97), (2, 2, 21791)], "CP936 sections")
    check(min(int.from_bytes(c, "big") for c in gbk if len(c) == 2) == 0x8140 and
          max(int.from_bytes(c, "big") for c in gbk if len(c) == 2) == 0xFE4F, "CP936 bounds")

    parts = []
    for ident in sorted(blocks):
        data, layout = blocks[ident]
        packed = zlib.compress(data, 9)
        check(zlib.decompress(packed) == data, "CMap round trip")
        parts.append("// %d: %d bytes inflated; sections (input size, target size, count): %s.\n" % (
            ident, len(data), ", ".join("(%d, %d, %d)" % s for s in layout)) +
            byte_array("cCMap%d" % ident, packed))
    write(os.path.join(args.out, "CMapData.cpp"),
          HEADER.format(sources="poppler-data " + versions["poppler-data"] +
                        " (Adobe-Japan1-UCS2 for CIDs 0..15443, 90msp-RKSJ-H, 90ms-RKSJ-H), "
                        "iconv CP936 of " + os.confstr("CS_GNU_LIBC_VERSION")) +
          '\n#include "fonts/data/FontData.h"\n\nnamespace Orvane::FontData {\n\n' +
          "\n\n".join(parts) + "\n\n} // namespace Orvane::FontData\n")

    for k, v in versions.items():
        print("source %s %s" % (k, v))


if __name__ == "__main__":
    main()
