// The font collection: code-to-text mapping of simple and composite fonts, widths, embedded
// programs, installed-font widths, the decrypt callbacks and the cache, over small font
// dictionaries written as PDF source text.
#include "fonts/FontCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FontProgBuilders.h"
#include "fonts/SystemFonts.h"

using namespace Orvane;
using namespace FontProgBuilders;

namespace {

// Readable failure messages: ASCII as it is, anything else as \u{XXXX}.
std::string Narrow(const std::u16string& Text) {
    // Printable ASCII from 32 to 126 is kept as is. Every other unit becomes an escape, so a
    // surrogate pair shows as two escapes.
    std::string Out;
    for (char16_t C : Text) {
        if (C >= 32 && C < 127) {
            Out.push_back(static_cast<char>(C));
        } else {
            char Buf[16];
            // A char16_t needs at most four hex digits, so the 16-byte buffer always holds the
            // escape.
            std::snprintf(Buf, sizeof(Buf), "\\u{%04X}", static_cast<unsigned>(C));
            Out += Buf;
        }
    }
    return Out;
}

// A ToUnicode (or embedded) CMap around its code space and mapping sections.
std::string CMap(const std::string& Codespace, const std::string& Body) {
    // Wraps the given code space lines and mapping sections in a complete CMap program. The
    // codespacerange count is always 1, and several ranges are passed on separate lines, as Mixed
    // does below.
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CMapName /OrvTest def\n1 begincodespacerange\n" +
           Codespace + "\nendcodespacerange\n" + Body +
           "\nendcmap\nCMapName currentdict /CMapResource defineresource pop\nend\nend\n";
}

// A TrueType program with three named glyphs: space 250, A 600, alpha 700.
std::string TrueTypeProgram(bool WithCFF = false) {
    // Three glyphs with advances 250, 600 and 700. The post format 2 indices 258 and up point at
    // the custom names, in order.
    std::vector<TSfntTable> Tables = {
        {"head", HeadTable(1000)},
        {"hhea", HheaTable(3)},
        {"maxp", MaxpTable(3)},
        {"hmtx", HmtxTable({250, 600, 700})},
        {"post", Post2Table({258, 259, 260}, {"space", "A", "alpha"})},
    };
    // The extra table tag is "CFF " with a trailing space. Fonts that carry it keep their names
    // but get no widths from an installed copy.
    if (WithCFF) Tables.push_back({"CFF ", TCFFFont().Build()});
    // 0x00010000 is the sfnt version of a TrueType-outline font.
    return Sfnt(0x00010000, Tables);
}

// A Type 1 program whose clear text builds an Encoding array with alpha at code 65.
std::string Type1ClearText() {
    // The clear text ends with eexec, so the encrypted part must follow directly for the program
    // to be read.
    return "%!PS-AdobeFont-1.0: OrvTest 001.000\n"
           "11 dict begin\n/FontName /OrvTest def\n/FontType 1 def\n"
           "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
           "dup 65 /alpha put\nreadonly def\ncurrentdict end\ncurrentfile eexec\n";
}
// The encrypted part of the Type 1 programs. Its byte count is the Length2 of FontFile streams
// below.
const std::string cType1Encrypted = Type1Encrypt("lead dup /Private 8 dict dup begin end", 55665);

// The objects of one small document and its font collection.
class TFontDoc {
public:
    // Every lookup goes through this document's object map.
    TFontDoc() {
        Fonts.SetOnFindObject(Finder());
        // Tests never ask the fonts of the machine they run on.
        Fonts.SetSystemFonts(nullptr);
    }

    // The parsed object is owned by S and replaces any earlier object under that number.
    void Add(int Num, const std::string& Text) { Objects[Num] = S.Decode(Text); }
    // The stream dictionary defaults to empty, meaning no filter.
    TPDFStream* AddStream(int Num, const std::string& Data, const std::string& Dict = "<< >>") {
        auto* Stream = S.NewStreamWithDict(Data, PDFCast<TPDFDictionary>(S.Decode(Dict)));
        Objects[Num] = Stream;
        return Stream;
    }

    // Counts each lookup by object number, which the cache tests read back. Numbers in Failing
    // throw as unreadable objects; unknown numbers resolve to nullptr.
    TPDFFindObjectEvent Finder() {
        return [this](TPDFIndRef* Ref) -> TPDFObject* {
            ++Lookups[Ref->ObjNum];
            if (Failing.count(Ref->ObjNum))
                throw EPDFError(TPDFErrorCode::ecBadObject, "object cannot be read");
            auto It = Objects.find(Ref->ObjNum);
            return It == Objects.end() ? nullptr : It->second;
        };
    }

    TPDFIndRef* Ref(int Num) { return S.NewIndirectRef(Num, 0); }
    // Analyses the font if needed and makes it the current font; errors propagate.
    void Select(int Num) { Fonts.GetFontData(Ref(Num)); }
    // Assumes a current font: call it only after a successful Select.
    TPDFFontCollectionData& Data() { return *Fonts.FoundFontData(); }

    // Decodes bytes in the current font as the text extractor does.
    std::u16string Text(const std::string& Bytes) {
        std::u16string Out;
        // Composite fonts split the bytes into codes through their CMap. Simple fonts take one
        // byte per code.
        if (Fonts.FoundFontData()->IsComposite) {
            TBrevadocCodeList Codes;
            Fonts.GetCodeList(Bytes, Codes);
            for (uint32_t Code : Codes) Out += Fonts.GetWideMap(Code);
        } else {
            // The cast to uint8_t keeps bytes from 0x80 up positive on platforms where char is
            // signed.
            for (char B : Bytes) Out += Fonts.GetWideMap(static_cast<uint8_t>(B));
        }
        return Out;
    }
    std::u16string Show(int Num, const std::string& Bytes) {
        Select(Num);
        return Text(Bytes);
    }

