/*
 * Models PDF objects (null, booleans, numbers, strings, names, arrays, dictionaries, streams and
 * indirect references), serializes them back to PDF syntax and parses them from text. Every object
 * is created by a TPDFStructure, which places it in its own bump-allocated blocks and keeps it in
 * a registry that alone owns it. Containers hold raw pointers into that registry, so removal goes
 * through RemoveObject, which keeps anything still listed as another registered object's child.
 * Decode runs a recursive-descent TPDFParser over a string view. The parser creates each object
 * through the structure's New* factories. Text strings convert between UTF-16 and PDF text
 * strings, which are PDFDocEncoding bytes or FE FF followed by big-endian UTF-16.
 */
#include "syntax/Objects.h"

#include <new>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <zlib.h>

#include "syntax/DecimalReader.h"
#include "syntax/ListsAndStreams.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

// Names shared by every dictionary of an owner instead of being made anew
// for each key.
constexpr std::array<std::string_view, 31> cCommonNames = {"MediaBox",
                                                           "Length",
                                                           "CropBox",
                                                           "Type",
                                                           "Subtype",
                                                           "Name",
                                                           "Pages",
                                                           "Page",
                                                           "Parent",
                                                           "Font",
                                                           "Contents",
                                                           "BaseFont",
                                                           "PDF",
                                                           "Text",
                                                           "ImageB",
                                                           "ImageC",
                                                           "ImageI",
                                                           "Resources",
                                                           "ProcSet",
                                                           "ExtGState",
                                                           "Type1",
                                                           "TrueType",
                                                           "WinAnsiEncoding",
                                                           "Filter",
                                                           "FlateDecode",
                                                           "Annot",
                                                           "URI",
                                                           "Goto",
                                                           "XYZ",
                                                           "iSBV",
                                                           "Brevadoc"};

// Linear search over the fixed list. NewCommonName uses it to decide whether a name object is
// shared, and PurgeKey uses it to leave shared keys registered.
bool IsCommonName(std::string_view Value) {
    return std::find(cCommonNames.begin(), cCommonNames.end(), Value) != cCommonNames.end();
}

// PDFDocEncoding. Codes the encoding leaves undefined map to themselves,
// except the three that have no character at all.
constexpr std::array<char16_t, 256> MakePDFDocTable() {
    std::array<char16_t, 256> T{};
    for (int i = 0; i < 256; ++i) T[static_cast<size_t>(i)] = static_cast<char16_t>(i);
    T[0x16] = 0x0017;
    const char16_t Low[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (int i = 0; i < 8; ++i) T[static_cast<size_t>(0x18 + i)] = Low[i];
    T[0x7F] = 0xFFFD;
    const char16_t High[32] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                               0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                               0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                               0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD};
    for (int i = 0; i < 32; ++i) T[static_cast<size_t>(0x80 + i)] = High[i];
    T[0xA0] = 0x20AC;
    T[0xAD] = 0xFFFD;
    return T;
}
// Built at compile time. PDFDocEncodingToUnicode, PDFTextStringToUnicode and
// UnicodeToPDFTextString all index or scan this one table.
constexpr std::array<char16_t, 256> cPDFDocTable = MakePDFDocTable();

// The mask matches any code point whose low 16 bits are FFFE or FFFF, in every plane. For example
// 0x1FFFF & 0xFFFE gives 0xFFFE. The FDD0–FDEF range is tested only in the basic plane.
bool IsNonCharacter(uint32_t CP) {
    return (CP & 0xFFFE) == 0xFFFE || (CP >= 0xFDD0 && CP <= 0xFDEF);
}

// Appends UTF-16 code units to Out, replacing unpaired surrogates and
// non-characters by U+FFFD. A high surrogate that is not followed by a low
// one swallows the unit after it. When DropLeadingBOM is set, byte-order
// marks before the first character written are dropped.
void AppendCheckedUTF16(const std::u16string& Units, std::u16string& Out, bool DropLeadingBOM) {
    // Start is Out's size on entry, so a byte-order mark is dropped only while this call has
    // written nothing, even if Out already held text.
    const size_t Start = Out.size();
    const size_t N = Units.size();
    for (size_t i = 0; i < N; ++i) {
        const char16_t U = Units[i];
        if (DropLeadingBOM && U == 0xFEFF && Out.size() == Start) continue;
        if (U >= 0xD800 && U <= 0xDBFF) {
            if (i + 1 < N && Units[i + 1] >= 0xDC00 && Units[i + 1] <= 0xDFFF) {
                // Worked pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. This is
                // written back as the original two units unless it is a non-character.
                const uint32_t CP =
                    0x10000 + ((uint32_t(U) - 0xD800) << 10) + (uint32_t(Units[i + 1]) - 0xDC00);
                if (IsNonCharacter(CP)) {
                    Out.push_back(0xFFFD);
                } else {
                    Out.push_back(U);
                    Out.push_back(Units[i + 1]);
                }
            } else {
                Out.push_back(0xFFFD);
            }
            // For example, D800 0041 gives a single U+FFFD, and the 0041 is not written. At the
            // end of the input the increment simply ends the loop.
            ++i; // the following unit goes with the pair or with the replacement
            continue;
        }
        if ((U >= 0xDC00 && U <= 0xDFFF) || IsNonCharacter(U)) {
            Out.push_back(0xFFFD);
            continue;
        }
        Out.push_back(U);
    }
}

// Upper-case digits, high nibble first: 0x2F appends "2F". Both TPDFString and TPDFName hex output
// depend on this.
void AppendHexByte(std::string& Out, uint8_t B) {
    static constexpr char cHex[] = "0123456789ABCDEF";
    Out.push_back(cHex[B >> 4]);
    Out.push_back(cHex[B & 15]);
}

} // namespace

// ===========================================================================
// Text strings

char16_t PDFDocEncodingToUnicode(uint8_t Code) {
    return cPDFDocTable[Code];
}

// Chooses one of three forms by the first two bytes. FE FF is read as big-endian UTF-16 and
// checked. FF FE is read as little-endian UTF-16. Anything else is PDFDocEncoding, one unit per
// byte.
std::u16string PDFTextStringToUnicode(std::string_view Bytes) {
    std::u16string Result;
    const size_t N = Bytes.size();
    const auto B = [&](size_t i) { return static_cast<uint8_t>(Bytes[i]); };
    if (N >= 2 && B(0) == 0xFE && B(1) == 0xFF) {
        std::u16string Units;
        // (N - 1) / 2 is an upper bound on the units after the two-byte mark, counting a padded
        // odd last byte.
        Units.reserve((N - 1) / 2);
        for (size_t i = 2; i < N; i += 2) {
            const uint8_t Hi = B(i);
            // An odd trailing byte becomes the high half of a last unit with a zero low byte. For
            // example FE FF 00 41 42 gives 0041 4200.
            const uint8_t Lo = (i + 1 < N) ? B(i + 1) : 0;
            Units.push_back(static_cast<char16_t>((Hi << 8) | Lo));
        }
        Result.reserve(Units.size());
        // The leading mark itself was skipped by starting at index 2. The true flag also drops any
        // further FEFF units that come before the first character.
        AppendCheckedUTF16(Units, Result, true);
        return Result;
    }
    if (N >= 2 && B(0) == 0xFF && B(1) == 0xFE) {
        Result.reserve((N - 2) / 2);
        // The little-endian branch copies units without the surrogate check, and an odd trailing
        // byte is ignored because the loop needs i + 1 < N.
        for (size_t i = 2; i + 1 < N; i += 2)
            Result.push_back(static_cast<char16_t>(B(i) | (B(i + 1) << 8)));
        return Result;
    }
    // Fallback: each byte maps through the table, so the result always has exactly N units.
    Result.resize(N);
    for (size_t i = 0; i < N; ++i) Result[i] = cPDFDocTable[B(i)];
    return Result;
}

// Produces PDFDocEncoding bytes when every character has a code in the table. Otherwise it
// produces FE FF followed by the checked text as big-endian UTF-16. An empty input, or one emptied
// by the length prefix, gives an empty string with no mark.
std::string UnicodeToPDFTextString(const std::u16string& AText) {
    std::u16string Text = AText;
    // A length-prefixed text carries its own length in the low bytes of two
    // private-use characters.
    if (Text.size() >= 2 && Text[0] >= 0xE700 && Text[0] <= 0xE7FF && Text[1] >= 0xF800 &&
        Text[1] <= 0xF8FF) {
        // Worked example: Text[0] = 0xE705 and Text[1] = 0xF801 give Len = 1 * 256 + 5 = 261. This
        // is then clamped to the characters actually present after the two prefix units.
        size_t Len = size_t(Text[1] & 0xFF) * 256 + (Text[0] & 0xFF);
        Len = std::min(Len, Text.size() - 2);
        Text = Text.substr(2, Len);
    }
    std::string Result;
    if (Text.empty()) return Result;

    Result.reserve(Text.size());
    bool AllDoc = true;
    for (char16_t C : Text) {
        int Code = -1;
        // Two direct table probes come before a full scan of all 256 entries. 0x20AC, for example,
        // fails both probes because entry 0xAC holds 0xAC. The scan then finds it at 0xA0, where
        // the table stores 0x20AC.
        if (C <= 0xFF && cPDFDocTable[C & 0xFF] == C) {
            Code = C;
        } else if (C > 0xFF && cPDFDocTable[C & 0xFF] == C) {
            Code = C & 0xFF;
        } else {
            for (int i = 0; i < 256; ++i)
                if (cPDFDocTable[static_cast<size_t>(i)] == C) {
                    Code = i;
                    break;
                }
        }
        // One character with no PDFDocEncoding code switches the whole string to UTF-16. The bytes
        // gathered so far are discarded by the assign below.
        if (Code < 0) {
            AllDoc = false;
            break;
        }
        Result.push_back(static_cast<char>(Code));
    }
    if (AllDoc) return Result;

    std::u16string Units;
    Units.reserve(Text.size());
    // The false flag keeps every FEFF in the text. The appended FE FF is the only mark added here.
    AppendCheckedUTF16(Text, Units, false);
    // assign replaces the partial PDFDocEncoding output. The reserve that follows sizes the buffer
    // for two bytes per checked unit plus the mark.
    Result.assign("\xFE\xFF");
    Result.reserve(2 + Units.size() * 2);
    for (char16_t U : Units) {
        Result.push_back(static_cast<char>(U >> 8));
        Result.push_back(static_cast<char>(U & 0xFF));
    }
    return Result;
}

