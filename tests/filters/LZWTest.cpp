// LZW decoding.
#include "filters/LZW.h"

#include <unordered_map>
#include <vector>

#include "FilterTestUtil.h"

using namespace Orvane;
using namespace Orvane::Test;

namespace {

// The encoder side of the scheme: a clear code first, the width growing
// one code early (or not), a clear code whenever the table is nearly full,
// and the end-of-data code last.
std::string LZWEncode(std::string_view AData, bool AEarlyChange, bool AMSBFirst = true) {
    TBitWriter W(AMSBFirst);
    // Entry of (code of a string, next byte) -> code of the longer string.
    std::unordered_map<uint32_t, uint32_t> Table;
    uint32_t Next = 258, Width = 9;
    auto Reset = [&] {
        Table.clear();
        Next = 258;
        Width = 9;
    };
    // The decoder adds the entry for a code only once it has read the next
    // one; the width it reads with follows the entries it has.
    auto Added = [&] {
        const uint32_t Slot = Next++;
        if (Slot + (AEarlyChange ? 1 : 0) == (1u << Width) && Width < 12) ++Width;
    };
    Reset();
    W.Put(256, Width);
    int64_t Cur = -1;
    for (char Ch : AData) {
        const auto C = static_cast<uint8_t>(Ch);
        if (Cur < 0) {
            Cur = C;
            continue;
        }
        const uint32_t Key = (static_cast<uint32_t>(Cur) << 8) | C;
        if (auto It = Table.find(Key); It != Table.end()) {
            Cur = It->second;
            continue;
        }
        W.Put(static_cast<uint32_t>(Cur), Width);
        Table[Key] = Next;
        Added();
        if (Next >= 4000) {
            W.Put(256, Width);
            Reset();
        }
        Cur = C;
    }
    if (Cur >= 0) {
        W.Put(static_cast<uint32_t>(Cur), Width);
        Added();
    }
    W.Put(257, Width);
    return W.Out();
}

TEST(LZWDecode, WorkedExamples) {
    struct TCase {
        const char* Name;
        std::string Input, Expected;
        bool EarlyChange = true;
    } Cases[] = {
        // Codes 256 65 66 258 260 257 in 9 bits; 260 is the code being defined.
        {"clear, literals, table and new code", Bytes({0x80, 0x10, 0x48, 0x50, 0x28, 0x24, 0x04}),
         "ABABABA"},
        {"same codes without early change", Bytes({0x80, 0x10, 0x48, 0x50, 0x28, 0x24, 0x04}),
         "ABABABA", false},
        // Codes 256 257.
        {"clear and end of data only", Bytes({0x80, 0x40, 0x40}), ""},
        {"empty input", "", ""},
        // Codes 65 66 67 with no end-of-data code; 27 bits in 4 bytes, the
        // five spare bits are padding, not another code.
        {"missing end of data code", Bytes({0x20, 0x90, 0x88, 0x60}), "ABC"},
        // Codes 256 65 256 66 257: a clear in the middle starts the table afresh.
        {"clear code mid-stream", Bytes({0x80, 0x10, 0x60, 0x04, 0x28, 0x08}), "AB"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(LZWDecode(C.Input, C.EarlyChange), C.Expected) << C.Name;
}

TEST(LZWDecode, DecodesWhatTheEncoderWrote) {
    // Long enough to pass the 10, 11 and 12-bit switches, fill the table
    // and clear it several times.
    const std::string Inputs[] = {ContentLikeText(200000, 11), RandomBytes(40000, 12),
                                  std::string(100000, 'A'), ContentLikeText(1000, 13)};
    for (const std::string& In : Inputs)
        for (bool Early : {true, false}) {
            EXPECT_EQ(LZWDecode(LZWEncode(In, Early), Early), In) << In.size() << " " << Early;
            // Decoding with the wrong early-change setting goes wrong once
            // the width first grows, and must not crash.
            const std::string Wrong = LZWDecode(LZWEncode(In, Early), !Early);
            if (In.size() > 1000) {
                EXPECT_NE(Wrong, In);
            }
        }
    // The least-significant-bit-first order of other formats.
    const std::string Text = ContentLikeText(50000, 14);
    TPDFLZWDecompressor Bottom;
    Bottom.SetFillOrder(foBottom);
    Bottom.SetEarlyChange(true);
    EXPECT_EQ(Bottom.Decompress(LZWEncode(Text, true, false)), Text);
}

TEST(LZWDecode, PredictorsAfterDecoding) {
    TPDFLZWParms P;
    P.Predictor = 2;
    P.Colors = 1;
    P.Columns = 4;
    EXPECT_EQ(Hex(LZWDecode(LZWEncode(Bytes({1, 1, 1, 1}), true), P)), Hex(Bytes({1, 2, 3, 4})));
    // A trailing partial row stays as decoded.
    EXPECT_EQ(Hex(LZWDecode(LZWEncode(Bytes({1, 1, 1, 1, 5, 5}), true), P)),
              Hex(Bytes({1, 2, 3, 4, 5, 5})));
    // Non-positive colours or columns leave the data alone.
    P.Columns = 0;
    EXPECT_EQ(Hex(LZWDecode(LZWEncode(Bytes({1, 1, 1, 1}), true), P)), Hex(Bytes({1, 1, 1, 1})));
    // PNG predictors are undone too: their row type bytes do not stay in
    // the data.
    P.Predictor = 12;
    P.Columns = 3;
    EXPECT_EQ(Hex(LZWDecode(LZWEncode(Bytes({2, 1, 2, 3, 2, 1, 1, 1}), true), P)),
              Hex(Bytes({1, 2, 3, 2, 3, 4})));
    // TIFF differencing of 4-bit components.
    P.Predictor = 2;
    P.BitsPerComponent = 4;
    P.Columns = 4;
    EXPECT_EQ(Hex(LZWDecode(LZWEncode(Bytes({0x11, 0x11}), true), P)), Hex(Bytes({0x12, 0x34})));
}

TEST(LZWDecode, HostileCodesStayInBoundsAndStopAtTheCap) {
    const std::string Bomb = LZWGrowingBomb(2000);
    const size_t Full = LZWDecode(Bomb).size();
    EXPECT_EQ(Full, size_t(5838) * 5839 / 2); // 1 + 2 + ... + 5838
    const std::string Cut = LZWDecode(Bomb, true, 1000000);
    EXPECT_EQ(Cut.size(), 1000000u);
    EXPECT_EQ(Cut, std::string(1000000, 'A'));

    // Codes beyond the table's filled part take the previous string and its
    // first byte; codes at the very start name empty entries.
    TBitWriter Odd(true);
    for (uint32_t Code : {300u, 65u, 400u, 500u, 66u, 257u}) Odd.Put(Code, 9);
    EXPECT_EQ(LZWDecode(Odd.Out()), "AAAAAAB");

    // Random bytes as codes: whatever comes out, nothing reads or writes
    // out of bounds (the sanitizers watch).
    for (uint32_t Seed = 1; Seed <= 200; ++Seed) {
        const std::string Noise = RandomBytes(Seed * 37, Seed);
        for (bool Early : {true, false}) LZWDecode(Noise, Early, 1 << 20);
    }
}

} // namespace
