#!/usr/bin/env python3
"""Writes the small committed seed corpora of the fuzz targets into fuzz/seeds/<target>/.

Run from anywhere: python3 fuzz/make_seeds.py. The seeds are deterministic, so rerunning it
changes nothing. The test fixtures are replayed as seeds too (see CMakeLists.txt), so these
cover what the fixtures do not: bare filter data, object source text, CMaps, content streams.
"""
import base64
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "seeds", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def lzw_encode(data, early=True):
    """Plain LZW as PDF writes it: 9..12-bit codes, clear first, EOD last."""
    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    out, acc, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal acc, nbits
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)

    emit(256)
    w = b""
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        table[wc] = next_code
        next_code += 1
        if next_code + (1 if early else 0) > (1 << width) and width < 12:
            width += 1
        if next_code >= 4094:
            emit(256)
            table = {bytes([i]): i for i in range(256)}
            next_code, width = 258, 9
        w = bytes([b])
    if w:
        emit(table[w])
    emit(257)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def pdf(objects, trailer_extra=""):
    """A classic-xref PDF with computed offsets; objects is a list of source texts."""
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        body = body.encode("latin-1") if isinstance(body, str) else body
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += (b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objects) + 1, trailer_extra.encode(), xref))
    return out


def stream(dict_text, data):
    data = data.encode("latin-1") if isinstance(data, str) else data
    return (b"<< %s /Length %d >>\nstream\n" % (dict_text.encode(), len(data)) + data +
            b"\nendstream")


TEXT = b"Hello, fuzzer. " * 20

# Object parser: one file per object kind, and the awkward corners.
for name, src in {
    "dict": "<< /Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R /Name (a\\(b\\)c) >>",
    "array": "[1 -2.5 .5 +3 true false null /N#20ame <48656C6C6F> [ [ ] ] << >>]",
    "strings": "(esc \\n\\r\\t\\b\\f\\\\ \\053 \\0 (nested) line\\\ncontinued)",
    "hex": "<48 65 6c6C 6f 7>",
    "stream": "<< /Length 5 >>\nstream\nabcde\nendstream",
    "numbers": "[0 00012 -0 1.2.3 -.002 99999999999999999999 --5 4.]",
    "refs": "[1 0 R 2147483647 65535 R -1 0 R 3 R]",
    "deep": "[" * 300 + "]" * 300,
}.items():
    put("object_parser", name, src)

# Filters.
put("filter_flate", "plain", zlib.compress(TEXT))
put("filter_flate", "png-up", b"\x02\x00\x00\x05" + zlib.compress(bytes([2] + [1] * 5) * 8))
put("filter_flate", "tiff", b"\x01\x02\x03\x04" + zlib.compress(bytes(range(64))))
put("filter_flate", "truncated", zlib.compress(TEXT)[:-6])
put("filter_lzw", "early", lzw_encode(TEXT))
put("filter_lzw", "late", lzw_encode(TEXT, early=False))
put("filter_lzw", "long", lzw_encode(bytes(range(256)) * 40))
put("filter_ascii85", "plain", base64.a85encode(TEXT) + b"~>")
put("filter_ascii85", "z-and-tail", b"<~zz9jqo^BlbD-BleB1DJ+*+F(f,q~>")
put("filter_ascii85", "hex", b"48656c6C 6f20776f726c64 7>")

# ToUnicode maps.
put("tounicode", "bfchar-bfrange",
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "2 beginbfchar <01> <0041> <02> <D835DC00> endbfchar\n"
    "2 beginbfrange <10> <20> <0061> <30> <32> [<0041> <0042004300440045> <0043>] endbfrange\n"
    "endcmap CMapName currentdict /CMapResource defineresource pop end end\n")
put("tounicode", "two-byte",
    "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    "1 beginbfrange <0000> <FFFF> <0000> endbfrange\n"
    "1 begincidrange <0000> <00FF> 0 endcidrange endcmap\n")

# Content streams over the fixed page of content_stream.cpp.
put("content_stream", "simple",
    "BT /F1 12 Tf 72 720 Td (Hello) Tj 0 -14 Td [(Wor) -250 (ld)] TJ T* (next) ' ET")
put("content_stream", "fonts",
    "BT /F2 10 Tf (abc) Tj /F3 9 Tf <00410042> Tj /F4 8 Tf (x) Tj /F5 8 Tf (y) Tj "
    "/F6 8 Tf (z) Tj /Nope 8 Tf (w) Tj ET")
put("content_stream", "state",
    "q 1 0 0 1 10 10 cm 0.5 g BT 2 Tr 3 Tc 4 Tw 90 Tz 12 TL 2 Ts /F1 12 Tf "
    "1 0 0 1 50 50 Tm (a) Tj 1 2 (b) \" ET Q 0 0 1 rg BT /F1 12 Tf (c) Tj ET")
put("content_stream", "inline-image",
    "BT /F1 12 Tf (before) Tj ET BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\xffEI\xff\x00 EI "
    "BT /F1 12 Tf (after) Tj ET")

