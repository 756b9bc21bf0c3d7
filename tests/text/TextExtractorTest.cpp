// Text extraction from page content: tokens, operators, spacing rules,
// clean-up and option-2 records, over a small page whose fonts are built
// from PDF source text.
#include "text/TextExtractor.h"

#include "syntax/Limits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>

using namespace Orvane;

namespace {

// Test texts are ASCII; anything else is shown as \u{XXXX} so a failure
// message stays readable.
std::string Narrow(const std::u16string& Text) {
    std::string Out;
    for (char16_t C : Text) {
        if (C < 128) {
            Out.push_back(static_cast<char>(C));
        } else {
            char Buf[16];
            std::snprintf(Buf, sizeof(Buf), "\\u{%04X}", static_cast<unsigned>(C));
            Out += Buf;
        }
    }
    return Out;
}

// Simple fonts that decode the same with any font analysis: no font
// descriptor, a BaseFont that is no standard font, explicit widths (250 for
// the space, 500 for every other printable ASCII code) and ASCII letters,
// which StandardEncoding maps to themselves.
std::string SimpleFont(const std::string& BaseFont) {
    std::string Widths = "[250";
    for (int Code = 33; Code <= 126; ++Code) Widths += " 500";
    Widths += "]";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + BaseFont +
           " /FirstChar 32 /LastChar 126 /Widths " + Widths + " >>";
}

// Two-byte codes 0x0000..0x00FF map to the Unicode character of the same
// value.
const char* const cIdentityToUnicode = "/CIDInit /ProcSet findresource begin\n"
                                       "12 dict begin\nbegincmap\n"
                                       "/CMapName /OrvTest-UCS def\n/CMapType 2 def\n"
                                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                       "1 beginbfrange\n<0000> <00FF> <0000>\nendbfrange\n"
                                       "endcmap\nCMapName currentdict /CMapResource "
                                       "defineresource pop\nend\nend\n";

// One page: its resources, the numbered objects its references name and
// the document's font collection, shared by every extraction on it.
class TTestPage {
public:
    TTestPage() {
        Add(5, SimpleFont("OrvTestSans"));
        Add(6, SimpleFont("OrvTestSerif"));
        Add(7, "<< /Type /Font /Subtype /Type0 /BaseFont /OrvTestCID /Encoding /Identity-H "
               "/DescendantFonts [8 0 R] /ToUnicode 9 0 R >>");
        Add(8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OrvTestCID /CIDSystemInfo "
               "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>");
        Objects[9] = S.NewStreamWithDict(cIdentityToUnicode, S.NewDictionary());
        Add(10, "42");
        Resources = PDFCast<TPDFDictionary>(
            S.Decode("<< /Font << /F1 5 0 R /f1 6 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont "
                     "/OrvTestDirect >> /F3 10 0 R /F7 7 0 R /FX 99 0 R >> >>"));
        Fonts.SetOnFindObject(Finder());
    }

    void Add(int Num, const std::string& Text) { Objects[Num] = S.Decode(Text); }

    TPDFFindObjectEvent Finder() {
        return [this](TPDFIndRef* Ref) -> TPDFObject* {
            auto It = Objects.find(Ref->ObjNum);
            return It == Objects.end() ? nullptr : It->second;
        };
    }

    std::string Extract(std::string_view Content, int Options = 0) {
        TPDFExtractor Extractor(Resources, &Fonts);
        Extractor.SetOnFindObject(Finder());
        return Narrow(Extractor.ExtractTextW(Content, Options));
    }

    TPDFStructure S;
    std::map<int, TPDFObject*> Objects;
    TPDFDictionary* Resources = nullptr;
    TPDFFontCollection Fonts;
};

struct TCase {
    const char* Content;
    const char* Expected;
};

void ExpectCases(TTestPage& Page, std::initializer_list<TCase> Cases, int Options = 0) {
    for (const TCase& C : Cases)
        EXPECT_EQ(Page.Extract(C.Content, Options), C.Expected) << C.Content;
}

} // namespace

// The worked examples with font F1 (letters 500, space 250 at code 32). Spaces and breaks
// come from where glyphs lie: nothing before the first glyph, no space where the line
// breaks anyway.
TEST(Extractor, WorkedExamples) {
    TTestPage Page;
    ExpectCases(
        Page,
        {
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj 0 -12 Td (World) Tj ET", "Hello\r\nWorld"},
            {"BT /F1 1 Tf 10 0 0 10 72 700 Tm (Hello) Tj 10 0 0 10 72 688 Tm (World) Tj ET",
             "Hello\r\nWorld"},
            // A gap of 1.7 ems: a paragraph when the text matrix placed the line, or when the
            // line moved up; a line moved down is one break.
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj 0 -30 Td (World) Tj ET", "Hello\r\nWorld"},
            {"BT /F1 1 Tf 10 0 0 10 72 700 Tm (Hello) Tj 10 0 0 10 72 670 Tm (World) Tj ET",
             "Hello\r\n\r\nWorld"},
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj 0 30 Td (World) Tj ET", "Hello\r\n\r\nWorld"},
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj 30 0 Td (World) Tj ET", "Hello World"},
            {"BT /F1 10 Tf [(Hel) -20 (lo) -300 (World)] TJ ET", "Hello World"},
            {"BT /F1 10 Tf 5 Tc [(ABC)] TJ ET", "A B C"},
            {"BT /F1 10 Tf 1 Tc [(ABC)] TJ ET", "ABC"},
            {"BT /F1 10 Tf (A) Tj T* T* (B) Tj ET", "A\r\n\r\nB"},
            {"BT /F1 10 Tf (A) Tj T* T* T* (B) Tj ET", "A\r\nB"},
            {"BT /F1 10 Tf (A) Tj T* T* T* T* (B) Tj ET", "A\r\n\r\nB"},
            {"BT /F1 10 Tf ( ) Tj (   ) Tj ET", ""},
            {"q 1 0 0 1 10 10 cm 0 0 m 100 100 l S Q", ""},
        });
}