// compressBound gives zlib's worst-case output size, so one compress2 call is enough. The string
// is then cut to the length actually written. The output is in zlib format, which is what the
// FlateDecode filter name added by the callers describes.
std::string PDFDeflate(std::string_view Data) {
    uLongf DestLen = compressBound(static_cast<uLong>(Data.size()));
    std::string Out(DestLen, '\0');
    const int Rc = compress2(reinterpret_cast<Bytef*>(Out.data()), &DestLen,
                             reinterpret_cast<const Bytef*>(Data.data()),
                             static_cast<uLong>(Data.size()), Z_DEFAULT_COMPRESSION);
    // A failure goes to PDFCheck with a message and is never returned as data.
    PDFCheck(Rc == Z_OK, "zlib compression failed");
    Out.resize(DestLen);
    return Out;
}

// ===========================================================================
// Objects

void TPDFObject::Purge() {
    // Removal is the owner's decision. RemoveObject leaves the object registered while it is a
    // common name or still a child of another registered object.
    FOwner->RemoveObject(this);
}
// Objects without children have no references to shift and no children to report.
void TPDFObject::ShiftIndRef(int) {}
bool TPDFObject::HasChild(const TPDFObject*) const {
    return false;
}

std::string TPDFNumeric::Output() const {
    // Precision comes from the owner, or 4 without one, clamped to 0–17. Worked: 1.5 at precision
    // 4 is "1.5000", which becomes "1.5". 2.0 becomes "2". -0.00001 is "-0.0000", then "-0.", then
    // "-0", and finally "0".
    const int Prec = std::clamp(FOwner ? FOwner->PDFPrecNum : 4, 0, 17);
    if (!std::isfinite(FValue)) return "0";
    // Fixed notation of a double near 1e308 needs over 300 digits plus the fraction. If the buffer
    // were ever too small, to_chars reports it and the output becomes "0".
    char Buf[400];
    auto Res = std::to_chars(Buf, Buf + sizeof(Buf), FValue, std::chars_format::fixed, Prec);
    if (Res.ec != std::errc()) return "0";
    std::string S(Buf, Res.ptr);
    // Trailing zeros are stripped only after a decimal point, so "100" keeps its zeros.
    if (S.find('.') != std::string::npos) {
        while (!S.empty() && S.back() == '0') S.pop_back();
        if (!S.empty() && S.back() == '.') S.pop_back();
    }
    if (S == "-0") S = "0";
    return S;
}

int32_t TPDFNumeric::AsInteger() const {
    if (std::isnan(FValue)) return 0;
    // The result saturates at the int32 limits instead of overflowing. In the default rounding
    // mode 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. NaN gives 0.
    const double R = std::nearbyint(FValue); // round-half-even in the default mode
    if (R >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (R <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(R);
}

std::string TPDFString::Output() const {
    std::string S;
    // Hex mode writes every byte as two upper-case digits between angle brackets, for example "AB"
    // as <4142>. Literal mode escapes only five control characters, both parentheses and the
    // backslash, and writes all other bytes, including bytes of 0x80 and above, unchanged.
    if (StringMode == smHex) {
        S.reserve(FValue.size() * 2 + 2);
        S.push_back('<');
        for (char C : FValue) AppendHexByte(S, static_cast<uint8_t>(C));
        S.push_back('>');
        return S;
    }
    S.reserve(FValue.size() + 2);
    S.push_back('(');
    for (char C : FValue) {
        switch (C) {
        case '\b': S += "\\b"; break;
        case '\t': S += "\\t"; break;
        case '\n': S += "\\n"; break;
        case '\f': S += "\\f"; break;
        case '\r': S += "\\r"; break;
        case '(':
        case ')':
        case '\\':
            S.push_back('\\');
            S.push_back(C);
            break;
        default: S.push_back(C);
        }
    }
    S.push_back(')');
    return S;
}

std::u16string TPDFString::AsTextString() const {
    return PDFTextStringToUnicode(FValue);
}

// Forces literal mode whatever the previous mode was. Output then escapes the FE FF bytes or other
// encoded bytes as needed.
void TPDFString::SetToTextString(const std::u16string& Value) {
    FValue = UnicodeToPDFTextString(Value);
    StringMode = smLiteral;
}

// '#', the delimiters and any byte outside 0x21–0x7E are written as #XX. For example the value "A
// B" is output as "/A#20B". ParseName turns #20 back into a space.
std::string TPDFName::Output() const {
    std::string S;
    S.reserve(FValue.size() + 1);
    S.push_back('/');
    for (char Ch : FValue) {
        const auto C = static_cast<uint8_t>(Ch);
        switch (C) {
        case '#':
        case '%':
        case '(':
        case ')':
        case '/':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
            S.push_back('#');
            AppendHexByte(S, C);
            break;
        default:
            if (C <= 0x20 || C >= 0x7F) {
                S.push_back('#');
                AppendHexByte(S, C);
            } else {
                S.push_back(Ch);
            }
        }
    }
    return S;
}

// ---------------------------------------------------------------------------
// TPDFArray

std::string TPDFArray::Output() const {
    // Items are separated by one space. No space is added after an item whose text ends in a
    // newline, as a dictionary's ">>\n" does. A line break follows any item that brings the bytes
    // written since the last break past 80. Null slots are written as nothing.
    std::string S = "[ ";
    size_t SinceBreak = 0;
    for (const TPDFObject* Item : Items) {
        const size_t Before = S.size();
        if (Item) {
            S += Item->Output();
            if (S.empty() || S.back() != '\n') S.push_back(' ');
        }
        // The count covers the item and its separator. One item longer than 80 bytes therefore
        // forces a break right after it.
        SinceBreak += S.size() - Before;
        if (SinceBreak > 80) {
            S.push_back('\n');
            SinceBreak = 0;
        }
    }
    S.push_back(']');
    return S;
}

// Each direct item gets RemoveObject, not Purge. The contents of a nested array or dictionary
// therefore stay registered, and an item still held by another object stays too.
void TPDFArray::Purge() {
    // Copy first: RemoveObject does not change Items, but be safe against
    // a handler that does.
    const std::vector<TPDFObject*> Copy = Items;
    for (TPDFObject* Item : Copy)
        if (Item) FOwner->RemoveObject(Item);
    TPDFObject::Purge();
}

void TPDFArray::ShiftIndRef(int Offset) {
    for (TPDFObject* Item : Items)
        if (Item) Item->ShiftIndRef(Offset);
}

// Pointer identity, direct items only. RemoveObject relies on this to keep objects that another
// container still holds.
bool TPDFArray::HasChild(const TPDFObject* AObject) const {
    return std::find(Items.begin(), Items.end(), AObject) != Items.end();
}

void TPDFArray::Add(TPDFObject* Value) {
    Items.push_back(Value);
}

// Index == Count() appends. Any other index outside the range is ignored without a signal.
void TPDFArray::Insert(int Index, TPDFObject* Value) {
    if (Index < 0 || Index > Count()) return;
    Items.insert(Items.begin() + Index, Value);
}

// The previous item is handed to RemoveObject, which keeps it if something else holds it.
// ReplaceNoKill below leaves it registered in every case.
void TPDFArray::Replace(int Index, TPDFObject* Obj) {
    if (Index < 0 || Index >= Count()) return;
    if (Items[static_cast<size_t>(Index)]) FOwner->RemoveObject(Items[static_cast<size_t>(Index)]);
    Items[static_cast<size_t>(Index)] = Obj;
}

void TPDFArray::ReplaceNoKill(int Index, TPDFObject* Obj) {
    if (Index < 0 || Index >= Count()) return;
    Items[static_cast<size_t>(Index)] = Obj;
}

void TPDFArray::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    if (Items[static_cast<size_t>(Index)]) FOwner->RemoveObject(Items[static_cast<size_t>(Index)]);
    Items.erase(Items.begin() + Index);
}

// With ByOutput, the first item whose serialized text equals Obj's is deleted, so an equal copy
// from elsewhere also matches. Otherwise only the same pointer matches.
void TPDFArray::DeleteObj(TPDFObject* Obj, bool ByOutput) {
    if (!Obj) return;
    int Index = -1;
    if (ByOutput) {
        Index = ItemIndexMatch(Obj);
    } else {
        auto It = std::find(Items.begin(), Items.end(), Obj);
        if (It != Items.end()) Index = static_cast<int>(It - Items.begin());
    }
    if (Index >= 0) Delete(Index);
}

// The new position counts in the list without the moved item. With [a, b, c], Move(0, 2) erases a
// to get [b, c] and inserts it at 2 to get [b, c, a].
void TPDFArray::Move(int Index, int NewPos) {
    if (Index < 0 || Index >= Count() || NewPos < 0 || NewPos >= Count() || Index == NewPos) return;
    TPDFObject* Item = Items[static_cast<size_t>(Index)];
    Items.erase(Items.begin() + Index);
    Items.insert(Items.begin() + NewPos, Item);
}

// The copy is iterated so the loop never walks a vector that a removal might change. shrink_to_fit
// then releases the capacity as well as the items.
void TPDFArray::Clear() {
    const std::vector<TPDFObject*> Copy = Items;
    for (TPDFObject* Item : Copy)
        if (Item) FOwner->RemoveObject(Item);
    Items.clear();
    Items.shrink_to_fit();
}

void TPDFArray::ReserveItems(int ACount) {
    if (ACount > Reserved()) Items.reserve(Items.size() + static_cast<size_t>(ACount));
}

// Compares serialized text, so every item is fully output for each call. This is costly for large
// nested items.
bool TPDFArray::HasMatchingChild(const std::string& Test) const {
    for (const TPDFObject* Item : Items)
        if (Item && Item->Output() == Test) return true;
    return false;
}

int TPDFArray::ItemIndexMatch(const TPDFObject* AObject) const {
    if (!AObject) return -1;
    const std::string Want = AObject->Output();
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] && Items[i]->Output() == Want) return static_cast<int>(i);
    return -1;
}

