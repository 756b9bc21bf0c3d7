#include "text/TextExtractor.h"

#include "syntax/Limits.h"
#include "text/Bidi.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "syntax/DecimalReader.h"
#include "text/GlyphPlacement.h"
#include "text/PageWords.h"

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
    // strings, arrays and the operators it knows (' " g rg BT ID T* Do BDC EMC). Every
    // other token (operands, names, the other operators: most of a page)
    // only joins the token history.
    for (char A : {'(', '<', '[', '\'', '"', 'g', 'r', 'B', 'E', 'I', 'T', 'D'})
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

// An affine map as content streams write it, [A B C D E F]: the point (x, y) goes to
// (x·A + y·C + E, x·B + y·D + F).
struct TMatrix {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
};

// L applied first, then R.
inline TMatrix Concat(const TMatrix& L, const TMatrix& R) {
    return {L.A * R.A + L.B * R.C,       L.A * R.B + L.B * R.D,
            L.C * R.A + L.D * R.C,       L.C * R.B + L.D * R.D,
            L.E * R.A + L.F * R.C + R.E, L.E * R.B + L.F * R.D + R.F};
}

class TPDFTextInterpreter {
public:
    TPDFTextInterpreter(TPDFExtractor& AExtractor, std::string_view AContent, int AOptions,
                        std::u16string& AResult)
        : FExtractor(AExtractor), FFontCol(*AExtractor.FFontCol), FContent(AContent),
          FPlain(AOptions == 0), FRecords(AOptions == 2), FVisual(AOptions != 2), FResult(AResult) {
        FNoFontWidths.fill(750.0);
        FResources = AExtractor.FResourcesDict;
        FResFont = AExtractor.FResFont;
        FReadForms = AExtractor.FReadForms && AExtractor.FOnStreamContent;
        FGlyphs = AExtractor.FGlyphs;
        if (AExtractor.FHasPageBox) {
            FClip = true;
            FBox = AExtractor.FPageBox;
        }
    }

    void Run() {
        const char* const P = FContent.data();
        const size_t N = FContent.size();
        std::string_view Token;
        // Most of a page is tokens that only join the history: operands, names and the
        // operators nothing here acts on. They are cut and recorded right here, with the
        // position and the history's head in registers, written back only around the tokens
        // that are handled.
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
                // The graphics state operators among them are told apart here: paths (c, and
                // every other operator that starts with it) are the bulk of a drawing, and
                // sending each through the dispatch cost a tenth of a page of notation.
                const size_t Len = Pos - Start;
                if (Len <= 2 && (P[Start] == 'c' || P[Start] == 'q' || P[Start] == 'Q') &&
                    (Len == 1 ? P[Start] != 'c' : P[Start] == 'c' && P[Start + 1] == 'm')) {
                    FHead = Head;
                    GraphicsOperator(P[Start]);
                }
                Head = Head == 0 ? 5 : Head - 1;
                FHistory[static_cast<size_t>(Head)] = std::string_view(P + Start, Len);
                // The white space byte that ended the token needs no second look.
                Pos += (Ends & ccWhite) != 0;
                continue;
            }
            FPos = Pos;
            FHead = Head;
            CutToken(Token);
            if (!(cByteClass[static_cast<uint8_t>(Token[0])] & ccActs) || HandleSafely(Token))
                PushHistory(Token);
            Pos = FPos;
            Head = FHead;
        }
        FPos = Pos;
        FHead = Head;
    }

