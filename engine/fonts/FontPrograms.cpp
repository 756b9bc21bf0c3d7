/*
 * Reads embedded font programs for the Type 1 decoder. A Type 1 program is split into its
 * clear-text, encrypted and fixed-content portions, taken either from a PDF stream's
 * Length1/Length2/Length3 entries or from PFB segments. The clear text is tokenized and rewritten
 * into PDF object syntax so that it parses as a dictionary, giving FontBBox and the built-in
 * Encoding. The encrypted portion is decrypted and scanned for Subrs and named charstrings; the
 * RD, ND and NP procedure names it defines are kept in members that the tokenizer reads on every
 * token. Compact programs, bare or inside an OpenType wrapper, go through the CFF reader into a
 * top dictionary per font, glyph names from the charset, and the built-in encoding.
 */
#include "fonts/FontPrograms.h"

#include <algorithm>
#include <cmath>

#include "fonts/CFF.h"
#include "fonts/TrueTypeParser.h"
#include "fonts/data/fontprogTables.h"
#include "filters/Filters.h"
#include "syntax/DecimalReader.h"
#include "syntax/Errors.h"

namespace Orvane {

namespace {

using namespace std::string_view_literals;

// Pos defaults to -1 when the caller has no position in the program to report.
[[noreturn]] void BadFont(const std::string& What, int64_t Pos = -1) {
    throw EPDFError(TPDFErrorCode::ecBadFont, What, Pos);
}

// ---------------------------------------------------------------------------------------------
// Tokens of a Type 1 program's PostScript text

enum TType1TokenKind {
    tkDelimiter, // [ ] { }
    tkNumber,
    tkString,    // (..) with its parentheses
    tkHex,       // the text between < and >
    tkName,      // /name, with the slash
    tkWord,      // an executable word, as "/ps:" + word
    tkProcedure, // the program's RD, ND or NP
};

// Executable words and procedures carry a "/ps:" prefix, so that any word RewriteClearText leaves
// alone still parses as a PDF name once the tokens are joined.
struct TType1Token {
    TType1TokenKind Kind = tkDelimiter;
    std::string Text;
};

// These are the six PostScript white-space characters, NUL included.
bool IsType1Space(char C) {
    return C == '\0' || C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}

// Characters that end a word or a name; '%' also starts a comment that runs to the end of the
// line.
bool IsType1Delimiter(char C) {
    switch (C) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
    }
}

// Only ASCII letters can start a word, so in the clear text a byte above 127 that starts no other
// token ends the token list (see Next).
bool IsType1Letter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}
bool IsType1Digit(char C) {
    return C >= '0' && C <= '9';
}

// Cuts PostScript text into tokens. The clear text ends its token list at a character no rule
// knows; inside the encrypted portion such a character is stepped over, since that text is
// read only to find the charstrings.
class TType1Tokenizer {
public:
    // AProcedures is held by reference and its three strings are read on every token, so an RD, ND
    // or NP name learned while this tokenizer runs is matched from the next token on. The array
    // must outlive the tokenizer.
    TType1Tokenizer(std::string_view AText, const std::string* const (&AProcedures)[3],
                    bool ASkipUnknown)
        : FText(AText), FProcedures(AProcedures), FSkipUnknown(ASkipUnknown) {}

    // Returns false at the end of the text. Without ASkipUnknown, a character no rule reads moves
    // the position to the end, so every later call also returns false. With it, that one byte is
    // stepped over and reading resumes at the next one.
    bool Next(TType1Token& Token) {
        for (;;) {
            SkipSpaceAndComments();
            if (FPos >= FText.size()) return false;
            if (Read(Token)) return true;
            if (!FSkipUnknown) {
                FPos = FText.size();
                return false;
            }
            ++FPos;
        }
    }

    size_t Position() const { return FPos; }
    // Clamped to the text, so a jump past binary data that would overrun the end lands on the end.
    void SetPosition(size_t APos) { FPos = std::min(APos, FText.size()); }

private:
    // A comment stops before its CR or LF; the next pass of the loop skips that line end as space.
    void SkipSpaceAndComments() {
        while (FPos < FText.size()) {
            const char C = FText[FPos];
            if (IsType1Space(C)) {
                ++FPos;
            } else if (C == '%') {
                while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r') ++FPos;
            } else {
                return;
            }
        }
    }

    // The first position at or after From that holds a space or a delimiter, or the end of the
    // text.
    size_t WordEnd(size_t From) const {
        while (From < FText.size() && !IsType1Space(FText[From]) && !IsType1Delimiter(FText[From]))
            ++From;
        return From;
    }

