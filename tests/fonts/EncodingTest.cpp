// Base encodings, Differences and the standard font tables.
#include "fonts/Encoding.h"

#include <gtest/gtest.h>

#include "fonts/FontTableReference.h"
#include "syntax/Objects.h"

using namespace Orvane;

namespace {

// Fills every slot with a marker name so a test can see which codes a later call left unwritten.
TPDFCharsetNames Junk() {
    TPDFCharsetNames Names;
    Names.fill("junk");
    return Names;
}

// Starts from the marker array, so any code that GetEncodingNames does not set still reads "junk"
// afterwards.
TPDFCharsetNames NamesOf(TPDFEncodingVector Encoding) {
    TPDFCharsetNames Names = Junk();
    GetEncodingNames(Encoding, Names);
    return Names;
}

} // namespace

// Spot checks by encoding and code. Codes an encoding does not define come out as ".notdef", but
// peSymbol gives the empty name for them. WinAnsi instead names its undefined codes 127, 129, 141,
// 143, 144 and 157 "bullet". The identity encoding names every code ".notdef".
TEST(EncodingNames, NamesCodesAndFillRules) {
    struct Case {
        TPDFEncodingVector Encoding;
        int Code;
        const char* Name;
    } Cases[] = {
        {peWinAnsi, 128, "Euro"},
        {peWinAnsi, 32, "space"},
        {peWinAnsi, 160, "space"},
        {peWinAnsi, 173, "hyphen"},
        {peWinAnsi, 45, "hyphen"},
        {peWinAnsi, 20, ".notdef"},
        {peWinAnsi, 0, ".notdef"},
        {peWinAnsi, 127, "bullet"},
        {peWinAnsi, 129, "bullet"},
        {peWinAnsi, 141, "bullet"},
        {peWinAnsi, 143, "bullet"},
        {peWinAnsi, 144, "bullet"},
        {peWinAnsi, 157, "bullet"},
        {peWinAnsi, 149, "bullet"},
        {peWinAnsi, 158, "zcaron"},
        {peMacRoman, 219, "currency"},
        {peMacRoman, 202, "space"},
        {peMacRoman, 189, ".notdef"},
        {peMacRoman, 128, "Adieresis"},
        {peStandard, 39, "quoteright"},
        {peStandard, 96, "quoteleft"},
        {peStandard, 225, "AE"},
        {peStandard, 128, ".notdef"},
        {peStandard, 160, ".notdef"},
        {pePDFDoc, 160, "Euro"},
        {pePDFDoc, 24, "breve"},
        {pePDFDoc, 128, "bullet"},
        {pePDFDoc, 127, ".notdef"},
        {peMacExpertEncoding, 190, "AEsmall"},
        {peMacExpertEncoding, 97, "Asmall"},
        {peMacExpertEncoding, 251, "Ringsmall"},
        {peMacExpertEncoding, 65, ".notdef"},
        {peSymbol, 97, "alpha"},
        {peSymbol, 160, "Euro"},
        {peSymbol, 127, ""},
        {peSymbol, 240, ""},
        {peSymbol, 0, ""},
        {peIdentityH, 65, ".notdef"},
    };
    // Each case builds its own array. The message names the encoding and code, because many cases
    // share one encoding.
    for (const auto& C : Cases)
        EXPECT_EQ(NamesOf(C.Encoding)[C.Code], C.Name)
            << "encoding " << C.Encoding << " code " << C.Code;
}

TEST(EncodingNames, EveryCodeIsRewritten) {
    // Whatever the array held before, no code keeps it.
    for (auto E : {peStandard, peMacRoman, peWinAnsi, pePDFDoc, peMacExpertEncoding, peSymbol,
                   peIdentityH}) {
        // The names for one encoding, built over marker-filled slots.
        const TPDFCharsetNames Names = NamesOf(E);
        // All 256 codes are checked, including those the encoding leaves undefined, which must
        // still be overwritten with a real name or the empty name.
        for (int C = 0; C < 256; ++C) EXPECT_NE(Names[C], "junk") << E << " " << C;
    }
}