// An empty array counts as all numeric. TPDFRectangle also requires exactly four items before
// relying on this.
bool TPDFArray::AllItemsNumeric() const {
    return std::all_of(Items.begin(), Items.end(),
                       [](const TPDFObject* O) { return PDFIs<TPDFNumeric>(O); });
}

// ---------------------------------------------------------------------------
// TPDFDictionary

std::string TPDFDictionary::Output() const {
    // More than one entry, or the owner's OldFormat flag, puts each entry on its own line.
    // Otherwise the result is compact: one entry becomes "<< /Type /Page >>\n", and an empty
    // dictionary becomes "<< >>\n".
    const bool MultiLine = Entries.size() > 1 || FOwner->OldFormat;
    std::string S = MultiLine ? "<<\n" : "<< ";
    for (const TPDFEntry& E : Entries) {
        // Each entry is built in Part first, so an exception inside a nested Output adds a PDF
        // comment line instead of half an entry. The remaining entries are still written.
        try {
            std::string Part = E.Key ? E.Key->Output() : std::string();
            Part.push_back(' ');
            if (E.Value) Part += E.Value->Output();
            S += Part;
        } catch (const std::exception&) {
            S += "% bug \n";
            continue;
        }
        // S is never empty here because it starts with "<<". A value that already ends in a
        // newline, such as a nested dictionary, gets no second one.
        if (MultiLine && S.back() != '\n') S.push_back('\n');
    }
    if (!MultiLine && Entries.size() == 1) S.push_back(' ');
    S += ">>\n";
    return S;
}

// Keys are purged too. Common names survive this because RemoveObject never removes a name flagged
// FCommon.
void TPDFDictionary::Purge() {
    const std::vector<TPDFEntry> Copy = Entries;
    for (const TPDFEntry& E : Copy) {
        if (E.Key) E.Key->Purge();
        if (E.Value) E.Value->Purge();
    }
    TPDFObject::Purge();
}

// Only values can hold references. Keys are names and are skipped.
void TPDFDictionary::ShiftIndRef(int Offset) {
    for (const TPDFEntry& E : Entries)
        if (E.Value) E.Value->ShiftIndRef(Offset);
}

bool TPDFDictionary::HasChild(const TPDFObject* AObject) const {
    for (const TPDFEntry& E : Entries)
        if (E.Key == AObject || E.Value == AObject) return true;
    return false;
}

// With the same owner, the entry list is copied and the objects are shared, not duplicated. With
// another owner, Dict is serialized and re-parsed into this owner, and the recursive call then
// takes the same-owner path. If the text does not parse as a dictionary, nothing changes.
void TPDFDictionary::Assign(TPDFDictionary* Dict) {
    if (!Dict || Dict == this) return;
    if (Dict->Owner() == FOwner) {
        Entries = Dict->Entries;
        return;
    }
    if (auto* Copy = PDFCast<TPDFDictionary>(FOwner->Decode(Dict->Output()))) Assign(Copy);
}

// Keys this dictionary already has keep their values, and only new keys are appended. Because the
// lookup sees entries appended earlier in the loop, a key repeated in Dict is taken once, first
// occurrence first.
void TPDFDictionary::AddDict(TPDFDictionary* Dict) {
    if (!Dict || Dict == this) return;
    if (Dict->Owner() == FOwner) {
        const std::vector<TPDFEntry> Copy = Dict->Entries;
        for (const TPDFEntry& E : Copy)
            if (E.Key && FindIndexByKeyName(E.Key->Value()) < 0) Entries.push_back(E);
        return;
    }
    if (auto* Copy = PDFCast<TPDFDictionary>(FOwner->Decode(Dict->Output()))) AddDict(Copy);
}

// Only a direct name value counts. A /Type given as an indirect reference gives the empty string.
std::string TPDFDictionary::DictType() const {
    if (auto* N = PDFCast<TPDFName>(FindValueByKeyName("Type", false))) return N->Value();
    return {};
}

int TPDFDictionary::FindIndexByKeyName(std::string_view Key) const {
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Key && Entries[i].Key->Value() == Key) return static_cast<int>(i);
    return -1;
}

// FollowRef resolves one level through the owner's lookup callback. It can therefore return
// nullptr for a key that exists when the reference does not resolve.
TPDFObject* TPDFDictionary::FindValueByKeyName(std::string_view Key, bool FollowRef) const {
    const int I = FindIndexByKeyName(Key);
    if (I < 0) return nullptr;
    TPDFObject* V = Entries[static_cast<size_t>(I)].Value;
    if (FollowRef)
        if (auto* R = PDFCast<TPDFIndRef>(V)) return R->Obj();
    return V;
}

// Always follows one reference level, whatever the caller prefers. Non-numeric values give
// Default, and numbers are rounded and saturated by AsInteger.
int TPDFDictionary::IntValue(std::string_view Key, int Default) const {
    TPDFObject* V = FindValueByKeyName(Key, false);
    if (auto* R = PDFCast<TPDFIndRef>(V)) V = R->Obj();
    if (auto* N = PDFCast<TPDFNumeric>(V)) return N->AsInteger();
    return Default;
}

// A name gives its value, and a string gives its raw bytes with no text decoding. An array gives
// its serialized text, for example "[ 0 0 612 792 ]". Any other type, or a missing key, gives an
// empty string.
std::string TPDFDictionary::StringValue(std::string_view Key) const {
    TPDFObject* V = FindValueByKeyName(Key, false);
    if (auto* R = PDFCast<TPDFIndRef>(V)) V = R->Obj();
    if (auto* N = PDFCast<TPDFName>(V)) return N->Value();
    if (auto* S = PDFCast<TPDFString>(V)) return S->AsString();
    if (auto* A = PDFCast<TPDFArray>(V)) return A->Output();
    return {};
}

// The key goes through NewCommonName, so a listed name is one shared object across the owner's
// dictionaries. An existing key keeps its position and gets the new value, and the old value stays
// registered.
void TPDFDictionary::Add(const std::string& KeyName, TPDFObject* Value) {
    if (Value == this) return;
    SetEntry(TPDFEntry{FOwner->NewCommonName(KeyName), Value});
}

// A null key is ignored. On a duplicate key the old entry is overwritten in place and nothing is
// removed from the owner.
void TPDFDictionary::SetEntry(const TPDFEntry& Entry) {
    if (!Entry.Key) return;
    const int I = FindIndexByKeyName(Entry.Key->Value());
    if (I >= 0)
        Entries[static_cast<size_t>(I)] = Entry;
    else
        Entries.push_back(Entry);
}

TPDFEntry TPDFDictionary::GetEntry(int Index) const {
    if (Index < 0 || Index >= Count()) return {};
    return Entries[static_cast<size_t>(Index)];
}

// Unlinks the entry only. The key and value objects remain in the owner's registry.
void TPDFDictionary::DeleteEntryByKeyName(std::string_view Key) {
    const int I = FindIndexByKeyName(Key);
    if (I >= 0) Entries.erase(Entries.begin() + I);
}

// Container values are purged recursively. Scalar values such as numbers, names and references are
// left registered. The key is removed unless it is a common name, which other dictionaries may
// share.
void TPDFDictionary::PurgeKey(const std::string& Key) {
    const int I = FindIndexByKeyName(Key);
    if (I < 0) return;
    const TPDFEntry E = Entries[static_cast<size_t>(I)];
    if (PDFIs<TPDFDictionary>(E.Value) || PDFIs<TPDFArray>(E.Value)) E.Value->Purge();
    if (!IsCommonName(Key) && E.Key) FOwner->RemoveObject(E.Key);
    DeleteEntryByKeyName(Key);
}

