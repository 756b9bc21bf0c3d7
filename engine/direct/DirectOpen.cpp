/*
 * Opens a PDF file over a caller's stream, settles its password, and turns a typed UTF-16 password
 * into the byte forms to try. PDFOpenDirect builds the reader, stops on a bad header or unreadable
 * trailer, then builds the information with an empty password and passes on to PDFSetPassword.
 * PDFSetPassword can also be called again on an opened file. It tests candidates in order with
 * CheckPassword, then sets the first accepted one and reads the document basics. PDFPasswordForms
 * makes those candidates with PDFWideToAnsi.
 */
#include "direct/DirectOpen.h"

#include <algorithm>
#include <iterator>

#include "syntax/ListsAndStreams.h"

namespace Orvane {

TVedadIVIPageText PDFOpenDirect(TBVDStream& Stream, const std::vector<std::string>& Passwords,
                                TVedadIVIOpenFile& File) {
    // Freed before the reader is replaced, because the information hooks into the reader it was
    // built on and must go first.
    File.Info.reset();
    File.Reader = std::make_unique<TVedadIVIReader>(&Stream);
    File.PasswordIndex = -1;
    TVedadIVIReader& Reader = *File.Reader;
    if (Reader.ErrorCode() == ecBadHeader)
        return PDFPageFailure(ptNoDirectAccess, "not a PDF file");
    if (Reader.ErrorCode() != ecNone)
        return PDFPageFailure(ptNoDirectAccess, "cross-reference data or trailer unreadable");

    File.Info = std::make_unique<TVedadIVIInfo>(&Reader, std::string(), false);
    return PDFSetPassword(File, Passwords);
}

TVedadIVIPageText PDFSetPassword(TVedadIVIOpenFile& File,
                                 const std::vector<std::string>& Passwords) {
    PDFCheck(File.Info != nullptr, "a password needs an opened file");
    TVedadIVIInfo& Info = *File.Info;
    File.PasswordIndex = -1;
    // An empty list still tries one password, the empty one.
    static const std::vector<std::string> cEmpty{std::string()};
    const std::vector<std::string>& Candidates = Passwords.empty() ? cEmpty : Passwords;
    switch (Info.Encrypted()) {
    case spEncrypted: {
        // The loop stops at the first candidate accepted, so an earlier form wins over a later
        // one.
        for (size_t I = 0; I < Candidates.size() && File.PasswordIndex < 0; ++I)
            if (Info.CheckPassword(Candidates[I])) File.PasswordIndex = static_cast<int>(I);
        if (File.PasswordIndex >= 0) break;
        // R stays 0 for every dictionary the handler does not support.
        return PDFPageFailure(ptPassword, Info.Encryption().R == 0 ? "unsupported encryption"
                                                                   : "password refused");
    }
    case spUnknownEncryption: return PDFPageFailure(ptPassword, "unsupported encryption");
    case spDecrypted: File.PasswordIndex = 0; break;
    }
    // Every path that reaches here has set PasswordIndex to 0 or more, so the index is in range.
    Info.SetPassword(Candidates[static_cast<size_t>(File.PasswordIndex)]);
    Info.GetBasic();
    // Without a catalog that leads to a page-tree root there is no page to read.
    if (!Info.RootDict() || !Info.PagesDict()) return PDFPageFailure(ptUnreadable, "no page tree");
    return {};
}

std::vector<std::string> PDFPasswordForms(const std::u16string& Password) {
    // A password of ASCII only gives one form; for example "é" (U+00E9) gives the byte 0xE9 and
    // then the UTF-8 bytes C3 A9.
    std::vector<std::string> Forms{PDFWideToAnsi(Password)};
    if (std::any_of(Password.begin(), Password.end(), [](char16_t C) { return C >= 0x80; }))
        Forms.push_back(UTF16ToUTF8(Password));
    return Forms;
}

std::string PDFWideToAnsi(const std::u16string& Text) {
    // Windows-1252 where it differs from Latin-1: 0x80 to 0x9F.
    static constexpr char16_t cHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string Out;
    Out.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        // Below 0x80 and from 0xA0 to 0xFF the code unit is kept as the same byte value.
        if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) {
            Out.push_back(static_cast<char>(C));
            continue;
        }
        const char16_t* Hit = std::find(std::begin(cHigh), std::end(cHigh), C);
        if (Hit != std::end(cHigh)) {
            // The table entry at index K becomes the byte 0x80 + K.
            Out.push_back(static_cast<char>(0x80 + (Hit - std::begin(cHigh))));
            continue;
        }
        // A surrogate pair is one character, and one "?".
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
            Text[I + 1] <= 0xDFFF)
            ++I;
        // A lone surrogate, or any other character not held, also gives one "?".
        Out.push_back('?');
    }
    return Out;
}

} // namespace Orvane
