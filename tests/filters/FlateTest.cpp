// Flate decoding and the predictor stage.
#include "filters/Filters.h"

#include <vector>

#include "FilterTestUtil.h"

using namespace Orvane;
using namespace Orvane::Test;

namespace {

// ---------------------------------------------------------------------------
// Inflate

TEST(FlateDecode, RoundTripsAndIgnoresWhatFollowsTheStream) {
    for (size_t Size : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(70000)}) {
        const std::string Text = ContentLikeText(Size, static_cast<uint32_t>(Size));
        EXPECT_EQ(FlateDecode(ZCompress(Text)), Text) << Size;
        // The bytes after the zlib trailer mimic a stream's closing keyword: decoding stops at the
        // end of the deflate data and ignores them.
        EXPECT_EQ(FlateDecode(ZCompress(Text) + "\r\nendstream garbage"), Text) << Size;
    }
    // Random bytes barely compress, and highly compressed data expands far
    // beyond the first buffer guess.
    const std::string Noise = RandomBytes(100000, 7);
    EXPECT_EQ(FlateDecode(ZCompress(Noise)), Noise);
    const std::string Zeros(3 << 20, '\0');
    EXPECT_EQ(FlateDecode(ZCompress(Zeros, 9)), Zeros);
    // Larger than what is decoded in one go (16 MiB): streamed instead, the same bytes.
    const std::string Large(size_t(20) << 20, 'q');
    // EXPECT_TRUE on == rather than EXPECT_EQ keeps a failure from printing two 20 MiB strings.
    EXPECT_TRUE(FlateDecode(ZCompress(Large, 9)) == Large);
}

TEST(FlateDecode, TruncatedDataYieldsEverythingDecodedBeforeTheCut) {
    // Every cut point: whether the data runs out mid-block, at a block edge
    // or just as an output buffer fills, the result is what was decoded so
    // far, never less than at an earlier cut.
    const std::string Text = ContentLikeText(20000, 3);
    const std::string Packed = ZCompress(Text);
    size_t Previous = 0;
    // Cut goes up to the full size inclusive; the ASSERTs stop at the first bad cut instead of
    // reporting every later one too.
    for (size_t Cut = 0; Cut <= Packed.size(); ++Cut) {
        const std::string Out = FlateDecode(std::string_view(Packed).substr(0, Cut));
        ASSERT_LE(Out.size(), Text.size());
        // The output must be a prefix of the text: a cut may lose the tail but never produce a
        // wrong byte.
        ASSERT_EQ(Out, Text.substr(0, Out.size())) << "cut " << Cut;
        // Previous holds the length from the cut before, so a longer input must never give less
        // output.
        ASSERT_GE(Out.size(), Previous) << "cut " << Cut;
        Previous = Out.size();
        // All the deflate data is there, only (part of) the checksum is
        // missing: nothing is lost.
        if (Cut >= Packed.size() - 4) {
            EXPECT_EQ(Out, Text) << "cut " << Cut;
        }
    }
    // A cut far into a long stream gives most of the text, not nothing.
    EXPECT_GT(FlateDecode(std::string_view(Packed).substr(0, Packed.size() / 2)).size(),
              Text.size() / 3);
}