TEST(Extractor, SpacingRules) {
    TTestPage Page;
    ExpectCases(
        Page,
        {
            // Td, TD and Tm by the same rule: a gap of more than 0.15 em after the last
            // glyph is a space, a jump back of more than 0.2 em a new line.
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj -30 0 Td (World) Tj ET", "Hello\r\nWorld"},
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj -30 0 TD (World) Tj ET", "Hello\r\nWorld"},
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj 30 0 TD (World) Tj ET", "Hello World"},
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj 26 0 Td (World) Tj ET", "HelloWorld"},
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj 27 0 Td (World) Tj ET", "Hello World"},
            {"BT /F1 10 Tf (Hello) Tj 1 0 0 1 27 0 Tm (World) Tj ET", "Hello World"},
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj 0 -12 TD (World) Tj ET", "Hello\r\nWorld"},
            // TD sets the leading that T* then moves by.
            {"BT /F1 10 Tf 72 700 Td (A) Tj 0 -12 TD (B) Tj T* (C) Tj 0 12 Td (D) Tj ET",
             "A\r\nB\r\nC\r\nD"},
            // After a line break nothing more is added.
            {"BT /F1 10 Tf (A) Tj T* 100 100 Td (B) Tj ET", "A\r\nB"},
            // The apostrophe is T* and Tj; the quotation mark sets Tw and Tc first.
            {"BT /F1 10 Tf 12 TL (A) Tj (B) ' ET", "A\r\nB"},
            {"BT /F1 10 Tf 12 TL (A) Tj 0 5 (BC) \" ET", "A\r\nB C"},
            {"BT /F1 10 Tf 12 TL (A) Tj T* (B) ' ET", "A\r\nB"},
            // BT starts the text matrix afresh: the second word is drawn over the first.
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj ET BT 72 700 Td (World) Tj ET",
             "Hello\r\nWorld"},
        });
}

// Each rule of placing text on the page, in a table.
TEST(Extractor, GlyphGeometry) {
    TTestPage Page;
    // A font whose code 32 is a Greek letter, as in TeX math fonts: an inferred space must
    // not go through it.
    std::string Psi = SimpleFont("OrvTestMath");
    Psi.insert(Psi.size() - 2, " /Encoding << /Differences [32 /psi] >>");
    Page.Add(11, Psi);
    // A composite font whose widths come from W: 700 for CIDs 65..67, DW for the rest.
    Page.Add(12, "<< /Type /Font /Subtype /Type0 /BaseFont /OrvTestW /Encoding /Identity-H "
                 "/DescendantFonts [13 0 R] /ToUnicode 9 0 R >>");
    Page.Add(13, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OrvTestW /CIDSystemInfo "
                 "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
                 "/W [65 [700 700 700]] >>");
    // A Type 3 font whose glyph space is a hundredth of text space: widths of 50 are half
    // an em.
    Page.Add(14, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox "
                 "[0 0 100 100] /CharProcs << >> /Resources << >> /FirstChar 65 /LastChar 66 "
                 "/Widths [50 50] /Encoding << /Differences [65 /A /B] >> >>");
    auto* Fonts = PDFCast<TPDFDictionary>(Page.Resources->FindValueByKeyName("Font"));
    Fonts->Add("Fm", Page.S.NewIndirectRef(11, 0));
    Fonts->Add("Fw", Page.S.NewIndirectRef(12, 0));
    Fonts->Add("F3", Page.S.NewIndirectRef(14, 0));
    ExpectCases(
        Page,
        {
            // An inferred space is U+0020 whatever the font's code 32 shows.
            {"BT /Fm 10 Tf [(A) -500 (B)] TJ ET", "A B"},
            {"BT /Fm 10 Tf (A) Tj 10 0 Td (B) Tj ET", "A B"},
            // Composite fonts advance by their CID widths: 0.7 em at 24 is 16.8, so a move
            // of 19 leaves a gap of 2.2, less than 0.15 em.
            {"BT /Fw 24 Tf 1 0 0 -1 27 677 Tm <0041> Tj 19 0 Td <0042> Tj 19 0 Td <0043> Tj ET",
             "ABC"},
            {"BT /Fw 24 Tf <0041> Tj 30 0 Td <0042> Tj ET", "A B"},
            // Type 3 widths through the font matrix.
            {"BT /F3 10 Tf (AB) Tj 10 0 Td (A) Tj ET", "ABA"},
            // A small step back (the lowered E of a TeX logo) joins; a flipped matrix reads
            // like any other.
            {"BT /F1 10 Tf (T) Tj 3.5 -2 Td (E) Tj 4.5 2 Td (X) Tj ET", "TEX"},
            {"BT /F1 10 Tf 1 0 0 -1 0 700 Tm (Hel) Tj (lo) Tj 1 0 0 -1 40 700 Tm (you) Tj ET",
             "Hello you"},
            // Matrices scale the gaps: cm, q and Q included.
            {"BT /F1 10 Tf (A) Tj 7 0 Td (B) Tj ET", "A B"},
            {"q 1 0 0 3 0 0 cm BT /F1 10 Tf (A) Tj 7 0 Td (B) Tj ET Q", "AB"},
            {"q 2 0 0 2 0 0 cm BT /F1 10 Tf (A) Tj ET Q BT /F1 10 Tf 12 0 Td (B) Tj ET", "AB"},
            {"BT /F1 10 Tf 50 Tz (AB) Tj 100 Tz (C) Tj ET", "ABC"},
            {"BT /F1 10 Tf 200 Tz (A) Tj 100 Tz 5 0 Td (B) Tj ET", "A\r\nB"},
            // A rise of less than half an em stays on the line; more is a new one.
            {"BT /F1 10 Tf (x) Tj 4 Ts (2) Tj 0 Ts (y) Tj ET", "x2y"},
            {"BT /F1 10 Tf (x) Tj 8 Ts (2) Tj ET", "x\r\n2"},
            // Control characters never reach the text; a tab is a space.
            {"BT /F1 10 Tf (A\014B\001C) Tj ET", "ABC"},
            {"BT /F1 10 Tf (A\tB) Tj ET", "A B"},
            // Text drawn again over itself (fake bold) is written once; other text at the
            // same place is not taken for it.
            {"BT /F1 10 Tf (Hi) Tj ET BT /F1 10 Tf 0.3 0 Td (Hi) Tj ET", "Hi"},
            {"BT /F1 10 Tf (H) Tj 1 0 0 1 0.3 0 Tm (H) Tj 1 0 0 1 5 0 Tm (i) Tj 1 0 0 1 5.3 0 Tm "
             "(i) Tj ET",
             "Hi"},
            {"BT /F1 10 Tf (Hi) Tj ET BT /F1 10 Tf 0.3 0 Td (Ho) Tj ET", "Hi\r\nHo"},
            // Latin ligatures are written as their letters.
            {"BT /F1 10 Tf (\\256) Tj ET", "fi"},
        });
}

