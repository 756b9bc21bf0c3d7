#include "text/OrvanePDFLibraryExtractor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "syntax/DecimalReader.h"

namespace Orvane {

namespace {

constexpr char16_t cCR = 13;
constexpr char16_t cLF = 10;

// Byte classes of the content tokenizer, looked up once per byte.
enum : uint8_t { ccWhite = 1, ccStop = 2, ccActs = 4, ccOpens = 8 };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
    std::array<uint8_t, 256> C{};
    for (uint8_t W : {0, 9, 10, 12, 13, 32}) C[W] = ccWhite | ccStop;
    // A slash also starts a token of its own: producers write names right
    // after operators and other names ("BT/F1 12 Tf"), and gluing them
    // together would lose the font selection and with it the page's text.
    for (char S : {'(', '<', '[', ']', '/'}) C[static_cast<uint8_t>(S)] = ccStop;
    // The first bytes of the tokens the interpreter does something with:
    // strings, arrays and the operators it knows (' " g rg BT ID T*). Every
    // other token (operands, names, the other operators: most of a page)
    // only joins the token history.
    for (char A : {'(', '<', '[', '\'', '"', 'g', 'r', 'B', 'I', 'T'})
        C[static_cast<uint8_t>(A)] |= ccActs;
    // The first bytes of the tokens that are not cut at the next stop byte.
    for (char O : {'(', '<', '[', ']'}) C[static_cast<uint8_t>(O)] |= ccOpens;
    return C;
}
constexpr std::array<uint8_t, 256> cByteClass = MakeByteClasses();

inline bool IsWhite(char C) {
    return cByteClass[static_cast<uint8_t>(C)] & ccWhite;
}
inline bool EndsRegularToken(char C) {
    return cByteClass[static_cast<uint8_t>(C)] & ccStop;
}

// Operands are kept as text and judged when an operator uses them: digits,
// at most one point, and a minus only if the first minus leads. The empty
// token counts as the number 0.
bool IsNumericToken(std::string_view T) {
    while (!T.empty() && static_cast<uint8_t>(T.front()) <= 32) T.remove_prefix(1);
    while (!T.empty() && static_cast<uint8_t>(T.back()) <= 32) T.remove_suffix(1);
    bool Point = false, Minus = false;
    for (size_t I = 0; I < T.size(); ++I) {
        const char C = T[I];
        if (C >= '0' && C <= '9') continue;
        if (C == '.') {
            if (Point) return false;
            Point = true;
        } else if (C == '-') {
            if (!Minus && I != 0) return false;
            Minus = true;
        } else {
            return false;
        }
    }
    return true;
}

// Both judgements at once: the return value is IsNumericToken(T), Value the
// number DecimalStrToFloat reads from it (0 when not numeric). Operands are
// most of a page's tokens, and the two separate passes with their library
// conversions were a tenth of the interpretation. The number reader takes
// what it can; only a token it does not take whole is judged further.
bool ReadNumber(std::string_view T, double& Value) {
    Value = 0.0;
    while (!T.empty() && static_cast<uint8_t>(T.front()) <= 32) T.remove_prefix(1);
    while (!T.empty() && static_cast<uint8_t>(T.back()) <= 32) T.remove_suffix(1);
    const TDecimalReal R = ReadDecimalReal(T);
    if (R.Length == T.size()) {
        Value = R.Value;
        return true;
    }
    // What stopped the reading may still leave a numeric token: a minus after
    // a leading one passes as numeric but reads as 0.
    bool Point = R.Point;
    for (size_t I = R.Length; I < T.size(); ++I) {
        const char C = T[I];
        if (IsDecimalDigit(C)) continue;
        if (C == '.') {
            if (Point) return false;
            Point = true;
        } else if (C != '-' || !R.Negative) {
            return false;
        }
    }
    return true;
}

// ReadNumber for the tokens content streams are made of, a minus, digits and
// at most one point and nothing around them, in one tight pass; false sends
// every other token to ReadNumber, which judges it as before.
[[gnu::always_inline]] inline bool ReadPlainNumber(std::string_view T, double& Value) {
    const TDecimalReal R = ReadDecimalReal(T);
    if (R.Length != T.size()) return false;
    Value = R.Value;
    return true;
}

// IsNumericToken(T) and the value ReadNumber gives it.
inline bool ReadOperand(std::string_view T, double& Value) {
    return ReadPlainNumber(T, Value) || ReadNumber(T, Value);
}

// The value of an operand: the object parser's number reading, 0 for
// anything that is not a number.
inline double TokenValue(std::string_view T) {
    double Value;
    ReadOperand(T, Value);
    return Value;
}

// A point where the array text gets a U+0020 of its own instead of a
// space-code byte (fonts with two-byte codes): Begin == End is one space at
// Begin; Begin < End is a range whose codes get a space between them.
struct TSpaceMark {
    size_t Begin;
    size_t End;
};

inline bool EndsWithLineBreak(const std::u16string& R) {
    const size_t N = R.size();
    return N >= 2 && R[N - 2] == cCR && R[N - 1] == cLF;
}

inline void AppendCRLF(std::u16string& R) {
    R.push_back(cCR);
    R.push_back(cLF);
}

inline void AppendAscii(std::u16string& R, std::string_view S) {
    for (char C : S) R.push_back(static_cast<char16_t>(static_cast<uint8_t>(C)));
}

// Record numbers: at most two decimals, no trailing zeros or point.
void AppendRecordNumber(std::u16string& R, double V) {
    char Buf[512];
    auto Res = std::to_chars(Buf, Buf + sizeof(Buf), V, std::chars_format::fixed, 2);
    if (Res.ec != std::errc()) Res = std::to_chars(Buf, Buf + sizeof(Buf), V);
    std::string_view S(Buf, static_cast<size_t>(Res.ptr - Buf));
    if (S.find('.') != std::string_view::npos) {
        while (!S.empty() && S.back() == '0') S.remove_suffix(1);
        if (!S.empty() && S.back() == '.') S.remove_suffix(1);
    }
    // A tiny negative value rounds to "-0"; a position of zero is just 0.
    if (S == "-0") S = "0";
    AppendAscii(R, S);
}

// The first index from From on whose unit is a LF (with AlsoZero, a LF or
// U+0000); N when there is none. Sixteen bytes are looked at a time where
// the machine can: pages are long lines of text with few breaks.
template <bool AlsoZero> size_t FindBreak(const char16_t* D, size_t From, size_t N) {
    size_t I = From;
#if defined(__SSE2__)
    const __m128i LF = _mm_set1_epi16(static_cast<short>(cLF));
    for (; I + 8 <= N; I += 8) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + I));
        __m128i Hit = _mm_cmpeq_epi16(V, LF);
        if constexpr (AlsoZero) Hit = _mm_or_si128(Hit, _mm_cmpeq_epi16(V, _mm_setzero_si128()));
        if (const int Mask = _mm_movemask_epi8(Hit))
            return I + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(Mask))) / 2;
    }