TEST(FlateDecode, CorruptDataYieldsTheGoodBlocksBeforeTheDamage) {
    const std::string Good = ContentLikeText(10000, 4);
    const std::string Rest = ContentLikeText(10000, 5);
    z_stream Z{};
    ASSERT_EQ(deflateInit(&Z, 6), Z_OK);
    // 40000 bytes is ample room for 20000 bytes of this text at level 6, so the single Z_FINISH
    // call can reach Z_STREAM_END.
    std::string Packed(40000, '\0');
    Z.next_out = reinterpret_cast<Bytef*>(Packed.data());
    Z.avail_out = static_cast<uInt>(Packed.size());
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Good.data()));
    Z.avail_in = static_cast<uInt>(Good.size());
    // Z_FULL_FLUSH ends the blocks so far on a byte boundary and drops the history, so the blocks
    // for Rest cannot refer back into Good and the byte at Boundary is the first header byte of
    // the next block.
    ASSERT_EQ(deflate(&Z, Z_FULL_FLUSH), Z_OK);
    const size_t Boundary = Z.total_out;
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Rest.data()));
    Z.avail_in = static_cast<uInt>(Rest.size());
    ASSERT_EQ(deflate(&Z, Z_FINISH), Z_STREAM_END);
    Packed.resize(Z.total_out);
    deflateEnd(&Z);
    ASSERT_EQ(FlateDecode(Packed), Good + Rest);

    // A block header of type 3 (reserved) right after the flushed blocks.
    std::string Damaged = Packed;
    // Deflate takes bits from the least significant end, so 0xFF reads as BFINAL 1 followed by
    // BTYPE binary 11, the reserved type; everything before Boundary still decodes.
    Damaged[Boundary] = static_cast<char>(0xFF);
    EXPECT_EQ(FlateDecode(Damaged), Good);
    // A wrong checksum spoils nothing that was decoded.
    std::string BadCheck = Packed;
    // The last byte belongs to the four-byte Adler-32 trailer, so only the checksum changes and
    // all deflate data stays intact.
    BadCheck.back() = static_cast<char>(BadCheck.back() ^ 0x55);
    EXPECT_EQ(FlateDecode(BadCheck), Good + Rest);
}

TEST(FlateDecode, DataWithoutAValidZlibHeaderYieldsNothing) {
    const std::string Text = ContentLikeText(5000, 6);
    // Window bits -15 give raw deflate with no two-byte zlib header; the decoder does not fall
    // back to reading such data raw.
    EXPECT_EQ(FlateDecode(ZCompress(Text, 6, -15)), ""); // raw deflate
    std::string BadHeader = ZCompress(Text);
    // The two header bytes, read as CMF * 256 + FLG, must be a multiple of 31; flipping the low
    // bit of FLG changes that value by one.
    BadHeader[1] = static_cast<char>(BadHeader[1] ^ 1); // header check fails
    EXPECT_EQ(FlateDecode(BadHeader), "");
    EXPECT_EQ(FlateDecode(""), "");
    EXPECT_EQ(FlateDecode("not compressed at all"), "");
}

TEST(FlateDecode, OutputStopsAtTheCap) {
    const std::string Text = ContentLikeText(50000, 8);
    const std::string Packed = ZCompress(Text);
    // Caps of 0, 1, a middle value, one short of the text and exactly its length each return that
    // many leading bytes.
    for (int64_t Max : {int64_t(0), int64_t(1), int64_t(1000), int64_t(49999), int64_t(50000)})
        EXPECT_EQ(FlateDecode(Packed, Max), Text.substr(0, static_cast<size_t>(Max))) << Max;
    EXPECT_EQ(FlateDecode(Packed, 50001), Text);
}

// ---------------------------------------------------------------------------
// Predictors

TPDFFlateParms Parms(int32_t APredictor, int32_t AColors, int32_t ABits, int32_t AColumns) {
    TPDFFlateParms P;
    P.Predictor = APredictor;
    P.Colors = AColors;
    P.BitsPerComponent = ABits;
    P.Columns = AColumns;
    return P;
}