// Glyphs whose origin lies outside the page's visible area are not part of the page.
TEST(Extractor, PageBox) {
    TTestPage Page;
    const struct {
        const char* Content;
        const char* Expected;
    } Cases[] = {
        {"BT /F1 10 Tf 50 50 Td (A) Tj 100 0 Td (B) Tj ET", "A"},
        {"q 1 0 0 1 200 0 cm BT /F1 10 Tf 10 10 Td (C) Tj ET Q BT /F1 10 Tf 10 10 Td (D) Tj ET",
         "D"},
        // The edge cuts a string: its glyphs are judged one by one.
        {"BT /F1 10 Tf 1 0 0 1 92 50 Tm (ABCD) Tj ET", "AB"},
        {"BT /F1 10 Tf 1 0 0 1 -8 50 Tm (ABCD) Tj ET", "CD"},
        {"BT /F1 10 Tf 50 -20 Td (E) Tj ET", ""},
    };
    for (const auto& C : Cases) {
        TPDFExtractor Extractor(Page.Resources, &Page.Fonts);
        Extractor.SetOnFindObject(Page.Finder());
        Extractor.SetPageBox(0, 0, 100, 100);
        EXPECT_EQ(Narrow(Extractor.ExtractTextW(C.Content, 0)), C.Expected) << C.Content;
    }
}

TEST(Extractor, CleanUp) {
    TTestPage Page;
    ExpectCases(Page, {
                          // A line holding only a space is removed.
                          {"BT /F1 10 Tf (A) Tj T* ( ) Tj T* (B) Tj ET", "A\r\nB"},
                          {"BT /F1 10 Tf 12 TL (A) Tj T* ( ) Tj T* ( ) Tj T* (B) Tj ET",
                           "A\r\nB"},
                          // Five breaks end as one, six as two.
                          {"BT /F1 10 Tf (A) Tj T* T* T* T* T* (B) Tj ET", "A\r\nB"},
                          {"BT /F1 10 Tf (A) Tj T* T* T* T* T* T* (B) Tj ET", "A\r\n\r\nB"},
                          // Removing a space-only line can make three breaks in a row.
                          {"BT /F1 10 Tf (A) Tj T* T* ( ) Tj T* T* (B) Tj ET", "A\r\nB"},
                          // Breaks at the ends stay, spaces go.
                          {"BT /F1 10 Tf T* ( A ) Tj T* ET", "\r\n A \r\n"},
                          {"BT /F1 10 Tf ( A  B ) Tj ET", "A  B"},
                          // Lines longer than the blocks the breaks are looked for in.
                          {"BT /F1 10 Tf (abcdefghijklmnopq) Tj T* ( ) Tj T* (rstuvw) Tj ET",
                           "abcdefghijklmnopq\r\nrstuvw"},
                          {"BT /F1 10 Tf (abcdefghijklmno) Tj T* T* T* (p) Tj T* T* T* T* T* T* "
                           "(qrstuvwxyzabcdefg) Tj ET",
                           "abcdefghijklmno\r\np\r\n\r\nqrstuvwxyzabcdefg"},
                      });
}

