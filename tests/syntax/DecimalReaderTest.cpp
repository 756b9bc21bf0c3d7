// The decimal reader over the runs that decide it: up to eighteen digits (the unchecked path),
// nineteen and twenty (where 64 bits end), forty (far beyond), with signs, fractions, and the
// texts that hold no digits at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "syntax/DecimalReader.h"
#include "syntax/Objects.h"

using namespace Orvane;

namespace {

const std::string cForty = "1234567890123456789012345678901234567890";

TEST(DecimalReader, Reals) {
    struct Case {
        std::string Text;
        double Value;
        size_t Length;
        size_t WholeDigits;
        size_t FracDigits;
        bool Overflow;
    };
    const Case Cases[] = {
        {"123456789", 123456789.0, 9, 9, 0, false},
        {"-123456789", -123456789.0, 10, 9, 0, false},
        {"123456789012345678", 123456789012345678.0, 18, 18, 0, false},
        {"1234567890123456789", 1234567890123456789.0, 19, 19, 0, false},
        {"9223372036854775807", 9223372036854775807.0, 19, 19, 0, false},
        {"-9223372036854775808", -9223372036854775808.0, 20, 19, 0, false},
        // One past either end of 64 bits, twenty and forty digits: 0.
        {"9223372036854775808", 0.0, 19, 19, 0, true},
        {"-9223372036854775809", 0.0, 20, 19, 0, true},
        {"12345678901234567890", 0.0, 20, 20, 0, true},
        {"-12345678901234567890", 0.0, 21, 20, 0, true},
        {cForty, 0.0, 40, 40, 0, true},
        // Forty digits that are mostly leading zeros are a small number.
        {std::string(39, '0') + "7", 7.0, 40, 40, 0, false},
        // Fractions: nine digits count, the others are read past.
        {"3.14159265358979", 3.141592653, 16, 1, 14, false},
        {"-0.5", -0.5, 4, 1, 1, false},
        {"0.123456789", 0.123456789, 11, 1, 9, false},
        {"1234567890123456789.5", 1234567890123456789.5, 21, 19, 1, false},
        {"12345678901234567890.25", 0.25, 23, 20, 2, true},
        {"-" + cForty + ".75", -0.75, 44, 40, 2, true},
        {".25", 0.25, 3, 0, 2, false},
        {"-.25", -0.25, 4, 0, 2, false},
        {"5.", 5.0, 2, 1, 0, false},
        {"0." + cForty, 0.123456789, 42, 1, 40, false},
        // Empty, a lone sign, a lone point: 0, reading what is there.
        {"", 0.0, 0, 0, 0, false},
        {"-", 0.0, 1, 0, 0, false},
        {".", 0.0, 1, 0, 0, false},
        {"-.", 0.0, 2, 0, 0, false},
        // Reading stops where the number does.
        {"+1", 0.0, 0, 0, 0, false},
        {"1-2", 1.0, 1, 1, 0, false},
        {"1.2.3", 1.2, 3, 1, 1, false},
        {"12 34", 12.0, 2, 2, 0, false},
        {"--5", 0.0, 1, 0, 0, false},
    };
    for (const Case& C : Cases) {
        const TDecimalReal R = ReadDecimalReal(C.Text);
        EXPECT_DOUBLE_EQ(R.Value, C.Value) << C.Text;
        EXPECT_EQ(R.Length, C.Length) << C.Text;
        EXPECT_EQ(R.WholeDigits, C.WholeDigits) << C.Text;
        EXPECT_EQ(R.FracDigits, C.FracDigits) << C.Text;
        EXPECT_EQ(R.Overflow, C.Overflow) << C.Text;
        EXPECT_EQ(R.Negative, !C.Text.empty() && C.Text[0] == '-') << C.Text;
        // The number is read the same inside a longer text (the parser reads from its source,
        // the content interpreter from a token that ends with the number).
        const std::string Longer = C.Text + " 1 0 R" + std::string(40, ' ');
        const TDecimalReal InLonger = ReadDecimalReal(Longer);
        EXPECT_EQ(InLonger.Length, C.Length) << C.Text;
        EXPECT_EQ(std::signbit(InLonger.Value), std::signbit(R.Value)) << C.Text;
        EXPECT_DOUBLE_EQ(InLonger.Value, C.Value) << C.Text;
    }
}

// Without a point a minus before zero is no sign; with one it is, as the parser has always read
// "-0" and "-0.0".
TEST(DecimalReader, SignOfZero) {
    EXPECT_FALSE(std::signbit(ReadDecimalReal("-0").Value));
    EXPECT_FALSE(std::signbit(ReadDecimalReal("-00000000000000000000000").Value));
    EXPECT_TRUE(std::signbit(ReadDecimalReal("-0.0").Value));
    EXPECT_TRUE(std::signbit(ReadDecimalReal("-.").Value));
    EXPECT_FALSE(std::signbit(ReadDecimalReal(".").Value));
}

TEST(DecimalReader, DigitRuns) {
    constexpr uint64_t cInt32 = std::numeric_limits<int32_t>::max();
    constexpr uint64_t cUInt64 = std::numeric_limits<uint64_t>::max();
    struct Case {
        std::string Text;
        uint64_t Max;
        uint64_t Value;
        size_t Digits;
        bool Overflow;
    };
    const Case Cases[] = {
        {"123456789", cInt32, 123456789, 9, false},
        {"2147483647", cInt32, 2147483647, 10, false},
        {"2147483648", cInt32, 0, 10, true},
        // Eighteen digits are read unchecked, and still held to a smaller limit.
        {"999999999999999999", cInt32, 0, 18, true},
        {"999999999999999999", cMaxInt64Magnitude, 999999999999999999u, 18, false},
        {"9223372036854775807", cMaxInt64Magnitude, 9223372036854775807u, 19, false},
        {"9223372036854775808", cMaxInt64Magnitude, 0, 19, true},
        {"18446744073709551615", cUInt64, 18446744073709551615u, 20, false},
        {"18446744073709551616", cUInt64, 0, 20, true},
        {"99999999999999999999", cUInt64, 0, 20, true},
        {cForty, cMaxInt64Magnitude, 0, 40, true},
        {cForty + "x", cUInt64, 0, 40, true},
        {std::string(40, '0') + "42", cInt32, 42, 42, false},
        {"0", 0, 0, 1, false},
        {"1", 0, 0, 1, true},
        {"12ab", cInt32, 12, 2, false},
        {"", cInt32, 0, 0, false},
        {"-5", cInt32, 0, 0, false},
        {" 5", cInt32, 0, 0, false},
    };
    for (const Case& C : Cases) {
        const TDecimalDigits R = ReadDecimalDigits(C.Text, C.Max);
        EXPECT_EQ(R.Value, C.Value) << C.Text;
        EXPECT_EQ(R.Digits, C.Digits) << C.Text;
        EXPECT_EQ(R.Overflow, C.Overflow) << C.Text;
        // The same run in pieces of every size gives the same answer.
        for (size_t Piece = 1; Piece <= 7; ++Piece) {
            TDecimalDigits Run;
            size_t At = 0;
            while (At < C.Text.size()) {
                const size_t Before = Run.Digits;
                const std::string Part = C.Text.substr(At, Piece);
                ContinueDecimalDigits(Run, Part, C.Max);
                if (Run.Digits - Before < Part.size()) break; // the run ended in this piece
                At += Piece;
            }
            EXPECT_EQ(Run.Value, C.Value) << C.Text << " in pieces of " << Piece;
            EXPECT_EQ(Run.Digits, C.Digits) << C.Text << " in pieces of " << Piece;
            EXPECT_EQ(Run.Overflow, C.Overflow) << C.Text << " in pieces of " << Piece;
        }
    }
}

TEST(DecimalReader, Integers) {
    struct Case {
        std::string Text;
        bool Ok;
        int64_t Value;
    };
    const Case Cases[] = {
        {"0", true, 0},
        {"+5", true, 5},
        {"-5", true, -5},
        {"-0", true, 0},
        {"123456789012345678", true, 123456789012345678},
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {"+" + std::string(30, '0') + "1", true, 1},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"12345678901234567890", false, 0},
        {cForty, false, 0},
        {"-" + cForty, false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"--5", false, 0},
        {"5 ", false, 0},
        {" 5", false, 0},
        {"1.0", false, 0},
        {"0000000001", true, 1},
    };
    for (const Case& C : Cases) {
        int64_t Value = 77;
        EXPECT_EQ(ReadDecimalInteger(C.Text, Value), C.Ok) << C.Text;
        EXPECT_EQ(Value, C.Ok ? C.Value : 77) << C.Text;
    }
}

