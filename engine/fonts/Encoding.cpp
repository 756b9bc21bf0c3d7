#include "fonts/Encoding.h"

#include <charconv>

#include "syntax/Objects.h"

namespace Orvane {

namespace {

// The code of a Latin glyph in one of the four Latin encodings.
int16_t LatinCode(const TPDFLatinGlyph& G, TPDFEncodingVector Encoding) {
    switch (Encoding) {
    case peStandard: return G.StdCode;
    case peMacRoman: return G.MacCode;
    case peWinAnsi: return G.WinCode;
    case pePDFDoc: return G.PDFCode;
    default: return cNoCode;
    }
}

// The name a code gets when its encoding table leaves it unnamed. WinAnsi shows its
// unassigned codes above 32 as a bullet, and both WinAnsi and MacRoman repeat "space" (and
// WinAnsi "hyphen") at a second code, as the encodings are published.
const char* UnnamedCodeName(TPDFEncodingVector Encoding, int Code) {
    if (Encoding == peWinAnsi) {
        if (Code <= 32) return ".notdef";
        if (Code == 160) return "space";
        if (Code == 173) return "hyphen";
        return "bullet";
    }
    if (Encoding == peMacRoman && Code == 202) return "space";
    return ".notdef";
}

} // namespace

void GetEncodingNames(TPDFEncodingVector Encoding, TPDFCharsetNames& Names) {
    if (Encoding == peSymbol) {
        for (auto& N : Names) N.clear();
        for (const auto& G : SymbolGlyphTable()) Names[G.Code] = G.Name;
        return;
    }
    std::array<bool, 256> Named{};
    auto Assign = [&](int Code, const char* Name) {
        if (Code < 0 || Code > 255) return;
        Names[static_cast<size_t>(Code)] = Name;
        Named[static_cast<size_t>(Code)] = true;
    };
    switch (Encoding) {
    case peStandard:
    case peMacRoman:
    case peWinAnsi:
    case pePDFDoc:
        for (const auto& G : LatinGlyphTable()) Assign(LatinCode(G, Encoding), G.Name);
        break;
    case peMacExpertEncoding:
        for (const auto& G : MacExpertGlyphTable()) Assign(G.Code, G.Name);
        break;
    default: break;
    }
    for (int Code = 0; Code < 256; ++Code)
        if (!Named[static_cast<size_t>(Code)])
            Names[static_cast<size_t>(Code)] = UnnamedCodeName(Encoding, Code);
}

void GetUnicodeNames(TPDFEncodingVector Encoding, TPDFCharsetNames& Names) {
    for (auto& N : Names) N.clear();
    if (Encoding != peSymbol) return;
    for (const auto& G : SymbolGlyphTable()) {
        char Hex[8];
        auto [End, Ec] = std::to_chars(Hex, Hex + sizeof(Hex), G.Unicode, 16);
        std::string Digits(Hex, End);
        for (auto& Ch : Digits)
            if (Ch >= 'a' && Ch <= 'f') Ch = static_cast<char>(Ch - 'a' + 'A');
        if (Digits.size() < 4) Digits.insert(0, 4 - Digits.size(), '0');
        Names[G.Code] = "U+" + Digits;
    }
}

void ApplyDifferences(TPDFCharsetNames& Names, const TPDFArray* Differences) {
    if (!Differences) return;
    // 64 bits: a run of names after a code near the top of the 32-bit range must not overflow.
    int64_t Code = 0;
    for (const TPDFObject* Item : Differences->Items) {
        if (const auto* Number = PDFCast<TPDFNumeric>(Item)) {
            Code = Number->AsInteger();
        } else if (const auto* Name = PDFCast<TPDFName>(Item)) {
            if (Code >= 0 && Code <= 255) Names[static_cast<size_t>(Code)] = Name->Value();
            ++Code;
        }
    }
}

} // namespace Orvane