// Each key and value gets RemoveObject, not Purge, so the contents of a nested container stay
// registered.
void TPDFDictionary::Clear() {
    const std::vector<TPDFEntry> Copy = Entries;
    for (const TPDFEntry& E : Copy) {
        if (E.Key) FOwner->RemoveObject(E.Key);
        if (E.Value) FOwner->RemoveObject(E.Value);
    }
    Entries.clear();
}

// Renames the name object itself. A key made by Add for a common name is one object shared with
// other dictionaries, so every one of them sees the new key. A key that already has NewName is not
// merged.
void TPDFDictionary::RenameKey(std::string_view OldName, const std::string& NewName) {
    for (const TPDFEntry& E : Entries)
        if (E.Key && E.Key->Value() == OldName) E.Key->SetTo(NewName);
}

// ---------------------------------------------------------------------------
// TPDFStream

TPDFStream::TPDFStream(TPDFStructure* AOwner)
    : TPDFObject(AOwner), FDictionary(AOwner->NewDictionary()) {
    FSpyType = cSpyType;
}

// A null dictionary falls back to a fresh one, so FDictionary is never null after construction.
TPDFStream::TPDFStream(TPDFStructure* AOwner, TPDFDictionary* ADictionary)
    : TPDFObject(AOwner), FDictionary(ADictionary ? ADictionary : AOwner->NewDictionary()) {
    FSpyType = cSpyType;
}

// The dictionary's output ends in ">>\n", so "stream" starts its own line. The data is copied byte
// for byte, with no escaping.
std::string TPDFStream::Output() const {
    std::string S = FDictionary->Output();
    S.reserve(S.size() + FStream.size() + 18);
    S += "stream\n";
    S += FStream;
    S += "\nendstream";
    return S;
}

// The raw data lives in FStream and needs no removal. Only the dictionary's objects go back to the
// owner.
void TPDFStream::Purge() {
    FDictionary->Purge();
    TPDFObject::Purge();
}

void TPDFStream::ShiftIndRef(int Offset) {
    FDictionary->ShiftIndRef(Offset);
}

bool TPDFStream::HasChild(const TPDFObject* AObject) const {
    return FDictionary->HasChild(AObject);
}

// Keeps /Length equal to the data size. A direct number is updated in place. Anything else, such
// as a reference or a missing key, is replaced through Add with a new number.
void TPDFStream::SetStream(std::string Value) {
    FStream = std::move(Value);
    const double Len = static_cast<double>(FStream.size());
    if (auto* N = PDFCast<TPDFNumeric>(FDictionary->FindValueByKeyName("Length", false)))
        N->SetTo(Len);
    else
        FDictionary->Add("Length", FOwner->NewNumeric(Len));
}

// The old dictionary only gets RemoveObject, so its entries stay registered. Null or the current
// dictionary is ignored.
void TPDFStream::SetDict(TPDFDictionary* NewDictionary) {
    if (!NewDictionary || NewDictionary == FDictionary) return;
    TPDFDictionary* Old = FDictionary;
    FDictionary = NewDictionary;
    FOwner->RemoveObject(Old);
}

// The old /Filter is purged first so plain data never keeps a stale filter. Compressed data gets a
// shared FlateDecode name, and SetStream sets /Length to the compressed size.
void TPDFStream::SetTo(const std::string& NewStream, bool Compress) {
    FDictionary->PurgeKey("Filter");
    if (Compress) {
        SetStream(PDFDeflate(NewStream));
        FDictionary->Add("Filter", FOwner->NewCommonName("FlateDecode"));
    } else {
        SetStream(NewStream);
    }
}

// The text is converted first. The stored bytes may therefore start with FE FF and hold UTF-16,
// before any compression.
void TPDFStream::SetToTextString(const std::u16string& NewStream, bool Compress) {
    SetTo(UnicodeToPDFTextString(NewStream), Compress);
}

// Reads the whole source from its start in 64 KiB chunks until Read returns zero or less. If the
// source is empty, /Filter is left as it was and /Length becomes 0.
void TPDFStream::ReadFromStream(TBVDStream& Source, bool Deflate) {
    std::string Data;
    Source.Seek(0, soBeginning);
    char Buf[65536];
    for (;;) {
        const int64_t Got = Source.Read(Buf, sizeof(Buf));
        if (Got <= 0) break;
        Data.append(Buf, static_cast<size_t>(Got));
    }
    if (!Data.empty()) {
        FDictionary->PurgeKey("Filter");
        if (Deflate) {
            Data = PDFDeflate(Data);
            FDictionary->Add("Filter", FOwner->NewCommonName("FlateDecode"));
        }
    }
    SetStream(std::move(Data));
}

// ---------------------------------------------------------------------------
// TPDFIndRef

std::string TPDFIndRef::Output() const {
    // Writes the object and generation numbers followed by R, for example "12 0 R".
    std::string S = std::to_string(ObjNum);
    S.push_back(' ');
    S += std::to_string(GenNum);
    S += " R";
    return S;
}

// The owner's callback fills Result by reference. With no owner or no callback the reference
// resolves to nullptr.
TPDFObject* TPDFIndRef::Obj() {
    TPDFObject* Result = nullptr;
    if (FOwner && FOwner->OnIndObjLookup()) FOwner->OnIndObjLookup()(this, ObjNum, GenNum, Result);
    return Result;
}

// Copies only the two numbers. No object is looked up or shared.
void TPDFIndRef::CopyRef(const TPDFIndRef* Source) {
    if (!Source) return;
    ObjNum = Source->ObjNum;
    GenNum = Source->GenNum;
}

// ---------------------------------------------------------------------------
// TPDFRectangle

TPDFRectangle::TPDFRectangle(TPDFArray* AArray) {
    // Binds only to an array of exactly four numbers. Otherwise the constructor returns before
    // binding anything.
    if (!AArray || AArray->Count() != 4 || !AArray->AllItemsNumeric()) return;
    FArray = AArray;
    FLLX = PDFCast<TPDFNumeric>(AArray->GetItem(0));
    FLLY = PDFCast<TPDFNumeric>(AArray->GetItem(1));
    FURX = PDFCast<TPDFNumeric>(AArray->GetItem(2));
    FURY = PDFCast<TPDFNumeric>(AArray->GetItem(3));
    // The field pointers are swapped, not the array's items, so the array order stays as written.
    // For [10 20 0 5], Left reads item 2 (0), Right reads item 0 (10), Bottom reads item 3 (5) and
    // Top reads item 1 (20). The setters then write to those same items.
    if (FURX->AsDouble() < FLLX->AsDouble()) std::swap(FLLX, FURX);
    if (FURY->AsDouble() < FLLY->AsDouble()) std::swap(FLLY, FURY);
}

double TPDFRectangle::Left() const {
    return FLLX ? FLLX->AsDouble() : 0.0;
}
double TPDFRectangle::Bottom() const {
    return FLLY ? FLLY->AsDouble() : 0.0;
}
double TPDFRectangle::Right() const {
    return FURX ? FURX->AsDouble() : 0.0;
}
double TPDFRectangle::Top() const {
    return FURY ? FURY->AsDouble() : 0.0;
}
void TPDFRectangle::SetLeft(double Value) {
    if (FLLX) FLLX->SetTo(Value);
}
void TPDFRectangle::SetBottom(double Value) {
    if (FLLY) FLLY->SetTo(Value);
}
void TPDFRectangle::SetRight(double Value) {
    if (FURX) FURX->SetTo(Value);
}
void TPDFRectangle::SetTop(double Value) {
    if (FURY) FURY->SetTo(Value);
}

double TPDFRectangle::GetDimension(TPDFDimension Dimension) const {
    switch (Dimension) {
    case pdLeft: return Left();
    case pdTop: return Top();
    case pdWidth: return Width();
    case pdHeight: return Height();
    case pdRight: return Right();
    case pdBottom: return Bottom();
    }
    return 0.0;
}

// ===========================================================================
// TPDFStructure

TPDFStructure::TPDFStructure() {
    // Clear doubles as the initializer, so the defaults live in one place.
    Clear();
}

TPDFStructure::~TPDFStructure() {
    // Free one by one so that a failing destructor cannot stop the rest.
    for (auto& O : Objects) {
        try {
            O.reset();
        } catch (...) {
        }
    }
}

void TPDFStructure::Clear() {
    // The precision string and the number of decimal places TPDFNumeric::Output reads are set
    // together. Objects are reset before the blocks are cleared, because objects placed in a block
    // live in that block's memory.
    PDFPrecision = "0.0000";
    PDFPrecNum = 4;
    OldFormat = true;
    for (auto& O : Objects) {
        try {
            O.reset();
        } catch (...) {
        }
    }
    Objects.clear();
    FBlocks.clear();
    FBlockNext = nullptr;
    FBlockLeft = 0;
    FNextBlockSize = 0;
}

// A block-placed object only has its destructor run, and its memory goes when its block is
// cleared. Any other object is deleted normally.
void TPDFStructure::TObjectDeleter::operator()(TPDFObject* Obj) const noexcept {
    if (!Obj) return;
    if (Obj->FInBlock)
        Obj->~TPDFObject();
    else
        delete Obj;
}