// GetUnicodeNames writes "U+" and four upper-case hex digits for each Symbol code that has a
// glyph. It writes the empty name for codes without one.
TEST(EncodingNames, UnicodeNamesOnlyForSymbol) {
    TPDFCharsetNames Names = Junk();
    GetUnicodeNames(peSymbol, Names);
    EXPECT_EQ(Names[97], "U+03B1");
    EXPECT_EQ(Names[32], "U+0020");
    EXPECT_EQ(Names[160], "U+20AC");
    EXPECT_EQ(Names[229], "U+2211"); // summation
    EXPECT_EQ(Names[127], "");
    // The array is refilled so the WinAnsi call is seen overwriting every slot, not inheriting the
    // Symbol results.
    Names = Junk();
    GetUnicodeNames(peWinAnsi, Names);
    // Any encoding other than Symbol gets an empty name in all 256 slots.
    for (const auto& N : Names) EXPECT_EQ(N, "");
}

// Items are read in order: a number sets the current code, and each name takes the current code
// and moves it on by one. Each Apply starts from a fresh StandardEncoding array.
TEST(EncodingNames, Differences) {
    TPDFStructure S;
    // The array and its items belong to S and live as long as the test.
    auto Apply = [&](std::initializer_list<TPDFObject*> Items) {
        TPDFCharsetNames Names;
        GetEncodingNames(peStandard, Names);
        ApplyDifferences(Names, S.NewArray(Items));
        return Names;
    };
    {
        // 32 then /space /exclam fills codes 32 and 33; 65 /A fills code 65.
        auto N = Apply({S.NewNumeric(32), S.NewName("space"), S.NewName("exclam"), S.NewNumeric(65),
                        S.NewName("A")});
        EXPECT_EQ(N[32], "space");
        EXPECT_EQ(N[33], "exclam");
        EXPECT_EQ(N[65], "A");
        EXPECT_EQ(N[34], "quotedbl"); // untouched
    }
    {
        // Names outside 0..255 are dropped but still count; other kinds of items are passed
        // over without taking a code; a code near the top of the integer range must not wrap.
        auto N = Apply(
            {S.NewNumeric(-1), S.NewName("minusone"), S.NewName("zero"), S.NewNumeric(255),
             S.NewName("last"), S.NewName("beyond"), S.NewNumeric(100), S.NewString("x", smLiteral),
             S.NewIndirectRef(5, 0), S.NewNull(), S.NewName("hundred"), S.NewNumeric(2147483647.0),
             S.NewName("huge1"), S.NewName("huge2"), S.NewNumeric(66.5), S.NewName("rounded")});
        // Traced: -1 gives /minusone code -1, dropped, then /zero code 0. 255 gives /last 255, and
        // /beyond 256 is dropped. 100 skips the string, the reference and null, so /hundred lands
        // on 100. 2147483647 drops /huge1, and /huge2 would be one past the int range. 66.5
        // becomes 66.
        EXPECT_EQ(N[0], "zero");
        EXPECT_EQ(N[255], "last");
        EXPECT_EQ(N[100], "hundred");
        EXPECT_EQ(N[101], "e");      // StandardEncoding, untouched
        EXPECT_EQ(N[66], "rounded"); // halves round to even
        // A scan of every slot proves the dropped names did not land anywhere, for instance
        // through a wrapped code.
        for (const auto& Name : N) {
            EXPECT_NE(Name, "minusone");
            EXPECT_NE(Name, "beyond");
            EXPECT_NE(Name, "huge1");
            EXPECT_NE(Name, "huge2");
        }
    }
    // A null Differences array leaves the names exactly as they were.
    TPDFCharsetNames Names;
    GetEncodingNames(peWinAnsi, Names);
    const TPDFCharsetNames Before = Names;
    ApplyDifferences(Names, nullptr);
    EXPECT_EQ(Names, Before);
}

