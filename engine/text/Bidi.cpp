// Visual-order lines to logical order, through ICU's bidirectional algorithm and Arabic
// shaping. Only the parts of ICU whose tables are built into its common library are used
// (bidi classes, mirroring, Arabic unshaping, canonical decomposition), so nothing is loaded
// from ICU's data file at run time.
#include "text/Bidi.h"

#include "text/data/ArabicLigatureData.h"

#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ushape.h>
#include <unicode/utf16.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvane {

namespace {

// One UTF-16 unit that belongs to a right-to-left script: the blocks from Hebrew to Arabic
// Extended-A, the Hebrew and Arabic presentation forms, and the lead surrogates of the
// right-to-left ranges beyond the BMP (U+10800-U+10FFF, U+1E800-U+1EFFF).
inline bool IsRightToLeftUnit(char16_t C) {
    const auto U = static_cast<uint32_t>(C);
    return (U - 0x0590u < 0x0370u) | (U - 0xFB1Du < 0x02E3u) | (U - 0xFE70u < 0x008Fu) |
           (U - 0xD802u < 2u) | (U - 0xD83Au < 2u);
}

inline bool IsArabicPresentationForm(char16_t C) {
    return (C >= 0xFB50 && C <= 0xFDFF) || (C >= 0xFE70 && C <= 0xFEFC);
}

inline bool IsHebrewPresentationForm(char16_t C) {
    return C >= 0xFB1D && C <= 0xFB4F;
}

struct TBidiCloser {
    void operator()(UBiDi* B) const { ubidi_close(B); }
};

// The paragraph direction of a visual line: right to left when it has more strong
// right-to-left characters than left-to-right ones. The first strong character, which
// decides for logical text, says nothing here: in a right-to-left line drawn left to right it
// is the last one a reader meets.
UBiDiLevel LineLevel(const char16_t* P, int32_t N) {
    size_t Left = 0, Right = 0;
    CountStrong(std::u16string_view(P, static_cast<size_t>(N)), Left, Right);
    return Right >= Left ? 1 : 0;
}

// The visual run P[0..N) in logical order, brackets mirrored; empty when ICU fails.
std::u16string Reordered(const char16_t* P, int32_t N) {
    UErrorCode Status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, TBidiCloser> Bidi(ubidi_openSized(N, 0, &Status));
    if (U_FAILURE(Status)) return {};
    // The inverse of the usual algorithm: the levels come from the visual text as if it
    // were logical, and turning the odd-level runs round undoes what a display did to them.
    ubidi_setReorderingMode(Bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
    ubidi_setPara(Bidi.get(), reinterpret_cast<const UChar*>(P), N, LineLevel(P, N), nullptr,
                  &Status);
    if (U_FAILURE(Status)) return {};
    std::u16string Out(static_cast<size_t>(N), u'\0');
    const int32_t Length = ubidi_writeReordered(Bidi.get(), reinterpret_cast<UChar*>(Out.data()), N,
                                                UBIDI_DO_MIRRORING, &Status);
    if (U_FAILURE(Status) || Length < 0 || Length > N) return {};
    Out.resize(static_cast<size_t>(Length));
    return Out;
}

// Arabic presentation forms replaced by the letters they shape (a lam-alef ligature by lam
// and alef, in that order: the text is logical by now; the name of God by its four letters) and
// Hebrew presentation forms by their canonical decompositions (a letter and its points). Text
// without them is left alone.
void FoldPresentationForms(std::u16string& Text) {
    bool Arabic = false, Hebrew = false;
    for (char16_t C : Text) {
        Arabic |= IsArabicPresentationForm(C);
        Hebrew |= IsHebrewPresentationForm(C);
    }
    if (Arabic) {
        // The ligatures of several letters first: shaping knows only lam-alef among them.
        std::u16string Letters;
        Letters.reserve(Text.size());
        for (char16_t C : Text) {
            const std::u16string_view Parts =
                C >= 0xFC00 && C <= 0xFDFF ? ArabicLigatureLetters(C) : std::u16string_view();
            if (Parts.empty())
                Letters.push_back(C);
            else
                Letters += Parts;
        }
        Text = std::move(Letters);
        UErrorCode Status = U_ZERO_ERROR;
        const auto N = static_cast<int32_t>(Text.size());
        // Unshaping may make each unit two (ligatures); never more.
        std::u16string Out(Text.size() * 2, u'\0');
        const int32_t Length = u_shapeArabic(
            reinterpret_cast<const UChar*>(Text.data()), N, reinterpret_cast<UChar*>(Out.data()),
            static_cast<int32_t>(Out.size()),
            U_SHAPE_LETTERS_UNSHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL | U_SHAPE_LENGTH_GROW_SHRINK,
            &Status);
        if (U_SUCCESS(Status) && Length >= 0 && static_cast<size_t>(Length) <= Out.size()) {
            Out.resize(static_cast<size_t>(Length));
            Text = std::move(Out);
        }
    }
    if (Hebrew) {
        UErrorCode Status = U_ZERO_ERROR;
        const icu::Normalizer2* Nfc = icu::Normalizer2::getNFCInstance(Status);
        if (U_FAILURE(Status) || !Nfc) return;
        std::u16string Out;
        Out.reserve(Text.size() + 8);
        icu::UnicodeString Parts;
        for (char16_t C : Text) {
            if (IsHebrewPresentationForm(C) && Nfc->getDecomposition(C, Parts))
                Out.append(reinterpret_cast<const char16_t*>(Parts.getBuffer()),
                           static_cast<size_t>(Parts.length()));
            else
                Out.push_back(C);
        }
        Text = std::move(Out);
    }
}

} // namespace

bool HasRightToLeft(std::u16string_view Text) {
    const char16_t* P = Text.data();
    const size_t N = Text.size();
    size_t I = 0;
#if defined(__SSE2__)
    // Eight units at a time, and nearly always one test for them: whether any lies at or
    // above U+0590, below which no right-to-left script starts. Only blocks with such a unit
    // (CJK, symbols, the right-to-left scripts themselves) are looked at unit by unit.
    const __m128i Below = _mm_set1_epi16(0x058F);
    for (; I + 8 <= N; I += 8) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(V, Below), _mm_setzero_si128())) ==
            0xFFFF)
            continue;
        for (size_t J = I; J < I + 8; ++J)
            if (IsRightToLeftUnit(P[J])) return true;
    }