TEST(Extractor, Tokens) {
    TTestPage Page;
    ExpectCases(Page, {
                          {"BT /F1 10 Tf (a\\)b) Tj ET", "a)b"},
                          {"BT /F1 10 Tf (a(b)c) Tj ET", "a(b)c"},
                          {"BT /F1 10 Tf (a\\101\\\\) Tj ET", "aA\\"},
                          {"BT /F1 10 Tf <41 4 2>Tj ET", "AB"},
                          {"BT /F1 10 Tf[(A)]TJ(B)Tj ET", "AB"},
                          // No comments in content: the text after "%" is read as tokens.
                          {"BT /F1 10 Tf % note (A) Tj ET", "A"},
                          // A slash starts a new token, as in PDF syntax: "BT/F1" is the
                          // operator BT and the name F1 (pdfTeX writes it this way), and
                          // "/F2/F1" is two names.
                          {"BT/F1 10 Tf (A) Tj ET", "A"},
                          {"BT /F2 10 Tf /F2/F1 10 Tf (A) Tj ET", "A"},
                          // An unbalanced string runs to the end.
                          {"BT /F1 10 Tf (A) Tj (B Tj ET", "A"},
                          // Strings longer than the blocks their ends are looked for in,
                          // with escapes and nesting at and across a block's edges.
                          {"BT /F1 10 Tf (abcdefghijklmnopqrstuvwxyz) Tj ET",
                           "abcdefghijklmnopqrstuvwxyz"},
                          {"BT /F1 10 Tf (abcdefghijklmn\\)opqrstuvwxyz(ab)cd) Tj ET",
                           "abcdefghijklmn)opqrstuvwxyz(ab)cd"},
                          {"BT /F1 10 Tf (abcdefghijklmno\\(pqrst(uvwxyzabcdefghij)k) Tj ET",
                           "abcdefghijklmno(pqrst(uvwxyzabcdefghij)k"},
                          {"BT /F1 10 Tf (A) Tj (abcdefghijklmnopqrstuvwxyz Tj ET", "A"},
                          {"BT /F1 10 Tf (A) Tj (abcdefghijklmnopqrstuvwxyz\\", "A"},
                          // Inline image data is skipped up to the first "EI", even one
                          // inside the data; what follows it is read as tokens again.
                          {"BT /F1 10 Tf (A) Tj BI /W 1 /H 1 ID (X) Tj\nEI (C) Tj ET", "AC"},
                          {"BT /F1 10 Tf (A) Tj BI /W 4 ID \x01"
                           "EI(B) Tj EI (C) Tj ET",
                           "ABC"},
                          {"BT /F1 10 Tf (A) Tj BI ID (X) Tj", "A"},
                          // Every array is read at once, whatever follows it; a TJ shows
                          // the array just before it.
                          {"BT /F1 10 Tf [(A)] [3 2] 0 d [(B)] TJ ET", "B"},
                      });
}

// Positions, sizes and colours are only visible in option-2 records.
TEST(Extractor, Records) {
    TTestPage Page;
    ExpectCases(
        Page,
        {
            {"BT /F1 10 Tf 72 700 Td (Hello) Tj ET",
             "72,700,#000000,10,\"OrvTestSans\",\"Hello\"\r\n"},
            {"BT /F1 10 Tf 72 700 Td (say \"hi\") Tj ET",
             "72,700,#000000,10,\"OrvTestSans\",\"say \\\"hi\\\"\"\r\n"},
            // A TJ record starts where its array started; the array moved the
            // pen by its strings and numbers. No line breaks between records.
            {"BT /F1 10 Tf 72 700 Td [(ab) -1000 (c)] TJ (d) Tj 0 -30 Td (e) ' ET",
             "72,700,#000000,10,\"OrvTestSans\",\"ab c\"\r\n"
             "97,700,#000000,10,\"OrvTestSans\",\"d\"\r\n"
             "72,670,#000000,10,\"OrvTestSans\",\"e\"\r\n"},
            // A dash array moves no text.
            {"BT /F1 10 Tf [4 2] 0 d (a) Tj ET", "0,0,#000000,10,\"OrvTestSans\",\"a\"\r\n"},
            // Positions are where the page shows the text: after cm, and q/Q restore it.
            {"q 1 0 0 1 100 0 cm BT /F1 10 Tf (a) Tj ET Q BT /F1 10 Tf (b) Tj ET",
             "100,0,#000000,10,\"OrvTestSans\",\"a\"\r\n0,0,#000000,10,\"OrvTestSans\",\"b\"\r\n"},
            {"BT /F1 10 Tf q /f1 12 Tf Q (a) Tj ET",
             "0,0,#000000,10,\"OrvTestSans\",\"a\"\r\n"},
            {"BT /F1 12.5 Tf 1 3 Td (a) Tj ET", "1,3,#000000,12.5,\"OrvTestSans\",\"a\"\r\n"},
            // Colour: the last operand (blue) gives the first two digits.
            {"BT /F1 10 Tf 1 0 0 rg (a) Tj 0 0 1 rg (b) Tj 0.5 g (c) Tj ET",
             "0,0,#0000FF,10,\"OrvTestSans\",\"a\"\r\n"
             "5,0,#FF0000,10,\"OrvTestSans\",\"b\"\r\n"
             "10,0,#808080,10,\"OrvTestSans\",\"c\"\r\n"},
            // Components beyond 0..1 give more digits or wrap as 32 bits.
            {"BT /F1 10 Tf 0 0 2 rg (a) Tj -1 g (b) Tj ET",
             "0,0,#1FE0000,10,\"OrvTestSans\",\"a\"\r\n"
             "5,0,#FF000001,10,\"OrvTestSans\",\"b\"\r\n"},
        },
        2);
}

