// Byte builders for small font programs: compact (CFF) fonts, TrueType/OpenType table sets and
// eexec encryption, so each test states the few bytes that matter and nothing else.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace FontProgBuilders {

// Bytes given as numbers: string literals would stop at the first zero byte.
inline std::string Bytes(std::initializer_list<int> Values) {
    std::string Out;
    for (int V : Values) Out += static_cast<char>(V);
    return Out;
}

inline std::string BE(uint32_t Value, int Size) {
    std::string Out;
    for (int I = Size - 1; I >= 0; --I) Out += static_cast<char>((Value >> (8 * I)) & 0xFF);
    return Out;
}

// ---------------------------------------------------------------------------------------------
// Compact fonts

// A DICT integer operand; Wide forces the five-byte form so a position can be patched in
// without changing the DICT's size.
inline std::string CFFInt(int32_t V, bool Wide = false) {
    if (!Wide && V >= -107 && V <= 107) return std::string(1, static_cast<char>(V + 139));
    return "\x1d" + BE(static_cast<uint32_t>(V), 4);
}

// One- or two-byte operator (two-byte ones given as 1200 + second byte).
inline std::string CFFOp(int Op) {
    if (Op >= 1200) return std::string("\x0c") + static_cast<char>(Op - 1200);
    return std::string(1, static_cast<char>(Op));
}

inline std::string CFFIndex(const std::vector<std::string>& Items, int OffSize = 1) {
    if (Items.empty()) return std::string("\0\0", 2);
    std::string Out = BE(static_cast<uint32_t>(Items.size()), 2);
    Out += static_cast<char>(OffSize);
    uint32_t Offset = 1;
    Out += BE(Offset, OffSize);
    for (const std::string& Item : Items) {
        Offset += static_cast<uint32_t>(Item.size());
        Out += BE(Offset, OffSize);
    }
    for (const std::string& Item : Items) Out += Item;
    return Out;
}

// A one-font compact program. Charset and Encoding are either predefined ids (0, 1, 2) or
// the raw bytes of a custom table placed after the CharStrings.
struct TCFFFont {
    int GlyphCount = 4;
    std::vector<std::string> Strings;
    bool CIDKeyed = false;
    int PredefinedCharset = 0;  // used when CharsetData is empty
    std::string CharsetData;    // format byte and data
    int PredefinedEncoding = 0; // used when EncodingData is empty
    std::string EncodingData;   // format byte and data
    bool WriteCharset = true;   // false: no charset entry in the Top DICT
    bool WriteEncoding = true;
    int HeaderSize = 4;

    std::string Build() const {
        // Top DICT with fixed-size positions: the size does not depend on their values.
        const auto TopDict = [&](int32_t CharStrings, int32_t Charset, int32_t Encoding) {
            std::string D;
            if (CIDKeyed)
                D += CFFInt(391 + static_cast<int32_t>(Strings.size()) - 2) +
                     CFFInt(391 + static_cast<int32_t>(Strings.size()) - 1) + CFFInt(0) +
                     CFFOp(1230);
            D += CFFInt(-100) + CFFInt(-200) + CFFInt(1000) + CFFInt(900) + CFFOp(5);
            if (WriteCharset) D += CFFInt(Charset, true) + CFFOp(15);
            if (WriteEncoding) D += CFFInt(Encoding, true) + CFFOp(16);
            D += CFFInt(CharStrings, true) + CFFOp(17);
            return D;
        };
        std::string Header = std::string("\x01\x00", 2) + static_cast<char>(HeaderSize) + '\x01';
        Header.resize(static_cast<size_t>(HeaderSize), '\0');
        const std::string Names = CFFIndex({"Test"});
        const std::string StringIndex = CFFIndex(Strings);
        const std::string GSubrs = CFFIndex({});
        const size_t TopSize = CFFIndex({TopDict(0, 0, 0)}).size();
        const int32_t CharStringsPos = static_cast<int32_t>(Header.size() + Names.size() + TopSize +
                                                            StringIndex.size() + GSubrs.size());
        std::vector<std::string> Glyphs;
        for (int I = 0; I < GlyphCount; ++I) Glyphs.push_back("\x0e"); // endchar
        const std::string CharStrings = CFFIndex(Glyphs);
        int32_t Pos = CharStringsPos + static_cast<int32_t>(CharStrings.size());
        int32_t Charset = PredefinedCharset, Encoding = PredefinedEncoding;
        if (!CharsetData.empty()) {
            Charset = Pos;
            Pos += static_cast<int32_t>(CharsetData.size());
        }
        if (!EncodingData.empty()) Encoding = Pos;
        return Header + Names + CFFIndex({TopDict(CharStringsPos, Charset, Encoding)}) +
               StringIndex + GSubrs + CharStrings + CharsetData + EncodingData;
    }
};