TEST(DecimalReader, FixedFields) {
    struct Case {
        const char* Text;
        int Count;
        bool Ok;
        int64_t Value;
    };
    const Case Cases[] = {
        {"0000012345 00000 n", 10, true, 12345},
        {"9999999999", 10, true, 9999999999},
        {"00000", 5, true, 0},
        {"65535", 5, true, 65535},
        {"999999999999999999", 18, true, 999999999999999999},
        {"00000a2345", 10, false, 0},
        {" 000012345", 10, false, 0},
        {"-000012345", 10, false, 0},
        {"1234", 0, true, 0},
    };
    for (const Case& C : Cases) {
        int64_t Value = -1;
        EXPECT_EQ(ReadFixedDigits(C.Text, C.Count, Value), C.Ok) << C.Text;
        EXPECT_EQ(Value, C.Ok ? C.Value : -1) << C.Text;
    }
}

// The parser's numbers come from the reader: what a number beyond 64 bits becomes there.
TEST(DecimalReader, OverlongNumbersInObjects) {
    const std::string Long = "1234567890123456789012345";
    TPDFStructure S;
    auto* A = PDFCast<TPDFArray>(S.Decode("[" + Long + " 7 12 " + Long + " R " + Long +
                                          " 3 R -9223372036854775808 0.5 " + cForty + ".5 11 22]"));
    ASSERT_NE(A, nullptr);
    ASSERT_EQ(A->Count(), 9);
    const auto Number = [&](int I) {
        auto* N = PDFCast<TPDFNumeric>(A->GetItem(I));
        return N ? N->AsDouble() : -1.0;
    };
    EXPECT_EQ(Number(0), 0.0);
    EXPECT_EQ(Number(1), 7.0);
    // A reference whose generation does not fit 32 bits gets generation 0, one whose object
    // number does not fit 64 bits object 0, which no file can hold.
    auto* Ref = PDFCast<TPDFIndRef>(A->GetItem(2));
    ASSERT_NE(Ref, nullptr);
    EXPECT_EQ(Ref->ObjNum, 12);
    EXPECT_EQ(Ref->GenNum, 0);
    Ref = PDFCast<TPDFIndRef>(A->GetItem(3));
    ASSERT_NE(Ref, nullptr);
    EXPECT_EQ(Ref->ObjNum, 0);
    EXPECT_EQ(Ref->GenNum, 3);
    EXPECT_EQ(Number(4), -9223372036854775808.0);
    EXPECT_EQ(Number(5), 0.5);
    EXPECT_EQ(Number(6), 0.5);
    EXPECT_EQ(Number(7), 11.0);
    EXPECT_EQ(Number(8), 22.0);
}

} // namespace