// Expected indices: 0 means no standard font. Courier is 1, Helvetica 5, Helvetica-Bold 6,
// Times-Roman 9, Times-BoldItalic 12, Symbol 13 and ZapfDingbats 14. Matching is case-sensitive,
// and a subset prefix such as "ABCDEF+" blocks it.
TEST(StandardFonts, FindStandardFont) {
    struct Case {
        const char* Name;
        int Index;
    } Cases[] = {
        {"Helvetica", 5},
        {"Arial", 5},
        {"Arial,Bold", 6},
        {"Arial,BoldMT,Bold", 5},
        {"TimesNewRomanPSMT", 9},
        {"Times-BoldItalic", 12},
        {"Courier", 1},
        {"CourierNewPS,BoldMT", 2},
        {"Symbol", 13},
        {"ZapfDingbats", 14},
        {"ABCDEF+Helvetica", 0},
        {"Helvetica-Light", 0},
        {"helvetica", 0},
        // A substring search: a tail shared by several lists goes to the last of them.
        {"MT", 12},
        {"Bold", 10},
    };
    // The failing name is printed, since the indices alone do not say which alias broke.
    for (const auto& C : Cases) EXPECT_EQ(FindStandardFont(C.Name), C.Index) << C.Name;
}

// GetStandardFontWidths writes widths by glyph name. The -1 fill makes any slot the call does not
// write visible.
TEST(StandardFonts, Widths) {
    TPDFCharsetNames Names;
    GetEncodingNames(peStandard, Names);
    TPDFCharsetWidths W;
    W.fill(-1);
    GetStandardFontWidths(sfHelvetica, Names, W);
    EXPECT_EQ(W[32], 278);
    EXPECT_EQ(W[65], 667);
    // Code 128 is ".notdef" in StandardEncoding, so it falls to 750 like code 0.
    EXPECT_EQ(W[0], 750); // .notdef is not a Latin glyph
    EXPECT_EQ(W[128], 750);

    // W is reused; each call rewrites the slots checked below.
    GetStandardFontWidths(sfTimesRoman, Names, W);
    EXPECT_EQ(W[32], 250);
    GetStandardFontWidths(sfCourierOblique, Names, W);
    EXPECT_EQ(W[65], 600);

    // The Euro has a width in every Latin font although StandardEncoding has no code for it.
    TPDFCharsetNames WinAnsi;
    GetEncodingNames(peWinAnsi, WinAnsi);
    // Fonts are numbered from 1 to cLatinFontCount. The Euro is 600 wide in fonts 1 to 4, 556 in
    // fonts 5 to 8 and 500 in the rest.
    for (int F = 1; F <= cLatinFontCount; ++F) {
        GetStandardFontWidths(F, WinAnsi, W);
        EXPECT_EQ(W[128], F <= 4 ? 600 : F <= 8 ? 556 : 500) << F;
    }

    TPDFCharsetNames Symbol;
    GetEncodingNames(peSymbol, Symbol);
    // With Symbol glyph names the Symbol table gives real widths; the empty names of undefined
    // codes get 750.
    GetStandardFontWidths(sfSymbol, Symbol, W);
    EXPECT_EQ(W[97], 631);  // alpha
    EXPECT_EQ(W[160], 750); // Euro
    EXPECT_EQ(W[0], 750);   // empty name
    // The standard Symbol font is named by Unicode value, which no width table knows.
    GetUnicodeNames(peSymbol, Symbol);
    // Every slot becomes 750, which also shows the call writes all 256 widths.
    GetStandardFontWidths(sfSymbol, Symbol, W);
    for (double X : W) EXPECT_EQ(X, 750);

    // ZapfDingbats and "no standard font" leave the widths alone.
    for (int F : {0, 14, 15, -1}) {
        // The 123 fill shows that indices 0, 14, 15 and -1 write nothing at all.
        W.fill(123);
        GetStandardFontWidths(F, Names, W);
        for (double X : W) EXPECT_EQ(X, 123) << F;
    }
}

// ---------------------------------------------------------------------------------------------
// The generated tables against the reference copies.

namespace FR = FontTableReference;