    // Rules are tried in a fixed order. A procedure name matches only when a space, a delimiter or
    // the end follows it, so "RDx" stays a word. Names not yet known are empty and are skipped.
    bool Read(TType1Token& Token) {
        const char C = FText[FPos];
        // The procedure names come first: "-|" and "|-" would otherwise start a number or
        // stop the list.
        for (const std::string* Name : FProcedures) {
            if (Name->empty() || (*Name)[0] != C || FText.compare(FPos, Name->size(), *Name) != 0)
                continue;
            const size_t End = FPos + Name->size();
            if (End < FText.size() && !IsType1Space(FText[End]) && !IsType1Delimiter(FText[End]))
                continue;
            Token.Kind = tkProcedure;
            Token.Text.assign("/ps:").append(*Name);
            FPos = End;
            return true;
        }
        if (C == '[' || C == ']' || C == '{' || C == '}') {
            Token.Kind = tkDelimiter;
            Token.Text.assign(1, C);
            ++FPos;
            return true;
        }
        // A number takes digits and at most one dot after its first character. For example,
        // "-1.5e3" gives the number "-1.5" and then the word "/ps:e3", and "1.2.3" gives "1.2"
        // followed by ".3".
        if (C == '-' || C == '.' || IsType1Digit(C)) {
            bool Dot = C == '.';
            size_t End = FPos + 1;
            while (End < FText.size() &&
                   (IsType1Digit(FText[End]) || (FText[End] == '.' && !Dot))) {
                if (FText[End] == '.') Dot = true;
                ++End;
            }
            Token.Kind = tkNumber;
            Token.Text.assign(FText.substr(FPos, End - FPos));
            FPos = End;
            return true;
        }
        // Parentheses nest and a backslash protects the character after it. An unclosed string
        // runs to the end of the text. The token keeps its outer parentheses.
        if (C == '(') {
            size_t End = FPos + 1;
            int Depth = 1;
            while (End < FText.size() && Depth > 0) {
                const char D = FText[End];
                if (D == '\\' && End + 1 < FText.size()) {
                    End += 2;
                    continue;
                }
                if (D == '(') ++Depth;
                if (D == ')') --Depth;
                ++End;
            }
            Token.Kind = tkString;
            Token.Text.assign(FText.substr(FPos, End - FPos));
            FPos = End;
            return true;
        }
        // The text runs to the first '>', which is consumed. Without one, the rest of the text is
        // taken.
        if (C == '<') {
            size_t End = FText.find('>', FPos + 1);
            if (End == std::string_view::npos) End = FText.size();
            Token.Kind = tkHex;
            Token.Text.assign(FText.substr(FPos + 1, End - FPos - 1));
            FPos = std::min(End + 1, FText.size());
            return true;
        }
        // The slash is kept; "/A/B" gives two names, because the second slash is a delimiter.
        if (C == '/') {
            const size_t End = WordEnd(FPos + 1);
            Token.Kind = tkName;
            Token.Text.assign(FText.substr(FPos, End - FPos));
            FPos = End;
            return true;
        }
        if (IsType1Letter(C)) {
            const size_t End = WordEnd(FPos);
            Token.Kind = tkWord;
            Token.Text.assign("/ps:").append(FText.substr(FPos, End - FPos));
            FPos = End;
            return true;
        }
        // Characters no rule starts with, such as a lone ')' or '>', or a byte outside the ASCII
        // letters.
        return false;
    }

    std::string_view FText;
    size_t FPos = 0;
    // A reference to the caller's array of pointers to the RD, ND and NP names, not a copy; see
    // the constructor.
    const std::string* const (&FProcedures)[3];
    bool FSkipUnknown;
};