#endif
    while (I < N && D[I] != cLF && !(AlsoZero && D[I] == 0)) ++I;
    return I;
}

// The first index from From on whose byte is a backslash or a parenthesis,
// the bytes that decide where a literal string ends; N when there is none
// (From itself when it lies past N).
inline size_t FindStringMark(const char* P, size_t From, size_t N) {
    size_t I = From;
#if defined(__SSE2__)
    const __m128i Backslash = _mm_set1_epi8('\\');
    const __m128i Open = _mm_set1_epi8('(');
    const __m128i Close = _mm_set1_epi8(')');
    for (; I + 16 <= N; I += 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
        const __m128i Hit =
            _mm_or_si128(_mm_cmpeq_epi8(V, Backslash),
                         _mm_or_si128(_mm_cmpeq_epi8(V, Open), _mm_cmpeq_epi8(V, Close)));
        if (const int Mask = _mm_movemask_epi8(Hit))
            return I + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(Mask)));
    }
#endif
    while (I < N && P[I] != '\\' && P[I] != '(' && P[I] != ')') ++I;
    return I;
}

// The clean-up after the whole content is read. Each of the two deletion
// steps is done in one pass with a write index that never passes the read
// index: deleting at the first occurrence can never make an earlier
// occurrence, so removing each occurrence as soon as its last unit has been
// copied gives exactly the result of repeated first-occurrence deletion, in
// linear time.
void CleanUp(std::u16string& R) {
    char16_t* D = R.data();
    const size_t N = R.size();
    size_t W = 0;
    // A line that holds only a space: CR LF " " CR LF loses its CR LF " ".
    // Only a copied LF can complete one, so the text goes over in blocks
    // that end at a LF.
    for (size_t I = 0; I < N;) {
        const size_t L = FindBreak<false>(D, I, N);
        const size_t End = L < N ? L + 1 : N;
        if (W != I) std::memmove(D + W, D + I, (End - I) * sizeof(char16_t));
        W += End - I;
        I = End;
        if (L < N && W >= 5 && D[W - 2] == cCR && D[W - 3] == u' ' && D[W - 4] == cLF &&
            D[W - 5] == cCR)
            W -= 3;
    }
    // Three line breaks in a row lose the first two. The same pass turns
    // U+0000 into a space and drops the spaces in front: neither takes part
    // in a line-break run, so doing them here gives the same text as doing
    // them afterwards, without moving the whole text once more. The write
    // index never returns to 0 once a unit is kept (a run leaves at least
    // two), so only the spaces at the very start are dropped.
    const size_t M = W;
    size_t I = 0;
    while (I < M && (D[I] == u' ' || D[I] == 0)) ++I;
    W = 0;
    while (I < M) {
        const size_t L = FindBreak<true>(D, I, M);
        if (W != I) std::memmove(D + W, D + I, (L - I) * sizeof(char16_t));
        W += L - I;
        I = L;
        if (I >= M) break;
        if (D[I] == 0) {
            D[W++] = u' ';
            ++I;
            continue;
        }
        D[W++] = cLF;
        ++I;
        if (W >= 6 && D[W - 2] == cCR && D[W - 3] == cLF && D[W - 4] == cCR && D[W - 5] == cLF &&
            D[W - 6] == cCR)
            W -= 4;
    }
    while (W > 0 && D[W - 1] == u' ') --W;
    R.resize(W);
}

} // namespace