// ---------------------------------------------------------------------------------------------
// TrueType / OpenType

struct TSfntTable {
    std::string Tag;
    std::string Data;
};

// An sfnt with the tables in the order given, each padded to four bytes. Offsets are written
// plus OffsetBias (to exercise TableOffset).
inline std::string Sfnt(uint32_t Version, const std::vector<TSfntTable>& Tables,
                        uint32_t OffsetBias = 0) {
    std::string Out = BE(Version, 4) + BE(static_cast<uint32_t>(Tables.size()), 2) + BE(16, 2) +
                      BE(0, 2) + BE(0, 2);
    uint32_t Offset = 12 + 16 * static_cast<uint32_t>(Tables.size());
    std::string Body;
    for (const TSfntTable& T : Tables) {
        Out += T.Tag + BE(0, 4) + BE(Offset + OffsetBias, 4) +
               BE(static_cast<uint32_t>(T.Data.size()), 4);
        std::string Data = T.Data;
        Data.resize((Data.size() + 3) & ~size_t(3), '\0');
        Body += Data;
        Offset += static_cast<uint32_t>(Data.size());
    }
    return Out + Body;
}

inline std::string HeadTable(uint16_t UnitsPerEm) {
    std::string T(54, '\0');
    T.replace(0, 4, BE(0x00010000, 4));
    T.replace(18, 2, BE(UnitsPerEm, 2));
    return T;
}

inline std::string MaxpTable(uint16_t NumGlyphs) {
    return BE(0x00005000, 4) + BE(NumGlyphs, 2);
}

inline std::string HheaTable(uint16_t NumberOfHMetrics) {
    std::string T(36, '\0');
    T.replace(0, 4, BE(0x00010000, 4));
    T.replace(34, 2, BE(NumberOfHMetrics, 2));
    return T;
}

inline std::string HmtxTable(const std::vector<uint16_t>& Advances) {
    std::string T;
    for (uint16_t A : Advances) T += BE(A, 2) + BE(0, 2);
    return T;
}

inline std::string PostHeader(uint32_t Version) {
    return BE(Version, 4) + std::string(28, '\0');
}

// A version 2.0 post table: one index per glyph, then the length-prefixed names.
inline std::string Post2Table(const std::vector<uint16_t>& Indexes,
                              const std::vector<std::string>& Names) {
    std::string T = PostHeader(0x00020000) + BE(static_cast<uint32_t>(Indexes.size()), 2);
    for (uint16_t I : Indexes) T += BE(I, 2);
    for (const std::string& N : Names) T += static_cast<char>(N.size()) + N;
    return T;
}

// ---------------------------------------------------------------------------------------------
// Type 1

// eexec encryption: the inverse of the decoder's decryption.
inline std::string Type1Encrypt(const std::string& Plain, uint16_t Key) {
    std::string Out;
    uint16_t R = Key;
    for (char Ch : Plain) {
        const uint8_t C = static_cast<uint8_t>(static_cast<uint8_t>(Ch) ^ (R >> 8));
        Out += static_cast<char>(C);
        R = static_cast<uint16_t>((C + R) * 52845u + 22719u);
    }
    return Out;
}

// A PFB segment of type 1 (text) or 2 (binary).
inline std::string PFBSegment(int Type, const std::string& Data) {
    std::string Out = "\x80";
    Out += static_cast<char>(Type);
    const uint32_t N = static_cast<uint32_t>(Data.size());
    for (int I = 0; I < 4; ++I) Out += static_cast<char>((N >> (8 * I)) & 0xFF);
    return Out + Data;
}

inline std::string PFBEnd() {
    return std::string("\x80\x03", 2);
}

} // namespace FontProgBuilders
