// The nettle wrapper against published test vectors: a wrong context type or
// a swapped argument in the wrapper shows up here before it turns into a
// refused password somewhere else.
#include "security/Cipher.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvane;

namespace {

std::string Hex(const std::string& Hex) {
    std::string Out;
    for (size_t i = 0; i + 1 < Hex.size(); i += 2)
        Out += static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16));
    return Out;
}

} // namespace

TEST(Cipher, DigestsMatchPublishedVectors) {
    EXPECT_EQ(PDFMD5("abc"), Hex("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(PDFSHA256("abc"),
              Hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(PDFSHA384("abc"), Hex("cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5b"
                                    "ed8086072ba1e7cc2358baeca134c825a7"));
    EXPECT_EQ(PDFSHA512("abc"), Hex("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d3"
                                    "9a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54c"
                                    "a49f"));
}

TEST(Cipher, RC4IsItsOwnInverse) {
    const std::string Cipher = PDFRC4("Key", "Plaintext");
    EXPECT_EQ(Cipher, Hex("bbf316e8d940af0ad3"));
    EXPECT_EQ(PDFRC4("Key", Cipher), "Plaintext");
    EXPECT_THROW(PDFRC4("", "x"), EPDFError);
}

TEST(Cipher, AESCBCMatchesPublishedVectors) {
    struct TCase {
        const char* Key;
        const char* Cipher;
    };
    // First block of the CBC examples for AES-128 and AES-256.
    const TCase Cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "7649abac8119b246cee98e9b12e9197d"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd6"},
    };
    const std::string IV = Hex("000102030405060708090a0b0c0d0e0f");
    const std::string Plain = Hex("6bc1bee22e409f96e93d7e117393172a");
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Key);
        EXPECT_EQ(PDFAESCBCEncrypt(Hex(C.Key), IV, Plain), Hex(C.Cipher));
        EXPECT_EQ(PDFAESCBCDecrypt(Hex(C.Key), IV, Hex(C.Cipher)), Plain);
    }
    // Broken preconditions fail loudly instead of reading past a buffer.
    EXPECT_THROW(PDFAESCBCDecrypt(std::string(24, 'k'), IV, Plain), EPDFError);
    EXPECT_THROW(PDFAESCBCDecrypt(std::string(16, 'k'), IV, "short"), EPDFError);
    EXPECT_THROW(PDFAESCBCDecrypt(std::string(16, 'k'), "iv", Plain), EPDFError);
}

TEST(Cipher, RandomBytesAndWipe) {
    const std::string A = PDFRandomBytes(16), B = PDFRandomBytes(16);
    EXPECT_EQ(A.size(), 16u);
    EXPECT_NE(A, B);
    EXPECT_TRUE(PDFRandomBytes(0).empty());

    std::string Secret = "owner-pw";
    { TPDFWipeGuard Wipe(Secret); }
    EXPECT_TRUE(Secret.empty());
}