// The extractor's FontColor shows the colour an extraction left, whatever the options, and
// every extraction starts from black again.
TEST(Extractor, FontColorAfterExtraction) {
    TTestPage Page;
    TPDFExtractor Extractor(Page.Resources, &Page.Fonts);
    Extractor.SetOnFindObject(Page.Finder());
    struct TCase {
        const char* Content;
        int Options;
        const char* Color;
    };
    for (const TCase& C : {TCase{"0 0 1 rg BT /F1 10 Tf (a) Tj ET 1 0 0 rg", 0, "#0000FF"},
                           TCase{"BT /F1 10 Tf (a) Tj ET", 0, "#000000"},
                           TCase{"0.5 g BT /F1 10 Tf (a) Tj ET", 2, "#808080"},
                           TCase{"1 0 0 rg 99999999999999 g", 0, "#0000FF"}}) {
        Extractor.ExtractTextW(C.Content, C.Options);
        EXPECT_EQ(Extractor.FontColor, C.Color) << C.Content;
    }
}

TEST(Extractor, TextMatrixScale) {
    TTestPage Page;
    ExpectCases(Page,
                {
                    // Td moves in text space, which the text matrix scales.
                    {"BT /F1 1 Tf 12 0 0 12 100 700 Tm 0 -1.2 Td (a) Tj ET",
                     "100,685.6,#000000,1,\"OrvTestSans\",\"a\"\r\n"},
                    {"BT /F1 1 Tf 12 0 0 12.0 100 700 Tm 0 -1.2 Td (a) Tj ET",
                     "100,685.6,#000000,1,\"OrvTestSans\",\"a\"\r\n"},
                    {"BT /F1 1 Tf 2 0 0 3 50 60 Tm 10 0 Td (a) Tj ET",
                     "70,60,#000000,1,\"OrvTestSans\",\"a\"\r\n"},
                    {"BT /F1 1 Tf 0 1 -1 0 50 60 Tm 10 0 Td (a) Tj ET",
                     "50,70,#000000,1,\"OrvTestSans\",\"a\"\r\n"},
                    // Operands that are not numbers count as 0: a matrix that draws nothing.
                    {"BT /F1 1 Tf x 0 0 x 100 200 Tm 0 -10 Td (a) Tj ET",
                     "100,200,#000000,1,\"OrvTestSans\",\"a\"\r\n"},
                    // Tc is in text space units: 1 Tc at scale 10 adds 10 per glyph, wider
                    // than a word gap, so the letters stand apart.
                    {"BT /F1 1 Tf 10 0 0 10 0 0 Tm 1 Tc (ab) Tj (c) Tj ET",
                     "0,0,#000000,1,\"OrvTestSans\",\"a b\"\r\n"
                     "30,0,#000000,1,\"OrvTestSans\",\"c\"\r\n"},
                },
                2);
}

// An operand is a number when it has digits, at most one point and a
// minus only in front; the Tf size shows how each is read.
TEST(Extractor, NumericOperands) {
    TTestPage Page;
    const struct {
        const char* Size;
        const char* Written;
    } Cases[] = {
        {"7", "7"},
        {"007", "7"},
        {"-.5", "-0.5"},
        {"2.", "2"},
        {"0.126", "0.13"},
        {"1.2.3", "12"},
        {"5-", "12"},
        {"-5-", "0"},
        {"-", "0"},
        {".", "0"},
        {"abc", "12"},
        {"1e3", "12"},
        {"99999999999999999999", "0"},
        // Beyond 64 bits a whole part counts as 0, however long; leading zeros are no part of
        // the length that counts.
        {"1234567890123456789012345", "0"},
        {"-12345678901234567890.25", "-0.25"},
        {"0000000000000000000000000007", "7"},
        {"000000000000000000000.5", "0.5"},
        {"3.1234567891", "3.12"},
        {"3.1234567891x", "12"},
        {"3.123x", "12"},
    };
    for (const auto& C : Cases) {
        const std::string Content = std::string("/F1 ") + C.Size + " Tf (a) Tj";
        EXPECT_EQ(Page.Extract(Content, 2),
                  std::string("0,0,#000000,") + C.Written + ",\"OrvTestSans\",\"a\"\r\n")
            << C.Size;
    }
}

TEST(Extractor, FailedFontSelectionKeepsState) {
    TTestPage Page;
    // A reference to a number, a reference to no object and a missing name:
    // the font, size and record name stay.
    for (const char* Bad : {"/F3", "/FX", "/F9"}) {
        const std::string Content = std::string("/F1 10 Tf ") + Bad + " 20 Tf (a) Tj";
        EXPECT_EQ(Page.Extract(Content, 2), "0,0,#000000,10,\"OrvTestSans\",\"a\"\r\n") << Bad;
    }
    // A font dictionary written directly in the resources is a font like any other.
    EXPECT_EQ(Page.Extract("/F1 10 Tf /F2 20 Tf (a) Tj", 2),
              "0,0,#000000,20,\"OrvTestDirect\",\"a\"\r\n");
    // The failed Tf does not enter the operand history: Tc then reads 7 as
    // its operand, enough letter spacing to separate the letters.
    EXPECT_EQ(Page.Extract("/F1 10 Tf /F3 7 Tf Tc [(AB)] TJ"), "A B");
    EXPECT_EQ(Page.Extract("/F1 10 Tf /F1 7 Tf Tc [(AB)] TJ"), "AB");
}