// ---------------------------------------------------------------------------
// One extraction: the text state, the tokenizer and the operators.

class TPDFTextInterpreter {
public:
    TPDFTextInterpreter(TPDFExtractor& AExtractor, std::string_view AContent, int AOptions,
                        std::u16string& AResult)
        : FExtractor(AExtractor), FFontCol(*AExtractor.FFontCol), FContent(AContent),
          FPlain(AOptions == 0), FRecords(AOptions == 2), FResult(AResult) {
        FNoFontWidths.fill(750.0);
    }

    void Run() {
        const char* const P = FContent.data();
        const size_t N = FContent.size();
        std::string_view Token;
        // Most of a page is tokens that only join the history: operands, names and the
        // operators nothing here acts on. They are cut and recorded right here, with the
        // position and the history's head in registers, written back only around the tokens
        // that are handled; the pen does not move meanwhile.
        size_t Pos = FPos;
        int Head = FHead;
        for (;;) {
            while (Pos < N && IsWhite(P[Pos])) ++Pos;
            if (Pos >= N) break;
            if (!(cByteClass[static_cast<uint8_t>(P[Pos])] & (ccActs | ccOpens))) {
                const size_t Start = Pos++;
                uint8_t Ends = 0;
                while (Pos < N && !((Ends = cByteClass[static_cast<uint8_t>(P[Pos])]) & ccStop))
                    ++Pos;
                Head = Head == 0 ? 5 : Head - 1;
                FHistory[static_cast<size_t>(Head)] = std::string_view(P + Start, Pos - Start);
                FPrevX = FPenX;
                FPrevY = FPenY;
                // The white space byte that ended the token needs no second look.
                Pos += (Ends & ccWhite) != 0;
                continue;
            }
            FPos = Pos;
            FHead = Head;
            CutToken(Token);
            if (!(cByteClass[static_cast<uint8_t>(Token[0])] & ccActs)) {
                FPrevX = FPenX;
                FPrevY = FPenY;
                PushHistory(Token);
            } else if (HandleSafely(Token)) {
                FPrevX = FPenX;
                FPrevY = FPenY;
                PushHistory(Token);
            }
            Pos = FPos;
            Head = FHead;
        }
        FPos = Pos;
        FHead = Head;
    }

private:
    // --- tokens -------------------------------------------------------------

    // The next token as a view into the content; false when no byte is left.
    // Inlined into the array loop: it runs once per token, and the call itself
    // cost as much as the scanning of a short token.
    [[gnu::always_inline]] bool NextToken(std::string_view& Token) {
        const size_t N = FContent.size();
        const char* P = FContent.data();
        size_t Pos = FPos;
        while (Pos < N && IsWhite(P[Pos])) ++Pos;
        FPos = Pos;
        if (Pos >= N) return false;
        CutToken(Token);
        return true;
    }

    // The token that starts at the position, which holds a byte other than white space.
    // The position is kept in a register while scanning and written back once: as a member
    // it would be stored at every byte, since the interpreter escapes to calls.
    [[gnu::always_inline]] void CutToken(std::string_view& Token) {
        const size_t N = FContent.size();
        const char* P = FContent.data();
        size_t Pos = FPos;
        const size_t Start = Pos;
        const char C = P[Pos];
        if (!(cByteClass[static_cast<uint8_t>(C)] & ccOpens)) {
            ++Pos;
            while (Pos < N && !EndsRegularToken(P[Pos])) ++Pos;
        } else if (C == '(') {
            // Nested parentheses balance; a byte after a backslash does not
            // count. An unbalanced string runs to the end of the content.
            size_t Depth = 1;
            size_t I = Pos + 1;
            FEscaped = false;
            for (;;) {
                I = FindStringMark(P, I, N);
                if (I >= N) break;
                const char B = P[I];
                if (B == '\\') {
                    FEscaped = true;
                    I += 2;
                    continue;
                }
                if (B == '(') {
                    ++Depth;
                } else if (--Depth == 0) {
                    break;
                }
                ++I;
            }
            Pos = I < N ? I + 1 : N;
        } else if (C == '<') {
            const void* Close = std::memchr(P + Pos + 1, '>', N - Pos - 1);
            Pos = Close ? static_cast<size_t>(static_cast<const char*>(Close) - P) + 1 : N;
        } else {
            ++Pos; // "[" or "]"
        }
        FPos = Pos;
        Token = std::string_view(P + Start, Pos - Start);
    }

    // The bytes of a literal string token without a backslash: what
    // DecodeString makes of it, the body between the first and the last byte.
    static std::string_view LiteralBody(std::string_view Token) {
        return Token.size() < 2 ? std::string_view() : Token.substr(1, Token.size() - 2);
    }