// Bump allocation. The size is rounded up to max_align_t; with 16-byte alignment, 40 becomes 48.
// Blocks grow 1024, 2048 and so on up to 65536. A request larger than the next block size gets a
// block of exactly its own size. Space left in the previous block is abandoned, and blocks are
// only freed by Clear.
void* TPDFStructure::Allocate(size_t Size) {
    constexpr size_t cAlign = alignof(std::max_align_t);
    // The first block fits a small dictionary; blocks double up to 64 KiB, so a structure
    // made for one fetched object stays small and a large one allocates rarely.
    constexpr size_t cFirstBlock = 1024, cLargestBlock = 64 * 1024;
    Size = (Size + cAlign - 1) & ~(cAlign - 1);
    if (FBlockLeft < Size) {
        FNextBlockSize =
            FNextBlockSize == 0 ? cFirstBlock : std::min(FNextBlockSize * 2, cLargestBlock);
        const size_t BlockSize = std::max(FNextBlockSize, Size);
        // The block list doubles from at least 8 slots, so push_back reallocates only rarely.
        if (FBlocks.size() == FBlocks.capacity())
            FBlocks.reserve(std::max<size_t>(8, FBlocks.capacity() * 2));
        FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(BlockSize));
        FBlockNext = FBlocks.back().get();
        FBlockLeft = BlockSize;
    }
    void* Result = FBlockNext;
    FBlockNext += Size;
    FBlockLeft -= Size;
    return Result;
}

// The object is constructed in place in block memory. If the constructor throws, nothing is
// registered and the bytes are simply lost in the block. Because room was reserved first,
// emplace_back cannot reallocate after construction.
template <class T, class... A> T* TPDFStructure::Make(A&&... Args) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    // Room in the registry first: once the object exists, registering it cannot fail.
    if (Objects.size() == Objects.capacity())
        Objects.reserve(std::max<size_t>(32, Objects.capacity() * 2));
    T* Raw = new (Allocate(sizeof(T))) T(this, std::forward<A>(Args)...);
    // Tells TObjectDeleter to run only the destructor, since the memory belongs to a block.
    Raw->FInBlock = true;
    Objects.emplace_back(Raw);
    return Raw;
}

TPDFObject* TPDFStructure::AddObject(std::unique_ptr<TPDFObject> Obj) {
    // The registry doubles as it fills. A fixed step of a thousand slots
    // made every short-lived structure (one per fetched object) allocate
    // eight kilobytes up front, and made a structure of a million objects
    // copy its registry a thousand times over.
    if (Objects.size() == Objects.capacity())
        Objects.reserve(std::max<size_t>(32, Objects.capacity() * 2));
    // The registry's deleter decides between delete and a destructor call by FInBlock, so the
    // object is handed over with its flag as it stands.
    Objects.emplace_back(Obj.release());
    return Objects.back().get();
}

void TPDFStructure::ReserveObjects(int ACount) {
    if (ACount <= 0) return;
    // Only grows when the spare room is short, making room for ACount objects beyond the current
    // count. A count of zero or less does nothing.
    const size_t Spare = Objects.capacity() - Objects.size();
    if (Spare < static_cast<size_t>(ACount))
        Objects.reserve(Objects.size() + static_cast<size_t>(ACount));
}

void TPDFStructure::RemoveObject(TPDFObject* Obj) {
    if (!Obj) return;
    size_t Index = Objects.size();
    // Searches from the end, where objects made most recently sit. An object not in the registry
    // is ignored.
    while (Index > 0) {
        --Index;
        if (Objects[Index].get() == Obj) goto found;
    }
    return;
found:
    // Common names are never freed here, whatever holds them.
    if (auto* N = PDFCast<TPDFName>(Obj); N && N->FCommon) return;
    // Scans every registered object, so each removal costs a pass over the whole registry. An
    // object still listed as a direct child elsewhere stays. Erasing the slot destroys the object
    // and shifts the index of every later object.
    for (const auto& O : Objects)
        if (O && O.get() != Obj && O->HasChild(Obj)) return;
    Objects.erase(Objects.begin() + static_cast<std::ptrdiff_t>(Index));
}

TPDFObject* TPDFStructure::GetObject(int Index) const {
    if (Index < 0 || Index >= GetObjectCount()) return nullptr;
    return Objects[static_cast<size_t>(Index)].get();
}

// Returns the first registered name with that value, whether or not it was made as a common name.
TPDFName* TPDFStructure::FindName(std::string_view Name) const {
    for (const auto& O : Objects)
        if (auto* N = PDFCast<TPDFName>(O.get()); N && N->Value() == Name) return N;
    return nullptr;
}

TPDFNull* TPDFStructure::NewNull() {
    return Make<TPDFNull>();
}

TPDFBoolean* TPDFStructure::NewBoolean(bool Value) {
    auto* B = Make<TPDFBoolean>();
    B->SetTo(Value);
    return B;
}

TPDFNumeric* TPDFStructure::NewNumeric(double Value) {
    auto* N = Make<TPDFNumeric>();
    N->SetTo(Value);
    return N;
}

TPDFName* TPDFStructure::NewName(const std::string& Value) {
    auto* N = Make<TPDFName>();
    N->FValue = Value;
    return N;
}

TPDFName* TPDFStructure::NewName(std::string&& Value) {
    auto* N = Make<TPDFName>();
    N->FValue = std::move(Value);
    return N;
}

// Only names in the fixed list are looked up and shared. Any other name is made anew each call but
// is still flagged FCommon, which keeps RemoveObject from ever freeing it. A listed name found by
// FindName becomes common even if NewName made it.
TPDFName* TPDFStructure::NewCommonName(const std::string& Value) {
    TPDFName* N = IsCommonName(Value) ? FindName(Value) : nullptr;
    if (!N) N = NewName(Value);
    N->FCommon = true;
    return N;
}

TPDFString* TPDFStructure::NewString(const std::string& Value, TPDFStringMode Mode) {
    auto* S = Make<TPDFString>();
    S->SetTo(Value);
    S->StringMode = Mode;
    return S;
}

TPDFString* TPDFStructure::NewTextString(const std::u16string& Value) {
    auto* S = Make<TPDFString>();
    S->SetToTextString(Value);
    return S;
}

TPDFIndRef* TPDFStructure::NewIndirectRef(int ObjNum, int GenNum) {
    auto* R = Make<TPDFIndRef>();
    R->ObjNum = ObjNum;
    R->GenNum = GenNum;
    return R;
}

TPDFDictionary* TPDFStructure::NewDictionary() {
    return Make<TPDFDictionary>();
}

TPDFArray* TPDFStructure::NewArray() {
    return Make<TPDFArray>();
}

TPDFArray* TPDFStructure::NewArray(std::initializer_list<TPDFObject*> AItems) {
    auto* A = Make<TPDFArray>();
    A->Items.assign(AItems.begin(), AItems.end());
    return A;
}

TPDFArray* TPDFStructure::NewArray(const std::vector<TPDFObject*>& AItems) {
    auto* A = Make<TPDFArray>();
    A->Items = AItems;
    return A;
}

TPDFArray* TPDFStructure::NewIntArray(const std::vector<int>& Values) {
    auto* A = Make<TPDFArray>();
    A->Items.reserve(Values.size());
    // Each int is stored as a double numeric object, so values outside about 2^53 cannot occur.
    for (int V : Values) A->Add(NewNumeric(V));
    return A;
}

TPDFArray* TPDFStructure::NewDoubleArray(const std::vector<double>& Values) {
    auto* A = Make<TPDFArray>();
    A->Items.reserve(Values.size());
    for (double V : Values) A->Add(NewNumeric(V));
    return A;
}

TPDFStream* TPDFStructure::NewStream(const std::string& Value, bool Compress) {
    auto* S = Make<TPDFStream>();
    S->SetTo(Value, Compress);
    return S;
}

TPDFStream* TPDFStructure::NewStream(const TBVDByteArrayType& Value, bool Compress) {
    return NewStream(std::string(Value.begin(), Value.end()), Compress);
}

TPDFStream* TPDFStructure::NewTextStream(const std::u16string& Value, bool Compress) {
    auto* S = Make<TPDFStream>();
    S->SetToTextString(Value, Compress);
    return S;
}

TPDFStream* TPDFStructure::NewStreamWithDict(const std::string& Value, TPDFDictionary* StreamDict) {
    // The given dictionary, or a fresh one if it is null, becomes the stream's dictionary as it
    // stands.
    auto* S = Make<TPDFStream>(StreamDict);
    S->SetRawStream(Value);
    return S;
}

// Shifts every reference in the registry, including those no container reaches any more. With
// Offset 10, "3 0 R" becomes "13 0 R", and with ZeroGen its generation becomes 0.
void TPDFStructure::ShiftIndRef(int Offset, bool ZeroGen) {
    for (const auto& O : Objects)
        if (auto* R = PDFCast<TPDFIndRef>(O.get())) {
            R->ObjNum += Offset;
            if (ZeroGen) R->GenNum = 0;
        }
}