// Rewrites the clear-text tokens into PDF object syntax. Emptied tokens are left out when the
// text is joined.
void RewriteClearText(std::vector<std::string>& T) {
    // For example, "/FontName /Foo def" becomes "/FontName /Foo", "12 dict begin" becomes "<<",
    // "/FontBBox {0 0 1000 1000} readonly def" becomes "/FontBBox [ 0 0 1000 1000 ]", and "end"
    // becomes ">>".
    const size_t N = T.size();
    // The forward searches for "begin" and for the end of an Encoding array resume where the
    // last one stopped: no rule ever makes one of those words, so nothing before that point can
    // match, and a program full of "dict" or "array" words stays linear instead of quadratic.
    size_t BeginCursor = 0;
    size_t ArrayEndCursor = 0;
    for (size_t I = 0; I < N; ++I) {
        const std::string& Tok = T[I];
        // Clears FontDirectory and every token after it up to, but not including, the next "dict".
        // Without a later "dict", everything to the end is cleared.
        if (Tok == "/ps:FontDirectory"sv) {
            size_t J = I;
            while (J < N && T[J] != "/ps:dict"sv) T[J++].clear();
        } else if (Tok == "/ps:readonly"sv || Tok == "/ps:def"sv || Tok == "/ps:currentdict"sv ||
                   Tok == "/ps:currentfile"sv || Tok == "/ps:dup"sv || Tok == "/ps:put"sv) {
            T[I].clear();
        } else if (Tok == "/ps:end"sv) {
            T[I] = ">>";
        } else if (Tok == "{"sv) {
            T[I].assign(1, '[');
        } else if (Tok == "}"sv) {
            T[I].assign(1, ']');
        } else if (Tok == "/ps:dict"sv) {
            T[I].clear();
            if (I > 0) T[I - 1].clear();
            size_t J = std::max(I + 1, BeginCursor);
            while (J < N && T[J] != "/ps:begin"sv) ++J;
            if (J < N) T[J] = "<<";
            BeginCursor = J + 1;
        } else if (Tok == "/Encoding"sv && I + 2 < N) {
            if (T[I + 1] == "/ps:StandardEncoding"sv) {
                T[I + 1] = "/StandardEncoding";
            } else if (T[I + 2] == "/ps:array"sv) {
                // "256 array 0 1 255 {1 index exch /.notdef put} for dup 32 /space put ...
                // readonly def" becomes "[ 32 /space ... ]".
                T[I + 1].assign(1, '[');
                size_t J = I + 2;
                while (J < N && T[J] != "/ps:dup"sv) T[J++].clear();
                if (J < N) {
                    J = std::max(J + 1, ArrayEndCursor);
                    while (J < N && T[J] != "/ps:def"sv && T[J] != "/ps:readonly"sv) ++J;
                    if (J < N) T[J].assign(1, ']');
                    ArrayEndCursor = J + 1;
                }
            }
        }
    }
}

bool IsHexDigit(char C) {
    return IsType1Digit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

// Meant only for characters IsHexDigit accepts; any other character gives a value outside 0..15.
int HexValue(char C) {
    if (IsType1Digit(C)) return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return C - 'a' + 10;
}

// The encrypted portion may be stored as hexadecimal text: its first four bytes are then hex
// digits, which binary ciphertext never starts with.
std::string EncryptedPortionBytes(const std::string& Portion) {
    // Leading spaces are skipped. Fewer than four characters after them leave the portion as it
    // is. Spaces between digits are ignored, decoding stops at the first other character, and an
    // unpaired last digit is dropped. For example, "A1 b2" gives the bytes 0xA1 and 0xB2.
    size_t Start = 0;
    while (Start < Portion.size() && IsType1Space(Portion[Start])) ++Start;
    if (Portion.size() - Start < 4) return Portion;
    for (size_t I = Start; I < Start + 4; ++I)
        if (!IsHexDigit(Portion[I])) return Portion;
    std::string Result;
    Result.reserve((Portion.size() - Start) / 2);
    int High = -1;
    for (size_t I = Start; I < Portion.size(); ++I) {
        const char C = Portion[I];
        if (IsType1Space(C)) continue;
        if (!IsHexDigit(C)) break;
        if (High < 0) {
            High = HexValue(C);
        } else {
            Result += static_cast<char>(High * 16 + HexValue(C));
            High = -1;
        }
    }
    return Result;
}

// How much of a stream DecodedPrefix decodes.
enum TPrefixDecoding { pdStored, pdInflate, pdWhole };

// No filter means the stored bytes; one filter named FlateDecode without decode parameters is
// an inflate; anything else is left to GetDecodedStream.
TPrefixDecoding PrefixDecoding(const TPDFStream* Stream) {
    std::string Filter;
    // A filter array, decode parameters or an empty filter name decode in full. Filter is the
    // filter's name when there is one, else empty.
    if (!DecodesByStoredBytesAlone(Stream, Filter)) return pdWhole;
    if (Filter.empty()) return pdStored;
    return Filter == "FlateDecode" || Filter == "Fl" ? pdInflate : pdWhole;
}

// The first Count (> 0) bytes of Stream->GetDecodedStream(), all of them when there are fewer.
// Stored bytes and a plain inflate, as nearly every font program is, are decoded only that far:
// an inflate cut at Count bytes gives exactly the start of the whole inflate, damaged data
// included. Every other filter chain is decoded in full.
std::string DecodedPrefix(const TPDFStream* Stream, TPrefixDecoding How, int64_t Count) {
    // Stream() is the stored, still encoded data; substr simply returns fewer bytes when the
    // stream is shorter.
    if (How == pdStored) return Stream->Stream().substr(0, static_cast<size_t>(Count));
    // Inflates at most Count bytes, and never more than cMaxDecodedStreamSize.
    if (How == pdInflate)
        return FlateDecode(Stream->Stream(), std::min(Count, cMaxDecodedStreamSize));
    // Any other chain decodes in full and is then cut, so it costs as much as GetDecodedStream.
    std::string Data = Stream->GetDecodedStream();
    if (static_cast<int64_t>(Data.size()) > Count) Data.resize(static_cast<size_t>(Count));
    return Data;
}

} // namespace

