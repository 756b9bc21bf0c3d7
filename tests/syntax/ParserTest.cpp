// The object parser: every rule that decides what a byte sequence becomes,
// and the guarantee that malformed input never raises or reads out of bounds.
#include "syntax/Objects.h"

#include <gtest/gtest.h>

#include <random>

using namespace Orvane;

namespace {

// Parses Source and returns the object's PDF text (or "<none>" when the
// result is a null made for "no object") plus the consumed length.
struct TParsed {
    std::string Text;
    int Length;
};

TParsed Parse(std::string_view Source) {
    TPDFStructure S;
    int Len = -1;
    TPDFObject* O = S.DecodeWithLength(Source, Len);
    return {O->Output(), Len};
}

} // namespace

TEST(Parser, DispatchTable) {
    struct Case {
        const char* Source;
        const char* Output;
        int Length;
    };
    const Case Cases[] = {
        // references and numbers
        {"1 0 R", "1 0 R", 5},
        {"1 0 RG", "1 0 R", 5},
        {"1 0 obj", "1", 1},
        {"1.0 0 R", "1", 3},
        {"1 -2 R", "1", 1},
        {"12 0", "12", 2},
        {"00012", "12", 5},
        {"-", "0", 1},
        {".", "0", 1},
        {"-.5", "-0.5", 3},
        {"5.", "5", 2},
        {"-0.5", "-0.5", 4},
        {"3.14159265358979", "3.1416", 16},
        {"123456789012", "123456789012", 12},
        {"1.2.3", "1.2", 3},
        {"+5", "null", 0},
        {"1e5", "1", 1},
        // keywords
        {"true", "true", 4},
        {"true]", "true", 4},
        {"truex", "null", 0},
        {"false ", "false", 5},
        {"null", "null", 4},
        // names
        {"/A#20B", "/A#20B", 6},
        {"/A#2", "/A#232", 4},
        {"/A}", "/A#7D", 3},
        {"/A{", "/A", 2},
        {"/", "/", 1},
        {"/ ", "/", 1},
        // hexadecimal strings
        {"<48 65 6c 6C 6f>", "<48656C6C6F>", 16},
        {"<414>", "<4140>", 5},
        {"<4G1>", "<41>", 5},
        {"<4142", "<4140>", 5},
        // containers
        {"[1 2 3 0 R]", "[ 1 2 3 0 R ]", 11},
        // a number read ahead for a reference that is none is the next item, whatever
        // follows it (white space, a comment, another reference, a lone minus)
        {"[4 5 0 R 6]", "[ 4 5 0 R 6 ]", 11},
        {"[7 % c\n 8 0 R 9 -]", "[ 7 8 0 R 9 0 ]", 18},
        {"[-1234567 12345678 -7 123456789 1.]", "[ -1234567 12345678 -7 123456789 1 ]", 35},
        {"[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17]",
         "[ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 ]", 43},
        // integers after a number are read as a run, which must stop where the general
        // reading decides otherwise (a comment, a point, a sign, a long number, a
        // reference, a byte no number has, the end of the source)
        {"[0 1 2 % c\n 3 0 R 4]", "[ 0 1 2 3 0 R 4 ]", 20},
        {"[1 2 3.5 -4 5 6.]", "[ 1 2 3.5 -4 5 6 ]", 17},
        {"[1 2 3x 4]", "[ 1 2 3 ]", 6},
        {"[1 2 123456789 3 0 R]", "[ 1 2 123456789 3 0 R ]", 21},
        {"[1 2 3 R 4]", "[ 1 2 3 R 4 ]", 11},
        {"[5 6 7", "[ 5 6 7 ]", 6},
        {"[5 6 7 %", "[ 5 6 7 ]", 7},
        {"[1 856.4 5. 0.25 1.2.3 12345678.123456789 7]",
         "[ 1 856.4 5 0.25 1.2 0.3 12345678.1235 7 ]", 44},
        {"[]", "[ ]", 2},
        {"[", "null", 0},
        {"<< /A 1 >>", "<<\n/A 1\n>>\n", 10},
        {"<< /A >>", "<<\n>>\n", 8},
        {"<< /A 1", "<<\n/A 1\n>>\n", 7},
        {"<< 1 2 >>", "<<\n>>\n", 6},
        {"<<>>", "<<\n>>\n", 4},
        {"<< /Type /Page /Type /Pages >>", "<<\n/Type /Pages\n>>\n", 30},
        {"<< /A % comment\n 1 >>", "<<\n/A 1\n>>\n", 21},
        // whitespace and comments before the object count, after it not
        {"  /A", "/A", 4},
        {"% c\r\n/A  ", "/A", 7},
        {"", "null", 0},
        {"   ", "null", 2},
        {")", "null", 0},
        {"{", "null", 0},
    };
    for (const Case& C : Cases) {
        const TParsed P = Parse(C.Source);
        EXPECT_EQ(P.Text, C.Output) << "source: " << C.Source;
        EXPECT_EQ(P.Length, C.Length) << "source: " << C.Source;
    }
}