#endif
    for (; I < N; ++I)
        if (IsRightToLeftUnit(P[I])) return true;
    return false;
}

void CountStrong(std::u16string_view Text, size_t& Left, size_t& Right) {
    const auto* P = reinterpret_cast<const UChar*>(Text.data());
    const auto N = static_cast<int32_t>(Text.size());
    for (int32_t I = 0; I < N;) {
        UChar32 C;
        U16_NEXT(P, I, N, C);
        switch (u_charDirection(C)) {
        case U_LEFT_TO_RIGHT: ++Left; break;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC: ++Right; break;
        default: break;
        }
    }
}

bool IsMarkText(std::u16string_view Text) {
    if (Text.empty()) return false;
    const auto* P = reinterpret_cast<const UChar*>(Text.data());
    const auto N = static_cast<int32_t>(Text.size());
    for (int32_t I = 0; I < N;) {
        UChar32 C;
        U16_NEXT(P, I, N, C);
        if (u_charType(C) != U_NON_SPACING_MARK) return false;
    }
    return true;
}

std::u16string ReorderLine(std::u16string Line) {
    if (!HasRightToLeft(Line)) return Line;
    // Spaces at either end are where the line's text began or stopped on the page, not part
    // of its runs: they stay at their ends.
    size_t First = 0, Last = Line.size();
    while (First < Last && Line[First] == u' ') ++First;
    while (Last > First && Line[Last - 1] == u' ') --Last;
    std::u16string Body = Reordered(Line.data() + First, static_cast<int32_t>(Last - First));
    if (Body.empty()) return Line;
    FoldPresentationForms(Body);
    std::u16string Out;
    Out.reserve(First + Body.size() + (Line.size() - Last));
    Out.append(First, u' ');
    Out += Body;
    Out.append(Line.size() - Last, u' ');
    return Out;
}

void GlyphTextToVisual(std::u16string& Text) {
    if (Text.size() < 2 || !HasRightToLeft(Text)) return;
    // Shown as a display would show it on a left-to-right line: what the glyph carries besides
    // its right-to-left letters (a space, a Latin letter of the next word) keeps its side.
    UErrorCode Status = U_ZERO_ERROR;
    const auto N = static_cast<int32_t>(Text.size());
    std::unique_ptr<UBiDi, TBidiCloser> Bidi(ubidi_openSized(N, 0, &Status));
    if (U_FAILURE(Status)) return;
    ubidi_setPara(Bidi.get(), reinterpret_cast<const UChar*>(Text.data()), N, 0, nullptr, &Status);
    if (U_FAILURE(Status)) return;
    std::u16string Out(Text.size(), u'\0');
    const int32_t Length = ubidi_writeReordered(Bidi.get(), reinterpret_cast<UChar*>(Out.data()), N,
                                                UBIDI_DO_MIRRORING, &Status);
    if (U_FAILURE(Status) || Length != N) return;
    Text = std::move(Out);
}

void ReorderLines(std::u16string& Text) {
    if (!HasRightToLeft(Text)) return;
    std::u16string Out;
    Out.reserve(Text.size() + Text.size() / 8);
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find(u'\n', Start);
        if (End == std::u16string::npos) End = Text.size();
        const size_t Stop = End > Start && Text[End - 1] == u'\r' ? End - 1 : End;
        const std::u16string_view Line(Text.data() + Start, Stop - Start);
        if (HasRightToLeft(Line))
            Out += ReorderLine(std::u16string(Line));
        else
            Out += Line;
        Out.append(Text, Stop, (End < Text.size() ? End + 1 : End) - Stop);
        Start = End < Text.size() ? End + 1 : End;
    }
    Text = std::move(Out);
}

} // namespace Orvane