TEST(Extractor, TextWithoutCurrentFont) {
    TTestPage Page;
    // A fresh collection has no current font: the text is dropped, the pen
    // stays, and the failed Tj keeps its string for the next one.
    EXPECT_EQ(Page.Extract("(a) Tj /F1 10 Tf (b) Tj", 2),
              "0,0,#000000,10,\"OrvTestSans\",\"b\"\r\n");
    TTestPage Fresh;
    EXPECT_EQ(Fresh.Extract("(a) Tj /F1 10 Tf Tj"), "a");
    TTestPage FreshArray;
    EXPECT_EQ(FreshArray.Extract("[(a)] TJ /F1 10 Tf TJ"), "a");
    // A later page starts with the font that was current last.
    EXPECT_EQ(FreshArray.Extract("(c) Tj"), "c");
}

TEST(Extractor, OptionsAndResources) {
    TTestPage Page;
    for (int Options : {1, 3, 9, -1})
        EXPECT_EQ(Page.Extract("BT /F1 10 Tf (Hello) Tj ET", Options), "") << Options;
    // Other options still select fonts.
    TTestPage Fresh;
    Fresh.Extract("/F1 10 Tf", 9);
    EXPECT_EQ(Fresh.Extract("(x) Tj"), "x");

    EXPECT_THROW({ TPDFExtractor Extractor(nullptr, &Page.Fonts); }, EPDFError);
    // Resources without a Font dictionary: every Tf fails, nothing shows.
    TPDFDictionary* Bare = Page.S.NewDictionary();
    TTestPage NoFonts;
    TPDFExtractor Extractor(Bare, &NoFonts.Fonts);
    EXPECT_EQ(Extractor.ExtractTextW("/F1 10 Tf (a) Tj", 0), u"");
}

// Resource names are case-sensitive, so the BaseFont cache must be too.
TEST(Extractor, BaseFontNamesByExactKey) {
    TTestPage Page;
    EXPECT_EQ(Page.Extract("/F1 10 Tf (a) Tj /f1 10 Tf (b) Tj /F1 10 Tf (c) Tj", 2),
              "0,0,#000000,10,\"OrvTestSans\",\"a\"\r\n"
              "5,0,#000000,10,\"OrvTestSerif\",\"b\"\r\n"
              "10,0,#000000,10,\"OrvTestSans\",\"c\"\r\n");
    // Names selected again after many others (missing ones among them) still find their own.
    EXPECT_EQ(Page.Extract("/F1 10 Tf /f1 11 Tf /FX 1 Tf /FA 1 Tf /FB 1 Tf /FC 1 Tf /FD 1 Tf "
                           "/FE 1 Tf /FF 1 Tf /FG 1 Tf /FX 1 Tf /F1 12 Tf (a) Tj /f1 13 Tf (b) Tj",
                           2),
              "0,0,#000000,12,\"OrvTestSans\",\"a\"\r\n"
              "6,0,#000000,13,\"OrvTestSerif\",\"b\"\r\n");
}

// A font with two-byte codes gets the spaces of the array rules as U+0020
// in its text: a space-code byte would shift every code after it.
TEST(Extractor, TwoByteFontArraySpaces) {
    TTestPage Page;
    Page.Extract("/F7 10 Tf");
    TPDFFontCollectionData* Data = Page.Fonts.FoundFontData();
    ASSERT_NE(Data, nullptr);
    ASSERT_TRUE(Data->IsComposite);
    ASSERT_FALSE(Data->SingleByteCMap);
    // The font's glyphs are DW 1000 wide: at size 10 a word gap is more
    // than 1.5, a jump back of more than 2 starts a new line.
    ExpectCases(Page, {
                          {"/F7 10 Tf <00410042> Tj", "AB"},
                          {"/F7 10 Tf [<0041> 100 <0042>] TJ", "AB"},
                          {"/F7 10 Tf [<0041> -1 <0042>] TJ", "AB"},
                          {"/F7 10 Tf [<0041> -200 <0042>] TJ", "A B"},
                          {"/F7 10 Tf [<0041> -200 -200 <0042>] TJ", "A B"},
                          {"/F7 10 Tf [<0041> 300 <0042>] TJ", "A\r\nB"},
                          {"/F7 10 Tf 1 Tc [<004100420043> -5 <0044>] TJ", "ABCD"},
                          {"/F7 10 Tf 3 Tc [<004100420043> -200 <0044>] TJ", "A B C D"},
                          // U+0000 from the font becomes a space.
                          {"/F7 10 Tf <004100000042> Tj", "A B"},
                          {"/F7 10 Tf <0000004100000020> Tj", "A"},
                      });
    // The same array in a one-byte font.
    EXPECT_EQ(Page.Extract("/F1 10 Tf [(A) -200 (B)] TJ"), "A B");
}

// Hostile content must never read out of bounds or hang; run under the
// sanitizers this catches tokenizer slips at the edges of the content.
TEST(Extractor, ArbitraryContentIsSafe) {
    TTestPage Page;
    static const char* const Pieces[] = {
        "(",  ")",  "\\", "<",  ">",  "[",  "]",   " ",   "Tj", "TJ", "'",  "\"",  "Td",
        "TD", "Tm", "T*", "Tf", "ID", "EI", "/F1", "/F7", "10", "-3", ".5", "rg",  "g",
        "Tc", "Tw", "TL", "BT", "(a", "<4", "\n",  "-",   "0",  "1",  "12", "/FX", "\\("};
    std::mt19937 Rng(20240611);
    std::uniform_int_distribution<size_t> Pick(0, std::size(Pieces) - 1);
    for (int Round = 0; Round < 400; ++Round) {
        std::string Content;
        const int Count = static_cast<int>(Rng() % 40);
        for (int I = 0; I < Count; ++I) Content += Pieces[Pick(Rng)];
        for (int Options : {0, 2}) {
            TPDFExtractor Extractor(Page.Resources, &Page.Fonts);
            Extractor.SetOnFindObject(Page.Finder());
            // Only the view's bytes may be read: a copy without spare room
            // lets the sanitizer see a read past the end.
            auto Exact = std::make_unique<char[]>(Content.size());
            std::memcpy(Exact.get(), Content.data(), Content.size());
            EXPECT_NO_THROW(
                Extractor.ExtractTextW(std::string_view(Exact.get(), Content.size()), Options));
        }
    }
}