TEST(Parser, LiteralStrings) {
    struct Case {
        const char* Source;
        std::string Bytes;
    };
    const Case Cases[] = {
        {"(a\\)b)", "a)b"},
        {"(a(b)c)", "a(b)c"},
        {"(x\\q)", "xq"},
        {"(\\101\\102)", "AB"},
        {"(\\0053)", std::string("\x05"
                                 "3")},
        {"(\\777)", "\xFF"},
        {"(\\8)", "8"},
        {"(a\r\nb)", "a\nb"},
        {"(a\rb)", "a\nb"},
        {"(a\\\r\nb)", "ab"},
        {"(a\\\nb)", "ab"},
        {"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f"},
        {"(%not a comment)", "%not a comment"},
        {"()", ""},
    };
    for (const Case& C : Cases) {
        TPDFStructure S;
        auto* Str = PDFCast<TPDFString>(S.Decode(C.Source));
        ASSERT_NE(Str, nullptr) << C.Source;
        EXPECT_EQ(Str->AsString(), C.Bytes) << C.Source;
        EXPECT_EQ(Str->StringMode, smLiteral);
    }
    // Unterminated: no object, so Decode gives a null.
    TPDFStructure S;
    EXPECT_TRUE(PDFIs<TPDFNull>(S.Decode("(a")));
    EXPECT_TRUE(PDFIs<TPDFNull>(S.Decode("(a\\)b")));
}

TEST(Parser, NestedStructuresAndKinds) {
    TPDFStructure S;
    auto* D = PDFCast<TPDFDictionary>(
        S.Decode("<</Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Sub <</X (y)>> /F false>>"));
    ASSERT_NE(D, nullptr);
    auto* Kids = PDFCast<TPDFArray>(D->FindValueByKeyName("Kids", false));
    ASSERT_NE(Kids, nullptr);
    ASSERT_EQ(Kids->Count(), 3);
    auto* R = PDFCast<TPDFIndRef>(Kids->GetItem(2));
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->ObjNum, 5);
    EXPECT_EQ(R->GenNum, 0);
    EXPECT_EQ(D->IntValue("Count", -1), 3);
    auto* Sub = PDFCast<TPDFDictionary>(D->FindValueByKeyName("Sub"));
    ASSERT_NE(Sub, nullptr);
    EXPECT_EQ(Sub->StringValue("X"), "y");
    EXPECT_FALSE(PDFCast<TPDFBoolean>(D->FindValueByKeyName("F"))->AsBoolean());
}

TEST(Parser, DecodeStringAndHex) {
    struct Case {
        const char* Source;
        std::string Bytes;
    };
    const Case Strings[] = {
        {"(abc)", "abc"},        {"(a\\(b\\))", "a(b)"},
        {"(\\101)", "A"},        {"(a\rb)", "a\rb"}, // no end-of-line conversion here
        {"(a\\\r\nb)", "ab"},    {"(a\\\nb)", "ab"},
        {"(\\q)", "q"},          {"(a\\)", "a"},
        {"(\\9)", "9"},          {"(", ""},
        {"(\\1234\\7)", "S4\a"}, {"(\\n\\r\\t\\b\\f\\\\)", "\n\r\t\b\f\\"},
        {"(\\\\\\()", "\\("},    {"(\\\r)", ""},
        {"(\\z\\)", "z"},
    };
    // The buffer form must replace what the buffer held, whatever its length.
    std::string Buffer = "left over from a much longer string before";
    for (const Case& C : Strings) {
        EXPECT_EQ(TPDFStructure::DecodeString(C.Source), C.Bytes) << C.Source;
        TPDFStructure::DecodeString(C.Source, Buffer);
        EXPECT_EQ(Buffer, C.Bytes) << C.Source;
    }

    const Case Hex[] = {
        {"<48656c6c6f>", "Hello"},
        {"<4 1>", "A"},
        {"<414>", "A@"},
        {"<4G>", std::string(1, '\0')},
        {"<>", ""},
        {"414>", ""},
        {"<41", ""},
        {"<g1a>", std::string("\0\xA0", 2)},
        {"<e9\n20x>", std::string("\xE9 \0", 3)},
    };
    for (const Case& C : Hex) {
        EXPECT_EQ(TPDFStructure::DecodeHex(C.Source), C.Bytes) << C.Source;
        TPDFStructure::DecodeHex(C.Source, Buffer);
        EXPECT_EQ(Buffer, C.Bytes) << C.Source;
    }
}