# Files: a one-page document, through every file-level target.
content = "BT /F1 12 Tf 72 720 Td (Hello from a seed) Tj ET"
objs = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
    "/Resources << /Font << /F1 5 0 R >> >> >>",
    stream("/Filter /FlateDecode", zlib.compress(content.encode())),
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
]
one_page = pdf(objs)
for target in ("xref_reader", "page_text", "document"):
    put(target, "one-page.pdf", one_page)
    put(target, "prev-loop.pdf",
        one_page.replace(b"/Root 1 0 R ", b"/Root 1 0 R /Prev %d " %
                         one_page.rindex(b"xref")))

# Damaged copies of it, for the scan that rebuilds cross-reference data.
put("xref_rebuild", "cut-before-table.pdf", one_page[:one_page.rindex(b"xref")])
put("xref_rebuild", "junk-before-header.pdf", b"From: gateway\r\n\r\n" + one_page)
line = one_page.index(b"\n") + 1
put("xref_rebuild", "offsets-shifted.pdf", one_page[:line] + b"%%%%\n" + one_page[line:])
# No trailer: the catalog found by its type, the page tree in an object stream, a trailer
# dictionary nested and holding ">>" in a string, a digit run too long for any number.
objstm_body = b"2 0 3 50 << /Type /Pages /Kids [3 0 R] /Count 1 >>"
objstm_body += b" " * (58 - len(objstm_body)) + b"<< /Type /Page /Parent 2 0 R >>"
put("xref_rebuild", "objstm-no-trailer.pdf",
    b"%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    + b"5 0 obj\n<< /Type /ObjStm /N 2 /First 8 /Length %d >>\nstream\n" % len(objstm_body)
    + objstm_body + b"\nendstream\nendobj\n"
    b"99999999999999999999 0 obj\n<< /Type /XRef >>\nendobj\n"
    b"trailer\n<< /Info << /Title (a >> b) >> /Root 1 0 R >>\n" + b" " * 60)
# Past findings stay seeds of the target that found them, as their committed fixtures are.
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
for target, fixture in (("page_text", "hostile/objstm-header-overflow.pdf"),):
    with open(os.path.join(FIXTURES, fixture), "rb") as f:
        put(target, os.path.basename(fixture), f.read())

# Font programs (the fixtures under tests/fixtures/fonts add real ones).
import struct


def pfb(clear, encrypted):
    return (b"\x80\x01" + struct.pack("<I", len(clear)) + clear +
            b"\x80\x02" + struct.pack("<I", len(encrypted)) + encrypted + b"\x80\x03")


def eexec(plain, key=55665):
    out = bytearray()
    for b in plain:
        c = b ^ (key >> 8)
        key = ((c + key) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


clear = (b"%!PS-AdobeFont-1.0: FuzzSeed 001\n12 dict begin\n/FontName /FuzzSeed def\n"
         b"/FontBBox {0 0 1000 1000} readonly def\n/Encoding 256 array\n"
         b"0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\ndup 66 /B put\n"
         b"readonly def\ncurrentdict end\ncurrentfile eexec\n")
private = (b"\x00\x00\x00\x00dup /Private 8 dict dup begin\n/RD{string currentfile exch "
           b"readstring pop}executeonly def\n/Subrs 1 array\ndup 0 4 RD \x00\x00\x00\x00 NP\n"
           b"2 index /CharStrings 2 dict dup begin\n/A 4 RD \x00\x00\x00\x00 ND\n"
           b"/.notdef 4 RD \x00\x00\x00\x00 ND\nend\nend\n")
put("font_type1", "tiny.pfb", pfb(clear, eexec(private)))
put("font_type1", "lengths", struct.pack(">HH", len(clear), len(private)) + clear +
    eexec(private))


def sfnt(tables):
    tags = sorted(tables)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 0, 0, 0)
    off = 12 + 16 * len(tags)
    body = b""
    for t in tags:
        data = tables[t]
        out += struct.pack(">4sIII", t.encode(), 0, off + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


head = struct.pack(">IIIIHH", 0x00010000, 0, 0, 0x5F0F3CF5, 0, 1000) + b"\0" * 36
maxp = struct.pack(">IH", 0x00005000, 3)
hhea = b"\0" * 34 + struct.pack(">H", 2)
hmtx = struct.pack(">HhHh", 500, 0, 600, 0) + struct.pack(">h", 0)
post = (struct.pack(">IIhhIIIII", 0x00020000, 0, 0, 0, 0, 0, 0, 0, 0) +
        struct.pack(">H", 3) + struct.pack(">HHH", 0, 258, 259) + b"\x01A\x07uni0042")
put("font_truetype", "tiny.ttf", sfnt({"head": head, "maxp": maxp, "hhea": hhea,
                                         "hmtx": hmtx, "post": post}))
put("font_truetype", "no-tables.ttf", struct.pack(">IHHHH", 0x00010000, 0, 0, 0, 0))

# A bare compact font: header, name, Top DICT (charset 0), strings, no global subrs.
def cff_index(items):
    if not items:
        return b"\0\0"
    offs, o = [1], 1
    for it in items:
        o += len(it)
        offs.append(o)
    return struct.pack(">HB", len(items), 1) + bytes(offs) + b"".join(items)


top = bytes([139 + 0, 15])  # charset 0
put("font_cff", "tiny.cff", b"\x01\x00\x04\x01" + cff_index([b"Fuzz"]) +
    cff_index([top]) + cff_index([]) + cff_index([]))