// A space glyph of width 0 (common where a composite font maps a CID to the
// space but gives no per-byte width) must not make every kerning step a gap.
TEST(Extractor, ZeroWidthSpaceFallsBackToDefaultGap) {
    TTestPage Page;
    std::string Font = SimpleFont("OrvTestZero");
    Font.replace(Font.find("[250"), 4, "[0");
    Page.Add(11, Font);
    auto* FontDict = PDFCast<TPDFDictionary>(Page.Resources->FindValueByKeyName("Font"));
    FontDict->Add("F8", Page.S.NewIndirectRef(11, 0));
    ExpectCases(Page, {
                          {"BT /F8 10 Tf [(Fr) -20 (au)] TJ ET", "Frau"},
                          {"BT /F8 10 Tf [(Fr) -300 (au)] TJ ET", "Fr au"},
                      });
}

// Form XObjects and annotation appearances, read when the extractor is told to.
TEST(Extractor, FormsAndAnnotations) {
    TTestPage Page;
    const auto Form = [&Page](int Num, const std::string& Dict, const std::string& Content) {
        Page.Objects[Num] = Page.S.NewStreamWithDict(
            Content, PDFCast<TPDFDictionary>(Page.S.Decode("<< /Type /XObject /Subtype /Form "
                                                           "/BBox [0 0 100 100] " +
                                                           Dict + " >>")));
    };
    const std::string Fonts = "/Font << /F1 5 0 R >>";
    Form(20, "/Matrix [1 0 0 1 100 0] /Resources << " + Fonts + " >>",
         "BT /F1 10 Tf (Inner) Tj ET");
    // Without resources of its own: the page's.
    Form(21, "", "BT /F1 10 Tf (NoRes) Tj ET");
    // A form that draws itself, and one that draws another (moved down a line).
    Form(22, "/Resources << /XObject << /X22 22 0 R >> " + Fonts + " >>",
         "BT /F1 10 Tf (Self) Tj ET /X22 Do");
    Form(23, "/Matrix [1 0 0 1 0 -50] /Resources << /XObject << /X20 20 0 R >> >>", "/X20 Do");
    // A bomb: each level draws the next ten times, twelve levels deep.
    for (int Level = 0; Level < 12; ++Level) {
        std::string Draws;
        for (int K = 0; K < 10; ++K) Draws += "/N Do ";
        Form(30 + Level,
             "/Resources << /XObject << /N " + std::to_string(31 + Level) + " 0 R >> " + Fonts +
                 " >>",
             Level == 11 ? "BT /F1 10 Tf (x) Tj ET" : Draws);
    }
    Page.Objects[24] = Page.S.NewStreamWithDict(
        "not decoded", PDFCast<TPDFDictionary>(Page.S.Decode(
                           "<< /Subtype /Image /Width 1 /Height 1 /Filter /FlateDecode >>")));
    auto* XObjects = PDFCast<TPDFDictionary>(
        Page.S.Decode("<< /X20 20 0 R /X21 21 0 R /X22 22 0 R /X23 23 0 R /B 30 0 R /Img 24 0 R "
                      ">>"));
    Page.Resources->Add("XObject", XObjects);

    // Annotations: a field value, a hidden one, one of two states, a rotated appearance
    // and a popup.
    const std::string Look = "/Resources << " + Fonts + " >>";
    Form(60, "/BBox [0 0 100 20] " + Look, "BT /F1 10 Tf 2 5 Td (Value) Tj ET");
    Form(61, Look, "BT /F1 10 Tf (Hidden) Tj ET");
    Form(62, Look, "BT /F1 10 Tf (On) Tj ET");
    Form(63, Look, "BT /F1 10 Tf (Off) Tj ET");
    Form(64, "/BBox [0 0 100 20] /Matrix [0 1 -1 0 0 0] " + Look, "BT /F1 10 Tf (Turned) Tj ET");
    Page.Add(50, "<< /Subtype /Widget /Rect [300 700 400 720] /AP << /N 60 0 R >> >>");
    Page.Add(51, "<< /Subtype /Text /F 2 /Rect [0 0 50 50] /AP << /N 61 0 R >> >>");
    Page.Add(52, "<< /Subtype /Widget /Rect [0 600 50 650] /AS /On /AP << /N << /On 62 0 R "
                 "/Off 63 0 R >> >> >>");
    Page.Add(53, "<< /Subtype /Widget /Rect [100 100 120 200] /AP << /N 64 0 R >> >>");
    Page.Add(54, "<< /Subtype /Popup /Rect [0 0 50 50] /AP << /N 61 0 R >> >>");
    auto* PageDict = PDFCast<TPDFDictionary>(
        Page.S.Decode("<< /Type /Page /Annots [50 0 R 51 0 R 52 0 R 53 0 R 54 0 R] >>"));

    const auto Extract = [&](std::string_view Content, bool ReadForms, int Options = 0) {
        TPDFExtractor Extractor(Page.Resources, &Page.Fonts);
        Extractor.SetOnFindObject(Page.Finder());
        Extractor.SetReadForms(ReadForms);
        Extractor.SetPage(PageDict);
        Extractor.SetOnStreamContent(
            [](TPDFStream* Stream, TPDFIndRef*) { return Stream->GetDecodedStream(); });
        return Narrow(Extractor.ExtractTextW(Content, Options));
    };
    // The widget 700 points up the page: a paragraph; the turned appearance reads as one word.
    const std::string Annotations = "\r\n\r\nValue\r\nOn\r\nTurned";
    const struct {
        const char* Content;
        std::string Expected;
    } Cases[] = {
        {"BT /F1 10 Tf (Page) Tj ET /X20 Do", "Page Inner" + Annotations},
        {"/X21 Do", "NoRes" + Annotations},
        {"/X22 Do", "Self" + Annotations},
        {"/X23 Do q 1 0 0 1 0 -50 cm /X20 Do Q", "Inner" + Annotations},
        {"/Img Do /Missing Do", Annotations.substr(4)},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Extract(C.Content, true), C.Expected) << C.Content;
        // The page content alone when forms are not read.
        EXPECT_EQ(Extract(C.Content, false),
                  std::string_view(C.Content).starts_with("BT") ? "Page" : "")
            << C.Content;
    }
    // Records place form text on the page.
    EXPECT_EQ(Extract("/X23 Do", true, 2).substr(0, 42),
              "100,-50,#000000,10,\"OrvTestSans\",\"Inner\"\r\n");
    // The bomb ends within the page's budget, having drawn some of its text.
    const std::string Bomb = Extract("/B Do", true);
    EXPECT_NE(Bomb.find('x'), std::string::npos);
}