// ---------------------------------------------------------------------------------------------

const TPDFCharsetNames& Type1StandardEncodingNames() {
    // Made once on first call: each code goes through the CFF standard encoding to a
    // standard-string index, and from there to its glyph name.
    static const TPDFCharsetNames Names = [] {
        TPDFCharsetNames Result;
        for (size_t Code = 0; Code < 256; ++Code)
            Result[Code] = cCFFStandardStrings[cCFFStandardEncoding[Code]];
        return Result;
    }();
    return Names;
}

// Each plain byte is the cipher byte XOR the high byte of R, and R then advances from the cipher
// byte, so every byte depends on all the bytes before it. The first Skip plain bytes are dropped.
// With Skip 4, a cipher of four bytes or fewer gives an empty string.
std::string Type1Decrypt(std::string_view Cipher, uint16_t Key, int Skip) {
    std::string Plain;
    Plain.reserve(Cipher.size());
    uint16_t R = Key;
    for (const char Ch : Cipher) {
        const uint8_t C = static_cast<uint8_t>(Ch);
        Plain += static_cast<char>(C ^ (R >> 8));
        R = static_cast<uint16_t>((C + R) * 52845u + 22719u);
    }
    if (Skip <= 0) return Plain;
    return Plain.size() > static_cast<size_t>(Skip) ? Plain.substr(static_cast<size_t>(Skip))
                                                    : std::string();
}

// FStructure makes and holds the objects that the decoded font dictionary and the compact top
// dictionaries are built from.
TPDFType1Decoder::TPDFType1Decoder() : FStructure(std::make_unique<TPDFStructure>()) {}

TPDFType1Decoder::~TPDFType1Decoder() = default;

// A non-reference comes back unchanged. A reference goes through FOnFindObject when one is set,
// else through the reference's own object.
TPDFObject* TPDFType1Decoder::Resolve(TPDFObject* Obj) const {
    auto* Ref = PDFCast<TPDFIndRef>(Obj);
    if (!Ref) return Obj;
    return FOnFindObject ? FOnFindObject(Ref) : Ref->Obj();
}

// An entry that is missing or not numeric counts as 0.
int64_t TPDFType1Decoder::LengthEntry(TPDFStream* Stream, const char* Key) const {
    TPDFDictionary* Dict = Stream->Dictionary();
    auto* N = PDFCast<TPDFNumeric>(Resolve(Dict ? Dict->FindValueByKeyName(Key, false) : nullptr));
    return N ? N->AsInteger() : 0;
}

void TPDFType1Decoder::ClearParts() {
    FClearTextPortion.clear();
    FEncryptedPortion.clear();
    FFixedContentPortion.clear();
}

