// The encrypted files of tests/fixtures/security (see the README there), one row each: the
// passwords that open it and what the handler must make of it. Every suite that opens them
// takes its cases from here, so a new file is tried by all of them at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "security/SecurityHandler.h"

namespace SecurityFixtures {

inline const std::string cFolder = std::string(PDF_FIXTURES_DIR) + "/security/";
inline const std::string cOwnerPassword = "owner-pw";
// Every file shows this on its one page (words one space apart).
inline const std::u16string cPageWords = u"Hello, sealed world";

struct TSecurityFixture {
    const char* File;
    // Empty for a file protected by the owner password alone.
    std::string UserPassword;
    Orvane::TVedadIVIEncryptionStrength Strength;
    size_t KeySize; // bytes of the file key
    // The file holds a metadata stream, encrypted like the content.
    bool EncryptedMetadata;
};

inline const std::vector<TSecurityFixture>& All() {
    using namespace Orvane;
    // 140 bytes: the file was written with the first 127, all that counts of a password.
    static const std::string Long140 = [] {
        std::string S;
        for (int I = 0; I < 140; ++I) S += static_cast<char>('a' + I % 26);
        return S;
    }();
    static const std::vector<TSecurityFixture> Files = {
        {"r2-rc4-40.pdf", "user-pw", ssStd, 5, true},
        {"r3-rc4-128.pdf", "user-pw", ss128Bit, 16, true},
        {"r4-aes-128.pdf", "user-pw", ssAES128Bit, 16, true},
        {"r4-rc4-128.pdf", "user-pw", ss128Bit, 16, true},
        {"r5-aes-256.pdf", "user-pw", ssAES256Bit, 32, true},
        {"r6-aes-256.pdf", "user-pw", ssAES256Bit, 32, true},
        {"r4-aes-128-clear-metadata.pdf", "user-pw", ssAES128Bit, 16, false},
        {"r4-aes-128-owner-only.pdf", "", ssAES128Bit, 16, true},
        {"r6-aes-256-owner-only.pdf", "", ssAES256Bit, 32, true},
        // V 2 with /Length 56: a 7-byte file key; written by the fixture script itself,
        // without metadata.
        {"rc4-v2-56.pdf", "user-pw", ssVariable, 7, false},
        // 40 bytes, of which 32 count.
        {"r3-rc4-128-long-password.pdf", "0123456789abcdefghijklmnopqrstuvwxyzABCD", ss128Bit, 16,
         true},
        {"r6-aes-256-long-password.pdf", Long140, ssAES256Bit, 32, true},
        // The SASLprep form of the user password; its other forms are tried where SASLprep is.
        {"r6-aes-256-saslprep.pdf", "IX", ssAES256Bit, 32, true},
    };
    return Files;
}

} // namespace SecurityFixtures
