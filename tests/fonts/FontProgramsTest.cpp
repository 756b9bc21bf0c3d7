// Type 1 programs: splitting them (FontFile lengths, PFB segments), the built-in encoding read
// from the clear text, and the encrypted portion.
#include "fonts/FontPrograms.h"
#include "fonts/Encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FontProgBuilders.h"

using namespace Orvane;
using namespace FontProgBuilders;

namespace {

// Reads the fixture in binary mode; FixtureMadeByT1asm asserts the result is not empty, so a
// missing file stops that test before any decoding.
std::string ReadFixture(const std::string& Name) {
    std::ifstream In(std::string(PDF_FIXTURES_DIR) + "/fonts/" + Name, std::ios::binary);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

// The encoding of a clear text alone.
TPDFCharsetNames EncodingOf(const std::string& ClearText, bool* Found = nullptr) {
    // Decoding goes through a full PFB: the clear text as a text segment, four arbitrary bytes as
    // the binary segment, then the end marker. Only the clear text is read here.
    TPDFType1Decoder D;
    EXPECT_TRUE(D.LoadPFBFromString(PFBSegment(1, ClearText) + PFBSegment(2, "xxxx") + PFBEnd()));
    // The encoding is returned whatever DecodeFontDict reports; Found only passes that result on,
    // so tests can check the fallback encoding after a failed decode.
    const bool Result = D.DecodeFontDict();
    if (Found) *Found = Result;
    return D.GetEncoding();
}

// What a typical font program's clear text looks like, with the parts a test varies.
std::string ClearText(const std::string& EncodingDefinition) {
    // The encoding definition goes between FontMatrix and FontBBox, so the reader must pass it and
    // still reach FontBBox. The text ends with "currentfile eexec" and a line end, as a clear text
    // portion does.
    return "%!PS-AdobeFont-1.0: Test 001.000\n"
           "%%CreationDate: today\n"
           "11 dict begin\n"
           "/FontInfo 3 dict dup begin\n"
           "/version (001.000) readonly def\n"
           "/Notice (\\(c\\) nobody) readonly def\n"
           "/isFixedPitch false def\n"
           "end readonly def\n"
           "/FontName /Test def\n"
           "/PaintType 0 def\n"
           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n" +
           EncodingDefinition +
           "/FontBBox {-10 -250 610 750} readonly def\n"
           "currentdict end\n"
           "currentfile eexec\n";
}

// Fills all 256 entries with .notdef and then names only codes 32 and 65.
const char* const cArrayEncoding = "/Encoding 256 array\n"
                                   "0 1 255 {1 index exch /.notdef put} for\n"
                                   "dup 32 /space put\n"
                                   "dup 65 /A put\n"
                                   "readonly def\n";

} // namespace

TEST(Type1ClearText, EncodingArrayOverridesStandardEncodingOnlyAtItsCodes) {
    bool Found = false;
    const TPDFCharsetNames Names = EncodingOf(ClearText(cArrayEncoding), &Found);
    EXPECT_TRUE(Found);
    EXPECT_EQ(Names[32], "space");
    EXPECT_EQ(Names[65], "A");
    // Codes the array fills only with .notdef keep their StandardEncoding names.
    for (int Code : {0, 33, 66, 97, 225, 255})
        EXPECT_EQ(Names[static_cast<size_t>(Code)],
                  Type1StandardEncodingNames()[static_cast<size_t>(Code)])
            << Code;
    // StandardEncoding names 66 "B" and 225 "AE" but nothing at 128, so the array's .notdef at 128
    // stays.
    EXPECT_EQ(Names[66], "B");
    EXPECT_EQ(Names[225], "AE");
    EXPECT_EQ(Names[128], ".notdef");
}

TEST(Type1ClearText, FontDictionaryAndBoundingBox) {
    TPDFType1Decoder D;
    // Same layout as EncodingOf, with the decoder kept so the dictionary itself can be inspected.
    ASSERT_TRUE(D.LoadPFBFromString(PFBSegment(1, ClearText(cArrayEncoding)) +
                                    PFBSegment(2, "xxxx") + PFBEnd()));
    ASSERT_TRUE(D.DecodeFontDict());
    ASSERT_NE(D.FontDict(), nullptr);
    EXPECT_EQ(D.FontDict()->StringValue("FontName"), "Test");
    auto* Info = PDFCast<TPDFDictionary>(D.FontDict()->FindValueByKeyName("FontInfo", false));
    ASSERT_NE(Info, nullptr);
    // The C++ literal holds "\(c\)", which is PostScript's escaped form, so the parenthesised text
    // comes back without backslashes.
    EXPECT_EQ(Info->StringValue("Notice"), "(c) nobody");
    ASSERT_NE(D.FontBBox(), nullptr);
    // The braces of FontBBox still read as a four-item array; item 1 is the second number, -250.
    ASSERT_EQ(D.FontBBox()->Count(), 4);
    EXPECT_EQ(PDFCast<TPDFNumeric>(D.FontBBox()->GetItem(1))->AsInteger(), -250);
}

TEST(Type1ClearText, EncodingVariants) {
    struct Case {
        const char* What;
        std::string Definition;
        std::vector<std::pair<int, std::string>> Expect;
    };
    // The second case also expects 65 to be "A": codes 300 and -1 are skipped without stopping the
    // array, and untouched codes keep StandardEncoding. The third case shows the same for 99,
    // which no entry sets.
    const Case Cases[] = {
        {"StandardEncoding by name",
         "/Encoding StandardEncoding def\n",
         {{32, "space"}, {39, "quoteright"}, {96, "quoteleft"}, {128, ".notdef"}}},
        {"codes outside one byte are dropped, the others kept",
         "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\n"
         "dup 300 /X put dup -1 /Y put dup 255 /ydieresis put dup 0 /zero put readonly def\n",
         {{255, "ydieresis"}, {0, "zero"}, {65, "A"}}},
        {"entries without a fill loop, ended by def alone",
         "/Encoding 256 array\ndup 97 /alpha put\ndup 98 /beta put\ndef\n",
         {{97, "alpha"}, {98, "beta"}, {99, "c"}}},
        {"a later entry for the same code wins",
         "/Encoding 256 array dup 65 /A put dup 65 /Aring put readonly def\n",
         {{65, "Aring"}}},
    };
    for (const Case& C : Cases) {
        bool Found = false;
        const TPDFCharsetNames Names = EncodingOf(ClearText(C.Definition), &Found);
        EXPECT_TRUE(Found) << C.What;
        for (const auto& [Code, Name] : C.Expect)
            EXPECT_EQ(Names[static_cast<size_t>(Code)], Name) << C.What << " code " << Code;
    }
}

TEST(Type1ClearText, NoDictionaryLeavesStandardEncoding) {
    const std::string Inputs[] = {
        "",
        "%!PS-AdobeFont-1.0: Test\n% only comments\n",
        "garbage that is not a dictionary",
    };
    for (const std::string& Input : Inputs) {
        // Found starts true, so EXPECT_FALSE proves that EncodingOf wrote the decoder's result.
        bool Found = true;
        const TPDFCharsetNames Names = EncodingOf(Input, &Found);
        EXPECT_FALSE(Found) << Input;
        EXPECT_EQ(Names, Type1StandardEncodingNames()) << Input;
    }
    // Nothing loaded at all: the same.
    TPDFType1Decoder D;
    // With nothing loaded, the failing DecodeFontDict still leaves StandardEncoding, unlike
    // EncodingIsEmptyBeforeAnyProgram, where no decode is attempted and every name stays empty.
    EXPECT_FALSE(D.DecodeFontDict());
    EXPECT_EQ(D.GetEncoding(), Type1StandardEncodingNames());
}

TEST(Type1ClearText, UnknownCharacterEndsTheTokens) {
    // Everything after the "!" is cut off, the Encoding with it; what came before still reads.
    const TPDFCharsetNames Names =
        EncodingOf("11 dict begin /FontName /Test def ! /Encoding 256 array dup 65 /B put "
                   "readonly def currentdict end");
    // The Encoding that maps 65 to "B" lies after the "!", so the whole table matches
    // StandardEncoding.
    EXPECT_EQ(Names, Type1StandardEncodingNames());
}

TEST(Type1ClearText, ManyDictAndArrayWordsStayLinear) {
    // Each "dict" looks ahead for its "begin" and each Encoding array for its closing "def".
    // With neither present, searching from every such word anew would take quadratic time on
    // this input; it must finish like any other program.
    std::string Text = "11 dict begin /FontName /Flood def\n";
    // Each pass adds one "dict" with no "begin" and one Encoding array with no "def": 40000 of
    // each.
    for (int I = 0; I < 40000; ++I) Text += "1 dict /Encoding 1 array dup ";
    const TPDFCharsetNames Names = EncodingOf(Text);
    // No Encoding array is ever completed, so code 65 keeps StandardEncoding's "A".
    EXPECT_EQ(Names[65], "A");
}

TEST(Type1ClearText, StandardEncodingAgreesWithTheEncodingUnit) {
    // The reader takes StandardEncoding from the compact fonts' tables; it must be the very
    // encoding the rest of the engine calls StandardEncoding.
    TPDFCharsetNames Names;
    // The reference comes from the encoding unit, not from the compact fonts' tables the reader
    // uses.
    GetEncodingNames(peStandard, Names);
    EXPECT_EQ(Type1StandardEncodingNames(), Names);
}

TEST(Type1ClearText, EncodingIsEmptyBeforeAnyProgram) {
    TPDFType1Decoder D;
    // A decoder that has neither loaded nor decoded anything reports 256 empty names, not
    // StandardEncoding.
    for (const std::string& Name : D.GetEncoding()) EXPECT_TRUE(Name.empty());
}

TEST(Type1Program, FixtureMadeByT1asm) {
    // tiny-type1.pfb was assembled from tiny-type1.raw by t1utils' t1asm, an independent
    // implementation of the format's encryption.
    const std::string Pfb = ReadFixture("tiny-type1.pfb");
    ASSERT_FALSE(Pfb.empty());
    TPDFType1Decoder D;
    ASSERT_TRUE(D.LoadPFBFromString(Pfb));
    // "currentfile eexec" is 17 characters, so finding it at size - 18 means exactly one
    // character, the line end, follows it in the clear text.
    EXPECT_EQ(D.ClearTextPortion().rfind("currentfile eexec"), D.ClearTextPortion().size() - 18);
    ASSERT_TRUE(D.DecodeFontDict());
    const TPDFCharsetNames Names = D.GetEncoding();
    EXPECT_EQ(Names[32], "space");
    // These mappings come from the fixture's own Encoding array, which puts "Bee" at 65 and "A" at
    // 66.
    EXPECT_EQ(Names[65], "Bee");
    EXPECT_EQ(Names[66], "A");
    EXPECT_EQ(Names[67], "C");
    EXPECT_EQ(D.FontDict()->StringValue("FontName"), "OrvaneTiny");

    // DecodeEncryptedPortion is a separate step from DecodeFontDict; charstrings and Subrs are
    // read only here.
    ASSERT_TRUE(D.DecodeEncryptedPortion());
    EXPECT_EQ(D.CharStringNames(), (std::vector<std::string>{".notdef", "space", "A", "Bee"}));
    // "0 550 hsbw endchar": 0 is 139, 550 is 248 186, then hsbw (13) and endchar (14).
    EXPECT_EQ(D.CharStringValues()[3], std::string("\x8b\xf8\xba\x0d\x0e"));
    ASSERT_EQ(D.Subrs().size(), 2u);
    EXPECT_EQ(D.Subrs()[1], std::string("\x8b\x8c\x0c\x10\x0b"));
}

TEST(Type1Program, HexEncryptedPortionFromFontFile) {
    // The same font as hexadecimal text (t1asm -a), split the way a FontFile stream is.
    const std::string Pfa = ReadFixture("tiny-type1.pfa");
    // Length1 ends just past "eexec\n", which is six characters.
    const size_t ClearEnd = Pfa.find("eexec\n") + 6;
    // The fixed portion starts at the first run of ten zeros, so Length2 covers everything from
    // the clear text's end up to it.
    const size_t FixedStart = Pfa.find("0000000000");
    ASSERT_NE(FixedStart, std::string::npos);
    TPDFStructure S;
    TPDFStream* Stream = S.NewStream(Pfa, false);
    // Lengths are written as doubles, as numeric PDF objects hold them.
    Stream->Dictionary()->Add("Length1", S.NewNumeric(static_cast<double>(ClearEnd)));
    // Length2 through a reference, resolved by the event.
    Stream->Dictionary()->Add("Length2", S.NewIndirectRef(7, 0));
    Stream->Dictionary()->Add("Length3",
                              S.NewNumeric(static_cast<double>(Pfa.size() - FixedStart)));
    TPDFNumeric* Length2 = S.NewNumeric(static_cast<double>(FixedStart - ClearEnd));
    TPDFType1Decoder D;
    // The callback resolves object 7 to the Length2 number and returns nullptr for every other
    // reference.
    D.SetOnFindObject(
        [&](TPDFIndRef* Ref) -> TPDFObject* { return Ref->ObjNum == 7 ? Length2 : nullptr; });
    ASSERT_TRUE(D.LoadPFBFromPDFStream(Stream));
    // The fixed portion is kept as it stands, still starting with the zeros.
    EXPECT_EQ(D.FixedContentPortion().substr(0, 10), "0000000000");
    ASSERT_TRUE(D.DecodeFontDict());
    EXPECT_EQ(D.GetEncoding()[65], "Bee");
    ASSERT_TRUE(D.DecodeEncryptedPortion());
    EXPECT_EQ(D.CharStringNames().size(), 4u);
}

TEST(Type1Program, FontFileLengths) {
    const std::string Data = "CLEARTEXTcipherFIXED";
    struct Case {
        double L1, L2, L3;
        bool Result;
        const char *Clear, *Encrypted, *Fixed;
    };
    // Data is 20 bytes: 9 clear, 6 encrypted, 5 fixed. With L2 = 60 the encrypted part takes the
    // 11 bytes left and the fixed part is empty. With L1 = 0 or L2 = -1 nothing is split at all,
    // and all three parts stay empty.
    const Case Cases[] = {
        {9, 6, 5, true, "CLEARTEXT", "cipher", "FIXED"},
        {9, 6, 0, true, "CLEARTEXT", "cipher", ""},
        // Lengths past the data: what there is is taken, the result says it is short.
        {9, 6, 50, false, "CLEARTEXT", "cipher", "FIXED"},
        {9, 60, 5, false, "CLEARTEXT", "cipherFIXED", ""},
        {0, 6, 5, false, "", "", ""},
        {9, -1, 5, false, "", "", ""},
    };
    for (const Case& C : Cases) {
        TPDFStructure S;
        TPDFStream* Stream = S.NewStream(Data, false);
        Stream->Dictionary()->Add("Length1", S.NewNumeric(C.L1));
        Stream->Dictionary()->Add("Length2", S.NewNumeric(C.L2));
        Stream->Dictionary()->Add("Length3", S.NewNumeric(C.L3));
        TPDFType1Decoder D;
        EXPECT_EQ(D.LoadPFBFromPDFStream(Stream), C.Result) << C.L1 << " " << C.L2 << " " << C.L3;
        EXPECT_EQ(D.ClearTextPortion(), C.Clear);
        EXPECT_EQ(D.EncryptedPortion(), C.Encrypted);
        EXPECT_EQ(D.FixedContentPortion(), C.Fixed);
    }
    // A length that is not a number counts as 0.
    TPDFStructure S;
    TPDFStream* Stream = S.NewStream(Data, false);
    // Length1 is a name, so it counts as 0, as in the L1 = 0 case, and no portion is filled.
    // Length3 is not given at all.
    Stream->Dictionary()->Add("Length1", S.NewName("Nine"));
    Stream->Dictionary()->Add("Length2", S.NewNumeric(6));
    TPDFType1Decoder D;
    EXPECT_FALSE(D.LoadPFBFromPDFStream(Stream));
    EXPECT_TRUE(D.ClearTextPortion().empty());
}

// The clear text alone, decoded only as far as it reaches where the filter allows, is exactly
// the clear text of the whole program as LoadPFBFromPDFStream splits it: for damaged data too.
TEST(Type1Program, ClearTextAloneIsThatOfTheWholeStream) {
    std::string Data;
    // Every seventh byte is binary: I = 0 gives 0, I = 7 gives 7 and I = 14 gives 14. The others
    // are letters, such as 'b' for I = 1. This puts zero and control bytes into the clear text.
    for (int I = 0; I < 3000; ++I) Data += static_cast<char>(I % 7 == 0 ? I % 251 : 'a' + I % 26);
    const std::string Packed = PDFDeflate(Data);
    std::string Corrupt = Packed;
    // Flipping bits in the middle byte leaves the first part of the stream readable, so the clear
    // text can come from data that fails later.
    Corrupt[Corrupt.size() / 2] = static_cast<char>(Corrupt[Corrupt.size() / 2] ^ 0x55);
    struct TStored {
        const char* What;
        std::string Bytes;
        std::string Dict;
    };
    const TStored Stored[] = {
        {"as it is", Data, "<< >>"},
        {"inflated", Packed, "<< /Filter /FlateDecode >>"},
        {"inflated, short name", Packed, "<< /Filter /Fl >>"},
        {"inflated, cut short", Packed.substr(0, Packed.size() / 3), "<< /Filter /FlateDecode >>"},
        {"inflated, corrupt half-way", Corrupt, "<< /Filter /FlateDecode >>"},
        {"inflated, no zlib header", Packed.substr(2), "<< /Filter /FlateDecode >>"},
        {"inflated with a predictor", Packed,
         "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>"},
        {"in a filter array", Packed, "<< /Filter [/FlateDecode] >>"},
        {"hexadecimal", "414243 44>", "<< /Filter /ASCIIHexDecode >>"},
    };
    // The pairs cover exact and short data (2999 against 3000 bytes), a Length1 past the end
    // (5000), and zero or negative lengths.
    const std::pair<double, double> Lengths[] = {{9, 6}, {1000, 1500}, {2999, 1}, {5000, 6},
                                                 {0, 6}, {9, 0},       {-3, 6}};
    for (const TStored& T : Stored) {
        for (const auto& [L1, L2] : Lengths) {
            TPDFStructure S;
            TPDFStream* Stream =
                S.NewStreamWithDict(T.Bytes, PDFCast<TPDFDictionary>(S.Decode(T.Dict)));
            Stream->Dictionary()->Add("Length1", S.NewNumeric(L1));
            Stream->Dictionary()->Add("Length2", S.NewNumeric(L2));
            TPDFType1Decoder Whole, Alone;
            // The whole-stream result is ignored; only its clear text serves as the expected
            // value.
            Whole.LoadPFBFromPDFStream(Stream);
            const bool Result = Alone.LoadClearTextFromPDFStream(Stream);
            EXPECT_EQ(Alone.ClearTextPortion(), Whole.ClearTextPortion()) << T.What << " " << L1;
            // The call succeeds only when both lengths are positive and exactly Length1 bytes were
            // obtained. For example, {5000, 6} on the 3000 raw bytes gives false, as does {9, 0}.
            EXPECT_EQ(Result, L1 > 0 && L2 > 0 && Alone.ClearTextPortion().size() == L1)
                << T.What << " " << L1;
            // Loading the clear text alone never fills the encrypted portion.
            EXPECT_TRUE(Alone.EncryptedPortion().empty());
        }
    }
}

TEST(Type1Program, PFBSegments) {
    // A text segment after the binary one is taken as the fixed content.
    const std::string Good =
        PFBSegment(1, "clear") + PFBSegment(2, "crypt") + PFBSegment(1, "fixed") + PFBEnd();
    {
        TPDFType1Decoder D;
        ASSERT_TRUE(D.LoadPFBFromString(Good));
        EXPECT_EQ(D.ClearTextPortion(), "clear");
        EXPECT_EQ(D.EncryptedPortion(), "crypt");
        EXPECT_EQ(D.FixedContentPortion(), "fixed");
    }
    const std::string Broken[] = {
        Good.substr(0, Good.size() - 2),                     // no end segment
        Good.substr(0, 8),                                   // short segment
        "%!PS-AdobeFont-1.0" + Good,                         // not a PFB
        PFBSegment(1, "clear") + std::string("\x80\x05", 2), // unknown segment type
        std::string("\x80\x01\xff\xff\xff\xff", 6) + "tiny", // length far past the data
    };
    for (const std::string& B : Broken) {
        TPDFType1Decoder D;
        EXPECT_FALSE(D.LoadPFBFromString(B));
        // A failed load leaves no portion behind, so DecodeFontDict has nothing to read either.
        EXPECT_TRUE(D.ClearTextPortion().empty());
        EXPECT_TRUE(D.EncryptedPortion().empty());
        EXPECT_FALSE(D.DecodeFontDict());
    }
}

TEST(Type1Program, EncryptedPortionWithOwnProcedureNames) {
    const auto CharString = [](const std::string& Plain) {
        // Each charstring gets four lead-in bytes and its own key (4330), while the whole Private
        // section is encrypted with 55665. The reader must therefore decrypt twice and drop four
        // bytes each time.
        return Type1Encrypt("lead" + Plain, 4330);
    };
    const std::string G1 = CharString(std::string("\x8b\xf8\x88\x0d\x0e")); // binary with spaces
    // The plain text looks like tokens ("RD", braces). Reading it as bytes by its given length is
    // what keeps it out of the tokenizer; CharStringValues()[1] shows it unchanged.
    const std::string G2 = CharString(" RD } { ");
    const std::string Private =
        "dup /Private 8 dict dup begin\n"
        "/RD{string currentfile exch readstring pop}executeonly def\n"
        "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
        "/Subrs 1 array\ndup 0 " +
        std::to_string(G1.size()) + " RD " + G1 +
        " NP\nND\n"
        "2 index /CharStrings 2 dict dup begin\n"
        "/one " +
        std::to_string(G1.size()) + " RD " + G1 +
        " ND\n"
        "/two " +
        std::to_string(G2.size()) + " RD " + G2 +
        " ND\n"
        "end end\n";
    TPDFType1Decoder D;
    ASSERT_TRUE(D.LoadPFBFromString(PFBSegment(1, ClearText(cArrayEncoding)) +
                                    PFBSegment(2, Type1Encrypt("abcd" + Private, 55665)) +
                                    PFBEnd()));
    ASSERT_TRUE(D.DecodeEncryptedPortion());
    EXPECT_EQ(D.CharStringNames(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(D.CharStringValues()[1], " RD } { ");
    ASSERT_EQ(D.Subrs().size(), 1u);
    EXPECT_EQ(D.Subrs()[0], std::string("\x8b\xf8\x88\x0d\x0e"));

    // Cut short inside a charstring, or with a length past the end: false, never an error.
    const std::string Damaged[] = {
        Private.substr(0, Private.size() - 40),
        "/CharStrings 1 dict dup begin /one 99999 RD abc ND end",
        "/CharStrings 1 dict dup begin /one -5 RD abc ND end",
        "",
    };
    for (const std::string& P : Damaged) {
        TPDFType1Decoder E;
        // The clear text is a single character; loading succeeds because only the segment layout
        // is checked.
        ASSERT_TRUE(E.LoadPFBFromString(PFBSegment(1, "x") +
                                        PFBSegment(2, Type1Encrypt("abcd" + P, 55665)) + PFBEnd()));
        bool Result = true;
        // Each damaged program must make DecodeEncryptedPortion return false rather than throw.
        EXPECT_NO_THROW(Result = E.DecodeEncryptedPortion());
        EXPECT_FALSE(Result);
    }
}

TEST(Type1Program, DecryptionRoundTrip) {
    // The classic first bytes of an eexec section: four lead-in bytes, then the text.
    const std::string Plain = "dup /Private 8 dict dup begin";
    const std::string Cipher = Type1Encrypt("\x01\x02\x03\x04" + Plain, 55665);
    // The third argument is the number of lead-in bytes dropped after decryption.
    EXPECT_EQ(Type1Decrypt(Cipher, 55665, 4), Plain);
    // Three bytes do not even cover the four lead-in bytes, so the result is empty.
    EXPECT_EQ(Type1Decrypt(Cipher.substr(0, 3), 55665, 4), "");
}
