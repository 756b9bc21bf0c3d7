#include "core/OutputEncoding.h"

namespace Orvane {

namespace {

// Code points of a UTF-16 text; a lone surrogate yields itself, so callers
// decide how to show it.
template <typename F> void ForEachCodePoint(const std::u16string& Text, F&& Visit) {
    for (size_t I = 0; I < Text.size(); ++I) {
        char32_t C = Text[I];
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
            Text[I + 1] <= 0xDFFF) {
            C = 0x10000 + ((C - 0xD800) << 10) + (static_cast<char32_t>(Text[I + 1]) - 0xDC00);
            ++I;
        }
        Visit(C);
    }
}

// Base letters of U+00C0..U+017F, sixteen to a line; '?' where the character
// is no letter with a diacritic (Æ, ×, ß, Œ, ...).
constexpr char cLatinBase[] = "AAAAAA?CEEEEIIII"  // U+00C0
                              "DNOOOOO?OUUUUY??"  // U+00D0
                              "aaaaaa?ceeeeiiii"  // U+00E0
                              "dnooooo?ouuuuy?y"  // U+00F0
                              "AaAaAaCcCcCcCcDd"  // U+0100
                              "DdEeEeEeEeEeGgGg"  // U+0110
                              "GgGgHhHhIiIiIiIi"  // U+0120
                              "Ii??JjKk?LlLlLlL"  // U+0130
                              "lLlNnNnNn???OoOo"  // U+0140
                              "Oo??RrRrRrSsSsSs"  // U+0150
                              "SsTtTtTtUuUuUuUu"  // U+0160
                              "UuUuWwYyYZzZzZz?"; // U+0170
static_assert(sizeof cLatinBase - 1 == 0x180 - 0xC0);

// U+1EA0..U+1EF9 (the Vietnamese letters) come in upper/lower pairs; one base
// letter per pair.
constexpr char cVietnameseBase[] = "AAAAAAAAAAAA" // U+1EA0: Ạ ... ặ
                                   "EEEEEEEE"     // U+1EB8: Ẹ ... ệ
                                   "II"           // U+1EC8: Ỉ ... ị
                                   "OOOOOOOOOOOO" // U+1ECC: Ọ ... ợ
                                   "UUUUUUU"      // U+1EE4: Ụ ... ự
                                   "YYYY";        // U+1EF2: Ỳ ... ỹ
static_assert((sizeof cVietnameseBase - 1) * 2 == 0x1EFA - 0x1EA0);

struct TBestFitPair {
    char32_t Code;
    char Byte;
};

// Single characters outside the two blocks above.
constexpr TBestFitPair cBestFitSingles[] = {
    // Spaces.
    {0x00A0, ' '},
    {0x2000, ' '},
    {0x2001, ' '},
    {0x2002, ' '},
    {0x2003, ' '},
    {0x2004, ' '},
    {0x2005, ' '},
    {0x2006, ' '},
    {0x2007, ' '},
    {0x2008, ' '},
    {0x2009, ' '},
    {0x200A, ' '},
    {0x202F, ' '},
    {0x205F, ' '},
    {0x3000, ' '},
    // Dashes, hyphens and the minus sign.
    {0x00AD, '-'},
    {0x2010, '-'},
    {0x2011, '-'},
    {0x2012, '-'},
    {0x2013, '-'},
    {0x2014, '-'},
    {0x2015, '-'},
    {0x2212, '-'},
    // Quotes.
    {0x2018, '\''},
    {0x2019, '\''},
    {0x201A, '\''},
    {0x201B, '\''},
    {0x2032, '\''},
    {0x2039, '\''},
    {0x203A, '\''},
    {0x201C, '"'},
    {0x201D, '"'},
    {0x201E, '"'},
    {0x201F, '"'},
    {0x2033, '"'},
    {0x00AB, '"'},
    {0x00BB, '"'},
    // Letters with diacritics from the extended Latin block.
    {0x0192, 'f'},
    {0x01A0, 'O'},
    {0x01A1, 'o'},
    {0x01AF, 'U'},
    {0x01B0, 'u'},
    {0x01CD, 'A'},
    {0x01CE, 'a'},
    {0x01CF, 'I'},
    {0x01D0, 'i'},
    {0x01D1, 'O'},
    {0x01D2, 'o'},
    {0x01D3, 'U'},
    {0x01D4, 'u'},
    {0x01D5, 'U'},
    {0x01D6, 'u'},
    {0x01D7, 'U'},
    {0x01D8, 'u'},
    {0x01D9, 'U'},
    {0x01DA, 'u'},
    {0x01DB, 'U'},
    {0x01DC, 'u'},
    {0x0218, 'S'},
    {0x0219, 's'},
    {0x021A, 'T'},
    {0x021B, 't'},
};

void AppendUTF16(std::string& Out, char16_t Unit, bool BigEndian) {
    const char Hi = static_cast<char>(Unit >> 8);
    const char Lo = static_cast<char>(Unit & 0xFF);
    if (BigEndian) {
        Out += Hi;
        Out += Lo;
    } else {
        Out += Lo;
        Out += Hi;
    }
}

} // namespace

const std::array<std::u16string, cOutputEncodingCount>& OutputEncodingNames() {
    static const std::array<std::u16string, cOutputEncodingCount> Names = {
        u"ANSI", u"Unicode", u"Unicode big endian", u"UTF8"};
    return Names;
}

bool OutputEncodingOfIndex(int Index, TOutputEncoding& Encoding) {
    if (Index < 0 || Index >= cOutputEncodingCount) return false;
    Encoding = static_cast<TOutputEncoding>(Index);
    return true;
}

std::string EncodingPreamble(TOutputEncoding Encoding) {
    switch (Encoding) {
    case oeANSI: return {};
    case oeUnicode: return "\xFF\xFE";
    case oeUnicodeBigEndian: return "\xFE\xFF";
    case oeUTF8: return "\xEF\xBB\xBF";
    }
    return {};
}

char AnsiBestFit(char32_t C) {
    if (C < 0x80) return static_cast<char>(C);
    if (C >= 0xC0 && C < 0x180) return cLatinBase[C - 0xC0];
    if (C >= 0x1EA0 && C < 0x1EFA) {
        const char Base = cVietnameseBase[(C - 0x1EA0) / 2];
        // Odd code points are the lower-case half of a pair.
        return (C & 1) ? static_cast<char>(Base - 'A' + 'a') : Base;
    }
    for (const TBestFitPair& P : cBestFitSingles)
        if (P.Code == C) return P.Byte;
    return '?';
}

std::string EncodeText(const std::u16string& Text, TOutputEncoding Encoding) {
    std::string Out;
    switch (Encoding) {
    case oeANSI:
        Out.reserve(Text.size());
        // One byte per character: a surrogate pair is one character.
        ForEachCodePoint(Text, [&](char32_t C) { Out += AnsiBestFit(C); });
        break;
    case oeUnicode:
    case oeUnicodeBigEndian:
        Out.reserve(Text.size() * 2);
        for (char16_t Unit : Text) AppendUTF16(Out, Unit, Encoding == oeUnicodeBigEndian);
        break;
    case oeUTF8: Out = UTF16ToUTF8(Text); break;
    }
    return Out;
}

} // namespace Orvane