private:
    // What a one-byte code shows depends only on the font record, and
    // records do not change once analysed: each code is asked of the
    // collection once per font and page, however often the page switches
    // between its fonts.
    enum : uint8_t { ckUnknown, ckUnit, ckText };
    // The text of a code in a slot: at most cSlotUnits units kept there, longer ones asked of
    // the collection each time.
    static constexpr size_t cSlotUnits = 4;
    static constexpr uint8_t cLongText = 0xFF;
    static constexpr size_t cCodeSlots = 512;
    struct TCodeSlot {
        bool Filled;
        uint8_t Length;
        std::array<char16_t, cSlotUnits> Units;
        uint32_t Code;
        double Width;
    };
    struct TCharCache {
        const TPDFFontCollectionData* Font = nullptr;
        std::array<uint8_t, 256> Kind{};
        // The unit itself (ckUnit) or the index into Texts (ckText).
        std::array<char16_t, 256> Unit{};
        std::vector<std::u16string> Texts;
        // The font's widths by code, read in place while the page shows
        // text in it; the record keeps them compact.
        TPDFCharsetWidths Widths;
        // A composite font: the width and text of the codes the page shows, each in the slot
        // its low bits choose (a page shows a few hundred distinct codes of a font, each many
        // times). Made at the font's first composite run.
        std::unique_ptr<std::array<TCodeSlot, cCodeSlots>> Slots;
    };

    // --- tokens -------------------------------------------------------------

    // The next token as a view into the content; false when no byte is left.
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

    // The bytes of a string token, decoded into Scratch when they need decoding.
    std::string_view StringBytes(std::string_view Token, bool Escaped, std::string& Scratch) {
        if (Token[0] == '(' && !Escaped) return LiteralBody(Token);
        if (Token[0] == '(')
            TPDFStructure::DecodeString(Token, Scratch);
        else
            TPDFStructure::DecodeHex(Token, Scratch);
        return Scratch;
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
    // The six operands of cm and Tm, h5 first.
    TMatrix MatrixOperands() const { return {V(5), V(4), V(3), V(2), V(1), V(0)}; }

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
        if (C == '(' || C == '<') {
            FLastView = StringBytes(Token, FEscaped, FLastString);
            return true;
        }
        if (C == '[') return ReadArray(Token);
        if (Token.size() == 1) {
            switch (C) {
            case '"':
                // aw ac string ": the spacing first, then as the apostrophe.
                FWordSpacing = IsNum(2) ? V(2) : 0;
                FCharSpacing = IsNum(1) ? V(1) : 0;
                [[fallthrough]];
            case '\'':
                NextLine();
                if (FPlain && !EndsWithLineBreak(FResult)) AppendCRLF(FResult);
                return ShowLastString();
            case 'g': {
                const double Gray = V(0);
                return SetFontColor(Gray, Gray, Gray);
            }
            default: return true;
            }
        }
        if (Token.size() == 3 && FGlyphs) {
            MarkedContent(Token);
            return true;
        }
        if (Token.size() != 2) return true;
        switch (C) {
        case 'r':
            if (Token[1] == 'g') return SetFontColor(V(0), V(1), V(2));
            return true;
        case 'B':
            if (Token[1] == 'T') {
                FTm = FTlm = TMatrix();
                FFrameDirty = true;
                FMove = TMove::Other;
            }
            return true;
        case 'I':
            if (Token[1] == 'D') SkipInlineImage();
            return true;
        case 'D':
            if (Token[1] == 'o' && FReadForms) DrawXObject();
            return true;
        case 'T': break;
        default: return true;
        }
        switch (Token[1]) {
        case 'f': return SelectFont();
        case 'J': return ShowArrayText();
        case 'j': return ShowLastString();
        case 'L': FLeading = IsNum(0) ? V(0) : 0; return true;
        case 'w': FWordSpacing = IsNum(0) ? V(0) : 0; return true;
        case 'c': FCharSpacing = IsNum(0) ? V(0) : 0; return true;
        case 'z': FHScale = IsNum(0) ? V(0) / 100 : 1; return true;
        case 's': FRise = IsNum(0) ? V(0) : 0; return true;
        case 'm':
            FTm = FTlm = MatrixOperands();
            FFrameDirty = true;
            FMove = TMove::Tm;
            return true;
        case 'd': MoveLine(V(1), V(0)); return true;
        case 'D':
            FLeading = IsNum(0) ? -V(0) : 0;
            MoveLine(V(1), V(0));
            return true;
        case '*':
            NextLine();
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

    // q, Q and cm. A failure (no memory for a saved state) fails the page, as anywhere.
    void GraphicsOperator(char Op) {
        if (Op == 'q') {
            SaveState();
        } else if (Op == 'Q') {
            RestoreState();
        } else {
            FCTM = Concat(MatrixOperands(), FCTM);
            FFrameDirty = true;
        }
    }

    // --- forms and annotations ---------------------------------------------------

    // A value, resolved when it is a reference.
    TPDFObject* Resolved(TPDFObject* Obj) const { return FExtractor.ResolveObject(Obj); }
    template <class T> T* ValueOf(const TPDFDictionary* Dict, std::string_view Key) const {
        return Dict ? PDFCast<T>(Resolved(Dict->FindValueByKeyName(Key, false))) : nullptr;
    }
    // N numbers of an array, false when it has not exactly N numbers.
    template <size_t N> bool Numbers(const TPDFArray* Array, std::array<double, N>& Out) const {
        if (!Array || Array->Count() != static_cast<int>(N)) return false;
        for (size_t I = 0; I < N; ++I) {
            auto* Number = PDFCast<TPDFNumeric>(Resolved(Array->GetItem(static_cast<int>(I))));
            if (!Number) return false;
            Out[I] = Number->AsDouble();
            if (!std::isfinite(Out[I])) return false;
        }
        return true;
    }

    // /Name Do: a form XObject's content runs where it is drawn; images and everything else
    // are passed over without being decoded.
    void DrawXObject() {
        const std::string_view Name = H(0);
        if (Name.size() < 2 || Name[0] != '/') return;
        auto* XObjects = ValueOf<TPDFDictionary>(FResources, "XObject");
        if (!XObjects) return;
        auto* Ref = PDFCast<TPDFIndRef>(XObjects->FindValueByKeyName(Name.substr(1), false));
        if (!Ref) return;
        DrawForm(Ref, nullptr);
    }

    // Runs the form Ref names, its Matrix composed with the CTM (or, with Placement, with
    // that matrix instead of the form's own), inside a q/Q of its own. A form already being
    // drawn further up the chain, a chain too deep, or a page past its budget draws nothing.
    void DrawForm(TPDFIndRef* Ref, const TMatrix* Placement) {
        if (std::find(FFormChain.begin(), FFormChain.end(), Ref->ObjNum) != FFormChain.end())
            return;
        if (FFormChain.size() >= static_cast<size_t>(cMaxFormDepth)) return;
        if (!FFormContents.contains(Ref->ObjNum)) {
            // An image is passed over without being read; what it is is asked once per page.
            auto Known = FNotForms.find(Ref->ObjNum);
            if (Known == FNotForms.end())
                Known = FNotForms
                            .emplace(Ref->ObjNum,
                                     FExtractor.FOnIsImage && FExtractor.FOnIsImage(Ref))
                            .first;
            if (Known->second) return;
        }
        auto* Stream = PDFCast<TPDFStream>(Resolved(Ref));
        if (!Stream || !Stream->Dictionary()) return;
        TPDFDictionary* Dict = Stream->Dictionary();
        auto* Subtype = ValueOf<TPDFName>(Dict, "Subtype");
        if (!Subtype || Subtype->Value() != "Form") return;
        // A form drawn many times on a page is decoded once.
        auto It = FFormContents.find(Ref->ObjNum);
        if (It == FFormContents.end())
            It = FFormContents.emplace(Ref->ObjNum, FExtractor.FOnStreamContent(Stream, Ref)).first;
        const std::string& Content = It->second;
        // Drawings (map tiles, plots) are forms of nothing but paths: a form that shows no
        // text and draws no other XObject cannot add to the page's text, and is not run.
        if (!MayShowText(Content)) return;
        FFormBudget -= std::max<int64_t>(cMinFormCost, static_cast<int64_t>(Content.size()));
        if (FFormBudget < 0) return;
        TMatrix Matrix;
        if (Placement) {
            Matrix = *Placement;
        } else if (std::array<double, 6> M; Numbers(ValueOf<TPDFArray>(Dict, "Matrix"), M)) {
            Matrix = {M[0], M[1], M[2], M[3], M[4], M[5]};
        }
        // Older files leave the resources to the page that draws the form.
        TPDFDictionary* Resources = ValueOf<TPDFDictionary>(Dict, "Resources");
        if (!Resources) Resources = FResources;
        RunForm(Content, Matrix, Resources, Ref->ObjNum);
    }

    // Whether content holds an operator that shows text (Tj TJ ' ") or draws an XObject (Do),
    // as bytes anywhere (inside strings and image data too: a false yes only costs the run).
    static bool MayShowText(std::string_view Content) {
        const char* P = Content.data();
        const char* const End = P + Content.size();
        while (P < End) {
            const char C = *P++;
            if (C == '\'' || C == '"') return true;
            if (P < End && ((C == 'T' && (*P == 'j' || *P == 'J')) || (C == 'D' && *P == 'o')))
                return true;
        }
        return false;
    }

    void RunForm(std::string_view Content, const TMatrix& Matrix, TPDFDictionary* Resources,
                 int ObjNum) {
        SaveState();
        FFormChain.push_back(ObjNum);
        // Everything the form's content changes that is not part of the graphics state, put
        // back however the form ends.
        struct TScope {
            TPDFTextInterpreter& I;
            std::string_view Content;
            size_t Pos;
            int Head;
            std::array<std::string_view, 6> History;
            std::vector<TArrayItem> Items;
            TMatrix Tm, Tlm;
            TMove Move;
            TPDFDictionary* Resources;
            TPDFDictionary* ResFont;
            std::array<TFontRef, 8> FontRefs;
            size_t FontRefCount, FontRefNext;
            // The depth with the form's own q, and the floor before the form began.
            int SaveFloor;
            int FloorBefore;
            ~TScope() {
                try {
                    Restore();
                } catch (...) {
                    // Only memory can run out here; the page has failed by then anyway.
                }
            }
            void Restore() {
                I.FContent = Content;
                I.FPos = Pos;
                I.FHead = Head;
                I.FHistory = History;
                I.FArrayItems = std::move(Items);
                I.FTm = Tm;
                I.FTlm = Tlm;
                I.FMove = Move;
                I.FResources = Resources;
                I.FResFont = ResFont;
                I.FFontRefs = FontRefs;
                I.FFontRefCount = FontRefCount;
                I.FFontRefNext = FontRefNext;
                I.FLastView = {};
                I.FFormChain.pop_back();
                // Saves the form left open end with it, and then its own q.
                I.FSaveFloor = FloorBefore;
                while (I.FSaveDepth >= SaveFloor) I.RestoreState();
            }
        } Scope{*this,     FContent,  FPos,      FHead,           FHistory,
                std::move(FArrayItems), FTm,    FTlm,            FMove,
                FResources, FResFont,  FFontRefs, FFontRefCount,   FFontRefNext,
                FSaveDepth, FSaveFloor};
        FSaveFloor = FSaveDepth;
        FCTM = Concat(Matrix, FCTM);
        FFrameDirty = true;
        FContent = Content;
        FPos = 0;
        FHead = 0;
        FHistory = {};
        FArrayItems.clear();
        FLastView = {};
        FResources = Resources;
        FResFont = ValueOf<TPDFDictionary>(Resources, "Font");
        FFontRefCount = FFontRefNext = 0;
        Run();
    }

public:
    // After the page's content: the normal appearance of each annotation that is shown,
    // placed on its rectangle.
    void DrawAnnotations(TPDFDictionary* Page) {
        if (!FReadForms || !Page) return;
        auto* Annots = ValueOf<TPDFArray>(Page, "Annots");
        if (!Annots) return;
        // The page's content may leave its graphics state anywhere.
        while (FSaveDepth > 0) RestoreState();
        FCTM = TMatrix();
        FFrameDirty = true;
        for (int K = 0; K < Annots->Count(); ++K) {
            try {
                TPDFObject* Item = Annots->GetItem(K);
                // Only an annotation with an appearance draws anything.
                if (auto* Ref = PDFCast<TPDFIndRef>(Item);
                    Ref && FExtractor.FOnMayHold && !FExtractor.FOnMayHold(Ref, "/AP"))
                    continue;
                DrawAnnotation(PDFCast<TPDFDictionary>(Resolved(Item)));
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                // A damaged annotation loses its own text only.
            }
        }
    }

private:
    void DrawAnnotation(TPDFDictionary* Annot) {
        if (!Annot) return;
        if (auto* Subtype = ValueOf<TPDFName>(Annot, "Subtype"); Subtype && Subtype->Value() == "Popup")
            return;
        // Hidden (2) and NoView (32) annotations are not shown.
        if (auto* Flags = ValueOf<TPDFNumeric>(Annot, "F"); Flags && (Flags->AsInteger() & (2 | 32)))
            return;
        auto* AP = ValueOf<TPDFDictionary>(Annot, "AP");
        if (!AP) return;
        TPDFObject* Normal = AP->FindValueByKeyName("N", false);
        if (auto* States = PDFCast<TPDFDictionary>(Resolved(Normal))) {
            // One appearance per state: the annotation's AS picks it.
            auto* State = ValueOf<TPDFName>(Annot, "AS");
            if (!State) return;
            Normal = States->FindValueByKeyName(State->Value(), false);
        }
        auto* Ref = PDFCast<TPDFIndRef>(Normal);
        if (!Ref) return;
        auto* Stream = PDFCast<TPDFStream>(Resolved(Ref));
        if (!Stream || !Stream->Dictionary()) return;
        std::array<double, 4> Rect, Box;
        if (!Numbers(ValueOf<TPDFArray>(Annot, "Rect"), Rect)) return;
        if (!Numbers(ValueOf<TPDFArray>(Stream->Dictionary(), "BBox"), Box)) return;
        TMatrix Matrix;
        if (std::array<double, 6> M; Numbers(ValueOf<TPDFArray>(Stream->Dictionary(), "Matrix"), M))
            Matrix = {M[0], M[1], M[2], M[3], M[4], M[5]};
        // The box as the appearance's matrix turns it, then scaled and moved onto Rect.
        double X0 = INFINITY, Y0 = INFINITY, X1 = -INFINITY, Y1 = -INFINITY;
        for (const auto& [BX, BY] : {std::pair{Box[0], Box[1]}, std::pair{Box[2], Box[1]},
                                     std::pair{Box[0], Box[3]}, std::pair{Box[2], Box[3]}}) {
            const double X = BX * Matrix.A + BY * Matrix.C + Matrix.E;
            const double Y = BX * Matrix.B + BY * Matrix.D + Matrix.F;
            X0 = std::min(X0, X);
            X1 = std::max(X1, X);
            Y0 = std::min(Y0, Y);
            Y1 = std::max(Y1, Y);
        }
        const double RX0 = std::min(Rect[0], Rect[2]), RX1 = std::max(Rect[0], Rect[2]);
        const double RY0 = std::min(Rect[1], Rect[3]), RY1 = std::max(Rect[1], Rect[3]);
        if (!(X1 - X0 > 1e-9) || !(Y1 - Y0 > 1e-9)) return;
        const double SX = (RX1 - RX0) / (X1 - X0), SY = (RY1 - RY0) / (Y1 - Y0);
        const TMatrix Fit{SX, 0, 0, SY, RX0 - X0 * SX, RY0 - Y0 * SY};
        const TMatrix Placement = Concat(Matrix, Fit);
        DrawForm(Ref, &Placement);
    }

    // --- positioning ----------------------------------------------------------

    // Td: the next line starts at (X, Y) from the start of this one, in text space.
    void MoveLine(double X, double Y) {
        FTlm.E += X * FTlm.A + Y * FTlm.C;
        FTlm.F += X * FTlm.B + Y * FTlm.D;
        FTm = FTlm;
        FMove = TMove::Td;
    }
    // T*: the next line, one leading down.
    void NextLine() {
        MoveLine(0, -FLeading);
        FMove = TMove::Other;
    }

    // q: the graphics state that text depends on. Beyond the depth bound only the count
    // goes on, so every Q still finds its own q.
    void SaveState() {
        if (FSaveDepth++ >= cMaxGraphicsStateDepth) return;
        FSaved.push_back({FCTM, FSize, FCharSpacing, FWordSpacing, FHScale, FLeading, FRise,
                          FFontCol.FoundFontData(), FRecordFontName});
    }
    // Q: back to the state of the matching q; a Q without one changes nothing.
    void RestoreState() {
        // A form cannot restore what was saved before it began.
        if (FSaveDepth <= FSaveFloor) return;
        if (FSaveDepth-- > cMaxGraphicsStateDepth) return;
        TSavedState& S = FSaved.back();
        FCTM = S.CTM;
        FSize = S.Size;
        FCharSpacing = S.CharSpacing;
        FWordSpacing = S.WordSpacing;
        FHScale = S.HScale;
        FLeading = S.Leading;
        FRise = S.Rise;
        if (S.Font && S.Font != FFontCol.FoundFontData()) {
            FFontCol.FastGetFontData(S.Font->ObjNum);
            if (FFontCol.FoundFontData()) UseFont(FFontCol.FoundFontData());
        }
        FRecordFontName = std::move(S.RecordFontName);
        FSaved.pop_back();
        FFrameDirty = true;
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
    TPDFObject* FindFontRef(std::string_view Key) {
        for (size_t I = 0; I < FFontRefCount; ++I)
            if (FFontRefs[I].Key == Key) return FFontRefs[I].Ref;
        TPDFObject* Ref = TPDFExtractor::FindFontRef(FResFont, Key);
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
        TPDFObject* Ref = FindFontRef(Key);
        if (!Ref) return false;
        // Raises when the analysis fails; the collection then keeps its
        // current font and so do we.
        FFontCol.GetFontDataOf(Ref);
        const TPDFFontCollectionData* Data = FFontCol.FoundFontData();
        if (!Data) return false;
        FSize = IsNum(0) ? V(0) : 12.0;
        FFrameDirty = true;
        UseFont(Data);
        // Committed only now: records after a failed Tf still come from the
        // font that is really current.
        if (FRecords) FRecordFontName = std::move(RecordName);
        return true;
    }

    void UseFont(const TPDFFontCollectionData* Data) {
        TCharCache& Cache = CacheFor(Data);
        // Records do not change once analysed: their widths are spread out
        // once per font and page, not at every selection.
        FWidths = &Cache.Widths;
        FVertical = Data->IsComposite && Data->CIDEncoding.size() > 2 &&
                    Data->CIDEncoding.ends_with("-V");
    }

    // --- geometry ----------------------------------------------------------------

    // The text space as the page sees it: the linear part of the text matrix times the
    // current transformation, the direction of the baseline and the size of an em across it.
    // Made again only when a matrix or the font size changed, not for every string.
    void UpdateFrame() {
        if (!FFrameDirty) return;
        FFrameDirty = false;
        FMA = FTm.A * FCTM.A + FTm.B * FCTM.C;
        FMB = FTm.A * FCTM.B + FTm.B * FCTM.D;
        FMC = FTm.C * FCTM.A + FTm.D * FCTM.C;
        FMD = FTm.C * FCTM.B + FTm.D * FCTM.D;
        const double Row = std::hypot(FMA, FMB);
        if (!(Row > 1e-9) || !std::isfinite(Row)) {
            // A degenerate matrix draws nothing one could measure a gap on.
            FUx = 1;
            FUy = 0;
            FEm = 0;
            FRowLen = 0;
            FPlace.SetFrame(FUx, FUy, FEm);
            return;
        }
        FUx = FMA / Row;
        FUy = FMB / Row;
        FRowLen = Row;
        FEm = std::fabs(FSize * (FMA * FMD - FMB * FMC) / Row);
        if (!std::isfinite(FEm)) FEm = 0;
        FPlace.SetFrame(FUx, FUy, FEm);
    }

    // Where text space (X, Y) of the current text matrix lies on the page.
    void PagePoint(double X, double Y, double& PX, double& PY) const {
        const double E = FTm.E * FCTM.A + FTm.F * FCTM.C + FCTM.E;
        const double F = FTm.E * FCTM.B + FTm.F * FCTM.D + FCTM.F;
        PX = X * FMA + Y * FMC + E;
        PY = X * FMB + Y * FMD + F;
    }

    bool InBox(double X, double Y) const {
        return X >= FBox[0] && X <= FBox[2] && Y >= FBox[1] && Y <= FBox[3];
    }

    // What goes between the text already there and a glyph whose origin is (X, Y) and whose
    // end is (EX, EY): nothing, a space or line breaks, from where the previous glyph ended.
    // With Breaks false (the records) only spaces are written; with SpaceAhead (the glyph
    // shows a space itself) only line breaks. The text written next goes through PlaceText.
    void Separate(double X, double Y, double EX, double EY, bool Breaks, bool SpaceAhead,
                  std::u16string& Out) {
        if (!FPlain) {
            FPlace.Separate(X, Y, Breaks, SpaceAhead, FMove == TMove::Tm, Out);
            return;
        }
        // A glyph whose text never came (its decoding failed) leaves nothing to place.
        FLeftward = false;
        if (!FPlace.HasLast() || (Breaks && EndsWithLineBreak(Out))) {
            StartWord(X, Y, Out, true);
            return;
        }
        const double Em = FPlace.LastEm();
        const double LastX = FPlace.LastX(), LastY = FPlace.LastY();
        const double LastUx = FPlace.LastUx(), LastUy = FPlace.LastUy();
        if (!(Em > 0)) return;
        const double DX = X - LastX, DY = Y - LastY;
        const double Along = DX * LastUx + DY * LastUy;
        const double Across = LastUx * DY - LastUy * DX;
        const bool SameDirection = FUx * LastUx + FUy * LastUy > 0.95;
        const bool Shifted = std::fabs(Across) > cLineShift * std::max(Em, FEm);
        if (Shifted || !SameDirection || Along < -cBackJump * Em) {
            if (!Breaks) {
                if (!SpaceAhead && (Out.empty() || Out.back() != u' ')) Out.push_back(u' ');
                return;
            }
            // A jump back on the same baseline to just left of the word before: right-to-left
            // text drawn in reading order. Whether it is (the text decides) is known once the
            // glyph's text is written, so the break waits for PlaceText.
            // Only plain text is built leftwards: the other outputs are no lines.
            if (FPlain && !Shifted && SameDirection) {
                const double Left = (FWordX - EX) * LastUx + (FWordY - EY) * LastUy;
                if (Left >= -cBackJump * Em && Out.size() - FWordStart <= cMaxLeftwardLine) {
                    FLeftward = true;
                    FLeftGap = Left > cWordGap * Em;
                    FLeftX = X;
                    FLeftY = Y;
                    return;
                }
            }
            AppendCRLF(Out);
            const double Gap = cParagraphGap * std::max(Em, FEm);
            // A positioning by the text matrix counts both ways, a line move only upwards
            // (a new column or block), as the breaks were always judged.
            if (FMove == TMove::Tm ? std::fabs(Across) >= Gap : Across >= Gap) AppendCRLF(Out);
            StartWord(X, Y, Out, true);
            return;
        }
        if (FInsert != cNoInsert && Breaks) [[unlikely]] {
            // In a line that grew leftwards: right of all of it the line goes on at its end,
            // else the glyph follows the one before it where that one went.
            const double Right = X * LastUx + Y * LastUy - FLineRight;
            if (Right >= -cBackJump * Em) {
                FInsert = cNoInsert;
                if (Right > cWordGap * Em && !SpaceAhead && Out.back() != u' ') Out.push_back(u' ');
                StartWord(X, Y, Out, false);
            } else if (Along > cWordGap * Em) {
                if (!SpaceAhead && Out[FInsert - 1] != u' ') Out.insert(FInsert++, 1, u' ');
                StartWord(X, Y, Out, false);
            }
            return;
        }
        if (Along > cWordGap * Em) {
            if (!SpaceAhead && !Out.empty() && Out.back() != u' ') Out.push_back(u' ');
            FWordX = X;
            FWordY = Y;
            FWordStart = Out.size();
        }
    }

    // A word (or a line, when NewLine) begins with the glyph at (X, Y), written next. Kept for
    // every output: only plain text reads it.
    void StartWord(double X, double Y, const std::u16string& Out, bool NewLine) {
        if (NewLine) FInsert = cNoInsert;
        FWordX = X;
        FWordY = Y;
        FWordStart = FInsert != cNoInsert ? FInsert : Out.size();
    }

    // Puts the text written since Before where Separate placed it: at the end of the line, in
    // front of the word it was drawn left of, or after the glyph before it in a line that
    // grows leftwards. Plain text only.
    [[gnu::always_inline]] void PlaceText(std::u16string& Out, size_t Before) {
        if (FLeftward || FInsert != cNoInsert) PlaceTextLeftwards(Out, Before);
    }

    void PlaceTextLeftwards(std::u16string& Out, size_t Before) {
        if (FLeftward) {
            FLeftward = false;
            const std::u16string_view Added(Out.data() + Before, Out.size() - Before);
            const std::u16string_view Word(Out.data() + FWordStart,
                                           std::min<size_t>(Before - FWordStart, 8));
            if (Added.empty() || !(HasRightToLeft(Added) || HasRightToLeft(Word))) {
                // Text of any other script drawn back there starts a line, as it always did.
                Out.insert(Before, u"\r\n");
                StartWord(FLeftX, FLeftY, Out, true);
                FWordStart = Before + 2;
                return;
            }
            // The line is kept as the page shows it, left to right; its right end is where
            // the last glyph ended before it began to grow leftwards.
            const size_t Length = Added.size();
            // A space drawn first and then overprinted (some producers start every run with
            // one) is not where the text to its left has to end.
            const bool Blank = Added.find_first_not_of(u' ') == std::u16string_view::npos;
            const size_t At = FWordStart;
            if (FInsert == cNoInsert) {
                FLineRight = FPlace.LastX() * FPlace.LastUx() + FPlace.LastY() * FPlace.LastUy();
                // The glyph before was the line's first, drawn in reading order with the
                // points that follow it: in visual order they stand in front of it.
                BaseMarksToVisual(Out, At, Before);
            }
            std::rotate(Out.begin() + static_cast<std::ptrdiff_t>(At),
                        Out.begin() + static_cast<std::ptrdiff_t>(Before), Out.end());
            const size_t Next = At + Length;
            if (FLeftGap && Next < Out.size() && Out[Next - 1] != u' ' && Out[Next] != u' ')
                Out.insert(Next, 1, u' ');
            FInsert = Next;
            FGlyphStart = At;
            if (!Blank) {
                FWordX = FLeftX;
                FWordY = FLeftY;
            }
            return;
        }
        if (FInsert != cNoInsert && Out.size() > Before) {
            std::rotate(Out.begin() + static_cast<std::ptrdiff_t>(FInsert),
                        Out.begin() + static_cast<std::ptrdiff_t>(Before), Out.end());
            FGlyphStart = FInsert;
            FInsert += Out.size() - Before;
        }
    }

    // Out[From, To) as one letter and the points after it: turned round.
    static void BaseMarksToVisual(std::u16string& Out, size_t From, size_t To) {
        if (To - From < 2 || IsMarkText(std::u16string_view(Out.data() + From, 1)) ||
            !IsMarkText(std::u16string_view(Out.data() + From + 1, To - From - 1)))
            return;
        std::reverse(Out.begin() + static_cast<std::ptrdiff_t>(From),
                     Out.begin() + static_cast<std::ptrdiff_t>(To));
    }

    // --- showing text ---------------------------------------------------------

    // Shows Bytes in the current font where the text matrix stands and moves the text
    // matrix past them. False when no font is current.
    bool ShowRun(std::string_view Bytes, bool Breaks, std::u16string& Out) {
        const TPDFFontCollectionData* Font = FFontCol.FoundFontData();
        if (!Font) return false;
        if (Bytes.empty()) return true;
        UpdateFrame();
        double SX, SY;
        PagePoint(0, FRise, SX, SY);
        if (Font->IsComposite || FVertical || FGlyphs)
            return ShowGlyphs(Font, Bytes, SX, SY, Breaks, Out);

        // A simple font written across: the common case, in one pass over the widths.
        const auto& W = *FWidths;
        double Sum = 0;
        size_t Spaces = 0;
        for (char B : Bytes) {
            const auto Code = static_cast<uint8_t>(B);
            Sum += W[Code];
            Spaces += Code == 32;
        }
        const auto Last = static_cast<uint8_t>(Bytes.back());
        const double Advance = (Sum / 1000 * FSize + FCharSpacing * double(Bytes.size()) +
                                FWordSpacing * double(Spaces)) *
                               FHScale;
        const double Trailing = (FCharSpacing + (Last == 32 ? FWordSpacing : 0)) * FHScale;
        const double Threshold = cWordGap * FEm;
        // Letters spaced wider than a word gap are words of their own, each: glyph by glyph.
        const bool Spaced = FCharSpacing * FHScale * FRowLen > Threshold ||
                            (Spaces && FWordSpacing * FHScale * FRowLen > Threshold);
        const double LastOrigin =
            Advance - Trailing - W[Last] / 1000 * FSize * FHScale;
        if (FClip) {
            const double LX = SX + LastOrigin * FMA, LY = SY + LastOrigin * FMB;
            const bool FirstIn = InBox(SX, SY), LastIn = InBox(LX, LY);
            if (!FirstIn || !LastIn) {
                const bool AllOut = (SX < FBox[0] && LX < FBox[0]) ||
                                    (SX > FBox[2] && LX > FBox[2]) ||
                                    (SY < FBox[1] && LY < FBox[1]) ||
                                    (SY > FBox[3] && LY > FBox[3]);
                if (!AllOut) return ShowGlyphs(Font, Bytes, SX, SY, Breaks, Out);
                Advance1D(Advance);
                return true;
            }
        }
        if (Spaced) return ShowGlyphs(Font, Bytes, SX, SY, Breaks, Out);
        const double FirstWidth = W[static_cast<uint8_t>(Bytes[0])] / 1000 * FSize * FHScale *
                                  FRowLen;
        if (FPlace.IsOverprint(Font, Bytes, SX, SY, FirstWidth)) {
            Advance1D(Advance);
            return true;
        }
        FPlace.MarkRun(Font, Bytes, SX, SY, FContent);
        TCharCache& Cache = CacheFor(Font);
        const auto First = static_cast<uint8_t>(Bytes[0]);
        if (Cache.Kind[First] == ckUnknown) CacheChar(Cache, First);
        const bool SpaceAhead = Cache.Kind[First] == ckUnit
                                    ? Cache.Unit[First] == u' '
                                    : Cache.Texts[Cache.Unit[First]].starts_with(u' ');
        const double End = Advance - Trailing;
        const double EX = SX + End * FMA, EY = SY + End * FMB;
        Separate(SX, SY, EX, EY, Breaks, SpaceAhead, Out);
        const size_t Before = Out.size();
        DecodeSimple(Cache, Bytes, Out);
        if (FPlain) PlaceText(Out, Before);
        if (Out.size() != Before) FPlace.SetLast(EX, EY);
        Advance1D(Advance);
        return true;
    }

    // Moves the text matrix along the writing direction.
    void Advance1D(double Distance) {
        if (FVertical) {
            FTm.E += Distance * FTm.C;
            FTm.F += Distance * FTm.D;
        } else {
            FTm.E += Distance * FTm.A;
            FTm.F += Distance * FTm.B;
        }
    }

    // Glyph by glyph: composite and vertical fonts, letter-spaced text, and runs that the
    // page's edge cuts. Every glyph is placed, judged against the previous one, and written
    // when its origin lies on the page.
    bool ShowGlyphs(const TPDFFontCollectionData* Font, std::string_view Bytes, double SX,
                    double SY, bool Breaks, std::u16string& Out) {
        const bool Composite = Font->IsComposite;
        if (Composite) {
            FFontCol.GetCodeList(Bytes, FCodes);
        } else {
            FCodes.assign(Bytes.begin(), Bytes.end());
            for (size_t I = 0; I < Bytes.size(); ++I) FCodes[I] = static_cast<uint8_t>(Bytes[I]);
        }
        const bool OneByteCodes = !Composite || Font->SingleByteCMap;
        TCharCache& Cache = CacheFor(Font);
        if (Composite && !Cache.Slots) {
            Cache.Slots = std::make_unique_for_overwrite<std::array<TCodeSlot, cCodeSlots>>();
            for (TCodeSlot& Slot : *Cache.Slots) Slot.Filled = false;
        }
        double FirstWidth = 0;
        if (!FCodes.empty()) {
            const double Width =
                Composite ? CodeSlot(Cache, Font, FCodes[0]).Width : GlyphWidth(Font, FCodes[0]);
            FirstWidth = Width / 1000 * FSize * FHScale * FRowLen;
        }
        const bool Over = FPlace.IsOverprint(Font, Bytes, SX, SY, FirstWidth);
        if (!Over) FPlace.MarkRun(Font, Bytes, SX, SY, FContent);
        bool FirstSeparated = false;
        if (Composite && !OneByteCodes && FPlain && !FGlyphs && !FVertical && !Over &&
            FInsert == cNoInsert && FCodes.size() > 1) {
            const TWholeRun Whole = ShowWholeRun(Cache, Font, SX, SY, Breaks, Out);
            if (Whole == TWholeRun::Done) return true;
            FirstSeparated = Whole == TWholeRun::FirstSeparated;
        }
        double Pos = 0;
        for (uint32_t Code : FCodes) {
            const TCodeSlot* Slot = Composite ? &CodeSlot(Cache, Font, Code) : nullptr;
            const double Width = Slot ? Slot->Width : GlyphWidth(Font, Code);
            const double Spacing =
                FCharSpacing + (OneByteCodes && Code == 32 ? FWordSpacing : 0.0);
            double Step, OX, OY, EX, EY;
            if (FVertical) {
                Step = Font->DW2_w1 / 1000.0 * FSize + Spacing;
                OX = SX + Pos * FMC;
                OY = SY + Pos * FMD;
                const double Across = Width / 1000 * FSize;
                EX = OX + Across * FMA;
                EY = OY + Across * FMB;
            } else {
                const double Glyph = Width / 1000 * FSize * FHScale;
                Step = Glyph + Spacing * FHScale;
                OX = SX + Pos * FMA;
                OY = SY + Pos * FMB;
                EX = OX + Glyph * FMA;
                EY = OY + Glyph * FMB;
            }
            Pos += Step;
            if (Over || (FClip && !InBox(OX, OY))) continue;
            std::u16string_view Text;
            if (Slot && Slot->Length != cLongText) {
                Text = std::u16string_view(Slot->Units.data(), Slot->Length);
            } else {
                FGlyph.clear();
                if (Slot) {
                    AppendText(FFontCol.GetWideMap(Code), FGlyph);
                    if (FVisual) GlyphTextToVisual(FGlyph);
                } else {
                    AppendCode(Cache, static_cast<uint8_t>(Code), FGlyph);
                }
                Text = FGlyph;
            }
            if (Text.empty()) continue;
            if (FPlain && FInsert != cNoInsert && IsMarkText(Text) && !EndsWithLineBreak(Out)) {
                // A point or vowel sign drawn after its letter in a line drawn leftwards goes
                // in front of it, as it stands in the visual order the line is kept in. The
                // letter stays the one the next glyph is judged against.
                Out.insert(FGlyphStart, Text);
                FInsert += Text.size();
                continue;
            }
            // Placing glyphs only (no text is kept), nothing goes between them.
            if (FirstSeparated)
                FirstSeparated = false;
            else if (FPlain || FRecords)
                Separate(OX, OY, EX, EY, Breaks, Text[0] == u' ', Out);
            const size_t Before = Out.size();
            Out += Text;
            if (FPlain) PlaceText(Out, Before);
            FPlace.SetLast(EX, EY);
            if (FGlyphs) PlaceGlyph(OX, OY, EX, EY, Step, Text);
        }
        Advance1D(Pos);
        return true;
    }

    // A run of a composite font written across, shown as one piece as a simple font's run
    // is: one separator in front of it and its text appended whole. That is what glyph by
    // glyph gives wherever no glyph inside the run can be judged apart from the one before
    // it: the pen moves on between glyphs by the character spacing alone, well inside the
    // word gap and the jump back; every glyph has text of its own of a few units (an empty
    // one would widen the gap after it) and lies on the page. Positions are worked out as
    // glyph by glyph works them out, to the last bit. FirstSeparated: the first glyph's
    // separator turned the line leftwards; it is written, and the rest goes glyph by glyph.
    enum class TWholeRun { No, Done, FirstSeparated };
    TWholeRun ShowWholeRun(TCharCache& Cache, const TPDFFontCollectionData* Font, double SX,
                           double SY, bool Breaks, std::u16string& Out) {
        const double Gap = FCharSpacing * FHScale * FRowLen;
        if (!(FEm > 0) || !(Gap <= 0.5 * cWordGap * FEm) || !(Gap >= -0.5 * cBackJump * FEm))
            return TWholeRun::No;
        double Pos = 0, FirstGlyph = 0, LastPos = 0, LastGlyph = 0;
        // The text is gathered as the run is measured: a later code may take an earlier
        // one's slot.
        FRunText.resize(FCodes.size() * cSlotUnits);
        char16_t* const Text = FRunText.data();
        size_t Units = 0;
        for (size_t I = 0; I < FCodes.size(); ++I) {
            const TCodeSlot& Slot = CodeSlot(Cache, Font, FCodes[I]);
            if (Slot.Length == 0 || Slot.Length == cLongText) return TWholeRun::No;
            const double Glyph = Slot.Width / 1000 * FSize * FHScale;
            if (FClip && !InBox(SX + Pos * FMA, SY + Pos * FMB)) return TWholeRun::No;
            for (uint8_t K = 0; K < Slot.Length; ++K) Text[Units++] = Slot.Units[K];
            if (I == 0) FirstGlyph = Glyph;
            LastPos = Pos;
            LastGlyph = Glyph;
            Pos += Glyph + FCharSpacing * FHScale;
        }
        // The glyph's text decides whether it brings its own space.
        Separate(SX, SY, SX + FirstGlyph * FMA, SY + FirstGlyph * FMB, Breaks, Text[0] == u' ',
                 Out);
        if (FLeftward) return TWholeRun::FirstSeparated;
        Out.append(Text, Units);
        const double OX = SX + LastPos * FMA, OY = SY + LastPos * FMB;
        FPlace.SetLast(OX + LastGlyph * FMA, OY + LastGlyph * FMB);
        Advance1D(Pos);
        return TWholeRun::Done;
    }

    // The slot of a code of the current composite font, filled on first use.
    [[gnu::always_inline]] TCodeSlot& CodeSlot(TCharCache& Cache,
                                               const TPDFFontCollectionData* Font, uint32_t Code) {
        TCodeSlot& Slot = (*Cache.Slots)[(Code ^ (Code >> 9)) & (cCodeSlots - 1)];
        if (Slot.Filled && Slot.Code == Code) [[likely]]
            return Slot;
        FillCodeSlot(Slot, Font, Code);
        return Slot;
    }

    [[gnu::noinline]] void FillCodeSlot(TCodeSlot& Slot, const TPDFFontCollectionData* Font,
                                        uint32_t Code) {
        const double Width = GlyphWidth(Font, Code);
        FGlyph.clear();
        AppendText(FFontCol.GetWideMap(Code), FGlyph);
        if (FVisual) GlyphTextToVisual(FGlyph);
        Slot.Filled = true;
        Slot.Code = Code;
        Slot.Width = Width;
        if (FGlyph.size() <= cSlotUnits) {
            Slot.Length = static_cast<uint8_t>(FGlyph.size());
            std::copy(FGlyph.begin(), FGlyph.end(), Slot.Units.begin());
        } else {
            Slot.Length = cLongText;
        }
    }

    // The glyph just written, for reading order and layout: its origin, where it ends and the
    // direction the pen moves in (down a column for vertical writing, where the glyph ends
    // at the pen's next stop).
    void PlaceGlyph(double OX, double OY, double EX, double EY, double Step,
                    std::u16string_view Text) {
        if (!FVertical) {
            FGlyphs->Add(OX, OY, EX, EY, FUx, FUy, FEm, Text);
            return;
        }
        double DX = FMC, DY = FMD;
        if (Step < 0) {
            DX = -DX;
            DY = -DY;
        }
        const double Len = std::hypot(DX, DY);
        if (!(Len > 0)) return;
        const double Move = std::fabs(Step);
        FGlyphs->Add(OX, OY, OX + Move * DX, OY + Move * DY, DX / Len, DY / Len, FEm, Text);
    }

    // BDC, BMC and EMC: the marked content a glyph lies in ties it to the structure tree.
    // Identifiers inside forms belong to the form's own part of the tree, which is not read:
    // their glyphs keep the identifier of the page content that drew the form.
    void MarkedContent(std::string_view Token) {
        if (Token == "EMC") {
            FGlyphs->EndMarkedContent();
        } else if (Token == "BDC") {
            FGlyphs->BeginMarkedContent(FFormChain.empty() ? MarkedContentId() : -1);
        } else if (Token == "BMC") {
            FGlyphs->BeginMarkedContent(-1);
        }
    }

    // The /MCID of the properties before BDC, -1 when there is none. A dictionary written
    // inline is cut into pieces at its first ">", so the key and its number are looked for in
    // the last few tokens.
    int MarkedContentId() const {
        for (int I = 1; I < 6; ++I) {
            const std::string_view T = H(I);
            const size_t At = T.find("/MCID");
            if (At == std::string_view::npos) continue;
            std::string_view Rest = T.substr(At + 5);
            if (Rest.empty() && I > 1) Rest = H(I - 1);
            size_t P = 0;
            while (P < Rest.size() && IsWhite(Rest[P])) ++P;
            int Value = 0;
            size_t Digits = 0;
            while (P < Rest.size() && Rest[P] >= '0' && Rest[P] <= '9' && Digits < 9) {
                Value = Value * 10 + (Rest[P] - '0');
                ++P;
                ++Digits;
            }
            return Digits ? Value : -1;
        }
        return -1;
    }

    // Width of one glyph in thousandths of the font size.
    double GlyphWidth(const TPDFFontCollectionData* Font, uint32_t Code) const {
        if (!Font->IsComposite) return (*FWidths)[Code & 0xFF];
        const int64_t CID = Font->CIDOf(Code);
        return CID < 0 ? Font->CIDWidths.Default : Font->CIDWidths.Width(CID);
    }

    bool ShowLastString() {
        if (!FFontCol.FoundFontData()) return false;
        if (FRecords) {
            StartRecord();
            ShowRun(FLastView, false, FDecoded);
            AppendRecord();
        } else {
            // Without output the text matrix still moves.
            ShowRun(FLastView, true, FPlain ? FResult : FDecoded);
            FDecoded.clear();
        }
        FLastView = {};
        return true;
    }

    // --- arrays ---------------------------------------------------------------

    // Every array is read where it stands, whatever operator follows; its strings and
    // numbers wait for a TJ (a dash array is followed by d, and nothing shows it).
    bool ReadArray(std::string_view& Token) {
        FArrayItems.clear();
        std::string_view T;
        for (;;) {
            if (!NextToken(T)) {
                T = FContent.substr(FContent.size());
                break;
            }
            const char C = T[0];
            if (C == ']') break;
            if (C == '(' || C == '<') {
                FArrayItems.push_back({T, 0, C == '(' && FEscaped});
            } else if (double N; ReadOperand(T, N)) {
                FArrayItems.push_back({{}, N, false});
            }
        }
        Token = T;
        return true;
    }

    bool ShowArrayText() {
        if (!FFontCol.FoundFontData()) return false;
        std::u16string& Out = FPlain ? FResult : FDecoded;
        if (FRecords) StartRecord();
        for (const TArrayItem& Item : FArrayItems) {
            if (Item.Token.empty()) {
                // A number moves the text back by thousandths of the font size.
                const double Move = -Item.Number / 1000 * FSize;
                Advance1D(FVertical ? Move : Move * FHScale);
                continue;
            }
            ShowRun(StringBytes(Item.Token, Item.Escaped, FPiece), FPlain, Out);
        }
        if (FRecords) {
            AppendRecord();
        } else if (!FPlain) {
            FDecoded.clear();
        }
        FArrayItems.clear();
        return true;
    }

    // --- decoding ----------------------------------------------------------------

    // Text that is not a control character: the page's own line breaks are the only ones in
    // its text, and a font's control codes (a form feed from a music font) would split it.
    static void AppendText(std::u16string_view Text, std::u16string& Out) {
        // The Latin ligatures are written as their letters: a reader searches for "fi",
        // not for one character that looks like it.
        static constexpr std::u16string_view cLigatures[] = {u"ff", u"fi",  u"fl", u"ffi",
                                                             u"ffl", u"st", u"st"};
        for (char16_t C : Text) {
            if (C >= 0xFB00 && C <= 0xFB06) {
                Out += cLigatures[C - 0xFB00];
            } else if (C >= 0x20 && C != 0x7F) {
                Out.push_back(C);
            } else if (C == 0) {
                // An unmapped glyph; the clean-up makes it a space.
                Out.push_back(C);
            } else if (C == 9 || C == 10 || C == 13) {
                Out.push_back(u' ');
            }
        }
    }

    void AppendCode(TCharCache& Cache, uint8_t Code, std::u16string& Out) {
        if (Cache.Kind[Code] == ckUnknown) CacheChar(Cache, Code);
        if (Cache.Kind[Code] == ckUnit)
            Out.push_back(Cache.Unit[Code]);
        else
            Out += Cache.Texts[Cache.Unit[Code]];
    }

    void DecodeSimple(TCharCache& Cache, std::string_view Bytes, std::u16string& Out) {
        const size_t End = Bytes.size();
        // Codes of one unit each are gathered and appended a block at a time (most pieces,
        // kerned text cut into a few letters, are one block): one call on the text per
        // block, not one per unit. A code of longer text is appended on its own.
        constexpr size_t cBlock = 64;
        char16_t Block[cBlock];
        size_t Held = 0;
        for (size_t I = 0; I < End; ++I) {
            const auto Code = static_cast<uint8_t>(Bytes[I]);
            if (Cache.Kind[Code] == ckUnit) [[likely]] {
                Block[Held++] = Cache.Unit[Code];
                if (Held == cBlock) {
                    Out.append(Block, Held);
                    Held = 0;
                }
                continue;
            }
            if (Held) Out.append(Block, Held);
            Held = 0;
            AppendCode(Cache, Code, Out);
        }
        if (Held) Out.append(Block, Held);
    }

    [[gnu::always_inline]] TCharCache& CacheFor(const TPDFFontCollectionData* Data) {
        if (FCurCache && FCurCache->Font == Data) [[likely]]
            return *FCurCache;
        return SwitchCache(Data);
    }

    [[gnu::noinline]] TCharCache& SwitchCache(const TPDFFontCollectionData* Data) {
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
        // Asked only for the current font's cache: the collection answers for that font.
        std::u16string Text;
        AppendText(FFontCol.GetWideMap(Code), Text);
        // Lines are assembled in visual order (see ReorderLines).
        if (FVisual && Text.size() > 1) GlyphTextToVisual(Text);
        if (Text.size() == 1) {
            Cache.Kind[Code] = ckUnit;
            Cache.Unit[Code] = Text[0];
        } else {
            Cache.Texts.push_back(std::move(Text));
            Cache.Kind[Code] = ckText;
            Cache.Unit[Code] = static_cast<char16_t>(Cache.Texts.size() - 1);
        }
    }

    // --- records ------------------------------------------------------------------

    void StartRecord() {
        FDecoded.clear();
        UpdateFrame();
        PagePoint(0, FRise, FRecordX, FRecordY);
        // The text of a record starts with its own first glyph.
        FPlace.SetFresh(true);
    }

    // X,Y,Color,Size,"Font","Text" CR LF; a double quote in the text gets a
    // backslash so the field stays readable.
    void AppendRecord() {
        FPlace.SetFresh(false);
        AppendRecordNumber(FResult, FRecordX);
        FResult.push_back(u',');
        AppendRecordNumber(FResult, FRecordY);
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
        FDecoded.clear();
    }

    // --- state ------------------------------------------------------------------

    // How the line was last moved: the paragraph rule depends on it.
    enum class TMove { Other, Td, Tm };

    struct TSavedState {
        TMatrix CTM;
        double Size, CharSpacing, WordSpacing, HScale, Leading, Rise;
        const TPDFFontCollectionData* Font;
        std::string RecordFontName;
    };

    struct TArrayItem {
        // A string token, or empty for a number.
        std::string_view Token;
        double Number;
        bool Escaped;
    };

    TPDFExtractor& FExtractor;
    TPDFFontCollection& FFontCol;
    std::string_view FContent;
    size_t FPos = 0;
    // Whether the literal string NextToken gave last holds a backslash.
    bool FEscaped = false;
    const bool FPlain;
    const bool FRecords;
    // Plain text and the placed glyphs (reading order, layout) assemble lines left to right
    // as the page shows them: a glyph's text of several characters goes in visual order too.
    const bool FVisual;
    std::u16string& FResult;

    // The graphics and text state.
    TMatrix FCTM, FTm, FTlm;
    double FSize = 12.0;
    double FCharSpacing = 0;
    double FWordSpacing = 0;
    double FHScale = 1;
    double FLeading = 0;
    double FRise = 0;
    bool FVertical = false;
    std::vector<TSavedState> FSaved;
    TPDFPageGlyphs* FGlyphs = nullptr;
    int FSaveDepth = 0;
    // Saves below this depth belong to whoever drew the running form.
    int FSaveFloor = 0;

    // Forms and annotations: whether they are read, the resources in force, the forms being
    // drawn, their decoded contents (kept for the page: tokens point into them) and what is
    // left of the page's budget.
    bool FReadForms = false;
    TPDFDictionary* FResources = nullptr;
    TPDFDictionary* FResFont = nullptr;
    std::vector<int> FFormChain;
    std::map<int, std::string> FFormContents;
    // XObjects asked about: true for the images, which are not drawn.
    std::map<int, bool> FNotForms;
    int64_t FFormBudget = cMaxFormContentPerPage;
    TMove FMove = TMove::Other;

    // The frame of UpdateFrame.
    bool FFrameDirty = true;
    double FMA = 1, FMB = 0, FMC = 0, FMD = 1;
    double FUx = 1, FUy = 0, FEm = 0, FRowLen = 1;

    // Spaces and line breaks from where glyphs land; overprinted runs.
    TPDFGlyphPlacement FPlace;
    // Plain text keeps every line left to right as the page shows it, also where the text is
    // drawn right to left: the origin of the glyph that began the current word and where its
    // text begins; where the next text goes while a line grows leftwards (cNoInsert: at the
    // end) and how far right that line reaches along its baseline; a leftward glyph whose
    // break waits for its text (PlaceText).
    static constexpr size_t cNoInsert = static_cast<size_t>(-1);
    double FWordX = 0, FWordY = 0;
    size_t FWordStart = 0;
    size_t FInsert = cNoInsert;
    // Where the text of the glyph last put into such a line begins.
    size_t FGlyphStart = 0;
    double FLineRight = 0;
    bool FLeftward = false, FLeftGap = false;
    double FLeftX = 0, FLeftY = 0;

    // The page's visible area; glyphs placed outside it are not part of the page.
    bool FClip = false;
    std::array<double, 4> FBox{};

    std::array<double, 256> FNoFontWidths;
    const std::array<double, 256>* FWidths = &FNoFontWidths;
    std::array<std::string_view, 6> FHistory{};
    int FHead = 0;
    // The bytes of the last string: a view into the content, or into FLastString when they
    // had to be decoded.
    std::string_view FLastView;
    std::string FLastString;
    std::vector<TArrayItem> FArrayItems;
    double FRecordX = 0, FRecordY = 0;
    std::string FRecordFontName;
    // The fill colour last set and whether FontColor still has to show it.
    uint32_t FColor = 0;
    bool FColorPending = false;

    // Scratch buffers, reused so that showing text allocates only as the
    // texts grow.
    std::string FPiece;
    TBrevadocCodeList FCodes;
    std::u16string FDecoded;
    std::u16string FGlyph;
    // The text of a composite run shown whole.
    std::u16string FRunText;

    std::vector<std::unique_ptr<TCharCache>> FCaches;
    TCharCache* FCurCache = nullptr;

    struct TFontRef {
        std::string_view Key;
        TPDFObject* Ref = nullptr;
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

void TPDFExtractor::SetPageBox(double X0, double Y0, double X1, double Y1) {
    if (!std::isfinite(X0) || !std::isfinite(Y0) || !std::isfinite(X1) || !std::isfinite(Y1))
        return;
    // A box may name its corners in any order; an empty one (some producers write zeros)
    // would hide the whole page and is taken as none.
    if (X0 > X1) std::swap(X0, X1);
    if (Y0 > Y1) std::swap(Y0, Y1);
    if (X1 - X0 < 1 || Y1 - Y0 < 1) return;
    // Glyphs that sit on the edge itself are the page's own.
    constexpr double cEdge = 1;
    FPageBox = {X0 - cEdge, Y0 - cEdge, X1 + cEdge, Y1 + cEdge};
    FHasPageBox = true;
}

TPDFObject* TPDFExtractor::ResolveObject(TPDFObject* Obj) const {
    if (auto* Ref = PDFCast<TPDFIndRef>(Obj))
        return FOnFindObject ? FOnFindObject(Ref) : Ref->Obj();
    return Obj;
}

TPDFObject* TPDFExtractor::FindFontRef(const TPDFDictionary* Fonts, std::string_view Key) {
    if (!Fonts) return nullptr;
    TPDFObject* Font = Fonts->FindValueByKeyName(Key, false);
    if (PDFCast<TPDFIndRef>(Font) || PDFCast<TPDFDictionary>(Font)) return Font;
    return nullptr;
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
        Interpreter.DrawAnnotations(FPage);
    } catch (...) {
        Interpreter.ColorText();
        throw;
    }
    Interpreter.ColorText();
    CleanUp(Result);
    // Every line of plain text holds its glyphs left to right as they stand on the page:
    // right-to-left text is turned into the order it is read in. Records keep what was drawn.
    if (Options == 0) ReorderLines(Result);
    // Pages of pictures and drawings keep a small part of what was reserved; callers that
    // hold many pages' texts at once (the workers' chunks) would hold all of it.
    if (Result.capacity() - Result.size() > 4096 && Result.capacity() / 2 > Result.size())
        Result.shrink_to_fit();
    return Result;
}

} // namespace Orvane
