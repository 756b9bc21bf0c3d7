// TPDFStream::GetDecodedStream: the filter chain, its parameters and the
// decoded-size cap.
#include "filters/Filters.h"
#include "syntax/ListsAndStreams.h"

#include <algorithm>
#include <map>

#include "FilterTestUtil.h"

using namespace Orvane;
using namespace Orvane::Test;

namespace {

std::string HexEncode(std::string_view AData) {
    std::string S = Hex(AData);
    S.erase(std::remove(S.begin(), S.end(), ' '), S.end());
    return S + ">";
}

// Every byte as a one-byte PNG row of type None (Predictor 10, Columns 1),
// so that a predictor stage applied to the wrong filter garbles the data.
std::string PNGNoneRows(std::string_view AData) {
    std::string S;
    for (char C : AData) {
        S.push_back('\0');
        S.push_back(C);
    }
    return S;
}

// A zlib stream that inflates to ATotal zero bytes, built in a moment: after
// a full flush the compressor starts afresh, so one compressed megabyte of
// zeros can be repeated. Only the final checksum is wrong, and decoding
// stops at the cap long before it.
std::string ZeroBomb(uint64_t ATotal) {
    const size_t Chunk = size_t(1) << 20;
    const std::string Zeros(Chunk, '\0');
    z_stream Z{};
    EXPECT_EQ(deflateInit(&Z, 9), Z_OK);
    auto Run = [&](size_t ASize, int AFlush) {
        std::string Out(Chunk, '\0');
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Zeros.data()));
        Z.avail_in = static_cast<uInt>(ASize);
        Z.next_out = reinterpret_cast<Bytef*>(Out.data());
        Z.avail_out = static_cast<uInt>(Out.size());
        deflate(&Z, AFlush);
        EXPECT_EQ(Z.avail_in, 0u);
        Out.resize(Out.size() - Z.avail_out);
        return Out;
    };
    std::string Bomb = Run(Chunk, Z_FULL_FLUSH);
    const std::string Repeat = Run(Chunk, Z_FULL_FLUSH);
    Bomb += Repeat;
    uint64_t Done = 2 * Chunk;
    for (; Done + Chunk <= ATotal; Done += Chunk) Bomb += Repeat;
    Bomb += Run(static_cast<size_t>(ATotal - Done), Z_FINISH);
    deflateEnd(&Z);
    return Bomb;
}