// A long string of codes that each show two units (the fi ligature, written as its letters)
// once made room for every such code by moving the rest of the string: quadratic, a fuzzer's
// timeout. The text must come out whole.
TEST(Extractor, LongStringOfLigatures) {
    TTestPage Page;
    const std::string Codes(200000, '\256');
    const std::string Text = Page.Extract("BT /F1 10 Tf (A" + Codes + ") Tj ET");
    ASSERT_EQ(Text.size(), 1 + 2 * Codes.size());
    EXPECT_EQ(Text.substr(0, 5), "Afifi");
}

// Right-to-left text drawn in reading order: each glyph left of the one before (the kerns of
// a TJ move the pen back). The line stays one line; text of other scripts drawn back like
// that starts a new line, as it always did.
TEST(Extractor, RightToLeftDrawnLeftwards) {
    TTestPage Page;
    Page.Add(15, "<< /Type /Font /Subtype /Type0 /BaseFont /OrvTestHebrew /Encoding /Identity-H "
                 "/DescendantFonts [16 0 R] /ToUnicode 17 0 R >>");
    // 500 for every glyph but the point qamats (U+05B8), which is drawn over a letter.
    Page.Add(16, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OrvTestHebrew /CIDSystemInfo "
                 "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 "
                 "/W [1464 [0]] >>");
    Page.Objects[17] = Page.S.NewStreamWithDict(
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        "2 beginbfrange\n<0020> <007E> <0020>\n<05B0> <05EA> <05B0>\nendbfrange\n"
        "endcmap\nend\nend\n",
        Page.S.NewDictionary());
    auto* Fonts = PDFCast<TPDFDictionary>(Page.Resources->FindValueByKeyName("Font"));
    Fonts->Add("Fh", Page.S.NewIndirectRef(15, 0));
    const struct {
        const char* Content;
        const char16_t* Expected;
    } Cases[] = {
        {"BT /Fh 10 Tf 100 700 Td [<05E9> 1000 <05DC> 1000 <05D5> 1000 <05DD>] TJ ET", u"שלום"},
        // A point drawn after its letter: after the line's first, after a later one.
        {"BT /Fh 10 Tf 100 700 Td [<05E9> 100 <05B8> 900 <05DC> 1000 <05D5>] TJ ET", u"שָלו"},
        {"BT /Fh 10 Tf 100 700 Td [<05E9> 1000 <05DC> 100 <05B8> 900 <05D5>] TJ ET", u"שלָו"},
        // A word gap drawn leftwards, then a Latin letter right of the line: a right-to-left
        // reader meets it first.
        {"BT /Fh 10 Tf 100 700 Td [<05DB> 1000 <05DC> 1300 <05D6> 1000 <05D4>] TJ 30 0 Td "
         "<0041> Tj ET",
         u"A כל זה"},
        {"BT /Fh 10 Tf 100 700 Td [<0041> 1000 <0042>] TJ ET", u"A\r\nB"},
    };
    for (const auto& C : Cases) EXPECT_EQ(Page.Extract(C.Content), Narrow(C.Expected)) << C.Content;

    // Each glyph drawn leftwards moves the line's text right of it; past a limit the line
    // is broken instead.
    auto Leftwards = [&](size_t Glyphs) {
        std::string Content = "BT /Fh 10 Tf 100 700 Td [";
        for (size_t I = 0; I < Glyphs; ++I) Content += "<05D0> 1000 ";
        return Page.Extract(Content + "] TJ ET");
    };
    EXPECT_EQ(Leftwards(cMaxLeftwardLine + 1).find("\r\n"), std::string::npos);
    const std::string Past = Leftwards(cMaxLeftwardLine + 2);
    EXPECT_NE(Past.find("\r\n"), std::string::npos);
    EXPECT_EQ(Past.find("\r\n"), Past.rfind("\r\n"));
}