    // h0 is the most recent token, h5 the oldest.
    std::string_view H(int Index) const {
        const int I = FHead + Index;
        return FHistory[static_cast<size_t>(I < 6 ? I : I - 6)];
    }
    void PushHistory(std::string_view Token) {
        FHead = FHead == 0 ? 5 : FHead - 1;
        FHistory[static_cast<size_t>(FHead)] = Token;
    }
    double V(int Index) const { return TokenValue(H(Index)); }
    bool IsNum(int Index) const { return IsNumericToken(H(Index)); }

    // --- dispatch -----------------------------------------------------------

    // Handle, with a failing operator dropped on its own: the page goes on.
    bool HandleSafely(std::string_view& Token) {
        try {
            return Handle(Token);
        } catch (const std::bad_alloc&) {
            // Out of memory is no fault of this operator: the page fails.
            throw;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Handles one token; false when its handling failed. A "[" reads its
    // whole array and replaces Token by the "]" (or empty) token that ended it.
    // Only tokens whose first byte is marked ccActs come here: for any other
    // this does nothing and succeeds, so Run skips the call.
    bool Handle(std::string_view& Token) {
        const char C = Token[0];
        if (C == '(') {
            if (FEscaped)
                TPDFStructure::DecodeString(Token, FLastString);
            else
                FLastString.assign(LiteralBody(Token));
            return true;
        }
        if (C == '<') {
            TPDFStructure::DecodeHex(Token, FLastString);
            return true;
        }
        if (C == '[') return ReadArray(Token);
        if (Token.size() == 1) {
            switch (C) {
            case '\'':
            case '"':
                if (FPlain && !EndsWithLineBreak(FResult)) AppendCRLF(FResult);
                return ShowLastString();
            case 'g': {
                const double Gray = V(0);
                return SetFontColor(Gray, Gray, Gray);
            }
            default: return true;
            }
        }
        if (Token.size() != 2) return true;
        switch (C) {
        case 'r':
            if (Token[1] == 'g') return SetFontColor(V(0), V(1), V(2));
            return true;
        case 'B':
            if (Token[1] == 'T') FLineX = FLineY = 0;
            return true;
        case 'I':
            if (Token[1] == 'D') SkipInlineImage();
            return true;
        case 'T': break;
        default: return true;
        }
        switch (Token[1]) {
        case 'f': return SelectFont();
        case 'J': return ShowArrayText();
        case 'j': return ShowLastString();
        case 'L': FLeading = IsNum(0) ? V(0) * FScale : 0; return true;
        case 'w': FWordSpacing = IsNum(0) ? V(0) * FScale : 0; return true;
        case 'c': FCharSpacing = IsNum(0) ? V(0) * FScale : 0; return true;
        case 'm': SetTextMatrix(); return true;
        case 'd':
            FPenX = V(1) * FScale + FLineX;
            FPenY = V(0) * FScale + FLineY;
            FLineX = FPenX;
            FLineY = FPenY;
            Spacing(TMove::Td);
            return true;
        case 'D':
            FPenX = V(1) * FScale + FLineX;
            FLeading = IsNum(0) ? -V(0) * FScale : 0;
            FPenY = FLineY - FLeading;
            FLineX = FPenX;
            FLineY = FPenY;
            Spacing(TMove::TD);
            return true;
        case '*':
            FPenX = FLineX;
            FPenY = FPenY - FLeading;
            FLineY = FPenY;
            if (FPlain) AppendCRLF(FResult);
            return true;
        default: return true;
        }
    }

    // Inline image data is not tokenised: it may hold any bytes. The first
    // "EI" ends it, even inside the data.
    void SkipInlineImage() {
        const size_t At = FContent.find("EI", FPos);
        FPos = At == std::string_view::npos ? FContent.size() : At;
    }

    // --- operators ----------------------------------------------------------

    // The colour number has blue in its high byte: the last operand is
    // taken first. It is printed as a 32-bit unsigned value.
    bool SetFontColor(double High, double Middle, double Low) {
        uint64_t Parts[3];
        const double Values[3] = {High, Middle, Low};
        for (int I = 0; I < 3; ++I) {
            const double R = std::nearbyint(255.0 * Values[I]);
            // Beyond this the component has no integer value to print.
            if (!(std::fabs(R) < 9.0e15)) return false;
            Parts[I] = static_cast<uint64_t>(static_cast<int64_t>(R));
        }
        // Written out only when a record or the extraction's end needs it: pages set their
        // colour far more often than records are made of it.
        FColor = static_cast<uint32_t>(Parts[0] * 65536u + Parts[1] * 256u + Parts[2]);
        FColorPending = true;
        return true;
    }

public:
    // The colour last set, as the extractor's FontColor text.
    const std::string& ColorText() {
        if (FColorPending) {
            char Buf[16];
            auto Res = std::to_chars(Buf, Buf + sizeof(Buf), FColor, 16);
            const size_t Len = static_cast<size_t>(Res.ptr - Buf);
            std::string Text = "#";
            if (Len < 6) Text.append(6 - Len, '0');
            for (size_t I = 0; I < Len; ++I)
                Text.push_back(Buf[I] >= 'a' ? static_cast<char>(Buf[I] - 32) : Buf[I]);
            FExtractor.FontColor = std::move(Text);
            FColorPending = false;
        }
        return FExtractor.FontColor;
    }

private:
    // The page's font for a resource name, as the extractor finds it. Pages switch among a
    // few fonts many times; the names looked up last are remembered (they are views into the
    // content, which outlives the interpreter, and the resources do not change meanwhile).
    TPDFIndRef* FindFontRef(std::string_view Key) {
        for (size_t I = 0; I < FFontRefCount; ++I)
            if (FFontRefs[I].Key == Key) return FFontRefs[I].Ref;
        TPDFIndRef* Ref = FExtractor.FindFontRef(Key);
        FFontRefs[FFontRefNext] = {Key, Ref};
        FFontRefNext = (FFontRefNext + 1) % FFontRefs.size();
        FFontRefCount = std::min(FFontRefCount + 1, FFontRefs.size());
        return Ref;
    }

    bool SelectFont() {
        std::string_view Name = H(1);
        const std::string_view Key = Name.empty() ? Name : Name.substr(1);
        std::string RecordName;
        if (FRecords) RecordName = FExtractor.GetBaseFontName(std::string(Key));
        TPDFIndRef* Ref = FindFontRef(Key);
        if (!Ref) return false;
        // Raises when the analysis fails; the collection then keeps its
        // current font and so do we.
        FFontCol.GetFontData(Ref);
        const TPDFFontCollectionData* Data = FFontCol.FoundFontData();
        if (!Data) return false;
        FSize = IsNum(0) ? V(0) : 12.0;
        TCharCache& Cache = CacheFor(Data);
        // Records do not change once analysed: their widths are spread out
        // once per font and page, not at every selection.
        FWidths = &Cache.Widths;
        if (Cache.SpaceCode < 0) {
            const auto& Display = Data->DisplayCSW;
            int Code = 32;
            if (Display[32] != u" ") {
                for (int C = 0; C < 256; ++C) {
                    if (Display[static_cast<size_t>(C)] == u" ") {
                        Code = C;
                        break;
                    }
                }
            }
            const double W = Data->Widths[static_cast<size_t>(Code)];
            // A width of 0 or less says nothing about the space (composite
            // fonts and fonts without Widths have no per-byte width for it);
            // as a gap threshold it would turn every kerning step into a space.
            Cache.SpaceWidth =
                (Display[static_cast<size_t>(Code)] == u" " && W != 750.0 && W > 0.0) ? W : 280.0;
            Cache.SpaceCode = Code;
        }
        FSpaceCode = Cache.SpaceCode;
        FSpaceWidth = Cache.SpaceWidth;
        // Committed only now: records after a failed Tf still come from the
        // font that is really current.
        if (FRecords) FRecordFontName = std::move(RecordName);
        return true;
    }

    void SetTextMatrix() {
        // a b c d e f Tm: a = h5 ... f = h0. Only a plain uniform scale,
        // written as the same text twice with literal "0" between, counts.
        if (H(3) == "0" && H(4) == "0" && H(5) == H(2)) FScale = IsNum(5) ? V(5) : 1.0;
        FPenX = V(1);
        FPenY = V(0);
        FLineX = FPenX;
        FLineY = FPenY;
        Spacing(TMove::Tm);
    }

    // --- arrays ---------------------------------------------------------------

    bool ReadArray(std::string_view& Token) {
        FArrayStartX = FPenX;
        const double LetterGap = FSpaceWidth * FScale * FSize / 1000;
        // The pen moves with every piece and every number of the array, each move waiting for
        // the one before it. Kept in a register over the array instead of in the interpreter
        // (which the calls in the loop might change, as far as the compiler can tell), the moves
        // cost a third of what they did; the pen is written back however the array ends.
        struct TPenScope {
            double& Target;
            double Pen;
            ~TPenScope() { Target = Pen; }
        } Scope{FPenX, FPenX};
        double& PenX = Scope.Pen;
        std::string_view T;
        for (;;) {
            if (!NextToken(T)) {
                T = FContent.substr(FContent.size());
                break;
            }
            const char C = T[0];
            if (C == ']') break;
            if (C == '(' || C == '<') {
                std::string_view Piece;
                if (C == '(' && !FEscaped) {
                    Piece = LiteralBody(T);
                } else {
                    if (C == '(')
                        TPDFStructure::DecodeString(T, FPiece);
                    else
                        TPDFStructure::DecodeHex(T, FPiece);
                    Piece = FPiece;
                }
                AddArrayPiece(Piece, LetterGap < FCharSpacing, PenX);
            } else if (double N; ReadOperand(T, N)) {
                PenX += -N * FScale * FSize / 1000;
                if (-N > FSpaceWidth / 2) {
                    if (TwoByteCodes())
                        FArrayMarks.push_back({FArrayText.size(), FArrayText.size()});
                    else
                        FArrayText.push_back(static_cast<char>(FSpaceCode));
                }
            }
        }
        Token = T;
        return true;
    }

    void AddArrayPiece(std::string_view Piece, bool LetterSpaced, double& PenX) {
        if (LetterSpaced && Piece.size() > 1) {
            FSpaced.clear();
            for (size_t I = 0; I < Piece.size(); ++I) {
                if (I) FSpaced.push_back(static_cast<char>(FSpaceCode));
                FSpaced.push_back(Piece[I]);
            }
            // The advance counts the space codes either way, so the pen does
            // not depend on how the spaces end up in the text.
            PenX += Advance(FSpaced);
            if (TwoByteCodes()) {
                const size_t Begin = FArrayText.size();
                FArrayText += Piece;
                FArrayMarks.push_back({Begin, FArrayText.size()});
            } else {
                FArrayText += FSpaced;
            }
            return;
        }
        FArrayText += Piece;
        PenX += Advance(Piece);
    }

    // A one-byte space code does not fit a font whose codes are two bytes
    // long: it would shift every code after it. For such a font the spaces
    // the array rules ask for go into the decoded text directly as U+0020.
    bool TwoByteCodes() const {
        const TPDFFontCollectionData* Data = FFontCol.FoundFontData();
        return Data && Data->IsComposite && !Data->SingleByteCMap;
    }

    // --- showing text ---------------------------------------------------------

    double Advance(std::string_view Bytes) const {
        double Sum = 0;
        for (char B : Bytes) {
            const auto Code = static_cast<uint8_t>(B);
            Sum += (*FWidths)[Code] + FCharSpacing + (Code == FSpaceCode ? FWordSpacing : 0.0);
        }
        return Sum * FSize * FScale / 1000;
    }

    bool ShowLastString() {
        if (!Show(FLastString, nullptr, FPenX)) return false;
        FPenX += Advance(FLastString);
        FLastString.clear();
        return true;
    }

    bool ShowArrayText() {
        if (!Show(FArrayText, &FArrayMarks, FArrayStartX)) return false;
        FArrayText.clear();
        FArrayMarks.clear();
        return true;
    }

    // Decodes Bytes in the current font and appends the text (option 0) or
    // its record (option 2). False when no font is current.
    bool Show(const std::string& Bytes, const std::vector<TSpaceMark>* Marks, double X) {
        if (!FFontCol.FoundFontData()) return false;
        if (FPlain) {
            const size_t Before = FResult.size();
            try {
                Decode(Bytes, Marks, FResult);
            } catch (...) {
                FResult.resize(Before);
                throw;
            }
        } else if (FRecords) {
            FDecoded.clear();
            Decode(Bytes, Marks, FDecoded);
            AppendRecord(X);
        }
        return true;
    }

    void Decode(const std::string& Bytes, const std::vector<TSpaceMark>* Marks,
                std::u16string& Out) {
        if (!Marks || Marks->empty()) {
            DecodeRange(Bytes, 0, Bytes.size(), false, Out);
            return;
        }
        size_t Pos = 0;
        for (const TSpaceMark& M : *Marks) {
            DecodeRange(Bytes, Pos, M.Begin, false, Out);
            if (M.Begin == M.End)
                Out.push_back(u' ');
            else
                DecodeRange(Bytes, M.Begin, M.End, true, Out);
            Pos = M.End;
        }
        DecodeRange(Bytes, Pos, Bytes.size(), false, Out);
    }

    void DecodeRange(const std::string& Bytes, size_t Begin, size_t End, bool Spaced,
                     std::u16string& Out) {
        if (Begin >= End) return;
        if (FFontCol.FoundFontData()->IsComposite) {
            const std::string* Text = &Bytes;
            if (Begin != 0 || End != Bytes.size()) {
                FSegment.assign(Bytes, Begin, End - Begin);
                Text = &FSegment;
            }
            FFontCol.GetCodeList(*Text, FCodes);
            for (size_t I = 0; I < FCodes.size(); ++I) {
                if (Spaced && I) Out.push_back(u' ');
                Out += FFontCol.GetWideMap(FCodes[I]);
            }
            return;
        }
        TCharCache& Cache = CacheFor(FFontCol.FoundFontData());
        if (End - Begin <= 16) {
            // Short pieces, as notation and kerned text show them: appending
            // costs less than making room first.
            for (size_t I = Begin; I < End; ++I) {
                if (Spaced && I != Begin) Out.push_back(u' ');
                const auto Code = static_cast<uint8_t>(Bytes[I]);
                if (Cache.Kind[Code] == ckUnknown) CacheChar(Cache, Code);
                if (Cache.Kind[Code] == ckUnit)
                    Out.push_back(Cache.Unit[Code]);
                else
                    Out += Cache.Texts[Cache.Unit[Code]];
            }
            return;
        }
        // Written straight into the text, one unit per code (two when
        // spaced); a code whose text is not one unit long makes room for
        // itself.
        size_t W = Out.size();
        Out.resize(W + (End - Begin) * (Spaced ? 2 : 1));
        char16_t* P = Out.data();
        size_t I = Begin;
        if (!Spaced) {
            // The common case in a tight loop: every code met so far shows one unit.
            for (; I < End; ++I) {
                const auto Code = static_cast<uint8_t>(Bytes[I]);
                if (Cache.Kind[Code] != ckUnit) break;
                P[W++] = Cache.Unit[Code];
            }
        }
        for (; I < End; ++I) {
            if (Spaced && I != Begin) P[W++] = u' ';
            const auto Code = static_cast<uint8_t>(Bytes[I]);
            uint8_t Kind = Cache.Kind[Code];
            if (Kind == ckUnknown) {
                CacheChar(Cache, Code);
                Kind = Cache.Kind[Code];
            }
            if (Kind == ckUnit) {
                P[W++] = Cache.Unit[Code];
                continue;
            }
            const std::u16string& Text = Cache.Texts[Cache.Unit[Code]];
            const size_t Rest = Out.size() - W - 1;
            Out.resize(W);
            Out += Text;
            W = Out.size();
            Out.resize(W + Rest);
            P = Out.data();
        }
        Out.resize(W);
    }

    // What a one-byte code shows depends only on the font record, and
    // records do not change once analysed: each code is asked of the
    // collection once per font and page, however often the page switches
    // between its fonts.
    enum : uint8_t { ckUnknown, ckUnit, ckText };
    struct TCharCache {
        const TPDFFontCollectionData* Font = nullptr;
        std::array<uint8_t, 256> Kind{};
        // The unit itself (ckUnit) or the index into Texts (ckText).
        std::array<char16_t, 256> Unit{};
        std::vector<std::u16string> Texts;
        // The font's widths by code, read in place while the page shows
        // text in it; the record keeps them compact.
        TPDFCharsetWidths Widths;
        // The space code of the font and its width as a gap threshold;
        // SpaceCode < 0 until the font is first selected.
        int SpaceCode = -1;
        double SpaceWidth = 280.0;
    };

    TCharCache& CacheFor(const TPDFFontCollectionData* Data) {
        if (FCurCache && FCurCache->Font == Data) return *FCurCache;
        for (const auto& C : FCaches)
            if (C->Font == Data) {
                FCurCache = C.get();
                return *C;
            }
        FCaches.push_back(std::make_unique<TCharCache>());
        FCurCache = FCaches.back().get();
        FCurCache->Font = Data;
        Data->Widths.Expand(FCurCache->Widths);
        return *FCurCache;
    }

    void CacheChar(TCharCache& Cache, uint8_t Code) {
        std::u16string Text = FFontCol.GetWideMap(Code);
        if (Text.size() == 1) {
            Cache.Kind[Code] = ckUnit;
            Cache.Unit[Code] = Text[0];
        } else {
            Cache.Texts.push_back(std::move(Text));
            Cache.Kind[Code] = ckText;
            Cache.Unit[Code] = static_cast<char16_t>(Cache.Texts.size() - 1);
        }
    }

    // X,Y,Color,Size,"Font","Text" CR LF; a double quote in the text gets a
    // backslash so the field stays readable.
    void AppendRecord(double X) {
        AppendRecordNumber(FResult, X);
        FResult.push_back(u',');
        AppendRecordNumber(FResult, FPenY);
        FResult.push_back(u',');
        AppendAscii(FResult, ColorText());
        FResult.push_back(u',');
        AppendRecordNumber(FResult, FSize);
        FResult += u",\"";
        AppendAscii(FResult, FRecordFontName);
        FResult += u"\",\"";
        for (char16_t C : FDecoded) {
            if (C == u'"') FResult.push_back(u'\\');
            FResult.push_back(C);
        }
        FResult.push_back(u'"');
        AppendCRLF(FResult);
    }

    // --- spacing ----------------------------------------------------------------

    enum class TMove { Td, TD, Tm };

    // Spaces and line breaks from how far the pen moved since the previous
    // token; nothing after a line break that is already there.
    void Spacing(TMove Move) {
        if (!FPlain || EndsWithLineBreak(FResult)) return;
        const double DX = FPenX - FPrevX;
        const double DY = FPenY - FPrevY;
        const double HalfSpace = (FSpaceWidth / 2) * FScale * FSize / 1000;
        const double LineGap = FSize * FScale * 1.7 / 2;
        const double ParagraphGap = FSize * FScale * 1.7;
        bool Space;
        if (Move == TMove::TD) {
            const double OneSpace =
                ((*FWidths)[static_cast<size_t>(FSpaceCode)] + FCharSpacing + FWordSpacing) *
                FSize * FScale / 1000;
            Space = DX >= OneSpace;
        } else {
            Space = std::fabs(DX) >= HalfSpace;
        }
        if (Space) FResult.push_back(u' ');
        if (std::fabs(DY) >= LineGap) AppendCRLF(FResult);
        if ((Move == TMove::Tm ? std::fabs(DY) : DY) >= ParagraphGap) AppendCRLF(FResult);
    }

    // --- state ------------------------------------------------------------------

    TPDFExtractor& FExtractor;
    TPDFFontCollection& FFontCol;
    std::string_view FContent;
    size_t FPos = 0;
    // Whether the literal string NextToken gave last holds a backslash.
    bool FEscaped = false;
    const bool FPlain;
    const bool FRecords;
    std::u16string& FResult;

    double FPenX = 0, FPenY = 0;
    double FLineX = 0, FLineY = 0;
    double FPrevX = 0, FPrevY = 0;
    double FScale = 1.0;
    double FSize = 12.0;
    double FCharSpacing = 0;
    double FWordSpacing = 0;
    double FLeading = 0;
    std::array<double, 256> FNoFontWidths;
    const std::array<double, 256>* FWidths = &FNoFontWidths;
    int FSpaceCode = 32;
    double FSpaceWidth = 280.0;
    std::array<std::string_view, 6> FHistory{};
    int FHead = 0;
    std::string FLastString;
    std::string FArrayText;
    std::vector<TSpaceMark> FArrayMarks;
    double FArrayStartX = 0;
    std::string FRecordFontName;
    // The fill colour last set and whether FontColor still has to show it.
    uint32_t FColor = 0;
    bool FColorPending = false;

    // Scratch buffers, reused so that showing text allocates only as the
    // texts grow.
    std::string FPiece;
    std::string FSpaced;
    std::string FSegment;
    TBrevadocCodeList FCodes;
    std::u16string FDecoded;

    std::vector<std::unique_ptr<TCharCache>> FCaches;
    TCharCache* FCurCache = nullptr;

    struct TFontRef {
        std::string_view Key;
        TPDFIndRef* Ref = nullptr;
    };
    std::array<TFontRef, 8> FFontRefs{};
    size_t FFontRefCount = 0, FFontRefNext = 0;
};

// ---------------------------------------------------------------------------

TPDFExtractor::TPDFExtractor(TPDFDictionary* AResourcesDict, TPDFFontCollection* FontCol)
    : FResourcesDict(AResourcesDict), FStructure(nullptr), FFontCol(FontCol) {
    if (!AResourcesDict) throw EPDFError(TPDFErrorCode::ecBadObject, "page has no resources");
    if (!FontCol) throw EPDFError(TPDFErrorCode::ecInvariant, "no font collection");
    FStructure = AResourcesDict->Owner();
    // Resource names are case-sensitive: /F1 and /f1 are different fonts.
    FBaseFontKeys = std::make_unique<TBrevadocCaseSensitiveStringList>();
    FBaseFontValues = std::make_unique<TBrevadocStringList>();
}

TPDFExtractor::~TPDFExtractor() = default;

TPDFObject* TPDFExtractor::ResolveObject(TPDFObject* Obj) const {
    if (auto* Ref = PDFCast<TPDFIndRef>(Obj))
        return FOnFindObject ? FOnFindObject(Ref) : Ref->Obj();
    return Obj;
}

TPDFIndRef* TPDFExtractor::FindFontRef(std::string_view Key) const {
    if (!FResFont) return nullptr;
    return PDFCast<TPDFIndRef>(FResFont->FindValueByKeyName(Key, false));
}

std::string TPDFExtractor::GetBaseFontName(const std::string& Key) {
    // Compared byte for byte: the list's own lookup collates by locale.
    for (int I = 0; I < FBaseFontKeys->Count(); ++I)
        if (FBaseFontKeys->Strings(I) == Key) return FBaseFontValues->Strings(I);
    std::string Result;
    auto* Fonts =
        PDFCast<TPDFDictionary>(ResolveObject(FResourcesDict->FindValueByKeyName("Font", false)));
    auto* Font = Fonts
                     ? PDFCast<TPDFDictionary>(ResolveObject(Fonts->FindValueByKeyName(Key, false)))
                     : nullptr;
    auto* Name = Font
                     ? PDFCast<TPDFName>(ResolveObject(Font->FindValueByKeyName("BaseFont", false)))
                     : nullptr;
    if (Name) Result = Name->Value();
    FBaseFontKeys->Add(Key);
    FBaseFontValues->Add(Result);
    return Result;
}

std::u16string TPDFExtractor::ExtractTextW(std::string_view S, int Options) {
    std::u16string Result;
    // Typeset pages hold about one text unit per two or three content bytes.
    // Reserving that much up front spares the repeated copying of a growing
    // result; pages without text never touch the reserved memory.
    Result.reserve(S.size() / 2);
    FontColor = "#000000";
    FResFont =
        PDFCast<TPDFDictionary>(ResolveObject(FResourcesDict->FindValueByKeyName("Font", false)));
    // Other workers' fonts: while one of them analyses a font this page needs, this page's
    // other fonts are analysed here meanwhile.
    struct TPageFonts {
        TPDFFontCollection& FontCol;
        ~TPageFonts() { FontCol.SetPageFonts(nullptr); }
    } PageFonts{*FFontCol};
    FFontCol->SetPageFonts(FResFont);
    TPDFTextInterpreter Interpreter(*this, S, Options, Result);
    try {
        Interpreter.Run();
    } catch (...) {
        Interpreter.ColorText();
        throw;
    }
    Interpreter.ColorText();
    CleanUp(Result);
    // Pages of pictures and drawings keep a small part of what was reserved; callers that
    // hold many pages' texts at once (the workers' chunks) would hold all of it.
    if (Result.capacity() - Result.size() > 4096 && Result.capacity() / 2 > Result.size())
        Result.shrink_to_fit();
    return Result;
}

} // namespace Orvane