// The PNG encoder side, written out plainly, to check the decoder against.
std::string PNGFilter(const std::string& ARaw, size_t ARowLen, size_t ABpp,
                      const std::vector<int>& ATypes) {
    std::string Out;
    // Integer division leaves out a trailing partial row of ARaw.
    const size_t Rows = ARaw.size() / ARowLen;
    for (size_t R = 0; R < Rows; ++R) {
        const int Type = ATypes[R % ATypes.size()];
        Out.push_back(static_cast<char>(Type));
        auto At = [&](size_t Row, size_t K) -> int {
            return static_cast<uint8_t>(ARaw[Row * ARowLen + K]);
        };
        for (size_t K = 0; K < ARowLen; ++K) {
            // A is the byte one pixel (ABpp bytes) to the left, B the byte above, C the byte
            // above-left; each is zero outside the image, as PNG defines.
            const int A = K >= ABpp ? At(R, K - ABpp) : 0;
            const int B = R ? At(R - 1, K) : 0;
            const int C = (R && K >= ABpp) ? At(R - 1, K - ABpp) : 0;
            int Pred = 0;
            if (Type == 1) Pred = A;
            if (Type == 2) Pred = B;
            if (Type == 3) Pred = (A + B) / 2;
            if (Type == 4) {
                const int P = A + B - C, Pa = std::abs(P - A), Pb = std::abs(P - B),
                          Pc = std::abs(P - C);
                // Paeth picks the neighbour nearest A + B - C, preferring A, then B. Second byte
                // of the "PNG Paeth" case: A=15, B=20, C=10 give P=25 and distances 10, 5, 15, so
                // B is chosen and the stored 3 decodes to 23.
                Pred = (Pa <= Pb && Pa <= Pc) ? A : (Pb <= Pc ? B : C);
            }
            Out.push_back(static_cast<char>(At(R, K) - Pred));
        }
    }
    return Out;
}

// The TIFF encoder side: each component minus the same component one pixel
// to the left, modulo its size, worked from the right end of the row.
std::string TIFFDifference(std::string AData, size_t ARowLen, int AColors, int ABits,
                           int AColumns) {
    // Samples counts components per row; Mask keeps ABits bits, 0xF for 4-bit and 0xFFFF for
    // 16-bit components.
    const auto Samples = static_cast<size_t>(AColors * AColumns);
    const uint32_t Mask = (1u << ABits) - 1;
    auto Get = [&](size_t Row, size_t I) {
        uint32_t V = 0;
        for (int B = 0; B < ABits; ++B) {
            const size_t Bit = I * static_cast<size_t>(ABits) + static_cast<size_t>(B);
            V = (V << 1) |
                ((static_cast<uint8_t>(AData[Row * ARowLen + Bit / 8]) >> (7 - Bit % 8)) & 1);
        }
        return V;
    };
    // Set writes V's bits from the component's last bit back to its first, clearing each target
    // bit before setting it.
    auto Set = [&](size_t Row, size_t I, uint32_t V) {
        for (int B = ABits - 1; B >= 0; --B, V >>= 1) {
            const size_t Bit = I * static_cast<size_t>(ABits) + static_cast<size_t>(B);
            char& Byte = AData[Row * ARowLen + Bit / 8];
            const int Shift = 7 - static_cast<int>(Bit % 8);
            Byte = static_cast<char>((static_cast<uint8_t>(Byte) & ~(1 << Shift)) |
                                     ((V & 1) << Shift));
        }
    };
    // Components go from the right end down to index AColors, so each difference uses the left
    // neighbour's original value; going left to right would subtract values already differenced.
    // The first pixel stays as it is.
    for (size_t R = 0; R < AData.size() / ARowLen; ++R)
        for (size_t I = Samples; I-- > static_cast<size_t>(AColors);)
            Set(R, I, (Get(R, I) - Get(R, I - static_cast<size_t>(AColors))) & Mask);
    return AData;
}