// True when decoding depends only on the stored bytes and at most one filter named directly, and
// Filter then holds that name or is empty. Without a dictionary, false is returned before Filter
// is touched. A non-name Filter, or any DecodeParms or DP entry, gives false.
bool DecodesByStoredBytesAlone(const TPDFStream* Stream, std::string& Filter) {
    const TPDFDictionary* Dict = Stream->Dictionary();
    if (!Dict) return false;
    TPDFObject* Value = Dict->FindValueByKeyName("Filter", true);
    Filter.clear();
    if (!Value) return true;
    auto* Name = PDFCast<TPDFName>(Value);
    // An empty name would read as no filter at all.
    if (!Name || Name->Value().empty()) return false;
    const TPDFObject* Parms = Dict->FindValueByKeyName("DecodeParms", true);
    if (!Parms) Parms = Dict->FindValueByKeyName("DP", true);
    if (Parms) return false;
    Filter = Name->Value();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Loading Type 1 programs

bool TPDFType1Decoder::LoadPFBFromPDFStream(TPDFStream* Stream) {
    // Length3 below zero counts as zero. The stream is decoded before the lengths are checked, so
    // a decoding error is raised even when the lengths would refuse the stream. Whatever is
    // present is kept when the data is short, but the result is then false. For example, with
    // Length1 100, Length2 200, Length3 0 and 250 decoded bytes, the clear text gets 100 bytes,
    // the encrypted portion 150, and the result is false.
    if (!Stream) return false;
    const auto Length = [&](const char* Key) { return LengthEntry(Stream, Key); };
    const int64_t Length1 = Length("Length1");
    const int64_t Length2 = Length("Length2");
    const int64_t Length3 = std::max<int64_t>(0, Length("Length3"));
    const std::string Data = Stream->GetDecodedStream();
    if (Length1 <= 0 || Length2 <= 0) return false;
    const auto Part = [&](int64_t From, int64_t Count) {
        const int64_t Size = static_cast<int64_t>(Data.size());
        if (From >= Size) return std::string();
        return Data.substr(static_cast<size_t>(From),
                           static_cast<size_t>(std::min(Count, Size - From)));
    };
    FClearTextPortion = Part(0, Length1);
    FEncryptedPortion = Part(Length1, Length2);
    FFixedContentPortion = Part(Length1 + Length2, Length3);
    return static_cast<int64_t>(FClearTextPortion.size()) == Length1 &&
           static_cast<int64_t>(FEncryptedPortion.size()) == Length2 &&
           static_cast<int64_t>(FFixedContentPortion.size()) == Length3;
}

bool TPDFType1Decoder::LoadClearTextFromPDFStream(TPDFStream* Stream) {
    if (!Stream) return false;
    const auto Length = [&](const char* Key) { return LengthEntry(Stream, Key); };
    // Every lookup LoadPFBFromPDFStream makes is made here too, in the same order, whether or
    // not its answer matters: one that fails fails the same way.
    const int64_t Length1 = Length("Length1");
    const int64_t Length2 = Length("Length2");
    Length("Length3");
    // Chosen before the length check, as LoadPFBFromPDFStream decodes before it.
    const TPrefixDecoding How = PrefixDecoding(Stream);
    if (Length1 <= 0 || Length2 <= 0) return false;
    // Only the clear text is filled, and the other two portions are left as they were. Stored and
    // inflated data is decoded only as far as Length1.
    FClearTextPortion = DecodedPrefix(Stream, How, Length1);
    return static_cast<int64_t>(FClearTextPortion.size()) == Length1;
}

bool TPDFType1Decoder::LoadPFBFromString(const std::string& Source) {
    TBVDMemoryStream Stream(Source);
    return LoadPFBFromStream(Stream);
}

// A PFB segment is the byte 0x80, a type (1 or 2 for data, 3 for the end), a four-byte
// little-endian length and then that many bytes. Segments fill the clear, encrypted and fixed
// portions in the order they come, whatever their type; any after the third are read and dropped.
// Only an end marker gives true, with whatever was read before it. Any other stop clears all three
// portions.
bool TPDFType1Decoder::LoadPFBFromStream(TBVDStream& Stream) {
    ClearParts();
    std::string* const Parts[3] = {&FClearTextPortion, &FEncryptedPortion, &FFixedContentPortion};
    const int64_t Size = Stream.Size();
    int Segment = 0;
    for (;;) {
        const std::string Head = Stream.ReadString(2);
        if (Head.size() < 2 || static_cast<uint8_t>(Head[0]) != 0x80) break;
        const uint8_t Type = static_cast<uint8_t>(Head[1]);
        if (Type == 3) return true;
        if (Type != 1 && Type != 2) break;
        const std::string LengthBytes = Stream.ReadString(4);
        if (LengthBytes.size() < 4) break;
        uint32_t Length = 0;
        // The last byte is shifted in first: the bytes 10 27 00 00 give 0x2710, which is 10000.
        for (int I = 3; I >= 0; --I)
            Length = (Length << 8) | static_cast<uint8_t>(LengthBytes[static_cast<size_t>(I)]);
        // A length beyond the data is a short read: refuse it before allocating for it.
        if (static_cast<int64_t>(Length) > Size - Stream.Position()) break;
        std::string Bytes = Stream.ReadString(Length);
        if (Bytes.size() < Length) break;
        if (Segment < 3) *Parts[Segment] = std::move(Bytes);
        ++Segment;
    }
    ClearParts();
    return false;
}

// ---------------------------------------------------------------------------------------------
// The clear text

bool TPDFType1Decoder::DecodeFontDict() {
    // The font's own Encoding array overrides only the codes it names; every other code keeps its
    // standard-encoding name.
    FEncoding = Type1StandardEncodingNames();
    const std::string* const Procedures[3] = {&FRDName, &FNDName, &FNPName};
    // Uses whatever RD, ND and NP names the decoder holds at this point; empty ones never match.
    TType1Tokenizer Tokenizer(FClearTextPortion, Procedures, false);
    std::vector<std::string> Tokens;
    // About one token per eight bytes of clear text.
    Tokens.reserve(FClearTextPortion.size() / 8 + 16);
    TType1Token Token;
    while (Tokenizer.Next(Token)) Tokens.push_back(std::move(Token.Text));
    RewriteClearText(Tokens);
    std::string Joined;
    size_t Total = 0;
    for (const std::string& T : Tokens) Total += T.size() + 1;
    Joined.reserve(Total);
    // Tokens are joined with single spaces, and the ones the rewrite emptied are left out.
    for (const std::string& T : Tokens) {
        if (T.empty()) continue;
        if (!Joined.empty()) Joined += ' ';
        Joined += T;
    }
    // Anything but a dictionary gives false and keeps the previous FFontDict.
    auto* Dict = PDFCast<TPDFDictionary>(FStructure->Decode(Joined));
    if (!Dict) return false;
    if (FFontDict) FFontDict->Purge();
    FFontDict = Dict;
    FFontBBox = PDFCast<TPDFArray>(Dict->FindValueByKeyName("FontBBox", false));
    // A name fills the code of the latest number before it, and a name does not advance that code.
    // In "[ 32 /space 65 /A ]", code 32 gets space and code 65 gets A.
    if (auto* Encoding = PDFCast<TPDFArray>(Dict->FindValueByKeyName("Encoding", false))) {
        int Code = 0;
        for (TPDFObject* Item : Encoding->Items) {
            if (auto* N = PDFCast<TPDFNumeric>(Item)) {
                Code = N->AsInteger();
            } else if (auto* Name = PDFCast<TPDFName>(Item)) {
                // Codes outside one byte have no slot; the font cannot show them anyway.
                if (Code >= 0 && Code <= 255) FEncoding[static_cast<size_t>(Code)] = Name->Value();
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The encrypted portion

bool TPDFType1Decoder::DecodeEncryptedPortion() {
    // Results are cleared first, so a failed or damaged read leaves no stale charstrings from an
    // earlier call.
    FSubrs.clear();
    FCharStringNames.clear();
    FCharStringValues.clear();
    if (FEncryptedPortion.empty()) return false;
    // 55665 is the standard Type 1 key for the encrypted portion; its first four plain bytes are
    // dropped.
    const std::string Plain = Type1Decrypt(EncryptedPortionBytes(FEncryptedPortion), 55665, 4);

    const std::string* const Procedures[3] = {&FRDName, &FNDName, &FNPName};
    TType1Tokenizer Tokenizer(Plain, Procedures, true);
    // Says what the next RD definitions are: subroutines after "/Subrs n array", glyphs after
    // "/CharStrings", and neither before these.
    enum { cxNone, cxSubrs, cxCharStrings } Context = cxNone;
    // A negative lenIV means charstrings are stored unencrypted; otherwise it is the count of
    // leading bytes to drop after decryption.
    int64_t LenIV = 4;
    int64_t SubrCount = 0;
    // The last tokens seen, newest last: "dup 5 23 RD" and "/A 23 RD" are read backwards.
    std::vector<TType1Token> Recent;
    TType1Token Token;
    bool Damaged = false;
    while (Tokenizer.Next(Token)) {
        const size_t N = Recent.size();
        // At most fifteen inner tokens are joined, and a sixteenth is read but dropped; the body
        // ends at the first "}". A name learned here is matched by the tokenizer from its next
        // token on, because it reads the same strings.
        if (Token.Kind == tkDelimiter && Token.Text == "{" && N >= 1 &&
            Recent[N - 1].Kind == tkName) {
            // "/RD {string currentfile exch readstring pop} executeonly def" names the
            // procedures the charstring definitions use.
            std::string Body;
            TType1Token Inner;
            int Count = 0;
            while (Tokenizer.Next(Inner) && Inner.Text != "}" && ++Count < 16) Body += Inner.Text;
            const std::string Name = Recent[N - 1].Text.substr(1);
            if (Body.find("/ps:readstring") != std::string::npos)
                FRDName = Name;
            else if (Body == "/ps:noaccess/ps:def" || Body == "/ps:def")
                FNDName = Name;
            else if (Body == "/ps:noaccess/ps:put" || Body == "/ps:put")
                FNPName = Name;
            Recent.clear();
            continue;
        }
        // "dup 5 23 RD" and "/A 23 RD": the number just before the procedure is the byte count,
        // and the token before that is the subroutine index or the glyph name.
        if (Token.Kind == tkProcedure && Token.Text == "/ps:" + FRDName) {
            int64_t Length = 0;
            if (N < 2 || Recent[N - 1].Kind != tkNumber ||
                !ReadDecimalInteger(Recent[N - 1].Text, Length) || Length < 0) {
                Damaged = true;
                break;
            }
            // One space separates the procedure name from the binary data.
            const size_t Start = Tokenizer.Position() + 1;
            // A count that runs past the decrypted text marks the portion as damaged and stops the
            // scan. What was collected before that point stays.
            if (Start > Plain.size() || static_cast<uint64_t>(Length) > Plain.size() - Start) {
                Damaged = true;
                break;
            }
            const std::string_view Cipher(Plain.data() + Start, static_cast<size_t>(Length));
            std::string CharString = LenIV < 0
                                         ? std::string(Cipher)
                                         : Type1Decrypt(Cipher, 4330, static_cast<int>(LenIV));
            // The tokenizer jumps past the binary bytes, which would otherwise be read as tokens.
            Tokenizer.SetPosition(Start + static_cast<size_t>(Length));
            int64_t Index = -1;
            // The index must lie below the declared Subrs count and below the text size, which
            // bounds the resize. Slots that are never defined stay empty strings.
            if (Context == cxSubrs && Recent[N - 2].Kind == tkNumber &&
                ReadDecimalInteger(Recent[N - 2].Text, Index) && Index >= 0 && Index < SubrCount &&
                static_cast<uint64_t>(Index) < Plain.size()) {
                if (static_cast<size_t>(Index) >= FSubrs.size())
                    FSubrs.resize(static_cast<size_t>(Index) + 1);
                FSubrs[static_cast<size_t>(Index)] = std::move(CharString);
            } else if (Context == cxCharStrings && Recent[N - 2].Kind == tkName) {
                FCharStringNames.push_back(Recent[N - 2].Text.substr(1));
                FCharStringValues.push_back(std::move(CharString));
            }
            Recent.clear();
            continue;
        }
        // Affects only charstrings that are defined after it.
        if (N >= 1 && Recent[N - 1].Text == "/lenIV" && Token.Kind == tkNumber) {
            ReadDecimalInteger(Token.Text, LenIV);
        } else if (N >= 2 && Recent[N - 2].Text == "/Subrs" && Recent[N - 1].Kind == tkNumber &&
                   Token.Text == "/ps:array") {
            Context = cxSubrs;
            // An unreadable count becomes 0, which refuses every later subroutine index.
            if (!ReadDecimalInteger(Recent[N - 1].Text, SubrCount)) SubrCount = 0;
        } else if (Token.Text == "/CharStrings") {
            Context = cxCharStrings;
        }
        Recent.push_back(std::move(Token));
        // Only the last four tokens are kept; the oldest one is dropped.
        if (Recent.size() > 4) Recent.erase(Recent.begin());
    }
    // Succeeds only when no damage was met and at least one charstring was found.
    return !Damaged && !FCharStringNames.empty();
}

// ---------------------------------------------------------------------------------------------
// Compact font programs

bool TPDFType1Decoder::LoadCFFFromPDFStream(TPDFStream* Stream) {
    if (!Stream) return false;
    // The program is decoded whole into a memory stream, so LoadCFFFromStream reads it in place.
    TBVDMemoryStream Data(Stream->GetDecodedStream());
    return LoadCFFFromStream(Data);
}

// Only the font's tables are parsed. The stream is left at the CFF data, whose position the parser
// gives relative to Start. Always returns true.
bool TPDFType1Decoder::LoadOpenTypeFromStream(TBVDStream& Stream, int64_t Start) {
    TPDFTrueTypeParser Parser;
    Parser.SetOnlyTables(true);
    Stream.SetPosition(Start);
    Parser.LoadFromStream(Stream);
    Stream.SetPosition(Start + Parser.GetCFFDataPosition());
    return true;
}

bool TPDFType1Decoder::LoadCFFFromStream(TBVDStream& Stream) {
    int64_t Start = Stream.Position();
    std::string Header = Stream.ReadString(4);
    if (Header.size() < 4) BadFont("Compact font program: no header", Start);
    // An OpenType wrapper is opened once to reach its CFF table. A second "OTTO" there gives
    // false.
    if (Header == "OTTO") {
        LoadOpenTypeFromStream(Stream, Start);
        Start = Stream.Position();
        Header = Stream.ReadString(4);
        if (Header.size() < 4) BadFont("Compact font program: no header", Start);
        if (Header == "OTTO") return false;
    }
    // A program in memory is read where it lies: the font collection hands over whole decoded
    // programs, and one more copy of each cost as much as reading it.
    std::string Copy;
    std::string_view Data;
    // The view points into the memory stream's own string, which stays alive for the rest of this
    // call. The position is set to the end as if everything had been read.
    if (auto* Memory = dynamic_cast<TBVDMemoryStream*>(&Stream)) {
        Data = std::string_view(Memory->DataString()).substr(static_cast<size_t>(Start));
        Stream.SetPosition(Start + static_cast<int64_t>(Data.size()));
    } else {
        Stream.SetPosition(Start);
        Copy = Stream.ReadString(Stream.Size() - Start);
        Data = Copy;
    }
    const TPDFCFFReader Reader(Data);

    // The third header byte is the CFF header size; it is never taken below four.
    int64_t Pos = std::max<int64_t>(4, Reader.Byte(2));
    // The Name INDEX and the global subroutines are only checked; nothing here uses them.
    Reader.SkipIndex(Pos);
    const std::vector<std::string> TopDicts = Reader.ReadIndex(Pos);
    const std::vector<std::string> Strings = Reader.ReadIndex(Pos);
    Reader.SkipIndex(Pos);

    // Charstring names and values are cleared for each top dictionary, so with several fonts in
    // the set, only the last font's are kept.
    for (const std::string& TopDictData : TopDicts) {
        TPDFDictionary* TopDict = FStructure->NewDictionary();
        for (const TPDFCFFDictEntry& Entry : DecodeCFFDict(TopDictData)) {
            // Entries with an empty key are dropped. One operand is stored as a number, and
            // several as an array.
            if (Entry.Key.empty()) continue;
            if (Entry.Operands.size() == 1)
                TopDict->Add(Entry.Key, FStructure->NewNumeric(Entry.Operands[0]));
            else
                TopDict->Add(Entry.Key, FStructure->NewDoubleArray(Entry.Operands));
        }
        // The value a position or a predefined choice is read from: the last operand.
        const auto Value = [&](const char* Key, double Default) {
            TPDFObject* V = TopDict->FindValueByKeyName(Key, false);
            if (auto* N = PDFCast<TPDFNumeric>(V)) return N->AsDouble();
            if (auto* A = PDFCast<TPDFArray>(V))
                if (auto* Last = PDFCast<TPDFNumeric>(A->GetItem(A->Count() - 1)))
                    return Last->AsDouble();
            return Default;
        };
        // A ROS entry marks a CID-keyed font, unless the caller has already forced that.
        FIsCIDFont = FForceCIDFont || TopDict->FindValueByKeyName("ROS", false) != nullptr;
        FCharStringNames.clear();
        FCharStringValues.clear();
        int GlyphCount = 0;
        if (TopDict->FindValueByKeyName("CharStrings", false)) {
            int64_t CharStrings = Reader.Offset(Value("CharStrings", -1), "CharStrings");
            // Either the charstrings themselves are kept, or they are only counted for reading the
            // charset.
            if (FCollectCharStrings)
                FCharStringValues = Reader.ReadIndex(CharStrings);
            else
                GlyphCount = static_cast<int>(Reader.SkipIndex(CharStrings));
        }
        if (FCollectCharStrings) GlyphCount = static_cast<int>(FCharStringValues.size());
        // Without CharStrings, the count stays 0 and neither charset nor encoding is read.
        if (GlyphCount > 0) {
            const TPDFCFFNames GlyphNames(Strings, FIsCIDFont);
            const double Charset = Value("charset", 0);
            // Charset values 1 and 2 are passed on as predefined choices; any other value is taken
            // as an offset into the program.
            FCharStringNames =
                ReadCFFCharset(Reader,
                               Charset == 1 || Charset == 2 ? static_cast<int64_t>(Charset)
                                                            : Reader.Offset(Charset, "charset"),
                               GlyphCount, GlyphNames);
            const double Encoding = Value("Encoding", 0);
            // An Encoding of 1 is passed on as a predefined choice; any other value is taken as an
            // offset. The names it yields go into FEncoding.
            ReadCFFEncoding(Reader, Encoding == 1 ? 1 : Reader.Offset(Encoding, "Encoding"),
                            FCharStringNames, GlyphNames, FEncoding);
        }
    }
    return true;
}

} // namespace Orvane
