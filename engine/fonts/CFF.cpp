/*
 * Reads the parts of a compact font program: a bounds-checked byte reader, INDEX structures, DICT
 * data decoded into named operators with numeric operands, and charset and encoding tables turned
 * into glyph names. Byte, Number and Bytes are the only ways the code here touches the data, and
 * each throws EPDFError with ecBadFont through BadCFF when a read leaves the program. ReadIndex
 * and SkipIndex share WalkIndex, which checks offsets before handing objects out. DecodeCFFDict
 * names operators through CFFOperatorName, and Offset checks a position taken from an operand.
 * ReadCFFCharset names glyphs by index through TPDFCFFNames; ReadCFFEncoding maps codes onto those
 * names, so it needs the charset's result first.
 */
#include "fonts/CFF.h"

#include <charconv>
#include <cmath>

#include "fonts/data/fontprogTables.h"
#include "syntax/Errors.h"

namespace Orvane {

namespace {

// Pos is where the fault was met, or -1 when there is no single position, as in Offset.
[[noreturn]] void BadCFF(const std::string& What, int64_t Pos) {
    throw EPDFError(TPDFErrorCode::ecBadFont, "Compact font program: " + What, Pos);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPDFCFFReader

uint8_t TPDFCFFReader::Byte(int64_t Pos) const {
    if (Pos < 0 || Pos >= Size()) BadCFF("read past the end of the data", Pos);
    return static_cast<uint8_t>(FData[static_cast<size_t>(Pos)]);
}

// Big-endian: the bytes 01 02 with ASize 2 give 0x0102 = 258. Limiting ASize to 4 keeps the result
// within 32 bits.
uint32_t TPDFCFFReader::Number(int64_t Pos, int ASize) const {
    if (ASize < 1 || ASize > 4) BadCFF("offset size " + std::to_string(ASize), Pos);
    uint32_t Result = 0;
    // Each byte goes through Byte, so a number running past the end throws rather than reading
    // short.
    for (int I = 0; I < ASize; ++I) Result = (Result << 8) | Byte(Pos + I);
    return Result;
}

std::string_view TPDFCFFReader::Bytes(int64_t Pos, int64_t ALength) const {
    // Written as ALength > Size() - Pos so Pos + ALength cannot overflow; Pos may equal Size() so
    // that an empty read at the very end passes.
    if (Pos < 0 || ALength < 0 || Pos > Size() || ALength > Size() - Pos)
        BadCFF("read past the end of the data", Pos);
    return FData.substr(static_cast<size_t>(Pos), static_cast<size_t>(ALength));
}

namespace {

// Walks the INDEX at Pos, checking it as a whole, and hands each object to Each in turn; Pos
// ends past the INDEX. Every reader of an INDEX goes through here, so a damaged one fails with
// the same message wherever it is met, whether its objects are kept or only counted.
template <class F> uint32_t WalkIndex(const TPDFCFFReader& R, int64_t& Pos, F&& Each) {
    // An empty INDEX is just its two count bytes, with no offset size and no offsets.
    const uint32_t Count = R.Number(Pos, 2);
    Pos += 2;
    if (Count == 0) return 0;
    // An OffSize outside 1..4 is rejected by Bytes when the offset array would not fit, or else by
    // the first Number call.
    const int OffSize = R.Byte(Pos);
    Pos += 1;
    // The offsets must all be there before anything is allocated for the objects, so a count
    // of 65535 in a ten-byte program fails before it costs memory.
    const int64_t OffsetBytes = (static_cast<int64_t>(Count) + 1) * OffSize;
    // Only the bounds check of this call is wanted; the view it returns is dropped.
    R.Bytes(Pos, OffsetBytes);
    // Only differences between offsets are used, so object data starts right after the offset
    // array whatever the first offset holds. With Count 2, OffSize 1 and offsets 1, 4, 6, the
    // objects are 3 and 2 bytes long and begin at Pos + 3.
    uint32_t Previous = R.Number(Pos, OffSize);
    int64_t Data = Pos + OffsetBytes;
    for (uint32_t I = 1; I <= Count; ++I) {
        const uint32_t Next = R.Number(Pos + static_cast<int64_t>(I) * OffSize, OffSize);
        // A smaller offset would give a negative length.
        if (Next < Previous) BadCFF("INDEX offsets go backwards", Pos);
        const int64_t Length = static_cast<int64_t>(Next) - Previous;
        // Bytes checks that each object lies inside the program; Count is passed on so a collector
        // can reserve.
        Each(Count, R.Bytes(Data, Length));
        Data += Length;
        Previous = Next;
    }
    // Pos now lies just past the last object's data.
    Pos = Data;
    return Count;
}

} // namespace

std::vector<std::string> TPDFCFFReader::ReadIndex(int64_t& Pos) const {
    std::vector<std::string> Result;
    WalkIndex(*this, Pos, [&Result](uint32_t Count, std::string_view Object) {
        // Reserving only once the first object arrives means nothing is allocated for an empty
        // INDEX, and the offsets have been checked by then.
        if (Result.empty()) Result.reserve(Count);
        Result.emplace_back(Object);
    });
    return Result;
}

uint32_t TPDFCFFReader::SkipIndex(int64_t& Pos) const {
    // Every object is still bounds-checked; only the copying is skipped.
    return WalkIndex(*this, Pos, [](uint32_t, std::string_view) {});
}

int64_t TPDFCFFReader::Offset(double Value, const char* What) const {
    // NaN and infinities are rejected, as is a value equal to Size(); the cast drops any fraction,
    // so 12.7 gives 12.
    if (!std::isfinite(Value) || Value < 0 || Value >= static_cast<double>(Size()))
        BadCFF(std::string(What) + " offset outside the data", -1);
    return static_cast<int64_t>(Value);
}

// ---------------------------------------------------------------------------------------------
// DICT data

std::string CFFOperatorName(int Operator) {
    // Indexed by the operator byte; entry 12 is empty because byte 12 is the escape that starts a
    // two-byte operator.
    static const char* const cOneByte[22] = {
        "version",    "Notice",     "FullName",      "FamilyName",       "Weight",   "FontBBox",
        "BlueValues", "OtherBlues", "FamilyBlues",   "FamilyOtherBlues", "StdHW",    "StdVW",
        "",           "UniqueID",   "XUID",          "charset",          "Encoding", "CharStrings",
        "Private",    "Subrs",      "defaultWidthX", "nominalWidthX"};
    // Indexed by the second byte of a two-byte operator, which arrives here as 1200 plus that
    // byte.
    static const char* const cTwoByte[39] = {"Copyright",
                                             "isFixedPitch",
                                             "ItalicAngle",
                                             "UnderlinePosition",
                                             "UnderlineThickness",
                                             "PaintType",
                                             "CharstringType",
                                             "FontMatrix",
                                             "StrokeWidth",
                                             "BlueScale",
                                             "BlueShift",
                                             "BlueFuzz",
                                             "StemSnapH",
                                             "StemSnapV",
                                             "ForceBold",
                                             "",
                                             "",
                                             "LanguageGroup",
                                             "ExpansionFactor",
                                             "initialRandomSeed",
                                             "SyntheticBase",
                                             "PostScript",
                                             "BaseFontName",
                                             "BaseFontBlend",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "ROS",
                                             "CIDFontVersion",
                                             "CIDFontRevision",
                                             "CIDFontType",
                                             "CIDCount",
                                             "UIDBase",
                                             "FDArray",
                                             "FDSelect",
                                             "FontName"};
    // Any other value, including 1200 + 39 and above, gets the empty name that reserved operators
    // have.
    if (Operator >= 0 && Operator < 22) return cOneByte[Operator];
    if (Operator >= 1200 && Operator < 1200 + 39) return cTwoByte[Operator - 1200];
    return std::string();
}

namespace {

// A real operand: nibbles for digits, point, exponent and sign, up to the 0xF nibble.
double ReadReal(const TPDFCFFReader& R, int64_t& Pos) {
    // Nibbles are gathered as text and parsed at the end: the bytes 1A 2F give "1.2", then the F
    // nibble ends it, giving 1.2. A leading F gives empty text, which reads as 0.
    std::string Text;
    for (;;) {
        // Byte throws if the data ends before a 0xF nibble, so an unterminated real fails the
        // font.
        const uint8_t B = R.Byte(Pos++);
        for (const int Nibble : {B >> 4, B & 0x0F}) {
            if (Nibble <= 9) {
                Text += static_cast<char>('0' + Nibble);
            } else if (Nibble == 0xA) {
                Text += '.';
            } else if (Nibble == 0xB) {
                Text += 'E';
            } else if (Nibble == 0xC) {
                Text += "E-";
            } else if (Nibble == 0xE) {
                Text += '-';
            } else if (Nibble == 0xF) {
                double Value = 0;
                // A malformed number reads as 0: it is an operand, not a reason to drop the font.
                const auto Res = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
                if (Res.ec != std::errc()) Value = 0;
                return Value;
            }
            // 0xD is reserved and carries nothing.
        }
    }
}

} // namespace

std::vector<TPDFCFFDictEntry> DecodeCFFDict(std::string_view Data) {
    const TPDFCFFReader R(Data);
    std::vector<TPDFCFFDictEntry> Result;
    std::vector<double> Operands;
    int64_t Pos = 0;
    while (Pos < R.Size()) {
        const int B0 = R.Byte(Pos++);
        // Bytes 0..21 are operators; 12 takes the next byte as the second half of a two-byte
        // operator.
        if (B0 <= 21) {
            int Operator = B0;
            if (B0 == 12) Operator = 1200 + R.Byte(Pos++);
            Result.push_back({CFFOperatorName(Operator), std::move(Operands)});
            // The moved-from vector is cleared so it is empty again for the next operator.
            Operands.clear();
        } else if (B0 == 28) {
            // Two bytes taken as an unsigned number: the offsets that matter here are never
            // negative.
            Operands.push_back(R.Number(Pos, 2));
            Pos += 2;
        } else if (B0 == 29) {
            // Reinterpreted as signed: FF FF FF FE gives -2.
            Operands.push_back(static_cast<int32_t>(R.Number(Pos, 4)));
            Pos += 4;
        } else if (B0 == 30) {
            Operands.push_back(ReadReal(R, Pos));
        } else if (B0 >= 32 && B0 <= 246) {
            // One byte: 32 gives -107, 139 gives 0, 246 gives 107.
            Operands.push_back(B0 - 139);
        } else if (B0 >= 247 && B0 <= 250) {
            // Covers 108..1131: 247 00 gives 108, 250 FF gives 3*256 + 255 + 108 = 1131.
            Operands.push_back((B0 - 247) * 256 + R.Byte(Pos++) + 108);
        } else if (B0 >= 251 && B0 <= 254) {
            // The mirror range -108..-1131.
            Operands.push_back(-(B0 - 251) * 256 - R.Byte(Pos++) - 108);
        } else {
            // Reserved bytes (22..27, 31, 255) act as operators without a name.
            Result.push_back({std::string(), std::move(Operands)});
            Operands.clear();
        }
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Names, charsets, encodings

std::string TPDFCFFNames::StringName(uint32_t Id) const {
    // An id past both the standard strings and the String INDEX gives an empty name rather than an
    // error.
    if (Id < static_cast<uint32_t>(cCFFStandardStringCount)) return cCFFStandardStrings[Id];
    const uint32_t Index = Id - static_cast<uint32_t>(cCFFStandardStringCount);
    if (Index < FStrings.size()) return FStrings[Index];
    return std::string();
}

std::string TPDFCFFNames::GlyphName(uint32_t Id) const {
    // In a CID-keyed font the id is a CID, so the name is made from it: 5 gives "CID:5".
    if (FIsCIDFont) return "CID:" + std::to_string(Id);
    return StringName(Id);
}

std::vector<std::string> ReadCFFCharset(const TPDFCFFReader& Reader, int64_t Charset,
                                        int GlyphCount, const TPDFCFFNames& Names) {
    std::vector<std::string> Result;
    // A zero or negative glyph count gives no names and reads nothing.
    if (GlyphCount <= 0) return Result;
    Result.reserve(static_cast<size_t>(GlyphCount));
    // The values 0..2 select predefined charsets and are never read as positions.
    if (Charset >= 0 && Charset <= 2) {
        Result.emplace_back(".notdef");
        for (int Glyph = 1; Glyph < GlyphCount; ++Glyph) {
            uint32_t Id = static_cast<uint32_t>(Glyph);
            // The Expert charsets name fewer glyphs than a font may have; the rest stay unnamed.
            if (Charset == 1)
                Id = Glyph < cCFFExpertCharsetCount ? cCFFExpertCharset[Glyph] : 0;
            else if (Charset == 2)
                Id = Glyph < cCFFExpertSubsetCharsetCount ? cCFFExpertSubsetCharset[Glyph] : 0;
            // For ISOAdobe glyph N takes string id N; for the Expert charsets an id of 0 means no
            // entry and leaves the name empty.
            Result.push_back(Charset != 0 && Id == 0 ? std::string() : Names.GlyphName(Id));
        }
        return Result;
    }
    int64_t Pos = Charset;
    const int Format = Reader.Byte(Pos++);
    // Glyph 0 has no entry in the charset data; its name comes from id 0.
    Result.push_back(Names.GlyphName(0));
    if (Format == 0) {
        for (int Glyph = 1; Glyph < GlyphCount; ++Glyph) {
            // Format 0 stores one two-byte string id per glyph from glyph 1 on.
            Result.push_back(Names.GlyphName(Reader.Number(Pos, 2)));
            Pos += 2;
        }
    } else if (Format == 1 || Format == 2) {
        // Each range is a two-byte first id and a count of further ids, one byte in format 1 and
        // two in format 2. First 100 with Left 2 names three glyphs: ids 100, 101 and 102.
        const int CountSize = Format == 1 ? 1 : 2;
        // Every range names at least one glyph, so this ends after GlyphCount ranges at most.
        while (static_cast<int>(Result.size()) < GlyphCount) {
            const uint32_t First = Reader.Number(Pos, 2);
            const uint32_t Left = Reader.Number(Pos + 2, CountSize);
            Pos += 2 + CountSize;
            // A range running past GlyphCount is cut short; its remaining ids are ignored.
            for (uint32_t K = 0; K <= Left && static_cast<int>(Result.size()) < GlyphCount; ++K)
                Result.push_back(Names.GlyphName(First + K));
        }
    } else {
        BadCFF("charset format " + std::to_string(Format), Charset);
    }
    return Result;
}

void ReadCFFEncoding(const TPDFCFFReader& Reader, int64_t Encoding,
                     const std::vector<std::string>& GlyphNames, const TPDFCFFNames& Names,
                     TPDFCharsetNames& Result) {
    if (Encoding == 0) {
        for (int Code = 0; Code < 256; ++Code)
            Result[static_cast<size_t>(Code)] = Names.StringName(cCFFStandardEncoding[Code]);
        return;
    }
    if (Encoding == 1) return; // Expert: the names stay as they were
    // Custom encodings start from .notdef, so any code the data does not mention stays .notdef.
    for (std::string& Name : Result) Name = ".notdef";
    // Drops codes above 255, which a format 1 range can reach, and glyphs the charset did not
    // name.
    const auto Assign = [&](uint32_t Code, size_t Glyph) {
        if (Code <= 255 && Glyph < GlyphNames.size()) Result[Code] = GlyphNames[Glyph];
    };
    int64_t Pos = Encoding;
    const int FormatByte = Reader.Byte(Pos++);
    // The low seven bits give the format; the high bit flags supplements.
    const int Format = FormatByte & 0x7F;
    if (Format == 0) {
        const int Count = Reader.Byte(Pos++);
        // Code K names glyph K, so glyph 0 never gets a code: count 2 with codes 65 and 66 gives
        // 65 glyph 1's name and 66 glyph 2's.
        for (int K = 1; K <= Count; ++K) Assign(Reader.Byte(Pos++), static_cast<size_t>(K));
    } else if (Format == 1) {
        const int Ranges = Reader.Byte(Pos++);
        // Glyph numbers run on across ranges: First 32 Left 1 then First 65 Left 0 give 32 glyph
        // 1, 33 glyph 2 and 65 glyph 3.
        size_t Glyph = 1;
        for (int R = 0; R < Ranges; ++R) {
            const uint32_t First = Reader.Byte(Pos);
            const uint32_t Left = Reader.Byte(Pos + 1);
            Pos += 2;
            for (uint32_t K = 0; K <= Left; ++K) Assign(First + K, Glyph++);
        }
    } else {
        // An unknown format names nothing.
        return;
    }
    // The high bit adds codes that name glyphs by string id: fonts use it to give one glyph a
    // second code (space at 32 and at 160, say). Skipping the whole encoding because of it
    // would leave every code unnamed.
    if (FormatByte & 0x80) {
        // Each supplement takes three bytes, a code then a two-byte string id; the code comes from
        // one byte, so it never exceeds 255.
        const int Count = Reader.Byte(Pos++);
        for (int K = 0; K < Count; ++K) {
            const uint32_t Code = Reader.Byte(Pos);
            const uint32_t Id = Reader.Number(Pos + 1, 2);
            Pos += 3;
            // A supplement overrides whatever name the format data gave its code.
            Result[Code] = Names.StringName(Id);
        }
    }
}

} // namespace Orvane