// Each case runs twice, on PDFApplyPredictor directly and through FlateDecode with the same
// parameters. "TIFF, 4-bit components": samples 1, 1, 1, F summed modulo 16 give 1, 2, 3, 2, i.e.
// 0x12 0x32. "PNG Average", second row: 0 + 10 halved is 5, plus 4 gives 9; then (9 + 20) / 2 =
// 14, plus 6 gives 20.
TEST(FlatePredictor, WorkedExamples) {
    struct TCase {
        const char* Name;
        TPDFFlateParms P;
        std::string Inflated, Expected;
    } Cases[] = {
        {"PNG Up, rows of 5", Parms(12, 1, 8, 5), Bytes({2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1}),
         Bytes({1, 2, 3, 4, 5, 2, 3, 4, 5, 6})},
        {"unknown PNG type passes the row", Parms(10, 1, 8, 3), Bytes({7, 9, 8, 7}),
         Bytes({9, 8, 7})},
        {"PNG Sub", Parms(10, 1, 8, 2), Bytes({1, 1, 2}), Bytes({1, 3})},
        {"PNG Average", Parms(10, 1, 8, 2), Bytes({0, 10, 20, 3, 4, 6}), Bytes({10, 20, 9, 20})},
        {"PNG Paeth", Parms(10, 1, 8, 2), Bytes({0, 10, 20, 4, 5, 3}), Bytes({10, 20, 15, 23})},
        {"TIFF, three colours", Parms(2, 3, 8, 2), Bytes({0x10, 0x20, 0x30, 1, 2, 3}),
         Bytes({0x10, 0x20, 0x30, 0x11, 0x22, 0x33})},
        {"TIFF wraps modulo 256", Parms(2, 1, 8, 2), Bytes({0xF0, 0x20}), Bytes({0xF0, 0x10})},
        {"TIFF, 4-bit components", Parms(2, 1, 4, 4), Bytes({0x11, 0x1F}), Bytes({0x12, 0x32})},
        {"TIFF, 16-bit components", Parms(2, 1, 16, 2), Bytes({0x12, 0xFF, 0x00, 0x02}),
         Bytes({0x12, 0xFF, 0x13, 0x01})},
        {"trailing partial PNG row dropped", Parms(12, 1, 8, 2), Bytes({0, 1, 2, 0, 3}),
         Bytes({1, 2})},
        {"trailing partial TIFF row dropped", Parms(2, 1, 8, 2), Bytes({1, 1, 1}), Bytes({1, 2})},
        {"predictors 3 to 9 only cut to rows", Parms(5, 1, 8, 2), Bytes({1, 1, 1}), Bytes({1, 1})},
        {"TIFF of an unknown component size gives zero rows", Parms(2, 1, 3, 8),
         Bytes({1, 2, 3, 4, 5, 6}), Bytes({0, 0, 0, 0, 0, 0})},
        {"no columns: nothing", Parms(12, 1, 8, 0), Bytes({0, 1, 2}), ""},
        {"negative colours: nothing", Parms(12, -1, 8, 4), Bytes({0, 1, 2}), ""},
        {"row longer than the data: nothing", Parms(12, 1, 8, 2147483647), Bytes({0, 1, 2}), ""},
        {"huge parameters do not overflow", Parms(12, 2147483647, 2147483647, 2147483647),
         Bytes({0, 1, 2}), ""},
        {"predictor 1 leaves the data", Parms(1, 1, 8, 7), Bytes({1, 2, 3}), Bytes({1, 2, 3})},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(Hex(PDFApplyPredictor(C.Inflated, C.P)), Hex(C.Expected)) << C.Name;
        EXPECT_EQ(Hex(FlateDecode(ZCompress(C.Inflated), C.P)), Hex(C.Expected)) << C.Name;
    }
}