TEST(Parser, DecimalStrToFloat) {
    struct Case {
        const char* Text;
        double Value;
    };
    const Case Cases[] = {
        {"-0.5", -0.5},
        {"3.14159265358979", 3.141592653},
        {"1e5", 0},
        {"12345678901234567890", 0},
        {"9223372036854775807", 9223372036854775807.0},
        {"-9223372036854775808", -9223372036854775808.0},
        // A whole part beyond 64 bits counts as 0; the fraction and the sign still do.
        {"-12345678901234567890.5", -0.5},
        {"  42 ", 42},
        {"-", 0},
        {"", 0},
        {".25", 0.25},
        {"-.25", -0.25},
        {"5.", 5},
        {"1-2", 0},
        {"1.2.3", 0},
        {"+1", 0},
    };
    for (const Case& C : Cases) EXPECT_DOUBLE_EQ(DecimalStrToFloat(C.Text), C.Value) << C.Text;
}

// A hostile file nests far deeper than any real one; the parser must stop
// descending instead of exhausting the stack, and treat the rest as cut off.
TEST(Parser, DeepNestingIsCutOff) {
    for (const char* Open : {"[", "<</A "}) {
        std::string Src;
        for (int i = 0; i < 100000; ++i) Src += Open;
        TPDFStructure S;
        int Len = 0;
        TPDFObject* O = S.DecodeWithLength(Src, Len);
        EXPECT_FALSE(PDFIs<TPDFNull>(O)) << Open;
        EXPECT_EQ(Len, static_cast<int>(Src.size()));
    }
    // Exactly at the limit still parses completely.
    std::string Deep(256, '[');
    Deep += std::string(256, ']');
    TPDFStructure S;
    int Len = 0;
    TPDFObject* O = S.DecodeWithLength(Deep, Len);
    EXPECT_EQ(Len, 512);
    EXPECT_EQ(O->Output().find("null"), std::string::npos);
    // One past it is cut off.
    std::string TooDeep(257, '[');
    TooDeep += std::string(257, ']');
    S.DecodeWithLength(TooDeep, Len);
    EXPECT_EQ(Len, static_cast<int>(TooDeep.size()));
}

// Random and truncated inputs: never raise, always return an object; the
// sanitizer build checks that nothing is read out of bounds.
TEST(Parser, MalformedInputNeverRaises) {
    const std::string Seeds[] = {
        "<< /Type /Page /Kids [1 0 R 2 0 R] /Name (a\\(b) /H <41> /N -1.5 /B true >>",
        "[ (\\",
        "<< /A <<",
        "(\\\\\\",
        "<4",
        "/#",
        "/#4",
        "1 0",
        "1 0 ",
        "-.",
        "%",
    };
    std::mt19937 Rng(1234);
    for (const std::string& Seed : Seeds) {
        for (size_t Cut = 0; Cut <= Seed.size(); ++Cut) {
            TPDFStructure S;
            int Len = -1;
            TPDFObject* O = S.DecodeWithLength(std::string_view(Seed).substr(0, Cut), Len);
            ASSERT_NE(O, nullptr);
            EXPECT_GE(Len, 0);
            EXPECT_LE(Len, static_cast<int>(Cut));
        }
    }
    const std::string Alphabet = "<>[]()/\\%#0123456789.-+ \r\nRtruefalsn{}";
    for (int Round = 0; Round < 3000; ++Round) {
        std::string Src;
        const int N = static_cast<int>(Rng() % 40);
        for (int i = 0; i < N; ++i) Src.push_back(Alphabet[Rng() % Alphabet.size()]);
        TPDFStructure S;
        int Len = -1;
        ASSERT_NE(S.DecodeWithLength(Src, Len), nullptr);
        EXPECT_LE(Len, N);
    }
}