    TPDFStructure S;
    std::map<int, TPDFObject*> Objects;
    std::map<int, int> Lookups;
    std::set<int> Failing;
    TPDFFontCollection Fonts;
};

// One decoding case. The font is always object 10, and the extras use the fixed numbers 11 to 13
// that the font dictionaries refer to.
struct TDecodeCase {
    const char* What;
    std::string Font;   // object 10
    std::string Extra;  // object 11 as a stream (ToUnicode or embedded CMap), when not empty
    std::string Extra2; // object 12 as a PDF object, when not empty
    std::string Extra3; // object 13 as a stream, when not empty
    std::string Bytes;
    std::u16string Expected;
};

// Each case gets a fresh document, so no cache carries a font from one case into the next. An
// empty extra means no object under that number.
void ExpectDecodes(const std::vector<TDecodeCase>& Cases, bool InstallFonts = false) {
    for (const TDecodeCase& C : Cases) {
        TFontDoc Doc;
        Doc.Fonts.SetInstallFonts(InstallFonts);
        Doc.Add(10, C.Font);
        if (!C.Extra.empty()) Doc.AddStream(11, C.Extra);
        if (!C.Extra2.empty()) Doc.Add(12, C.Extra2);
        if (!C.Extra3.empty()) Doc.AddStream(13, C.Extra3);
        try {
            // Comparing the Narrow forms makes the failure message readable. An EPDFError becomes
            // a failure that names the case, and the loop goes on.
            EXPECT_EQ(Narrow(Doc.Show(10, C.Bytes)), Narrow(C.Expected)) << C.What;
        } catch (const EPDFError& E) {
            ADD_FAILURE() << C.What << ": " << E.what();
        }
    }
}

// An Adobe-Identity system info, under which Identity-H codes show as their own characters.
const char* const cIdentityInfo = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                  "/Supplement 0 >>";

// A Type0 font whose descendant and encoding come from Rest.
std::string Type0(const std::string& Rest) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /OrvCJK " + Rest + " >>";
}
// A TrueType-based CID font; Rest adds its system info, widths or ToUnicode.
std::string CIDFont(const std::string& Rest) {
    return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OrvCJK " + Rest + " >>";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Simple fonts

TEST(FontCollection, SimpleFontCodesToText) {
    // Simple fonts: names not in the glyph list, such as /g123 and /uni0043, fall back to the code
    // itself. In a simple font's ToUnicode the later of two overlapping entries wins. Two-byte
    // ToUnicode codes still map single bytes. A map with no code space is ignored.
    ExpectDecodes({
        {"WinAnsi TrueType: 0x80 is the euro sign, 0xA0 a second space",
         "<< /Type /Font /Subtype /TrueType /BaseFont /OrvSans /Encoding /WinAnsiEncoding >>", "",
         "", "", "\x80\x41\xA0",
         u"\u20AC"
         u"A "},
        {"Differences over WinAnsi",
         "<< /Subtype /TrueType /BaseFont /OrvSans /Encoding << /BaseEncoding /WinAnsiEncoding "
         "/Differences [65 /B] >> >>",
         "", "", "", "\x80\x41",
         u"\u20AC"
         u"B"},
        {"glyph names the list does not hold fall back to the code",
         "<< /Subtype /Type1 /BaseFont /OrvSans /Encoding << /Differences [65 /g123 /uni0043] >> "
         ">>",
         "", "", "", "AB", u"AB"},
        {"StandardEncoding without an Encoding entry", "<< /Subtype /Type1 /BaseFont /OrvSans >>",
         "", "", "", "\x27\x60\xE1", u"\u2019\u2018\u00C6"},
        {"MacRoman", "<< /Subtype /Type1 /BaseFont /OrvSans /Encoding /MacRomanEncoding >>", "", "",
         "", "\xDB\xCA", u"\u00A4 "},
        {"unknown encoding name leaves StandardEncoding",
         "<< /Subtype /Type1 /BaseFont /OrvSans /Encoding /OrvNoSuchEncoding >>", "", "", "",
         "\x27", u"\u2019"},
        {"standard Symbol font decodes codes as themselves",
         "<< /Subtype /Type1 /BaseFont /Symbol >>", "", "", "", "a\xA0", u"a\u00A0"},
        {"Symbol as a TrueType font is no standard font",
         "<< /Subtype /TrueType /BaseFont /Symbol >>", "", "", "", "\x27", u"\u2019"},
        {"ToUnicode range",
         "<< /Subtype /TrueType /BaseFont /OrvSans /Encoding /WinAnsiEncoding /ToUnicode 11 0 R >>",
         CMap("<00> <FF>", "1 beginbfrange\n<20> <22> <0041>\nendbfrange"), "", "", " !\"#",
         u"ABC#"},
        {"ToUnicode: the later of two overlapping entries decides",
         "<< /Subtype /Type1 /BaseFont /OrvSans /ToUnicode 11 0 R >>",
         CMap("<00> <FF>", "1 beginbfrange\n<41> <43> <0061>\nendbfrange\n"
                           "1 beginbfchar\n<42> <0058>\nendbfchar"),
         "", "", "ABC", u"aXc"},
        {"ToUnicode: the later range covers the earlier char",
         "<< /Subtype /Type1 /BaseFont /OrvSans /ToUnicode 11 0 R >>",
         CMap("<00> <FF>", "1 beginbfchar\n<42> <0058>\nendbfchar\n"
                           "1 beginbfrange\n<41> <43> <0061>\nendbfrange"),
         "", "", "ABC", u"abc"},
        {"ToUnicode ligature and surrogate pair",
         "<< /Subtype /Type1 /BaseFont /OrvSans /ToUnicode 11 0 R >>",
         CMap("<00> <FF>", "2 beginbfchar\n<66> <00660066>\n<44> <D835DC00>\nendbfchar"), "", "",
         "fDA", u"ff\U0001D400A"},
        {"ToUnicode range with a two-unit target moves both units",
         "<< /Subtype /Type1 /BaseFont /OrvSans /ToUnicode 11 0 R >>",
         CMap("<00> <FF>", "1 beginbfrange\n<10> <11> <00660066>\nendbfrange"), "", "", "\x11",
         u"gg"},
        {"ToUnicode with two-byte codes still maps the byte codes",
         "<< /Subtype /Type1 /BaseFont /OrvSans /ToUnicode 11 0 R >>",
         CMap("<0000> <FFFF>", "1 beginbfchar\n<0041> <03B1>\nendbfchar"), "", "", "AB",
         u"\u03B1B"},
        {"ToUnicode without a code space leaves the glyph names",
         "<< /Subtype /Type1 /BaseFont /OrvSans /ToUnicode 11 0 R >>",
         "1 beginbfchar\n<41> <03B1>\nendbfchar", "", "", "A", u"A"},
        {"Encoding dictionary by reference next to a ToUnicode",
         "<< /Subtype /Type1 /BaseFont /OrvSans /ToUnicode 11 0 R /Encoding 12 0 R >>",
         CMap("<00> <FF>", "1 beginbfchar\n<41> <0042>\nendbfchar"),
         "<< /Differences [67 /alpha] >>", "", "AC", u"B\u03B1"},
    });
}

// A simple font has codes only from 0 to 255; any other code gives no text.
TEST(FontCollection, CodesOutsideTheFont) {
    TFontDoc Doc;
    Doc.Add(10, "<< /Subtype /Type1 /BaseFont /OrvSans >>");
    Doc.Select(10);
    for (int Code : {-1, 256, 0x4E2D}) EXPECT_EQ(Doc.Fonts.GetWideMap(Code), u"") << Code;
    // Codes starts non-empty to show that GetCodeList clears the list for an empty string.
    TBrevadocCodeList Codes{7};
    Doc.Fonts.GetCodeList("", Codes);
    EXPECT_TRUE(Codes.empty());
    // No current font at all.
    TPDFFontCollection Empty;
    EXPECT_EQ(Empty.GetWideMap(65), u"");
    Empty.GetCodeList("AB", Codes);
    EXPECT_TRUE(Codes.empty());
}

// ---------------------------------------------------------------------------------------------
// Composite fonts

TEST(FontCollection, CompositeFontCodesToText) {
    // Composite fonts: an odd trailing byte under Identity-H adds nothing, so three bytes give one
    // character. Bytes 4E 2D are CID 20013, which the GB1 table maps. Here, unlike in simple
    // fonts, the earlier of two overlapping ToUnicode entries wins, and an unmapped code gives no
    // text.
    const std::string Cid = CIDFont(cIdentityInfo);
    ExpectDecodes({
        {"Identity-H with Adobe-Identity shows the code's character",
         Type0("/Encoding /Identity-H /DescendantFonts [12 0 R]"), "", Cid, "",
         std::string("\x4E\x2D\x00", 3), u"\u4E2D"},
        {"Identity-H without CIDSystemInfo shows nothing",
         Type0("/Encoding /Identity-H /DescendantFonts [12 0 R]"), "", CIDFont(""), "", "\x4E\x2D",
         u""},
        {"Adobe-GB1 through its built-in CID table (CID 20013)",
         Type0("/Encoding /Identity-H /DescendantFonts [12 0 R]"), "",
         CIDFont("/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 5 >>"), "",
         "\x4E\x2D", u"\u91F1"},
        {"a collection without a built-in table: the code itself",
         Type0("/Encoding /Identity-H /DescendantFonts [12 0 R]"), "",
         CIDFont("/CIDSystemInfo << /Registry (Adobe) /Ordering (Foo) /Supplement 0 >>"), "",
         "\x4E\x2D", u"\u4E2D"},
        {"90ms-RKSJ-H splits one- and two-byte codes",
         Type0("/Encoding /90ms-RKSJ-H /DescendantFonts [12 0 R]"), "",
         CIDFont("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>"), "",
         "\x41\x82\xA0", u"A\u3042"},
        {"GBK-EUC-H splits by its code ranges",
         Type0("/Encoding /GBK-EUC-H /DescendantFonts [12 0 R]"), "",
         CIDFont("/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 5 >>"), "",
         "A\x81\x40", u"A\u4E02"},
        {"an encoding without a built-in CMap gives no codes",
         Type0("/Encoding /NoSuchCMap-H /DescendantFonts [12 0 R]"), "", Cid, "", "\x4E\x2D", u""},
        {"ToUnicode: the earlier of two overlapping entries decides",
         Type0("/Encoding /Identity-H /DescendantFonts [12 0 R] /ToUnicode 11 0 R"),
         CMap("<0000> <FFFF>", "1 beginbfrange\n<0041> <0043> <0061>\nendbfrange\n"
                               "1 beginbfchar\n<0042> <0058>\nendbfchar"),
         Cid, "", std::string("\0A\0B\0C", 6), u"abc"},
        {"ToUnicode: a code it does not map shows nothing",
         Type0("/Encoding /Identity-H /DescendantFonts [12 0 R] /ToUnicode 11 0 R"),
         CMap("<0000> <FFFF>", "1 beginbfchar\n<0001> <D835DC00>\nendbfchar"), Cid, "",
         std::string("\0\x01\0\x02\0", 5), u"\U0001D400"},
        {"ToUnicode with one-byte code space makes one-byte codes",
         Type0("/Encoding /Identity-H /DescendantFonts [12 0 R] /ToUnicode 11 0 R"),
         CMap("<00> <FF>", "1 beginbfrange\n<41> <42> <0061>\nendbfrange"), Cid, "", "AB", u"ab"},
        {"an embedded one-byte CMap keeps one-byte codes against a two-byte ToUnicode",
         Type0("/Encoding 11 0 R /DescendantFonts [12 0 R] /ToUnicode 13 0 R"),
         CMap("<00> <FF>", "1 begincidrange\n<00> <FF> 0\nendcidrange"), Cid,
         CMap("<0000> <FFFF>", "1 beginbfrange\n<0041> <005A> <0061>\nendbfrange"), "AB", u"ab"},
        {"the descendant's ToUnicode serves when the Type0 font has none",
         Type0("/Encoding /Identity-H /DescendantFonts [12 0 R]"),
         CMap("<0000> <FFFF>", "1 beginbfchar\n<0007> <0058>\nendbfchar"),
         CIDFont("/ToUnicode 11 0 R"), "", std::string("\0\x07", 2), u"X"},
    });
}

// One font per family of predefined CMaps, none of them with a ToUnicode map: the CMap splits
// the string and the collection's table (or, for the Unicode CMaps, the code itself) gives the
// text. Non-embedded fonts all, as such documents have them.
TEST(FontCollection, EveryPredefinedCMapFamilyDecodes) {
    // Builds a Type0 font on the named predefined CMap, always with descendant 12.
    const auto Font = [](const std::string& Encoding) {
        return Type0("/Encoding /" + Encoding + " /DescendantFonts [12 0 R]");
    };
    // The descendant is a CIDFontType0 with an Adobe system info of the given ordering.
    const auto Cid = [](const std::string& Ordering) {
        return "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /OrvMing /CIDSystemInfo << "
               "/Registry (Adobe) /Ordering (" +
               Ordering + ") /Supplement 2 >> >>";
    };
    struct TFamilyCase {
        const char* Encoding;
        const char* Ordering;
        std::string Bytes;
        std::u16string Expected;
    } Cases[] = {
        {"EUC-H", "Japan1", "A\xA4\xA2\xB4\xC1", u"A\u3042\u6F22"},
        {"EUC-V", "Japan1", "\xA4\xA2", u"\u3042"},
        {"H", "Japan1", "\x24\x22", u"\u3042"},
        {"83pv-RKSJ-H", "Japan1", "\x82\xA0", u"\u3042"},
        {"Add-RKSJ-V", "Japan1", "\x82\xA0", u"\u3042"},
        {"UniJIS-UTF16-H", "Japan1", "\x30\x42\xD8\x40\xDC\x0B", u"\u3042\U0002000B"},
        {"UniJIS-UCS2-HW-V", "Japan1", std::string("\0\x41", 2), u"A"},
        {"UniJIS-UTF8-H", "Japan1", "A\xE3\x81\x82", u"A\u3042"},
        {"UniJIS-UTF32-H", "Japan1", std::string("\0\0\x30\x42", 4), u"\u3042"},
        {"GBKp-EUC-H", "GB1", "A\xD6\xD0", u"A\u4E2D"},
        {"GB-EUC-H", "GB1", "\xD6\xD0", u"\u4E2D"},
        {"GBK2K-V", "GB1", "\xD6\xD0", u"\u4E2D"},
        {"UniGB-UTF16-V", "GB1", "\x4E\x2D\x65\x87", u"\u4E2D\u6587"},
        {"UniGB-UCS2-H", "GB1", "\x4E\x2D", u"\u4E2D"},
        {"ETen-B5-H", "CNS1", "A\xA4\xA4", u"A\u4E2D"},
        {"B5pc-V", "CNS1", "\xA4\xA4", u"\u4E2D"},
        {"HKscs-B5-H", "CNS1", "\xA4\xA4", u"\u4E2D"},
        {"CNS-EUC-H", "CNS1", "\xC4\xA1", u"\u4E00"},
        {"UniCNS-UTF16-H", "CNS1", "\x4E\x2D", u"\u4E2D"},
        {"KSC-EUC-H", "Korea1", "A\xB0\xA1", u"A\uAC00"},
        {"KSCms-UHC-HW-V", "Korea1", "\xB0\xA1", u"\uAC00"},
        {"KSC-Johab-H", "Korea1", "\x88\x61", u"\uAC00"},
        {"UniKS-UTF16-H", "Korea1", std::string("\xAC\0", 2), u"\uAC00"},
        // Identity with a collection, past the CIDs of Supplement 4: small katakana ku.
        {"Identity-H", "Japan1", "\x3F\x6C", u"\u31F0"},
    };
    // Every family case becomes a decoding case with only objects 10 and 12.
    std::vector<TDecodeCase> Decodes;
    for (const TFamilyCase& C : Cases)
        Decodes.push_back(
            {C.Encoding, Font(C.Encoding), "", Cid(C.Ordering), "", C.Bytes, C.Expected});
    ExpectDecodes(Decodes);
}

// A Type0 font whose Encoding is a CMap stream, without ToUnicode: the stream's code space
// splits the string and its CID ranges give CIDs, which the collection turns into text.
TEST(FontCollection, EmbeddedCMapStreamsDecode) {
    // Mixed declares one-byte codes 00 to 80 and two-byte codes 8140 to 9FFC. So 82 A0 is read as
    // one two-byte code, while A is a single byte.
    const std::string Japan1 =
        CIDFont("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>");
    const std::string Mixed = "<00> <80>\n<8140> <9FFC>";
    // Traced: the cidrange maps A to CID 34, which is "A" in Japan1, and 82A0 to CID 843, which is
    // U+3042. A later cidchar for 42 overrides the range. Under usecmap, B comes from the
    // predefined CMap, and byte 01 falls in the notdef range and shows nothing. With no code
    // space, 03 4B is one pair, CID 843.
    ExpectDecodes({
        {"one- and two-byte codes, cidrange and cidchar",
         Type0("/Encoding 11 0 R /DescendantFonts [12 0 R]"),
         CMap(Mixed, "1 begincidrange\n<41> <5A> 34\nendcidrange\n"
                     "1 begincidchar\n<82a0> 843\nendcidchar"),
         Japan1, "", "AZ\x82\xA0", u"AZ\u3042"},
        {"a later definition wins over an earlier one",
         Type0("/Encoding 11 0 R /DescendantFonts [12 0 R]"),
         CMap(Mixed, "1 begincidrange\n<41> <5A> 34\nendcidrange\n"
                     "1 begincidchar\n<42> 843\nendcidchar"),
         Japan1, "", "ABC", u"A\u3042C"},
        {"the collection named in the stream serves a font that names none",
         Type0("/Encoding 11 0 R /DescendantFonts [12 0 R]"),
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> def\n" +
             CMap("<0000> <FFFF>", "1 begincidchar\n<0001> 595\nendcidchar"),
         CIDFont(""), "", std::string("\0\x01", 2), u"\u4E00"},
        {"usecmap names a predefined CMap; notdef ranges select no CIDs",
         Type0("/Encoding 11 0 R /DescendantFonts [12 0 R]"),
         "/90ms-RKSJ-H usecmap\n" + CMap(Mixed,
                                         "1 beginnotdefrange\n<00> <1f> 231\nendnotdefrange\n"
                                         "1 begincidchar\n<41> 843\nendcidchar"),
         Japan1, "", "AB\x82\xA0\x01", u"\u3042B\u3042"},
        {"an embedded CMap with no code space ranges splits into pairs",
         Type0("/Encoding 11 0 R /DescendantFonts [12 0 R]"),
         "begincmap\n1 begincidrange\n<0000> <FFFF> 0\nendcidrange\nendcmap", Japan1, "",
         std::string("\x03\x4B", 2), u"\u3042"},
    });
}

// A CMap stream that builds on itself, directly or in a ring, ends: the chain is cut after a
// few links and the font still decodes by the ranges it has.
TEST(FontCollection, EmbeddedCMapChainsAreBounded) {
    // Object 11 either uses itself or forms a ring with object 13. Showing must still end, and A
    // and B decode through the 41 to 5A range from CID 34.
    for (const char* Use : {"11 0 R", "13 0 R"}) {
        TFontDoc Doc;
        Doc.Add(10, Type0("/Encoding 11 0 R /DescendantFonts [12 0 R]"));
        Doc.Add(12, CIDFont("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                            "/Supplement 6 >>"));
        const std::string Body = CMap("<00> <FF>", "1 begincidrange\n<41> <5A> 34\nendcidrange");
        Doc.AddStream(11, Body, std::string("<< /UseCMap ") + Use + " >>");
        Doc.AddStream(13, Body, "<< /UseCMap 11 0 R >>");
        EXPECT_EQ(Doc.Show(10, "AB"), u"AB") << Use;
    }
}

// /UseCMap names a CMap stream, which builds on a predefined CMap in turn.
TEST(FontCollection, EmbeddedCMapBuildsOnAStream) {
    // Stream 11 builds on stream 13, which builds on 90ms-RKSJ-H. A comes from 11's own cidchar as
    // CID 843, and B and 82 A0 from the predefined CMap at the end of the chain.
    TFontDoc Doc;
    Doc.Add(10, Type0("/Encoding 11 0 R /DescendantFonts [12 0 R]"));
    Doc.Add(12, CIDFont("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>"));
    Doc.AddStream(11, CMap("<00> <80>", "1 begincidchar\n<41> 843\nendcidchar"),
                  "<< /UseCMap 13 0 R >>");
    Doc.AddStream(13, "/90ms-RKSJ-H usecmap\n" + CMap("<00> <80>", ""));
    EXPECT_EQ(Doc.Show(10, "AB\x82\xA0"), u"\u3042B\u3042");
}

// A ToUnicode range whose destination is a surrogate pair counts up the character.
TEST(FontCollection, ToUnicodeRangeIntoSurrogatePair) {
    // Traced: D835 DC52 is U+1D452, and codes 2 and 3 add one each. D83D DFFF is U+1F7FF; the next
    // code must carry into the high surrogate, giving D83E DC00 for U+1F800 rather than wrapping
    // the low unit.
    const std::string Map =
        CMap("<0000> <FFFF>", "1 beginbfrange\n<0001> <0003> <D835DC52>\nendbfrange\n"
                              "1 beginbfrange\n<0010> <0011> <D83DDFFF>\nendbfrange");
    ExpectDecodes({
        {"composite", Type0("/Encoding /Identity-H /DescendantFonts [12 0 R] /ToUnicode 11 0 R"),
         Map, CIDFont(cIdentityInfo), "", std::string("\0\x01\0\x03\0\x10\0\x11", 8),
         u"\U0001D452\U0001D454\U0001F7FF\U0001F800"},
        {"simple", "<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 11 0 R >>",
         CMap("<00> <FF>", "1 beginbfrange\n<01> <03> <D835DC52>\nendbfrange"), "", "",
         "\x01\x02\x03", u"\U0001D452\U0001D453\U0001D454"},
    });
}

// A ToUnicode map whose code space has one- and two-byte codes splits the strings of an
// Identity font; a predefined CMap that splits by itself is not overruled by it.
TEST(FontCollection, ToUnicodeCodespaceOfMixedLengths) {
    // Under Identity the ToUnicode code space splits the bytes: A is one byte, and 81 40 a
    // two-byte code that maps to U+4E2D. Under 90ms-RKSJ-H the predefined split stands, so 82 A0
    // still maps through a two-byte bfchar in a one-byte code space.
    const std::string Map =
        CMap("<00> <7F>\n<8000> <FFFF>", "2 beginbfchar\n<41> <0061>\n<8140> <4E2D>\nendbfchar");
    ExpectDecodes({
        {"Identity", Type0("/Encoding /Identity-H /DescendantFonts [12 0 R] /ToUnicode 11 0 R"),
         Map, CIDFont(cIdentityInfo), "",
         "A\x81\x40"
         "A",
         u"a\u4E2Da"},
        {"predefined", Type0("/Encoding /90ms-RKSJ-H /DescendantFonts [12 0 R] /ToUnicode 11 0 R"),
         CMap("<00> <FF>", "2 beginbfchar\n<41> <0061>\n<82A0> <0078>\nendbfchar"),
         CIDFont("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>"), "",
         "A\x82\xA0", u"ax"},
    });
}

// The CID of a code, for its width: by the encoding, whatever kind it is.
TEST(FontCollection, CIDOfCodeByEncoding) {
    // CIDOf resolves a code through whatever encoding the font has. Identity passes the code
    // through. Object 11 maps only 41 to CID 34, so 42 gives -1, and an unknown CMap gives -1 for
    // any code.
    struct TCIDCase {
        std::string Encoding;
        uint32_t Code;
        int64_t CID;
    } Cases[] = {
        {"/Identity-H", 0x1234, 0x1234},
        {"/90ms-RKSJ-H", 0x82A0, 843},
        {"/EUC-H", 0xA4A2, 843},
        {"/UniJIS-UTF16-H", 0x3042, 843},
        {"/UniGB-UCS2-H", 0x4E2D, 4559},
        {"11 0 R", 0x41, 34},
        {"11 0 R", 0x42, -1},
        {"/NoSuchCMap-H", 0x41, -1},
    };
    for (const TCIDCase& C : Cases) {
        TFontDoc Doc;
        Doc.Add(10, Type0("/Encoding " + C.Encoding + " /DescendantFonts [12 0 R]"));
        Doc.AddStream(11, CMap("<00> <FF>", "1 begincidchar\n<41> 34\nendcidchar"));
        Doc.Add(12, CIDFont(cIdentityInfo));
        Doc.Select(10);
        EXPECT_EQ(Doc.Data().CIDOf(C.Code), C.CID) << C.Encoding;
    }
}

// A font dictionary written directly in the resources is a font like any other; the same
// dictionary is analysed once while its page lasts, and its record is not met again by an
// equal address on a later page.
TEST(FontCollection, DirectFontDictionaries) {
    // A direct dictionary gets a negative ObjNum. The same address gives the same record until
    // SetPageFonts starts a new page. FastGetFontData reaches that record by its negative number
    // as well.
    TFontDoc Doc;
    auto* Font = PDFCast<TPDFDictionary>(
        Doc.S.Decode("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                     "/WinAnsiEncoding >>"));
    ASSERT_NE(Font, nullptr);
    Doc.Fonts.SetPageFonts(nullptr);
    Doc.Fonts.GetFontDataOf(Font);
    TPDFFontCollectionData* First = Doc.Fonts.FoundFontData();
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(Doc.Fonts.GetWideMap(0x80), u"\u20AC");
    EXPECT_LT(First->ObjNum, 0);
    Doc.Fonts.GetFontDataOf(Font);
    EXPECT_EQ(Doc.Fonts.FoundFontData(), First);
    // A reference still goes by its object number.
    Doc.Add(10, "<< /Subtype /Type1 /BaseFont /Courier >>");
    Doc.Fonts.GetFontDataOf(Doc.Ref(10));
    EXPECT_EQ(Doc.Fonts.FoundFontData()->ObjNum, 10);
    Doc.Fonts.FastGetFontData(First->ObjNum);
    EXPECT_EQ(Doc.Fonts.FoundFontData(), First);
    // The next page: the address is forgotten, the dictionary there analysed afresh.
    Doc.Fonts.SetPageFonts(nullptr);
    Doc.Fonts.GetFontDataOf(Font);
    EXPECT_NE(Doc.Fonts.FoundFontData(), First);
    // A name and a null pointer are not font dictionaries, and both throw.
    EXPECT_THROW(Doc.Fonts.GetFontDataOf(Doc.S.Decode("/Helvetica")), EPDFError);
    EXPECT_THROW(Doc.Fonts.GetFontDataOf(nullptr), EPDFError);
}

// Traced W: 1 [500 600 /x 650] gives CIDs 1 and 2 widths 500 and 600; /x uses up CID 3 without a
// width, and CID 4 gets 650. Then 10 20 700 covers 10 to 20, and 30 2147483647 800 covers the
// rest. That makes five runs; CIDs outside them take DW 900.
TEST(FontCollection, CompositeRecord) {
    TFontDoc Doc;
    Doc.Add(20, Type0("/Encoding /Identity-H /DescendantFonts [21 0 R]"));
    Doc.Add(21, "<< /Subtype /CIDFontType0 /BaseFont /OrvMincho /CIDSystemInfo << /Registry "
                "(Adobe) /Ordering (Japan1) /Supplement 4 >> /DW 900 /W [1 [500 600 /x 650] 10 20 "
                "700 30 2147483647 800] /DW2 [800 -900] >>");
    Doc.Select(20);
    const TPDFFontCollectionData& D = Doc.Data();
    EXPECT_EQ(D.ObjNum, 20);
    EXPECT_TRUE(D.IsComposite);
    EXPECT_FALSE(D.SingleByteCMap);
    EXPECT_EQ(D.CIDEncoding, "Identity-H");
    EXPECT_EQ(D.CIDSystemInfo, "Adobe-Japan1-4");
    EXPECT_EQ(D.FontName, "OrvMincho");
    EXPECT_EQ(D.DW2_v, 800);
    EXPECT_EQ(D.DW2_w1, -900);
    // The huge last run stays one entry.
    EXPECT_EQ(D.CIDWidths.Ranges.size(), 5u);
    const std::pair<int64_t, double> Widths[] = {{0, 900},  {1, 500},  {2, 600},
                                                 {3, 900},  {4, 650},  {10, 700},
                                                 {20, 700}, {21, 900}, {2000000000, 800}};
    for (const auto& [CID, Width] : Widths) EXPECT_EQ(D.CIDWidths.Width(CID), Width) << CID;
    // Adobe-Japan1 through the built-in table: CID 34 is "A".
    EXPECT_EQ(Doc.Text(std::string("\0\x22", 2)), u"A");

    // Missing parts of CIDSystemInfo keep their "-".
    TFontDoc Part;
    Part.Add(20, Type0("/Encoding /Identity-H /DescendantFonts [21 0 R]"));
    Part.Add(21, CIDFont("/CIDSystemInfo << /Ordering (Identity) /Registry /NotAString >>"));
    Part.Select(20);
    EXPECT_EQ(Part.Data().CIDSystemInfo, "-Identity-");
    EXPECT_EQ(Part.Data().CIDWidths.Width(5), 1000);
}

// Widths are found by halving over disjoint runs; whatever the overlaps, the first run of W
// that holds a CID decides, as a walk over the runs in order would.
TEST(FontCollection, CIDWidthsFirstRunDecides) {
    // Traced: 12 lies in {10,20} and {5,12}, and the earlier run gives 500. 21 to 30 fall to
    // {15,30} for 600. {40,35} ends before it starts and covers nothing, so 37 takes the default.
    // 4294967296 lies past the last run.
    TPDFCIDWidths W;
    W.Default = 1000;
    W.Ranges = {{10, 20, 500}, {15, 30, 600}, {5, 12, 700},          {25, 25, 800},
                {40, 35, 900}, {31, 31, 600}, {100, 4294967295, 300}};
    W.Index();
    const std::pair<int64_t, double> Cases[] = {
        {-1, 1000}, {4, 1000},  {5, 700},   {9, 700},          {10, 500},         {12, 500},
        {20, 500},  {21, 600},  {25, 600},  {30, 600},         {31, 600},         {32, 1000},
        {37, 1000}, {99, 1000}, {100, 300}, {4294967295, 300}, {4294967296, 1000}};
    for (const auto& [CID, Width] : Cases) EXPECT_EQ(W.Width(CID), Width) << CID;
    // Runs added after the index are not lost.
    W.Ranges.push_back({32, 33, 400});
    EXPECT_EQ(W.Width(32), 400);

    // Reference answer: the first run in stored order that holds the CID, else the default.
    const auto Walk = [](const TPDFCIDWidths& Widths, int64_t CID) {
        for (const TPDFCIDWidthRange& R : Widths.Ranges)
            if (R.FirstCID <= CID && CID <= R.LastCID) return R.Width;
        return Widths.Default;
    };
    // Runs start at 0 to 299 and end up to 5 before their start, so empty runs occur. Widths of 0
    // to 3 repeat, so a wrong run often gives a different width.
    std::mt19937 Random(7);
    for (int Round = 0; Round < 20; ++Round) {
        TPDFCIDWidths R;
        for (int I = 0; I < 40; ++I) {
            const int64_t First = Random() % 300;
            R.Ranges.push_back({First, First + int64_t(Random() % 40) - 5, double(Random() % 4)});
        }
        R.Index();
        // CIDs from -2 to 359 cover values below, inside and past every run.
        for (int64_t CID = -2; CID < 360; ++CID)
            ASSERT_EQ(R.Width(CID), Walk(R, CID)) << "round " << Round << ", CID " << CID;
    }
}

// The code runs that find a composite code by halving must give what the first matching entry
// of the map in order gives, whatever the overlaps.
TEST(FontCollection, CompositeLookupMatchesMapOrder) {
    std::mt19937 Rng(61);
    for (int Round = 0; Round < 40; ++Round) {
        std::string Body = "40 beginbfrange\n";
        for (int I = 0; I < 40; ++I) {
            // Hi can fall below Lo. For Lo under 5 the unsigned sum wraps, and the 0xFFFF mask
            // turns it into a range up to FFFF.
            const unsigned Lo = Rng() % 300, Hi = Lo + Rng() % 40 - 5;
            char Line[64];
            // Each entry's destination starts at its own multiple of 0x100, so the text tells
            // which entry answered.
            std::snprintf(Line, sizeof(Line), "<%04X> <%04X> <%04X>\n", Lo, Hi & 0xFFFF,
                          static_cast<unsigned>(0x100 * (I + 1)));
            Body += Line;
        }
        Body += "endbfrange";
        TFontDoc Doc;
        Doc.Add(20, Type0("/Encoding /Identity-H /DescendantFonts [21 0 R] /ToUnicode 22 0 R"));
        Doc.Add(21, CIDFont(cIdentityInfo));
        Doc.AddStream(22, CMap("<0000> <FFFF>", Body));
        Doc.Select(20);
        // The composite ToUnicode map keeps all 40 entries in file order, which lets the reference
        // below walk them as written.
        const TPDFCMap& Map = Doc.Data().DisplayCS2;
        ASSERT_EQ(Map.size(), 40u);
        // Expected is the first entry in order that holds the code, offset from its start. With no
        // such entry the text is empty.
        for (int Code = 0; Code < 360; ++Code) {
            std::u16string Expected;
            for (const TPDFCMapEntry& E : Map) {
                if (E.StartCode <= Code && Code <= E.EndCode) {
                    Expected.push_back(
                        static_cast<char16_t>(E.ResultCodes[0] + Code - E.StartCode));
                    break;
                }
            }
            ASSERT_EQ(Doc.Fonts.GetWideMap(Code), Expected)
                << "round " << Round << " code " << Code;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Widths

TEST(FontCollection, Widths) {
    // With a Widths array, codes outside FirstChar to LastChar take MissingWidth, which defaults
    // to 0, instead of the standard table. A Widths element that is a reference resolves, here to
    // object 12, 555. Without FirstChar the array is ignored.
    struct TCase {
        const char* What;
        std::string Font;
        std::vector<std::pair<int, double>> Widths;
    };
    const TCase Cases[] = {
        {"Helvetica from the standard table",
         "<< /Subtype /Type1 /BaseFont /Helvetica >>",
         {{32, 278}, {65, 667}, {0, 750}}},
        {"Helvetica with its own Widths",
         "<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 33 /Widths [300 400] >>",
         {{32, 300}, {33, 400}, {65, 0}, {0, 0}}},
        {"standard Symbol font: no name of its table",
         "<< /Subtype /Type1 /BaseFont /Symbol >>",
         {{32, 750}, {97, 750}, {160, 750}, {0, 750}}},
        {"Courier under WinAnsi",
         "<< /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
         {{128, 600}, {65, 600}, {20, 750}}},
        {"ZapfDingbats has no table here",
         "<< /Subtype /Type1 /BaseFont /ZapfDingbats >>",
         {{32, 0}, {65, 0}}},
        {"MissingWidth fills the codes Widths leaves out",
         "<< /Subtype /TrueType /BaseFont /OrvSans /FontDescriptor << /MissingWidth 123 >> "
         "/FirstChar 65 /LastChar 66 /Widths [500 12 0 R 700] >>",
         {{64, 123}, {65, 500}, {66, 555}, {67, 123}}},
        {"Widths clipped to 0..255 and LastChar",
         "<< /Subtype /Type1 /BaseFont /OrvSans /FirstChar -2 /LastChar 300 /Widths [1 2 3 4 /x] "
         ">>",
         {{0, 3}, {1, 4}, {2, 0}, {3, 0}}},
        {"Widths stop at LastChar",
         "<< /Subtype /Type1 /BaseFont /OrvSans /FirstChar 254 /LastChar 254 /Widths [1 2 3] >>",
         {{254, 1}, {255, 0}}},
        {"no Widths without FirstChar",
         "<< /Subtype /Type1 /BaseFont /Times-Roman /LastChar 40 /Widths [1 2 3] >>",
         {{32, 250}, {0, 750}}},
    };
    for (const TCase& C : Cases) {
        TFontDoc Doc;
        Doc.Add(10, C.Font);
        // Object 12 is the indirect width 555 used by the MissingWidth case.
        Doc.Add(12, "555");
        Doc.Select(10);
        for (const auto& [Code, Width] : C.Widths)
            EXPECT_EQ(Doc.Data().Widths[static_cast<size_t>(Code)], Width) << C.What << " " << Code;
    }
    TFontDoc Doc;
    Doc.Add(10, "<< /Subtype /Type1 /BaseFont /OrvSans /FirstChar -2 /LastChar 300 /Widths [1] >>");
    Doc.Select(10);
    // FirstChar is kept as given, while LastChar is clipped to 255.
    EXPECT_EQ(Doc.Data().FirstChar, -2);
    EXPECT_EQ(Doc.Data().LastChar, 255);
}

// ---------------------------------------------------------------------------------------------
// Embedded programs

TEST(FontCollection, EmbeddedPrograms) {
    // Flags 4 is the Symbolic bit and 32 the Nonsymbolic bit of a font descriptor.
    const std::string Sym = "<< /Subtype /TrueType /BaseFont /OrvSym /FontDescriptor << /Flags 4 "
                            "/FontFile2 11 0 R >>";
    const std::string Plain = "<< /Subtype /TrueType /BaseFont /OrvSans /FontDescriptor << "
                              "/Flags 32 /FontFile2 11 0 R >>";
    const std::string Program = TrueTypeProgram();
    // Glyphs 1 to 3 take the custom strings after the 391 standard ones, so they are alpha, beta
    // and gamma. The format 0 encoding puts A and B on glyphs 1 and 2, so C has no glyph and shows
    // as itself.
    TCFFFont Compact;
    Compact.GlyphCount = 4;
    Compact.Strings = {"alpha", "beta", "gamma"};
    Compact.CharsetData = std::string("\x00", 1) + BE(391, 2) + BE(392, 2) + BE(393, 2);
    Compact.EncodingData = std::string("\x00\x02", 2) + "AB";
    const std::string Type1 = Type1ClearText();
    // Length1 and Length2 tell where the clear text ends and the encrypted part ends.
    const std::string Type1Dict = "<< /Length1 " + std::to_string(Type1.size()) + " /Length2 " +
                                  std::to_string(cType1Encrypted.size()) + " /Length3 0 >>";
    // InstallFonts is on, so the embedded programs are read. A symbolic TrueType font without
    // Encoding shows each code as itself, 80 as U+0080. With Differences it starts from
    // StandardEncoding, so 27 is a right quote. An Encoding name outranks a compact program's own
    // encoding.
    ExpectDecodes(
        {
            {"symbolic TrueType: every code is itself", Sym + " >>", Program, "", "",
             "\x01\x41\x27\x80", u"\u0001A'\u0080"},
            {"symbolic TrueType with Differences: StandardEncoding and the Differences",
             Sym + " /Encoding << /Differences [65 /alpha] >> >>", Program, "", "", "\x41\x27\x80",
             u"\u03B1\u2019\u0080"},
            {"symbolic TrueType with a compact table keeps its names", Sym + " >>",
             TrueTypeProgram(true), "", "", "\x27", u"\u2019"},
            {"TrueType without the symbolic flag", Plain + " /Encoding /WinAnsiEncoding >>",
             Program, "", "", "\x80", u"\u20AC"},
            {"compact program's own encoding without an Encoding entry",
             "<< /Subtype /Type1 /BaseFont /OrvCFF /FontDescriptor << /FontFile3 11 0 R >> >>",
             Compact.Build(), "", "", "ABC", u"\u03B1\u03B2C"},
            {"compact program under an Encoding name keeps the name's encoding",
             "<< /Subtype /Type1 /BaseFont /OrvCFF /Encoding /WinAnsiEncoding /FontDescriptor << "
             "/FontFile3 11 0 R >> >>",
             Compact.Build(), "", "", "AB", u"AB"},
            {"Type 1 program inside FontFile2, in PFB segments", Plain + " >>",
             PFBSegment(1, Type1) + PFBSegment(2, cType1Encrypted) + PFBEnd(), "", "", "AB",
             u"\u03B1B"},
        },
        true);

    // A FontFile stream is split by the lengths of its dictionary.
    TFontDoc Doc;
    // The same Type 1 program as one FontFile stream, split by the dictionary's lengths rather
    // than by PFB segment headers.
    Doc.Fonts.SetInstallFonts(true);
    Doc.Add(10, "<< /Subtype /Type1 /BaseFont /OrvT1 /FontDescriptor << /FontFile 11 0 R >> >>");
    Doc.AddStream(11, Type1 + cType1Encrypted, Type1Dict);
    EXPECT_EQ(Narrow(Doc.Show(10, "AB")), Narrow(u"\u03B1B"));
}

// A symbolic TrueType font names its codes "CID:n"; Differences are set aside for display and
// come back only where no ToUnicode speaks.
TEST(FontCollection, SymbolicTrueTypeWithToUnicode) {
    // The ToUnicode map decides A. B keeps its code instead of the Differences, and the record
    // names code 66 "CID:66".
    TFontDoc Doc;
    Doc.Fonts.SetInstallFonts(true);
    Doc.Add(10, "<< /Subtype /TrueType /BaseFont /OrvSym /FontDescriptor << /Flags 4 /FontFile2 "
                "11 0 R >> /Encoding << /Differences [66 /alpha] >> /ToUnicode 12 0 R >>");
    Doc.AddStream(11, TrueTypeProgram());
    Doc.AddStream(12, CMap("<00> <FF>", "1 beginbfchar\n<41> <005A>\nendbfchar"));
    // Differences stay set aside: B is the code itself, not alpha.
    EXPECT_EQ(Narrow(Doc.Show(10, "AB\x27")), "ZB'");
    EXPECT_EQ(Doc.Data().Encoding[66], "CID:66");

    // Positioned-text output keeps the Differences in force.
    TFontDoc Funnel;
    Funnel.Fonts.SetInstallFonts(true);
    // With the text funnel on, the Differences decide, so B shows as alpha.
    Funnel.Fonts.SetUsingTextFunnel(true);
    Funnel.Add(10, "<< /Subtype /TrueType /BaseFont /OrvSym /FontDescriptor << /Flags 4 "
                   "/FontFile2 11 0 R >> /Encoding << /Differences [66 /alpha] >> >>");
    Funnel.AddStream(11, TrueTypeProgram());
    EXPECT_EQ(Narrow(Funnel.Show(10, "AB")), Narrow(u"A\u03B1"));

    // Without InstallFonts the program is not read: the font decodes by StandardEncoding.
    TFontDoc NoInstall;
    NoInstall.Add(10, "<< /Subtype /TrueType /BaseFont /OrvSym /FontDescriptor << /Flags 4 "
                      "/FontFile2 11 0 R >> >>");
    // The program is garbage, which proves it is never read without InstallFonts.
    NoInstall.AddStream(11, "not a font at all");
    EXPECT_EQ(Narrow(NoInstall.Show(10, "\x27")), Narrow(u"\u2019"));
}

// A Type 1 program is read only when its encoding is taken; reading one is no reason to fail,
// so a font whose program is never read cannot fail through it.
TEST(FontCollection, Type1ProgramReadOnlyWhenItsEncodingCounts) {
    // Length1 refers to object 98, which the test marks unreadable, so reading the program throws.
    // Whether Select throws therefore shows whether the program was read: a named encoding on a
    // non-symbolic font never reads it.
    const std::string Text = Type1ClearText() + cType1Encrypted;
    const std::string Dict = "<< /Length1 98 0 R /Length2 20 >>";
    struct TCase {
        const char* What;
        std::string Font;
        bool Read;
    };
    const TCase Cases[] = {
        {"Encoding name, not symbolic",
         "<< /Subtype /Type1 /BaseFont /OrvT1 /Encoding /WinAnsiEncoding /FontDescriptor << "
         "/Flags 32 /FontFile 11 0 R >> >>",
         false},
        {"Encoding name, symbolic",
         "<< /Subtype /Type1 /BaseFont /OrvT1 /Encoding /WinAnsiEncoding /FontDescriptor << "
         "/Flags 4 /FontFile 11 0 R >> >>",
         true},
        {"no Encoding name",
         "<< /Subtype /Type1 /BaseFont /OrvT1 /Encoding << /Differences [1 /a] >> "
         "/FontDescriptor << /Flags 32 /FontFile 11 0 R >> >>",
         true},
    };
    for (const TCase& C : Cases) {
        TFontDoc Doc;
        Doc.Fonts.SetInstallFonts(true);
        Doc.Add(10, C.Font);
        Doc.AddStream(11, Text, Dict);
        // Length1 names an object that cannot be read: reading the program fails the font.
        Doc.Failing.insert(98);
        if (C.Read)
            EXPECT_THROW(Doc.Select(10), EPDFError) << C.What;
        else
            EXPECT_NO_THROW(Doc.Select(10)) << C.What;
    }
}

// Streams reached through a reference are decrypted just before they are decoded and restored
// right after, also when reading them fails; direct streams are left alone.
TEST(FontCollection, DecryptCallbacks) {
    // XOR with one key undoes itself, so the same function serves as the decrypt and the encrypt
    // callback.
    const auto Flip = [](TPDFStream* S) {
        for (char& C : S->RawStream()) C = static_cast<char>(C ^ 0x5A);
    };
    std::vector<std::string> Events;
    const auto Setup = [&](TFontDoc& Doc) {
        Doc.Fonts.SetOnDecrypt([&](TPDFStream* S, TPDFIndRef* Ref) {
            Events.push_back("D" + std::to_string(Ref->ObjNum));
            Flip(S);
        });
        Doc.Fonts.SetOnEncrypt([&](TPDFStream* S, TPDFIndRef* Ref) {
            Events.push_back("E" + std::to_string(Ref->ObjNum));
            Flip(S);
        });
    };
    {
        TFontDoc Doc;
        Setup(Doc);
        Doc.Fonts.SetInstallFonts(true);
        Doc.Add(10, "<< /Subtype /TrueType /BaseFont /OrvSym /FontDescriptor << /Flags 4 "
                    "/FontFile2 11 0 R >> /ToUnicode 12 0 R >>");
        std::string Program = TrueTypeProgram();
        std::string Map = CMap("<00> <FF>", "1 beginbfchar\n<41> <005A>\nendbfchar");
        TPDFStream* ProgramStream = Doc.AddStream(11, Program);
        TPDFStream* MapStream = Doc.AddStream(12, Map);
        // The stored bytes are scrambled up front. Only a decrypt before decoding makes the
        // program and the map readable, and the ZB result proves both were used.
        Flip(ProgramStream);
        Flip(MapStream);
        const std::string StoredProgram = ProgramStream->Stream();
        const std::string StoredMap = MapStream->Stream();
        EXPECT_EQ(Narrow(Doc.Show(10, "AB")), "ZB");
        // Each referenced stream is decrypted and re-encrypted before the next is touched: the
        // program first, then the ToUnicode map.
        EXPECT_EQ(Events, (std::vector<std::string>{"D11", "E11", "D12", "E12"}));
        EXPECT_EQ(ProgramStream->Stream(), StoredProgram);
        EXPECT_EQ(MapStream->Stream(), StoredMap);
    }
    {
        // A direct ToUnicode stream: no callbacks.
        Events.clear();
        TFontDoc Doc;
        Setup(Doc);
        // The ToUnicode stream sits in the dictionary itself, with no reference to pass to a
        // callback.
        auto* Font =
            PDFCast<TPDFDictionary>(Doc.S.Decode("<< /Subtype /Type1 /BaseFont /OrvT1 >>"));
        Font->Add("ToUnicode", Doc.S.NewStreamWithDict(
                                   CMap("<00> <FF>", "1 beginbfchar\n<41> <005A>\nendbfchar"),
                                   Doc.S.NewDictionary()));
        Doc.Objects[10] = Font;
        EXPECT_EQ(Narrow(Doc.Show(10, "A")), "Z");
        EXPECT_TRUE(Events.empty());
    }
    {
        // Reading the program fails half-way: the stream is restored all the same.
        Events.clear();
        TFontDoc Doc;
        Setup(Doc);
        Doc.Fonts.SetInstallFonts(true);
        Doc.Add(10,
                "<< /Subtype /Type1 /BaseFont /OrvT1 /FontDescriptor << /FontFile 11 0 R >> >>");
        // Length1 again refers to the unreadable object 98, so reading fails after the decrypt.
        TPDFStream* Program = Doc.AddStream(11, Type1ClearText() + cType1Encrypted,
                                            "<< /Length1 98 0 R /Length2 20 >>");
        const std::string Stored = Program->Stream();
        Doc.Failing.insert(98);
        EXPECT_THROW(Doc.Select(10), EPDFError);
        // The encrypt call still follows its decrypt, and the stored bytes come back unchanged.
        EXPECT_EQ(Events, (std::vector<std::string>{"D11", "E11"}));
        EXPECT_EQ(Program->Stream(), Stored);
    }
}

// ---------------------------------------------------------------------------------------------
// Cache and failures

TEST(FontCollection, AnalysedOnceAndFoundByNumber) {
    TFontDoc Doc;
    std::vector<int> Numbers;
    // 24 object numbers from 100 in steps of 7, selected in shuffled order so the cache is not
    // filled in sorted order.
    for (int I = 0; I < 24; ++I) Numbers.push_back(100 + 7 * I);
    std::shuffle(Numbers.begin(), Numbers.end(), std::mt19937(5));
    for (int N : Numbers)
        Doc.Add(N, "<< /Subtype /Type1 /BaseFont /Orv" + std::to_string(N) + " >>");
    for (int N : Numbers) {
        Doc.Select(N);
        EXPECT_EQ(Doc.Data().ObjNum, N);
    }
    for (int N : Numbers) {
        Doc.Select(N);
        // One lookup per font, even after a second Select, proves the record is cached.
        EXPECT_EQ(Doc.Lookups[N], 1) << N;
        EXPECT_EQ(Doc.Data().FontName, "Orv" + std::to_string(N));
    }
    for (int N : Numbers) {
        Doc.Fonts.FastGetFontData(N);
        EXPECT_EQ(Doc.Data().ObjNum, N);
    }
    TPDFFontCollectionData* Current = Doc.Fonts.FoundFontData();
    // 101 is no font number here; FastGetFontData leaves the current font unchanged.
    Doc.Fonts.FastGetFontData(101);
    EXPECT_EQ(Doc.Fonts.FoundFontData(), Current);
}

// Each case must throw and leave no trace. Object 13 is a string, 14 a TrueType program cut to 60
// bytes, 15 a five-byte damaged compact program, and 98 unreadable.
TEST(FontCollection, FailedAnalysisRegistersNothing) {
    struct TCase {
        const char* What;
        std::string Font;
    };
    const TCase Cases[] = {
        {"two descendants", Type0("/Encoding /Identity-H /DescendantFonts [12 0 R 12 0 R]")},
        {"no descendant", Type0("/Encoding /Identity-H /DescendantFonts []")},
        {"descendants not an array", Type0("/Encoding /Identity-H /DescendantFonts 12 0 R")},
        {"descendant is no dictionary", Type0("/Encoding /Identity-H /DescendantFonts [13 0 R]")},
        {"descendant is the Type0 font itself",
         Type0("/Encoding /Identity-H /DescendantFonts [10 0 R]")},
        {"font is no dictionary", "42"},
        {"font lookup fails", "<< >>"},
        {"ToUnicode lookup fails", "<< /Subtype /Type1 /BaseFont /OrvSans /ToUnicode 98 0 R >>"},
        {"damaged TrueType program",
         "<< /Subtype /TrueType /BaseFont /OrvSans /FontDescriptor << /FontFile2 14 0 R >> >>"},
        {"damaged compact program, even with an Encoding name",
         "<< /Subtype /Type1 /BaseFont /OrvSans /Encoding /WinAnsiEncoding /FontDescriptor << "
         "/FontFile3 15 0 R >> >>"},
    };
    for (const TCase& C : Cases) {
        TFontDoc Doc;
        Doc.Fonts.SetInstallFonts(true);
        Doc.Add(5, "<< /Subtype /Type1 /BaseFont /OrvGood >>");
        Doc.Add(10, C.Font);
        Doc.Add(12, CIDFont(cIdentityInfo));
        Doc.Add(13, "(text)");
        Doc.AddStream(14, TrueTypeProgram().substr(0, 60));
        Doc.AddStream(15, std::string("\x01\x00\x04\x01\x00", 5));
        // Only this case makes the font dictionary itself unreadable.
        if (std::string(C.What) == "font lookup fails") Doc.Failing.insert(10);
        Doc.Failing.insert(98);
        // Font 5 is made current first, so the test can see the failed Select leave it current.
        Doc.Select(5);
        TPDFFontCollectionData* Good = Doc.Fonts.FoundFontData();
        EXPECT_THROW(Doc.Select(10), EPDFError) << C.What;
        EXPECT_EQ(Doc.Fonts.FoundFontData(), Good) << C.What;
        // Nothing of the failed font is registered: it is analysed afresh, and the good font's
        // record is untouched.
        Doc.Fonts.FastGetFontData(10);
        EXPECT_EQ(Doc.Fonts.FoundFontData(), Good) << C.What;
        const int Before = Doc.Lookups[10];
        EXPECT_THROW(Doc.Select(10), EPDFError) << C.What;
        // The lookup count grows on the second Select, so the failed font was analysed again, not
        // served from a cache.
        EXPECT_GT(Doc.Lookups[10], Before) << C.What;
        EXPECT_FALSE(Good->IsComposite) << C.What;
        EXPECT_EQ(Good->ObjNum, 5) << C.What;
    }
    TFontDoc Doc;
    // A null reference throws and leaves the collection with no current font.
    EXPECT_THROW(Doc.Fonts.GetFontData(nullptr), EPDFError);
    EXPECT_EQ(Doc.Fonts.FoundFontData(), nullptr);
}

// A compact program met again (the same stored bytes under the same filter) is not read again;
// each font must still come to exactly what it comes to when analysed alone: the program's
// encoding, or the very error its program raises. Programs that differ in their bytes, their
// filter or their decode parameters must each be read.
TEST(FontCollection, RepeatedCompactProgramsComeToWhatEachWouldAlone) {
    // Compact programs are reused when their stored bytes, filter and decode parameters match.
    // Packed is the sound program deflated, so it reads only under FlateDecode.
    TCFFFont Compact;
    Compact.GlyphCount = 4;
    Compact.Strings = {"alpha", "beta", "gamma"};
    Compact.CharsetData = std::string("\x00", 1) + BE(391, 2) + BE(392, 2) + BE(393, 2);
    Compact.EncodingData = std::string("\x00\x02", 2) + "AB";
    const std::string Good = Compact.Build();
    const std::string Damaged("\x01\x00\x04\x01\x00", 5);
    const std::string Packed = PDFDeflate(Good);
    const std::string Flate = "<< /Filter /FlateDecode >>";
    const std::string Own = "", Named = "/Encoding /WinAnsiEncoding";
    struct TProgram {
        std::string Data;
        std::string Dict;
        std::string Encoding; // of the font that embeds it
    };
    struct TCase {
        const char* What;
        TProgram First, Second;
    };
    const TCase Cases[] = {
        {"the same damaged program twice", {Damaged, "<< >>", Own}, {Damaged, "<< >>", Named}},
        {"the encoding asked for only by the second font",
         {Packed, Flate, Named},
         {Packed, Flate, Own}},
        {"the same bytes without the filter", {Packed, Flate, Own}, {Packed, "<< >>", Own}},
        {"the same bytes, failing first without the filter",
         {Packed, "<< >>", Own},
         {Packed, Flate, Own}},
        {"the same bytes under another filter",
         {Good, "<< >>", Own},
         {Good, "<< /Filter /ASCIIHexDecode >>", Own}},
        {"the same bytes with decode parameters",
         {Packed, Flate, Own},
         {Packed, "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >> >>", Own}},
        {"other bytes after a damaged program", {Damaged, "<< >>", Own}, {Good, "<< >>", Own}},
        {"other bytes after a sound program", {Good, "<< >>", Own}, {Damaged, "<< >>", Own}},
    };
    // Font for a program object, with either no Encoding entry (Own) or a WinAnsi name (Named).
    const auto Font = [](int Program, const std::string& Encoding) {
        return "<< /Subtype /Type1 /BaseFont /OrvCFF " + Encoding +
               " /FontDescriptor << /FontFile3 " + std::to_string(Program) + " 0 R >> >>";
    };
    // What showing "AB" in font 10 comes to.
    const auto Outcome = [](TFontDoc& Doc, int Num) {
        // An error becomes a string of its code, message, position and object number, so a reused
        // error that differs in any of them fails the comparison.
        try {
            return Narrow(Doc.Show(Num, "AB"));
        } catch (const EPDFError& E) {
            return "error " + std::to_string(static_cast<int>(E.Code())) + " " + E.what() + " at " +
                   std::to_string(E.Position()) + " in " + std::to_string(E.ObjNum());
        }
    };
    // The outcome of the program in a fresh document, always as font 10 with program 11.
    const auto Alone = [&](const TProgram& P) {
        TFontDoc Doc;
        Doc.Fonts.SetInstallFonts(true);
        Doc.Add(10, Font(11, P.Encoding));
        Doc.AddStream(11, P.Data, P.Dict);
        return Outcome(Doc, 10);
    };
    for (const TCase& C : Cases) {
        TFontDoc Doc;
        Doc.Fonts.SetInstallFonts(true);
        Doc.Add(10, Font(11, C.First.Encoding));
        Doc.AddStream(11, C.First.Data, C.First.Dict);
        Doc.Add(20, Font(21, C.Second.Encoding));
        Doc.AddStream(21, C.Second.Data, C.Second.Dict);
        // Each font of the pair must come to its solo outcome, and then the first font again.
        EXPECT_EQ(Outcome(Doc, 10), Alone(C.First)) << C.What;
        EXPECT_EQ(Outcome(Doc, 20), Alone(C.Second)) << C.What;
        // A failed font is analysed again on its next selection, and comes to the same again.
        EXPECT_EQ(Outcome(Doc, 10), Alone(C.First)) << C.What;
    }
    // The cases above must mean something: the failures are failures, the encoding is the
    // program's.
    EXPECT_EQ(Alone({Damaged, "<< >>", Own}).rfind("error ", 0), 0u);
    EXPECT_EQ(Alone({Packed, "<< >>", Own}).rfind("error ", 0), 0u);
    EXPECT_EQ(Alone({Packed, Flate, Own}), Narrow(u"\u03B1\u03B2"));

    // Programs stored encrypted, each under its own key, are the same program once decrypted;
    // the second is still decrypted for its reading and restored after it.
    std::vector<std::string> Events;
    TFontDoc Doc;
    Doc.Fonts.SetInstallFonts(true);
    // Each stream is keyed by its own object number, so the two stored copies differ although they
    // decrypt to the same bytes.
    const auto Flip = [](TPDFStream* S, int Key) {
        for (char& C : S->RawStream()) C = static_cast<char>(C ^ Key);
    };
    Doc.Fonts.SetOnDecrypt([&](TPDFStream* S, TPDFIndRef* Ref) {
        Events.push_back("D" + std::to_string(Ref->ObjNum));
        Flip(S, Ref->ObjNum);
    });
    Doc.Fonts.SetOnEncrypt([&](TPDFStream* S, TPDFIndRef* Ref) {
        Events.push_back("E" + std::to_string(Ref->ObjNum));
        Flip(S, Ref->ObjNum);
    });
    Doc.Add(10, Font(11, Own));
    Doc.Add(20, Font(21, Own));
    TPDFStream* First = Doc.AddStream(11, Packed, Flate);
    TPDFStream* Second = Doc.AddStream(21, Packed, Flate);
    Flip(First, 11);
    Flip(Second, 21);
    const std::string Stored = Second->Stream();
    EXPECT_EQ(Outcome(Doc, 10), Narrow(u"\u03B1\u03B2"));
    EXPECT_EQ(Outcome(Doc, 20), Narrow(u"\u03B1\u03B2"));
    // The second program still gets its own decrypt and encrypt, even though its decrypted bytes
    // match the first.
    EXPECT_EQ(Events, (std::vector<std::string>{"D11", "E11", "D21", "E21"}));
    EXPECT_EQ(Second->Stream(), Stored);
}

// ---------------------------------------------------------------------------------------------
// Installed fonts

namespace {

// Installed fonts of our own making, with a log of the names asked for.
class TFakeSystemFonts : public TPDFSystemFonts {
public:
    // Logs every name asked for and returns nullptr for a name that has no entry.
    std::shared_ptr<const TPDFTrueTypeRasterizer2> FindFont(const std::string& FontName) override {
        Asked.push_back(FontName);
        auto It = Fonts.find(FontName);
        return It == Fonts.end() ? nullptr : It->second;
    }
    std::map<std::string, std::shared_ptr<const TPDFTrueTypeRasterizer2>> Fonts;
    std::vector<std::string> Asked;
};

} // namespace

// OrvFake,Bold gives widths by glyph name after Differences: alpha on 66 is 700, and code 67 has
// no glyph, so it takes MissingWidth 5. A font with its own Widths or a standard table never asks.
// A font with no table, ZapfDingbats included, asks once.
TEST(FontCollection, InstalledFontWidths) {
    TFakeSystemFonts Installed;
    Installed.Fonts["OrvFake,Bold"] = LoadSystemFontMetrics(TrueTypeProgram(), 0);
    Installed.Fonts["OrvCompact"] = LoadSystemFontMetrics(TrueTypeProgram(true), 0);
    ASSERT_TRUE(Installed.Fonts["OrvFake,Bold"]);
    ASSERT_TRUE(Installed.Fonts["OrvCompact"]);
    struct TCase {
        const char* What;
        std::string Font;
        bool Asked;
        std::vector<std::pair<int, double>> Widths;
        std::u16string Text; // of "AB"
    };
    const TCase Cases[] = {
        {"widths by glyph name after the Differences",
         "<< /Subtype /TrueType /BaseFont /OrvFake,Bold /FontDescriptor << /MissingWidth 5 >> "
         "/Encoding << /Differences [66 /alpha] >> >>",
         true,
         {{32, 250}, {65, 600}, {66, 700}, {67, 5}},
         u"A\u03B1"},
        {"a compact installed font gives no widths",
         "<< /Subtype /TrueType /BaseFont /OrvCompact /Encoding << /Differences [66 /alpha] >> >>",
         true,
         {{32, 0}, {65, 0}},
         u"A\u03B1"},
        {"a font nobody has", "<< /Subtype /Type1 /BaseFont /OrvNobody >>", true, {{65, 0}}, u"AB"},
        {"a Widths array makes the lookup pointless",
         "<< /Subtype /TrueType /BaseFont /OrvFake,Bold /FirstChar 65 /LastChar 65 /Widths [1] >>",
         false,
         {{65, 1}, {32, 0}},
         u"AB"},
        {"a standard font has its table",
         "<< /Subtype /Type1 /BaseFont /Helvetica >>",
         false,
         {{65, 667}},
         u"AB"},
        {"ZapfDingbats has none",
         "<< /Subtype /Type1 /BaseFont /ZapfDingbats >>",
         true,
         {{65, 0}},
         u"AB"},
        {"a Type 3 font draws its own glyphs", "<< /Subtype /Type3 >>", false, {{65, 0}}, u"AB"},
    };
    for (const TCase& C : Cases) {
        Installed.Asked.clear();
        TFontDoc Doc;
        Doc.Fonts.SetInstallFonts(true);
        Doc.Fonts.SetSystemFonts(&Installed);
        Doc.Add(10, C.Font);
        EXPECT_EQ(Narrow(Doc.Show(10, "AB")), Narrow(C.Text)) << C.What;
        // The number of names asked shows whether the lookup ran at all.
        EXPECT_EQ(Installed.Asked.size(), C.Asked ? 1u : 0u) << C.What;
        for (const auto& [Code, Width] : C.Widths)
            EXPECT_EQ(Doc.Data().Widths[static_cast<size_t>(Code)], Width) << C.What << " " << Code;
    }
    // Without InstallFonts nobody is asked.
    Installed.Asked.clear();
    TFontDoc Doc;
    Doc.Fonts.SetSystemFonts(&Installed);
    Doc.Add(10, "<< /Subtype /TrueType /BaseFont /OrvFake,Bold >>");
    Doc.Select(10);
    EXPECT_TRUE(Installed.Asked.empty());
    EXPECT_EQ(Doc.Data().Widths[65], 0);
}

// A six-letter upper-case subset prefix and the style after a comma or dash are ignored, as are
// case and spaces. "ArialNarrow" still differs from "Arial", a lower-case prefix is kept, and an
// empty name matches nothing.
TEST(SystemFonts, FamilyNames) {
    struct TCase {
        const char* FontName;
        const char* Candidate;
        bool Same;
    };
    const TCase Cases[] = {
        {"Arial", "Arial", true},
        {"Arial,Bold", "Arial", true},
        {"ABCDEF+Arial-BoldMT", "arial", true},
        {"TimesNewRoman,Italic", "Times New Roman", true},
        {"DejaVuSans-Bold", "DejaVuSans-Bold", true},
        {"ArialNarrow-Bold", "Arial Narrow", true},
        {"Arial", "Arial Narrow", false},
        {"OrvNoSuchFamily", "DejaVu Sans", false},
        {"abcdef+Arial", "Arial", false},
        {"ABCDEF+", "", false},
        {"", "", false},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SameFontFamily(C.FontName, C.Candidate), C.Same)
            << C.FontName << " / " << C.Candidate;

    struct TStyle {
        const char* FontName;
        bool Bold, Italic;
    };
    const TStyle Styles[] = {{"Arial", false, false},
                             {"Arial,Bold", true, false},
                             {"Arial-BoldItalicMT", true, true},
                             {"ABCDEF+Foo-Oblique", false, true},
                             {"Bold", false, false}};
    for (const TStyle& S : Styles) {
        // Both flags start opposite to the expected values, so the call must set each one, false
        // included. A name made of a style word alone gives no style.
        bool Bold = !S.Bold, Italic = !S.Italic;
        FontStyleOfName(S.FontName, Bold, Italic);
        EXPECT_EQ(Bold, S.Bold) << S.FontName;
        EXPECT_EQ(Italic, S.Italic) << S.FontName;
    }
}

TEST(SystemFonts, MetricsOfFontFiles) {
    const std::string Single = TrueTypeProgram();
    TPDFCharsetNames Names;
    // Only three names are set. Code 67 keeps the empty name and gets width 0.
    Names[32] = "space";
    Names[65] = "A";
    Names[66] = "alpha";
    const auto WidthsOf = [&](const std::shared_ptr<const TPDFTrueTypeRasterizer2>& Font) {
        TPDFCharsetWidths W{};
        Font->GetWidths(Names, W);
        return std::vector<double>{W[32], W[65], W[66], W[67]};
    };
    auto Font = LoadSystemFontMetrics(Single, 0);
    ASSERT_TRUE(Font);
    EXPECT_EQ(WidthsOf(Font), (std::vector<double>{250, 600, 700, 0}));
    // A font with no compact table reports data position 0.
    EXPECT_EQ(Font->Parser().GetCFFDataPosition(), 0);

    // A collection file: the second face, its table offsets counted from the file's start.
    const std::string Other = Sfnt(0x00010000, {{"head", HeadTable(2000)},
                                                {"hhea", HheaTable(1)},
                                                {"maxp", MaxpTable(1)},
                                                {"hmtx", HmtxTable({1000})},
                                                {"post", Post2Table({258}, {"A"})}});
    // The collection header is 12 bytes, tag, version and face count, and the two 4-byte offsets
    // make 20. So the first face starts at 20 and the second one Single.size() later.
    std::string Collection = "ttcf" + BE(0x00010000, 4) + BE(2, 4);
    const uint32_t First = 20, Second = First + static_cast<uint32_t>(Single.size());
    Collection += BE(First, 4) + BE(Second, 4);
    // The first face repeats Single, with table offsets counted from First.
    Collection += Sfnt(0x00010000,
                       {{"head", HeadTable(1000)},
                        {"hhea", HheaTable(3)},
                        {"maxp", MaxpTable(3)},
                        {"hmtx", HmtxTable({250, 600, 700})},
                        {"post", Post2Table({258, 259, 260}, {"space", "A", "alpha"})}},
                       First);
    Collection += Sfnt(0x00010000,
                       {{"head", HeadTable(2000)},
                        {"hhea", HheaTable(1)},
                        {"maxp", MaxpTable(1)},
                        {"hmtx", HmtxTable({1000})},
                        {"post", Post2Table({258}, {"A"})}},
                       Second);
    ASSERT_EQ(Collection.size(), Second + Other.size());
    auto Face0 = LoadSystemFontMetrics(Collection, 0);
    auto Face1 = LoadSystemFontMetrics(Collection, 1);
    ASSERT_TRUE(Face0);
    ASSERT_TRUE(Face1);
    EXPECT_EQ(WidthsOf(Face0), (std::vector<double>{250, 600, 700, 0}));
    // The second face's one glyph has advance 1000 in a head of 2000, so it scales to 500; the
    // other names have no glyph.
    EXPECT_EQ(WidthsOf(Face1), (std::vector<double>{0, 500, 0, 0}));

    // Each is refused: empty data, a bare outline tag, PFB data, a font cut at 30 or 120 bytes,
    // and a collection cut inside its header.
    const std::string Broken[] = {
        "",
        "OTTO",
        "\x80\x01 PFB data",
        Single.substr(0, 30),
        Single.substr(0, 120),
        Collection.substr(0, 14),
    };
    for (const std::string& B : Broken) EXPECT_FALSE(LoadSystemFontMetrics(B, 0)) << B.size();
    // Face indices past the count or below zero are refused too.
    EXPECT_FALSE(LoadSystemFontMetrics(Collection, 2));
    EXPECT_FALSE(LoadSystemFontMetrics(Collection, -1));
}

// fontconfig offers a fallback font for any name; the lookup must not take it. No installed
// font has this family, whatever the machine.
TEST(SystemFonts, FallbackFontIsRefused) {
    EXPECT_FALSE(InstalledSystemFonts().FindFont("OrvNoSuchFamilyQx-Bold"));
    EXPECT_FALSE(InstalledSystemFonts().FindFont(""));
    EXPECT_FALSE(InstalledSystemFonts().FindFont(",Bold"));
}

// Font dictionaries put together from random pieces, with damaged maps and programs: each
// analysis succeeds or fails with EPDFError, and decoding afterwards stays in bounds.
TEST(FontCollection, ArbitraryFontsAreSafe) {
    // Pieces that conflict and refer to objects 10 to 14 in every role, including a Type0 font
    // that is its own descendant.
    static const char* const Pieces[] = {
        "/Subtype /Type0",
        "/Subtype /TrueType",
        "/Subtype /Type1",
        "/Subtype /CIDFontType2",
        "/Subtype /CIDFontType0",
        "/Subtype /Type3",
        "/Encoding /Identity-H",
        "/Encoding /90ms-RKSJ-H",
        "/Encoding /WinAnsiEncoding",
        "/Encoding 11 0 R",
        "/Encoding << /Differences [-5 /a 250 /b /c /d /e /f /g] >>",
        "/ToUnicode 11 0 R",
        "/ToUnicode 12 0 R",
        "/DescendantFonts [13 0 R]",
        "/DescendantFonts [10 0 R]",
        "/FirstChar -3",
        "/LastChar 999",
        "/Widths [1 2 3 11 0 R]",
        "/W [0 [1 2] 5 1 9 -4 [7]]",
        "/DW2 [1]",
        "/BaseFont /Symbol",
        "/BaseFont /Helvetica",
        "/CIDSystemInfo 14 0 R",
        "/FontDescriptor << /Flags 4 /FontFile2 12 0 R /FontFile3 11 0 R >>",
        "/FontDescriptor << /MissingWidth 250 /FontFile 12 0 R >>",
    };
    // Damaged map bodies: reversed ranges, empty or overlong hex strings, and sections without an
    // end.
    static const char* const Maps[] = {
        "begincodespacerange <00> <FF> endcodespacerange beginbfrange <F0> <2F> <0041> <00> "
        "<FF> [<0041> <> <12345678901>] <FFFF> <0000> <FFFF> endbfrange",
        "begincodespacerange <0000> <FFFF> endcodespacerange beginbfchar <FFFF> <D800> <0000> "
        "<> endbfchar beginbfrange <0000> <FFFF> <FFFF> endbfrange",
        "begincodespacerange <00> endcodespacerange beginbfrange <41> <43>",
        "endcodespacerange begincodespacerange <0>",
    };
    std::mt19937 Rng(20240613);
    for (int Round = 0; Round < 300; ++Round) {
        TFontDoc Doc;
        Doc.Fonts.SetInstallFonts(Rng() % 2 != 0);
        std::string Font = "<<";
        // Up to six pieces, which can repeat.
        for (int I = static_cast<int>(Rng() % 7); I > 0; --I)
            Font += std::string(" ") + Pieces[Rng() % std::size(Pieces)];
        Doc.Add(10, Font + " >>");
        Doc.AddStream(11, CMap("<00> <FF>", Maps[Rng() % std::size(Maps)]));
        std::string Program = Rng() % 2 ? TrueTypeProgram() : Type1ClearText() + cType1Encrypted;
        // The program is cut to a random length, from empty to whole.
        Program.resize(Rng() % (Program.size() + 1));
        Doc.AddStream(12, Program,
                      "<< /Length1 " + std::to_string(Rng() % 300) + " /Length2 20 >>");
        Doc.Add(13, CIDFont(Rng() % 2 ? cIdentityInfo : "/DW 7"));
        Doc.Add(14, "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>");
        // Only EPDFError may come out of analysis. Any other exception escapes the loop and fails
        // the test.
        try {
            Doc.Select(10);
        } catch (const EPDFError&) {
            continue;
        }
        std::string Bytes;
        for (int I = 0; I < 12; ++I) Bytes.push_back(static_cast<char>(Rng()));
        EXPECT_NO_THROW(Doc.Text(Bytes)) << Font;
        // Codes below, at and past both ends of the byte range and of 16 bits.
        for (int Code : {-1, 0, 255, 256, 0xFFFF, 0x10000})
            EXPECT_NO_THROW(Doc.Fonts.GetWideMap(Code));
    }
}

// A record keeps its per-code texts in one block: every text comes back as it went in, the
// empty ones too, also when the texts together pass 65,535 units (long ToUnicode results).
TEST(FontCollection, CodeTextsKeepEveryText) {
    // Every fifth code is empty. In the long round, 30 codes with Code % 7 == 1 get 3000 more
    // units each, which passes 65,535 units in total.
    for (const size_t Long : {size_t(0), size_t(3000)}) {
        TPDFCharsetWide Texts;
        for (size_t Code = 0; Code < 256; ++Code)
            if (Code % 5 != 0)
                Texts[Code].assign(Code % 3 + (Code % 7 == 1 ? Long : 0),
                                   static_cast<char16_t>(0x4E00 + Code));
        const TPDFCodeTexts<char16_t> Table(Texts);
        for (size_t Code = 0; Code < 256; ++Code)
            ASSERT_EQ(std::u16string(Table[Code]), Texts[Code]) << Long << " " << Code;
    }
    // Runs of one name, as subset fonts fill their tables, keep each code's own name.
    TPDFCharsetNames Names;
    // Codes 32 to 200 get "a" when Code % 9 < 4 and "b" with Code / 9 otherwise. For example, 40
    // and 41 are both "b4", so equal names run over neighbouring codes.
    for (size_t Code = 0; Code < 256; ++Code)
        Names[Code] = Code < 32 || Code > 200 ? ".notdef"
                      : Code % 9 < 4          ? "a"
                                              : "b" + std::to_string(Code / 9);
    const TPDFCodeTexts<char> NameTable(Names);
    for (size_t Code = 0; Code < 256; ++Code) ASSERT_EQ(NameTable[Code], Names[Code]) << Code;
    // A default-constructed table gives empty text for every code.
    const TPDFCodeTexts<char> Empty;
    EXPECT_TRUE(Empty[0].empty());
    EXPECT_TRUE(Empty[255].empty());
}

// A record keeps only the run of widths that differ from code 255's: every width comes back
// with its exact bits, whichever codes the run spans.
TEST(FontCollection, CodeWidthsKeepEveryWidth) {
    // Widths are compared by bits, so -0.0 and 0.0 count as different.
    const auto Bits = [](double D) { return std::bit_cast<uint64_t>(D); };
    std::vector<TPDFCharsetWidths> Cases(5);
    // Uniform 500; zeros with a run from 32 to 126; all -0.0 except 0.0 at code 0 and a tiny value
    // at 254; values that differ from neighbour to neighbour; and 600 everywhere except 0 at 255,
    // so the run spans 0 to 254.
    Cases[0].fill(500);
    Cases[1].fill(0);
    for (size_t Code = 32; Code <= 126; ++Code) Cases[1][Code] = 250 + double(Code);
    Cases[2].fill(-0.0);
    Cases[2][0] = 0.0;
    Cases[2][254] = 1e-300;
    for (size_t Code = 0; Code < 256; ++Code) Cases[3][Code] = double(Code % 7);
    Cases[4].fill(600);
    Cases[4][255] = 0;
    for (size_t I = 0; I < Cases.size(); ++I) {
        const TPDFCodeWidths Widths(Cases[I]);
        TPDFCharsetWidths Spread;
        Spread.fill(123);
        // Expand must write all 256 slots over the 123 fill.
        Widths.Expand(Spread);
        for (size_t Code = 0; Code < 256; ++Code) {
            ASSERT_EQ(Bits(Widths[Code]), Bits(Cases[I][Code])) << I << " " << Code;
            ASSERT_EQ(Bits(Spread[Code]), Bits(Cases[I][Code])) << I << " " << Code;
        }
    }
}

// Fonts of one collection share equal name and text tables; a font whose table differs in a
// single code keeps its own, whichever font came first, and the shared ones stay as they were.
TEST(FontCollection, EqualTablesAreSharedAndUnequalOnesKeptApart) {
    TFontDoc Doc;
    const std::string Font = "<< /Subtype /Type1 /BaseFont /OrvSans /Encoding ";
    const std::string Differences = "<< /BaseEncoding /WinAnsiEncoding /Differences [66 /";
    // Fonts 10 and 12 are equal, while 11 and 13 differ from them and from each other only at code
    // 66.
    Doc.Add(10, Font + "/WinAnsiEncoding >>");
    Doc.Add(11, Font + Differences + "alpha] >> >>");
    Doc.Add(12, Font + "/WinAnsiEncoding >>");
    Doc.Add(13, Font + Differences + "beta] >> >>");
    EXPECT_EQ(Narrow(Doc.Show(10, "AB")), "AB");
    EXPECT_EQ(Narrow(Doc.Show(11, "AB")), Narrow(u"A\u03B1"));
    EXPECT_EQ(Doc.Data().Encoding[66], "alpha");
    EXPECT_EQ(Narrow(Doc.Show(12, "AB")), "AB");
    // Font 12 shows the plain WinAnsi name at 66 after font 11 had alpha there.
    EXPECT_EQ(Doc.Data().Encoding[66], "B");
    EXPECT_EQ(Narrow(Doc.Show(13, "AB")), Narrow(u"A\u03B2"));
    // Showing 11 and 10 again shows that the later fonts changed neither table.
    EXPECT_EQ(Narrow(Doc.Show(11, "AB")), Narrow(u"A\u03B1"));
    EXPECT_EQ(Narrow(Doc.Show(10, "AB")), "AB");
}

// Collections of several workers reading one file share the records they make: a record made
// by one is the record the others use, a failed analysis is not shared, and a collection
// whose font is being analysed elsewhere analyses another font of its page meanwhile.
TEST(SharedFontRecords, RecordsMadeOnceAndFailuresNotShared) {
    auto Shared = std::make_shared<TPDFSharedFontRecords>();
    // Font 10 has Differences, 11 and 13 are plain, and 12 is unreadable. Objects 20 and 21 serve
    // as page font dictionaries.
    const auto Fill = [](TFontDoc& Doc) {
        Doc.Fonts.SetInstallFonts(true);
        Doc.Add(10, "<< /Subtype /Type1 /BaseFont /OrvSans /Encoding << /Differences "
                    "[65 /alpha] >> >>");
        Doc.Add(11, "<< /Subtype /Type1 /BaseFont /OrvSerif >>");
        Doc.Add(12, "<< /Subtype /Type1 /BaseFont /OrvMono >>");
        Doc.Add(20, "<< /F1 10 0 R /F2 11 0 R /F3 12 0 R >>");
        Doc.Failing.insert(12);
    };
    TFontDoc Alone, A, B;
    Fill(Alone);
    Fill(A);
    Fill(B);
    A.Fonts.SetSharedRecords(Shared);
    B.Fonts.SetSharedRecords(Shared);

    A.Select(10);
    const TPDFFontCollectionData* Made = &A.Data();
    B.Select(10);
    EXPECT_EQ(&B.Data(), Made) << "the record is shared, not made again";
    // B got font 10 from the shared records without reading the dictionary at all.
    EXPECT_EQ(B.Lookups[10], 0) << "the font dictionary was not even read";
    EXPECT_EQ(Narrow(B.Text("AB")), Narrow(Alone.Show(10, "AB")));

    EXPECT_THROW(A.Select(12), EPDFError);
    EXPECT_THROW(B.Select(12), EPDFError);
    // Each collection reads the failing font itself once, since a failure is not shared.
    EXPECT_EQ(B.Lookups[12], 1) << "a failed analysis is done again where the font is needed";

    // Font 11 is being analysed by some other collection: C analyses another font of its
    // page (10 is had by the others, 12 fails, so none is left) and then 11 itself.
    TFontDoc C;
    Fill(C);
    C.Fonts.SetSharedRecords(Shared);
    std::shared_ptr<TPDFFontCollectionData> Record;
    TPDFSharedFontRecords::TEntry* Busy = nullptr;
    // Takes font 11 in the shared records, which marks it busy for other collections until
    // Release.
    ASSERT_EQ(Shared->Take({11, 1, nullptr}, Record, Busy), TPDFSharedFontRecords::TTake::Mine);
    C.Fonts.SetPageFonts(PDFCast<TPDFDictionary>(C.Objects[20]));
    C.Select(11);
    EXPECT_EQ(Narrow(C.Text("AB")), Narrow(Alone.Show(11, "AB")));
    // While 11 was busy, C tried the other fonts of its page: 10 was already shared, and 12 failed
    // after one read.
    EXPECT_EQ(C.Lookups[12], 1) << "the failing page font was tried while waiting";
    Shared->Release(*Busy);

    // A collection with fonts of its own to spare analyses one of them instead.
    TFontDoc D;
    Fill(D);
    D.Add(13, "<< /Subtype /Type1 /BaseFont /OrvSlab >>");
    D.Add(21, "<< /F1 11 0 R /F4 13 0 R >>");
    auto Fresh = std::make_shared<TPDFSharedFontRecords>();
    D.Fonts.SetSharedRecords(Fresh);
    // Font 11 is taken in a fresh set of records, so D has its own page font 13 left to analyse
    // while it waits.
    ASSERT_EQ(Fresh->Take({11, 1, nullptr}, Record, Busy), TPDFSharedFontRecords::TTake::Mine);
    D.Fonts.SetPageFonts(PDFCast<TPDFDictionary>(D.Objects[21]));
    D.Select(11);
    // Take reports 13 as done, so D analysed 13 and shared it during the wait.
    EXPECT_EQ(Fresh->Take({13, 1, nullptr}, Record, Busy), TPDFSharedFontRecords::TTake::Done)
        << "font 13 was analysed and shared while 11 was busy";
    EXPECT_EQ(Narrow(D.Text("AB")), Narrow(Alone.Show(11, "AB")));
    D.Select(13);
    // Selecting 13 afterwards reads nothing more: one lookup in all.
    EXPECT_EQ(D.Lookups[13], 1) << "and kept: selecting it reads nothing more";
}