TEST(FlatePredictor, PNGRowTypesUndoTheEncoder) {
    // Pixel sizes of one byte or less, whole bytes, and 12 and 10 bits,
    // which take two bytes per pixel (rounded up) in the PNG scheme.
    struct TCase {
        int Colors, Bits, Columns;
        // Bpp is bytes per pixel rounded up and at least one: 3 colours of 4 bits are 12 bits, so
        // 2; 2 colours of 4 bits are 8 bits, so 1.
        size_t Bpp;
    } Cases[] = {{1, 8, 37, 1}, {3, 8, 17, 3}, {4, 8, 9, 4},  {1, 1, 50, 1}, {2, 4, 11, 1},
                 {3, 4, 10, 2}, {5, 2, 13, 2}, {1, 16, 9, 2}, {3, 16, 5, 6}};
    for (const TCase& C : Cases) {
        // Bits are rounded up to whole bytes: 3 colours of 4 bits over 10 columns are 120 bits, 15
        // bytes; 1 bit over 50 columns is 7 bytes.
        const size_t RowLen = (static_cast<size_t>(C.Colors * C.Bits * C.Columns) + 7) / 8;
        const std::string Raw = RandomBytes(RowLen * 12, static_cast<uint32_t>(RowLen));
        // The row type bytes, not the predictor number from 10 to 15, decide how each row is
        // undone, so one encoding must decode alike under all six.
        for (int Predictor : {10, 11, 12, 13, 14, 15}) {
            const std::string Encoded = PNGFilter(Raw, RowLen, C.Bpp, {0, 1, 2, 3, 4, 4, 3, 2, 1});
            EXPECT_EQ(PDFApplyPredictor(Encoded, Parms(Predictor, C.Colors, C.Bits, C.Columns)),
                      Raw)
                << C.Colors << "x" << C.Bits << " bits, " << C.Columns << " columns";
        }
    }
}

TEST(FlatePredictor, TIFFUndoesTheEncoderForEveryComponentSize) {
    for (int Bits : {1, 2, 4, 8, 16})
        for (int Colors : {1, 3, 4, 11}) {
            const int Columns = 7;
            const size_t RowLen = (static_cast<size_t>(Colors * Bits * Columns) + 7) / 8;
            std::string Raw = RandomBytes(RowLen * 5, static_cast<uint32_t>(Bits * 100 + Colors));
            // Padding bits at the end of each row carry no component.
            const size_t Pad = RowLen * 8 - static_cast<size_t>(Colors * Bits * Columns);
            // With 3 colours of 1 bit over 7 columns, 21 bits fill 3 bytes, Pad is 3 and the mask
            // keeps the top five bits; clearing the rest keeps the comparison independent of what
            // the decoder leaves in the padding.
            for (size_t R = 0; R < 5; ++R)
                Raw[R * RowLen + RowLen - 1] = static_cast<char>(
                    static_cast<uint8_t>(Raw[R * RowLen + RowLen - 1]) & (0xFF << Pad));
            const std::string Encoded = TIFFDifference(Raw, RowLen, Colors, Bits, Columns);
            EXPECT_EQ(PDFApplyPredictor(Encoded, Parms(2, Colors, Bits, Columns)), Raw)
                << Colors << " colours of " << Bits << " bits";
        }
}

TEST(FlatePredictor, HostileParametersStayInBounds) {
    // Every odd combination on data of awkward sizes: no read or write out
    // of bounds (the sanitizers watch), and never more bytes than came in.
    const int32_t Predictors[] = {2, 3, 10, 12, 15, 99};
    // Negative values, zero and 2147483647 make the products of colours, bits and columns exceed
    // the 32-bit range.
    const int32_t Colors[] = {-3, 0, 1, 3, 5, 9, 33, 1 << 20, 2147483647};
    const int32_t Bits[] = {-8, 0, 1, 2, 3, 4, 8, 12, 16, 32};
    const int32_t Columns[] = {-7, 0, 1, 3, 7, 1000, 2147483647};
    for (size_t Size : {size_t(0), size_t(1), size_t(7), size_t(100), size_t(1001)}) {
        const std::string Data = RandomBytes(Size, static_cast<uint32_t>(Size));
        for (int32_t P : Predictors)
            for (int32_t C : Colors)
                for (int32_t B : Bits)
                    for (int32_t W : Columns) {
                        EXPECT_LE(PDFApplyPredictor(Data, Parms(P, C, B, W)).size(), Size);
                        std::string InPlace = Data;
                        // PDFApplyTIFFPredictor rewrites its argument in place and takes no
                        // predictor value; its length must stay the same for every parameter set.
                        PDFApplyTIFFPredictor(InPlace, C, B, W);
                        EXPECT_EQ(InPlace.size(), Size);
                    }
    }
}

} // namespace