TEST(GetDecodedStream, FilterChainsAndParameters) {
    const std::string Text = "BT /F1 12 Tf 72 712 Td (Hello, world) Tj ET\n";
    const std::string Rows = Bytes({2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1});
    const std::string RowsDecoded = Bytes({1, 2, 3, 4, 5, 2, 3, 4, 5, 6});
    const std::string Nested = ZCompress(PNGNoneRows(ZCompress(Text)));
    const std::string Jpeg = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}) + "JFIF";
    struct TCase {
        const char* Dict;
        std::string Stored, Expected;
    } Cases[] = {
        {"<< /Length 3 >>", "abc", "abc"},
        {"<< /Filter /FlateDecode >>", ZCompress(Text), Text},
        {"<< /Filter /Fl >>", ZCompress(Text), Text},
        {"<< /Filter [/FlateDecode] >>", ZCompress(Text), Text},
        // Names are exact: case matters, and only these abbreviations count.
        {"<< /Filter /flatedecode >>", "xyz", "xyz"},
        {"<< /Filter /AHx >>", "48656C6C6F>", "48656C6C6F>"},
        {"<< /Filter /LZW >>", "abc", "abc"},
        {"<< /Filter /ASCIIHexDecode >>", "48656C6C6F>", "Hello"},
        {"<< /Filter /A85 >>", "87cURDZ~>", "Hello"},
        {"<< /Filter /ASCII85Decode >>", "87cURDZ~>", "Hello"},
        // Image and other filters pass the bytes on as the earlier stages left them.
        {"<< /Filter [/FlateDecode /DCTDecode] >>", ZCompress(Jpeg), Jpeg},
        {"<< /Filter /RunLengthDecode >>", Bytes({2, 'a', 'b', 'c', 128}),
         Bytes({2, 'a', 'b', 'c', 128})},
        {"<< /Filter [/ASCIIHexDecode /Crypt /FlateDecode] >>", HexEncode(ZCompress(Text)), Text},
        // Non-name items of the array are no filters.
        {"<< /Filter [/ASCIIHexDecode 5 null (x) /FlateDecode] >>", HexEncode(ZCompress(Text)),
         Text},
        {"<< /Filter 12 >>", "abc", "abc"},
        // Parameters: a dictionary for the first filter only, an array item
        // per filter, /DP when /DecodeParms is absent, defaults for values
        // that are not numbers.
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>", ZCompress(Rows),
         RowsDecoded},
        {"<< /Filter /FlateDecode /DP << /Predictor 12 /Columns 5 >> >>", ZCompress(Rows),
         RowsDecoded},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >>"
         " /DP << /Predictor 12 /Columns 4 >> >>",
         ZCompress(Rows), RowsDecoded},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor /Up /Columns 5 >> >>", ZCompress(Rows),
         Rows},
        {"<< /Filter /FlateDecode /DecodeParms [<< /Predictor 12 /Columns 5 >>] >>",
         ZCompress(Rows), RowsDecoded},
        {"<< /Filter [/FlateDecode /FlateDecode] /DecodeParms << /Predictor 10 >> >>", Nested,
         Text},
        {"<< /Filter [/FlateDecode /FlateDecode] /DecodeParms [<< /Predictor 10 >>] >>", Nested,
         Text},
        {"<< /Filter [/FlateDecode /FlateDecode] /DecodeParms [<< /Predictor 10 >> null"
         " << /Predictor 10 >>] >>",
         Nested, Text},
        {"<< /Filter [/FlateDecode /FlateDecode] /DecodeParms [null << /Predictor 10 >>] >>",
         ZCompress(ZCompress(PNGNoneRows(Text))), Text},
    };
    for (const TCase& C : Cases) {
        TPDFStructure S;
        TPDFStream* Stream = MakeStream(S, C.Dict, C.Stored);
        EXPECT_EQ(Hex(Stream->GetDecodedStream()), Hex(C.Expected)) << C.Dict;
        EXPECT_EQ(Stream->Stream(), C.Stored) << "stored bytes changed: " << C.Dict;
    }
}

TEST(GetDecodedStream, LZWParameters) {
    // Codes 256 65 66 258 260 257 in 9 bits: ABABABA.
    const std::string Codes = Bytes({0x80, 0x10, 0x48, 0x50, 0x28, 0x24, 0x04});
    struct TCase {
        const char* Dict;
        std::string Stored, Expected;
    } Cases[] = {
        {"<< /Filter /LZWDecode >>", Codes, "ABABABA"},
        {"<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>", Codes, "ABABABA"},
        {"<< /Filter [/ASCIIHexDecode /LZWDecode] >>", HexEncode(Codes), "ABABABA"},
        {"<< /Filter /LZWDecode /DecodeParms << /Predictor 2 /Columns 7 >> >>", Codes,
         Bytes({'A', 'A' + 'B', 'A' + 'B' + 'A', 'A' + 'B' + 'A' + 'B', 'A' + 'B' + 'A' + 'B' + 'A',
                'A' + 'B' + 'A' + 'B' + 'A' + 'B', 'A' + 'B' + 'A' + 'B' + 'A' + 'B' + 'A'})},
    };
    for (const TCase& C : Cases) {
        TPDFStructure S;
        EXPECT_EQ(Hex(MakeStream(S, C.Dict, C.Stored)->GetDecodedStream()), Hex(C.Expected))
            << C.Dict;
    }
}