// Each reference is matched by its text against AddedObjects. Position i becomes object Offset + i
// with generation 0, and an unlisted reference becomes "0 0 R". With ["5 0 R", "9 0 R"] and Offset
// 20, "9 0 R" becomes "21 0 R".
void TPDFStructure::ReplaceIndRef(const TBrevadocStringList& AddedObjects, int Offset) {
    for (const auto& O : Objects) {
        auto* R = PDFCast<TPDFIndRef>(O.get());
        if (!R) continue;
        const std::string Text = R->Output();
        int Found = -1;
        for (int i = 0; i < AddedObjects.Count(); ++i)
            if (AddedObjects.Strings(i) == Text) {
                Found = i;
                break;
            }
        R->ObjNum = Found >= 0 ? Offset + Found : 0;
        R->GenNum = 0;
    }
}

// ===========================================================================
// Parser

namespace {

inline bool IsWhite(uint8_t C) {
    // The six PDF white-space bytes: NUL, tab, line feed, form feed, carriage return and space.
    return C == 0x00 || C == 0x09 || C == 0x0A || C == 0x0C || C == 0x0D || C == 0x20;
}
inline bool IsDelim(uint8_t C) {
    return C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' ||
           C == '/' || C == '%';
}
inline bool IsDigit(uint8_t C) {
    return C >= '0' && C <= '9';
}
// -1 marks a byte that is not a hexadecimal digit, and callers skip it.
inline int HexValue(uint8_t C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Truncates toward zero and saturates at the int32 limits. NaN gives 0.
int32_t TruncToInt32(double V) {
    if (std::isnan(V)) return 0;
    if (V >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (V <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(V);
}

// Recursive-descent scanner over one source with one position.
class TPDFParser {
public:
    // Pos is public so DecodeWithLength can report how far the parse reached.
    TPDFParser(TPDFStructure& AOwner, std::string_view ASource)
        : Owner(AOwner), Src(ASource), Len(ASource.size()) {}

    TPDFObject* ParseObject();
    void Skip();
    size_t Pos = 0;

private:
    uint8_t At(size_t I) const { return static_cast<uint8_t>(Src[I]); }
    bool KeywordAt(std::string_view Word) const;
    TPDFObject* ParseDictionary();
    TPDFObject* ParseArray();
    void ParseNumberRun(TPDFArray* Arr);
    TPDFObject* ParseNumberOrRef();
    TPDFObject* ParseLiteral();
    TPDFObject* ParseHex();
    TPDFObject* ParseName();
    // Reads a number token at Pos and returns it; Pos moves past it.
    std::string_view NumberToken();

    TPDFStructure& Owner;
    std::string_view Src;
    size_t Len;
    // Counts nested dictionaries and arrays against cMaxParseDepth.
    int Depth = 0;
    // A number followed by another is read on to see whether an "R" makes the two a reference.
    // When none does, the second number is the next object, and the reading ahead (its token
    // and the white space before it) is kept rather than done again: in the long number
    // arrays of font widths every number was read twice.
    size_t FAheadAt = std::string_view::npos;
    // FAheadAt and FAheadEnd hold the start and end of the second number read ahead by
    // ParseNumberOrRef. FSkipFrom and FSkipTo hold the start and end of the last Skip, so a Skip
    // from the same position returns at once.
    size_t FAheadEnd = 0;
    size_t FSkipFrom = std::string_view::npos;
    size_t FSkipTo = 0;
};

void TPDFParser::Skip() {
    // ParseNumberOrRef skips after a number and then rewinds when no R follows. The next Skip from
    // that same position takes the stored result instead of scanning again.
    if (Pos == FSkipFrom) {
        Pos = FSkipTo;
        return;
    }
    const size_t From = Pos;
    // Only a byte with at least one more byte after it is looked at, so the
    // last byte of the source is never skipped.
    while (Pos + 1 < Len) {
        const uint8_t C = At(Pos);
        if (IsWhite(C)) {
            ++Pos;
        } else if (C == '%') {
            while (Pos < Len && At(Pos) != '\r' && At(Pos) != '\n') ++Pos;
        } else {
            break;
        }
    }
    FSkipFrom = From;
    FSkipTo = Pos;
}

bool TPDFParser::KeywordAt(std::string_view Word) const {
    // The word must be followed by the source end, white space or a delimiter. "true]" is a
    // keyword, but "trueX" is not.
    if (Len - Pos < Word.size() || Src.substr(Pos, Word.size()) != Word) return false;
    const size_t After = Pos + Word.size();
    return After == Len || IsWhite(At(After)) || IsDelim(At(After));
}

// Callers skip white space first, so Pos is at a token's first byte. A byte that starts no object,
// such as ']' or the '>' of ">>", returns nullptr, and this is what ends the enclosing dictionary
// or array loop.
TPDFObject* TPDFParser::ParseObject() {
    if (Pos >= Len) return nullptr;
    const uint8_t C = At(Pos);
    // "<<" is taken as a dictionary only with at least four bytes left. Otherwise it falls through
    // to ParseHex.
    if (C == '<' && Len - Pos >= 4 && At(Pos + 1) == '<') return ParseDictionary();
    if (C == '[' && Len - Pos >= 2) return ParseArray();
    if (C == 't' && KeywordAt("true")) {
        Pos += 4;
        return Owner.NewBoolean(true);
    }
    if (C == 'f' && KeywordAt("false")) {
        Pos += 5;
        return Owner.NewBoolean(false);
    }
    if (C == 'n' && KeywordAt("null")) {
        Pos += 4;
        return Owner.NewNull();
    }
    // A '+' is not a number start and gives nullptr.
    if (C == '-' || C == '.' || IsDigit(C)) return ParseNumberOrRef();
    if (C == '(') return ParseLiteral();
    if (C == '<') return ParseHex();
    if (C == '/') return ParseName();
    return nullptr;
}

// Past the depth limit, Pos is moved to the end, so every enclosing loop stops too.
TPDFObject* TPDFParser::ParseDictionary() {
    if (Depth >= cMaxParseDepth) {
        // Too deep for any real file: treat the rest of the source as cut off.
        Pos = Len;
        return nullptr;
    }
    ++Depth;
    TPDFDictionary* Dict = Owner.NewDictionary();
    Pos += 2;
    // Pairs are read until the key is not a name or the value does not parse. A key parsed just
    // before the end stays registered but unlinked. A repeated key keeps its first position with
    // the last value.
    for (;;) {
        Skip();
        TPDFObject* Key = ParseObject();
        Skip();
        TPDFObject* Value = ParseObject();
        auto* KeyName = PDFCast<TPDFName>(Key);
        if (!Value || !KeyName) break;
        Dict->SetEntry(TPDFEntry{KeyName, Value});
    }
    // The closing ">>" is consumed only when present, so a truncated source still gives the
    // entries read so far.
    if (Len - Pos >= 2 && At(Pos) == '>' && At(Pos + 1) == '>') Pos += 2;
    --Depth;
    return Dict;
}

TPDFObject* TPDFParser::ParseArray() {
    if (Depth >= cMaxParseDepth) {
        Pos = Len;
        return nullptr;
    }
    ++Depth;
    TPDFArray* Arr = Owner.NewArray();
    ++Pos;
    bool First = true;
    // Whether the last item was a number: numbers come in runs after one another (widths),
    // while the numbers of a list of references would only be read twice by the run.
    bool AfterNumber = false;
    for (;;) {
        Skip();
        // Only an item that follows a number and starts with a digit takes the fast run path. Any
        // tokens the run leaves unread go through ParseObject below.
        if (AfterNumber && Pos < Len && IsDigit(At(Pos))) {
            ParseNumberRun(Arr);
            Skip();
        }
        TPDFObject* Item = ParseObject();
        if (!Item) break;
        const bool Ref = PDFIs<TPDFIndRef>(Item);
        AfterNumber = PDFIs<TPDFNumeric>(Item);
        // Worked: in "[250 333 500]" the first number leaves " 333 500", giving 2 spaces + 1 = 3
        // slots. In "[3 0 R 4 0 R]" the first reference leaves " 4 0 R", giving 1 R. The count is
        // capped at 2^20 slots.
        if (First && (Ref || PDFIs<TPDFNumeric>(Item)) && Pos < Len && At(Pos) != ']') {
            // Long lists of references (/Kids) or numbers (/Widths): one slot per R byte, or
            // per space, up to the closing bracket, reserved at once instead of growing the
            // list eight times over. Only a window is looked at, so nested lists cannot make
            // the looking costly.
            const std::string_view Rest = Src.substr(Pos, 1u << 16);
            const std::string_view Span = Rest.substr(0, Rest.find(']'));
            const size_t Slots = Ref ? std::count(Span.begin(), Span.end(), 'R')
                                     : std::count(Span.begin(), Span.end(), ' ') + 1;
            Arr->ReserveItems(static_cast<int>(std::min<size_t>(Slots, 1u << 20)));
        }
        First = false;
        Arr->Add(Item);
    }
    if (Pos < Len && At(Pos) == ']') ++Pos;
    --Depth;
    return Arr;
}

// Runs of plain numbers, as font widths come, read in one pass: what ParseNumberOrRef makes of
// each, with every byte looked at once or twice instead of through the general dispatch (the
// widths of a font-heavy document were a tenth of its run). Pos is at the first byte of a
// token, white space before it skipped. The run takes integers of up to eight digits and
// decimals with up to eight digits before the point and nine after it, and stops at the first
// token that is anything else (a sign, a leading point, a longer number, a reference, a comment
// after it), leaving Pos at its first byte for ParseObject, or after the white space that
// ends the run.
void TPDFParser::ParseNumberRun(TPDFArray* Arr) {
    // Skip's white space, without comments: a '%' ends the run.
    const auto White = [this](size_t P) {
        while (P + 1 < Len && IsWhite(At(P))) ++P;
        return P;
    };
    size_t P = Pos;
    for (;;) {
        // P is at a digit: no sign is read.
        const TDecimalReal Number = ReadDecimalReal(Src.data() + P, Src.data() + Len);
        // A token with no digit before the point, or with more than eight, is left for
        // ParseNumberOrRef.
        if (Number.WholeDigits == 0 || Number.WholeDigits > 8) break;
        const size_t E = P + Number.Length;
        size_t Next;
        if (Number.Point) {
            // A decimal is never the start of a reference: nothing after it is looked at.
            if (Number.FracDigits > 9) break;
            Next = White(E);
            // Next + 1 < Len mirrors Skip, which never looks at the last byte of the source.
            if (Next + 1 < Len && At(Next) == '%') break;
        } else {
            Next = White(E);
            if (Next + 1 < Len && At(Next) == '%') break;
            // Worked: in "12 0 R" the run stops at 12, and ParseObject makes the reference. In
            // "250 333 500" each integer's follower is a number that no R follows, so all three
            // are added here.
            if (Next < Len && IsDigit(At(Next))) {
                // "N G R" is a reference: the number after this one and the byte after that
                // decide.
                size_t E2 = Next;
                bool Point = false;
                while (E2 < Len && (IsDigit(At(E2)) || (At(E2) == '.' && !Point))) {
                    Point = Point || At(E2) == '.';
                    ++E2;
                }
                const size_t After = White(E2);
                if (After + 1 < Len && At(After) == '%') break;
                if (After < Len && At(After) == 'R') break;
            }
        }
        Arr->Add(Owner.NewNumeric(Number.Value));
        P = Next;
        // The run ends at the first byte that is not a digit, such as ']', '-' or '/', with Pos
        // after the white space before it.
        if (!(P < Len && IsDigit(At(P)))) break;
    }
    Pos = P;
}

std::string_view TPDFParser::NumberToken() {
    const size_t Start = Pos;
    // The first byte, which ParseObject dispatched on, is always consumed. After it come only
    // digits and at most one point, so "1.2.3" splits into "1.2" and ".3", and "-.5" is one token.
    bool HasPoint = At(Pos) == '.';
    ++Pos;
    while (Pos < Len) {
        const uint8_t C = At(Pos);
        if (IsDigit(C)) {
            ++Pos;
        } else if (C == '.' && !HasPoint) {
            HasPoint = true;
            ++Pos;
        } else {
            break;
        }
    }
    return Src.substr(Start, Pos - Start);
}

TPDFObject* TPDFParser::ParseNumberOrRef() {
    std::string_view Tok;
    // Reuses the token already read ahead as the second number of a failed reference check, so its
    // bytes are not scanned again.
    if (Pos == FAheadAt) {
        Tok = Src.substr(FAheadAt, FAheadEnd - FAheadAt);
        Pos = FAheadEnd;
    } else {
        Tok = NumberToken();
    }
    const size_t AfterFirst = Pos;
    // The token is a minus, a point or a digit followed by digits and at most one point: all
    // of it is the number. A whole part beyond 64 bits reads as 0.
    const TDecimalReal Number = ReadDecimalReal(Tok);
    const double Value = Number.Value;
    // A decimal never starts a reference. For an integer the parser reads ahead for "N G R": "5 0
    // R" becomes reference (5, 0), while "5 6 7" gives the number 5 with Pos rewound just past the
    // 5.
    if (!Number.Point) {
        Skip();
        if (Pos < Len && IsDigit(At(Pos))) {
            FAheadAt = Pos;
            const std::string_view Tok2 = NumberToken();
            FAheadEnd = Pos;
            Skip();
            if (Pos < Len && At(Pos) == 'R') {
                // Starts with a digit; without a point a 32-bit number, 0 when larger.
                double Gen;
                if (Tok2.find('.') == std::string_view::npos) {
                    // A generation without a point is read as a whole number bounded by INT32_MAX.
                    const TDecimalDigits G =
                        ReadDecimalDigits(Tok2, std::numeric_limits<int32_t>::max());
                    Gen = static_cast<double>(G.Value);
                } else {
                    Gen = ReadDecimalReal(Tok2).Value;
                }
                ++Pos;
                // Object and generation numbers are truncated toward zero and saturated to int32.
                return Owner.NewIndirectRef(TruncToInt32(Value), TruncToInt32(Gen));
            }
        }
        // Rewinds to just after the first token. The next Skip from here is answered from the
        // stored skip, and the next ParseNumberOrRef from the stored token.
        Pos = AfterFirst;
    }
    return Owner.NewNumeric(Value);
}

TPDFObject* TPDFParser::ParseLiteral() {
    // Find the closing parenthesis, balancing nested ones and stepping over
    // escaped ones.
    int Level = 1;
    size_t I = Pos + 1;
    size_t End = std::string_view::npos;
    while (I < Len) {
        const uint8_t C = At(I);
        // An escaped parenthesis or backslash is stepped over only with at least two bytes after
        // the backslash. The scan balances unescaped nested parentheses, so "(a(b)c)" ends at the
        // last ')'.
        if (C == '\\' && I + 2 < Len) {
            const uint8_t N = At(I + 1);
            if (N == '(' || N == ')' || N == '\\') {
                I += 2;
                continue;
            }
        }
        if (C == '(') {
            ++Level;
        } else if (C == ')') {
            if (--Level == 0) {
                End = I;
                break;
            }
        }
        ++I;
    }
    // With no closing parenthesis, nullptr is returned with Pos unchanged, and the enclosing loop
    // ends.
    if (End == std::string_view::npos) return nullptr;
    const std::string_view Body = Src.substr(Pos + 1, End - Pos - 1);
    Pos = End + 1;

    std::string Out;
    const size_t N = Body.size();
    // Most strings (a font's glyph name list, a title) hold neither escape nor carriage return
    // and are taken as they stand.
    const bool Plain =
        Body.find('\\') == std::string_view::npos && Body.find('\r') == std::string_view::npos;
    // A plain body is copied whole, and the loop below starts at N and does nothing.
    if (Plain)
        Out.assign(Body);
    else
        Out.reserve(N);
    for (size_t K = Plain ? N : 0; K < N; ++K) {
        const char C = Body[K];
        if (C == '\\') {
            if (K + 1 >= N) {
                Out.push_back(C); // a trailing backslash stays
                break;
            }
            const char E = Body[K + 1];
            // Up to three octal digits are read. "\101" gives 65 ('A'), "\0053" gives byte 5 then
            // '3', and "\777" gives 511 & 0xFF = 0xFF.
            if (E >= '0' && E <= '7') {
                int V = 0;
                size_t J = K + 1;
                for (int Digits = 0; Digits < 3 && J < N && Body[J] >= '0' && Body[J] <= '7';
                     ++Digits, ++J)
                    V = V * 8 + (Body[J] - '0');
                Out.push_back(static_cast<char>(V & 0xFF));
                K = J - 1;
                continue;
            }
            ++K;
            switch (E) {
            case 'n': Out.push_back('\n'); break;
            case 'r': Out.push_back('\r'); break;
            case 't': Out.push_back('\t'); break;
            case 'b': Out.push_back('\b'); break;
            case 'f': Out.push_back('\f'); break;
            // A backslash before a line end joins the lines: the backslash and the LF, CR or CR LF
            // are all dropped.
            case '\n': break;
            case '\r':
                if (K + 1 < N && Body[K + 1] == '\n') ++K;
                break;
            // An unknown escape keeps the character and drops the backslash, so "\q" becomes "q".
            default: Out.push_back(E);
            }
            continue;
        }
        // An unescaped CR or CR LF inside the string is stored as a single LF.
        if (C == '\r') {
            Out.push_back('\n');
            if (K + 1 < N && Body[K + 1] == '\n') ++K;
            continue;
        }
        Out.push_back(C);
    }
    auto* S = Owner.NewString(std::string(), smLiteral);
    S->SetTo(std::move(Out));
    return S;
}

TPDFObject* TPDFParser::ParseHex() {
    // The body ends at the first '>'. Any byte that is not a hex digit is ignored, so "<41 42>"
    // gives "AB". An odd last digit is padded with 0, so "<414>" gives "A" and 0x40.
    const size_t Close = Src.find('>', Pos + 1);
    std::string_view Body;
    if (Close != std::string_view::npos) {
        Body = Src.substr(Pos + 1, Close - Pos - 1);
        Pos = Close + 1;
    } else {
        // Unterminated: the body stops before the source's last byte.
        Body = (Len >= Pos + 2) ? Src.substr(Pos + 1, Len - Pos - 2) : std::string_view();
        Pos = Len;
    }
    std::string Out;
    Out.reserve(Body.size() / 2 + 1);
    int Hi = -1;
    for (char Ch : Body) {
        const int V = HexValue(static_cast<uint8_t>(Ch));
        if (V < 0) continue;
        if (Hi < 0) {
            Hi = V;
        } else {
            Out.push_back(static_cast<char>(Hi * 16 + V));
            Hi = -1;
        }
    }
    if (Hi >= 0) Out.push_back(static_cast<char>(Hi * 16));
    auto* S = Owner.NewString(std::string(), smHex);
    S->SetTo(std::move(Out));
    return S;
}

TPDFObject* TPDFParser::ParseName() {
    // The name ends at white space or a delimiter, so "/Type/Page" yields "Type" and leaves Pos at
    // the second '/'. A bare "/" gives an empty name.
    const size_t Start = ++Pos;
    while (Pos < Len && !IsWhite(At(Pos)) && !IsDelim(At(Pos))) ++Pos;
    const std::string_view Raw = Src.substr(Start, Pos - Start);
    std::string Out;
    if (Raw.find('#') == std::string_view::npos) {
        Out.assign(Raw);
    } else {
        Out.reserve(Raw.size());
        for (size_t K = 0; K < Raw.size(); ++K) {
            // A #XX pair is decoded only when both bytes are hex digits and the pair is followed
            // by at least one more byte. Otherwise '#' is kept as a literal byte, so "A#4" stays
            // as it is.
            if (Raw[K] == '#' && K + 2 < Raw.size()) {
                const int H = HexValue(static_cast<uint8_t>(Raw[K + 1]));
                const int L = HexValue(static_cast<uint8_t>(Raw[K + 2]));
                if (H >= 0 && L >= 0) {
                    Out.push_back(static_cast<char>(H * 16 + L));
                    K += 2;
                    continue;
                }
            }
            Out.push_back(Raw[K]);
        }
    }
    return Owner.NewName(std::move(Out));
}

} // namespace

// Leading white space is skipped before parsing. ObjectLength is the parser's end position,
// clamped to INT32_MAX, so it covers any white space the parser read past. When nothing parses, or
// an exception escapes the parser, a new null object is returned.
TPDFObject* TPDFStructure::DecodeWithLength(std::string_view Source, int& ObjectLength) {
    ObjectLength = 0;
    TPDFParser P(*this, Source);
    try {
        P.Skip();
        TPDFObject* O = P.ParseObject();
        ObjectLength = static_cast<int>(std::min<size_t>(P.Pos, INT32_MAX));
        if (O) return O;
    } catch (...) {
        // Malformed input never raises to the caller.
    }
    return NewNull();
}

// Same as DecodeWithLength with the consumed length discarded. The result is never null.
TPDFObject* TPDFStructure::Decode(std::string_view Source) {
    int Length;
    return DecodeWithLength(Source, Length);
}

std::string TPDFStructure::DecodeString(std::string_view Source) {
    std::string Out;
    DecodeString(Source, Out);
    return Out;
}

// The first and last bytes are dropped as the delimiters without being checked. Unlike
// ParseLiteral, a trailing backslash is dropped and a bare CR is kept as it is.
void TPDFStructure::DecodeString(std::string_view Source, std::string& Out) {
    Out.clear();
    if (Source.size() < 2) return;
    const std::string_view Body = Source.substr(1, Source.size() - 2);
    const size_t N = Body.size();
    // The result is never longer than the body. Runs without a backslash,
    // nearly all of a typical string, go over in one copy each; nothing is
    // written twice (a buffer sized up front would be zero-filled first,
    // which costs more than the copy on the short strings typeset pages
    // are made of).
    Out.reserve(N);
    const char* B = Body.data();
    size_t K = 0;
    while (K < N) {
        // memchr finds the next backslash, and everything before it is appended in one copy.
        const void* Esc = std::memchr(B + K, '\\', N - K);
        const size_t Stop = Esc ? static_cast<size_t>(static_cast<const char*>(Esc) - B) : N;
        Out.append(B + K, Stop - K);
        K = Stop;
        if (K >= N) break;
        // Body[K] is a backslash.
        if (K + 1 >= N) break; // a trailing backslash is dropped
        const char E = Body[K + 1];
        if (E >= '0' && E <= '7') {
            int V = 0;
            size_t J = K + 1;
            for (int Digits = 0; Digits < 3 && J < N && Body[J] >= '0' && Body[J] <= '7';
                 ++Digits, ++J)
                V = V * 8 + (Body[J] - '0');
            Out.push_back(static_cast<char>(V & 0xFF));
            // K moves past the octal digits read. "\0123" gives byte 10 (octal 12) and then '3'.
            K = J;
            continue;
        }
        switch (E) {
        case 'b':
            Out.push_back('\b');
            K += 2;
            break;
        case 't':
            Out.push_back('\t');
            K += 2;
            break;
        case 'n':
            Out.push_back('\n');
            K += 2;
            break;
        case 'f':
            Out.push_back('\f');
            K += 2;
            break;
        case 'r':
            Out.push_back('\r');
            K += 2;
            break;
        case '(':
        case ')':
        case '\\':
            Out.push_back(E);
            K += 2;
            break;
        case '\r':
            K += 2;
            // A backslash before CR, LF or CR LF is a line continuation and adds nothing.
            if (K < N && Body[K] == '\n') ++K;
            break;
        case '\n': K += 2; break;
        default: ++K; break; // drop the backslash, handle the byte normally next round
        }
    }
}

std::string TPDFStructure::DecodeHex(std::string_view Source) {
    std::string Out;
    DecodeHex(Source, Out);
    return Out;
}

namespace {

// What each byte is in a hexadecimal string: its digit value, cHexLetter for a letter past F
// (a digit whose byte becomes 0), cHexSkip for white space and everything else.
constexpr int8_t cHexLetter = 16;
constexpr int8_t cHexSkip = -1;
// Each byte maps to its digit value 0–15, cHexLetter for the other letters, or cHexSkip for
// everything else.
constexpr std::array<int8_t, 256> MakeHexDigits() {
    std::array<int8_t, 256> T{};
    for (int C = 0; C < 256; ++C) {
        const auto B = static_cast<uint8_t>(C);
        T[B] = ((B >= 'a' && B <= 'z') || (B >= 'A' && B <= 'Z')) ? cHexLetter : cHexSkip;
    }
    for (int D = 0; D < 10; ++D) T['0' + D] = static_cast<int8_t>(D);
    for (int D = 0; D < 6; ++D) {
        T['a' + D] = static_cast<int8_t>(10 + D);
        T['A' + D] = static_cast<int8_t>(10 + D);
    }
    return T;
}
constexpr std::array<int8_t, 256> cHexDigits = MakeHexDigits();

} // namespace

void TPDFStructure::DecodeHex(std::string_view Source, std::string& Out) {
    Out.clear();
    // Anything not wrapped in '<' and '>' gives an empty result.
    if (Source.size() < 2 || Source.front() != '<' || Source.back() != '>') return;
    const std::string_view Body = Source.substr(1, Source.size() - 2);
    // Letters and digits count as digits of the string, white space and
    // the rest do not; a letter past F makes its byte 0. An odd last digit
    // is read as if a 0 followed it. Shown text comes as hexadecimal strings
    // in every composite font: the bytes are written in place, not appended.
    Out.resize(Body.size() / 2 + 1);
    char* const Begin = Out.data();
    char* W = Begin;
    // Pairs of plain digits, as writers write them, two at a time; from the first byte that
    // is not one (white space, a letter past F), byte by byte.
    const auto* const Bytes = reinterpret_cast<const uint8_t*>(Body.data());
    size_t At = 0;
    for (; At + 1 < Body.size(); At += 2) {
        const int High = cHexDigits[Bytes[At]], Low = cHexDigits[Bytes[At + 1]];
        // cHexSkip (-1) sets every bit and cHexLetter (16) sets bit 4, so either one leaves the
        // fast loop. "<48656C6C6F>" decodes entirely here, while "<48 65>" leaves it at the pair "
        // 6".
        if ((High | Low) & ~15) break;
        *W++ = static_cast<char>(High * 16 + Low);
    }
    int Pending = cHexSkip;
    for (char Ch : Body.substr(At)) {
        const int V = cHexDigits[static_cast<uint8_t>(Ch)];
        if (V == cHexSkip) continue;
        if (Pending == cHexSkip) {
            Pending = V;
        } else {
            *W++ = static_cast<char>((Pending == cHexLetter || V == cHexLetter) ? 0
                                                                                : Pending * 16 + V);
            Pending = cHexSkip;
        }
    }
    // An odd last digit is read as if followed by 0, so "<414>" gives 'A' then 0x40.
    if (Pending != cHexSkip) *W++ = static_cast<char>(Pending == cHexLetter ? 0 : Pending * 16);
    Out.resize(static_cast<size_t>(W - Begin));
}

// Bytes up to 0x20 are trimmed from both ends, and then the whole text must read as one number. "
// 12.5 " gives 12.5, while "12.5x" and "1.2.3" give 0.
double DecimalStrToFloat(std::string_view Text) {
    while (!Text.empty() && static_cast<uint8_t>(Text.front()) <= 0x20) Text.remove_prefix(1);
    while (!Text.empty() && static_cast<uint8_t>(Text.back()) <= 0x20) Text.remove_suffix(1);
    // Anything but the whole text as one number (a second point, a minus after the start, any
    // other byte) is no number.
    const TDecimalReal Number = ReadDecimalReal(Text);
    return Number.Length == Text.size() ? Number.Value : 0.0;
}

} // namespace Orvane