// Compares the built-in Latin glyph table row by row with TSV reference files, and skips the test
// when those files are absent.
TEST(EncodingReference, LatinTableMatches) {
    if (!FR::Exists("latin-charset.tsv") || !FR::Exists("latin-widths.tsv"))
        GTEST_SKIP() << "reference data absent";
    auto Codes = FR::ReadTsv("latin-charset.tsv");
    auto Widths = FR::ReadTsv("latin-widths.tsv");
    auto Table = LatinGlyphTable();
    // The row count is fixed, so adding or removing a glyph has to update both this number and the
    // reference files.
    ASSERT_EQ(Table.size(), 229u);
    ASSERT_EQ(Codes.size(), Table.size());
    ASSERT_EQ(Widths.size(), Table.size());
    // An empty code field means the glyph has no code in that encoding, which the table stores as
    // cNoCode.
    auto Code = [](const std::string& F) { return F.empty() ? cNoCode : std::stoi(F); };
    for (size_t I = 0; I < Table.size(); ++I) {
        const auto& G = Table[I];
        // Charset rows are name, Standard, Mac, Win and PDFDoc codes; width rows are the name
        // followed by one width per Latin font.
        ASSERT_EQ(Codes[I].size(), 5u);
        EXPECT_EQ(G.Name, Codes[I][0]);
        EXPECT_EQ(G.StdCode, Code(Codes[I][1])) << G.Name;
        EXPECT_EQ(G.MacCode, Code(Codes[I][2])) << G.Name;
        EXPECT_EQ(G.WinCode, Code(Codes[I][3])) << G.Name;
        EXPECT_EQ(G.PDFCode, Code(Codes[I][4])) << G.Name;
        ASSERT_EQ(Widths[I].size(), 13u);
        EXPECT_EQ(G.Name, Widths[I][0]);
        for (int F = 0; F < cLatinFontCount; ++F)
            EXPECT_EQ(G.Widths[F], std::stoi(Widths[I][F + 1])) << G.Name << " font " << F + 1;
    }
}

// Each Symbol reference row is code, name, hexadecimal Unicode value and width, compared against
// the 189 table entries.
TEST(EncodingReference, SymbolTableMatches) {
    if (!FR::Exists("symbol-encoding.tsv")) GTEST_SKIP() << "reference data absent";
    auto Rows = FR::ReadTsv("symbol-encoding.tsv");
    auto Table = SymbolGlyphTable();
    ASSERT_EQ(Table.size(), 189u);
    ASSERT_EQ(Rows.size(), Table.size());
    for (size_t I = 0; I < Table.size(); ++I) {
        EXPECT_EQ(Table[I].Code, std::stoi(Rows[I][0]));
        EXPECT_EQ(Table[I].Name, Rows[I][1]);
        // The Unicode column is parsed in base 16.
        EXPECT_EQ(Table[I].Unicode, std::stoi(Rows[I][2], nullptr, 16)) << Rows[I][1];
        EXPECT_EQ(Table[I].Width, std::stoi(Rows[I][3])) << Rows[I][1];
    }
}

// PDFDocEncoding rows give the code in column 0, a status in column 3 and the name in column 4.
// Any status other than "defined" must give ".notdef".
TEST(EncodingReference, PDFDocAndStandardEncodingsMatch) {
    if (!FR::Exists("pdfdocencoding.tsv") || !FR::Exists("cff-standard-encoding.tsv"))
        GTEST_SKIP() << "reference data absent";
    const TPDFCharsetNames PDFDoc = NamesOf(pePDFDoc);
    for (const auto& Row : FR::ReadTsv("pdfdocencoding.tsv")) {
        const int C = std::stoi(Row[0]);
        EXPECT_EQ(PDFDoc[C], Row[3] == "defined" ? Row[4] : ".notdef") << C;
    }
    // The CFF Standard Encoding names the same codes as StandardEncoding.
    TPDFCharsetNames Expected;
    Expected.fill(".notdef");
    // CFF rows give the code in column 0 and the name in column 2. Codes without a row stay
    // ".notdef".
    for (const auto& Row : FR::ReadTsv("cff-standard-encoding.tsv"))
        Expected[std::stoi(Row[0])] = Row[2];
    // The whole 256-entry array is compared at once, so an extra name in StandardEncoding fails
    // too.
    EXPECT_EQ(NamesOf(peStandard), Expected);
}