TEST(GetDecodedStream, ReferencesAreFollowedOneLevelWhereAllowed) {
    const std::string Rows = Bytes({2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1});
    const std::string RowsDecoded = Bytes({1, 2, 3, 4, 5, 2, 3, 4, 5, 6});
    struct TCase {
        const char* Dict;
        std::string Expected;
    } Cases[] = {
        {"<< /Filter 5 0 R >>", Rows},
        {"<< /Filter [5 0 R] >>", ZCompress(Rows)}, // array items are not followed
        {"<< /Filter 8 0 R >>", Rows},
        {"<< /Filter /FlateDecode /DecodeParms 6 0 R >>", RowsDecoded},
        {"<< /Filter /FlateDecode /DecodeParms [6 0 R] >>", Rows},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 7 0 R /Columns 5 >> >>", RowsDecoded},
        {"<< /Filter /FlateDecode /DecodeParms 99 0 R /DP 6 0 R >>", RowsDecoded},
    };
    for (const TCase& C : Cases) {
        TPDFStructure S;
        std::map<int, TPDFObject*> Objects;
        S.SetOnIndObjLookup([&](TPDFObject*, int ObjNum, int, TPDFObject*& Obj) {
            const auto It = Objects.find(ObjNum);
            Obj = It == Objects.end() ? nullptr : It->second;
        });
        Objects[5] = S.NewName("FlateDecode");
        Objects[6] = S.Decode("<< /Predictor 12 /Columns 5 >>");
        Objects[7] = S.NewNumeric(12);
        Objects[8] = S.Decode("[/FlateDecode]");
        TPDFStream* Stream = MakeStream(S, C.Dict, ZCompress(Rows));
        EXPECT_EQ(Hex(Stream->GetDecodedStream()), Hex(C.Expected)) << C.Dict;
    }
}

TEST(GetDecodedStream, StreamsWeCompressDecodeBack) {
    // SetTo, SetToTextString and ReadFromStream compress through zlib at
    // its default level; whatever they store must come back unchanged.
    const std::string Text = ContentLikeText(100000, 21);
    TPDFStructure S;
    TPDFStream* Stream = S.NewStream(Text, true);
    EXPECT_LT(Stream->Stream().size(), Text.size());
    EXPECT_EQ(Stream->GetDecodedStream(), Text);
    EXPECT_EQ(PDFCast<TPDFName>(Stream->Dictionary()->FindValueByKeyName("Filter"))->Value(),
              "FlateDecode");

    Stream->SetToTextString(u"gr\u00FC\u00DFe \u4E16\u754C", true);
    EXPECT_EQ(Stream->GetDecodedTextStream(), u"gr\u00FC\u00DFe \u4E16\u754C");

    TBVDMemoryStream Source(Text);
    Stream->ReadFromStream(Source, true);
    EXPECT_EQ(Stream->GetDecodedStream(), Text);
    Stream->SetTo(Text, false);
    EXPECT_EQ(Stream->Dictionary()->FindValueByKeyName("Filter"), nullptr);
    EXPECT_EQ(Stream->GetDecodedStream(), Text);
}

TEST(GetDecodedStream, DecompressionBombsStopAtTheCap) {
    const auto Cap = static_cast<size_t>(cMaxDecodedStreamSize);
    // The bomb builder makes what it claims.
    const size_t Small = (size_t(5) << 20) + 3;
    EXPECT_EQ(FlateDecode(ZeroBomb(Small)), std::string(Small, '\0'));

    // One byte past the cap: cut at the cap, as if the data ended there.
    {
        TPDFStructure S;
        const std::string Bomb = ZeroBomb(Cap + 1);
        EXPECT_LT(Bomb.size(), size_t(1) << 20);
        const std::string Out =
            MakeStream(S, "<< /Filter /FlateDecode >>", Bomb)->GetDecodedStream();
        ASSERT_EQ(Out.size(), Cap);
        EXPECT_EQ(Out[0], '\0');
        EXPECT_EQ(Out[Cap / 2], '\0');
        EXPECT_EQ(Out[Cap - 1], '\0');
    }
    // LZW grows its output quadratically from some 40 KB of codes.
    {
        TPDFStructure S;
        const std::string Bomb = LZWGrowingBomb(23200);
        EXPECT_LT(Bomb.size(), size_t(1) << 16);
        const std::string Out = MakeStream(S, "<< /Filter /LZWDecode >>", Bomb)->GetDecodedStream();
        ASSERT_EQ(Out.size(), Cap);
        EXPECT_EQ(Out[Cap - 1], 'A');
    }
}

} // namespace
