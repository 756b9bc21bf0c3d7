// The cryptographic primitives the security handler rests on: MD5, SHA-2,
// RC4, AES in CBC mode and random bytes. They all come from nettle; this unit
// only gives them the engine's byte-string shape, so the handler never sees
// a context structure or a raw pointer. Nothing here knows about PDF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "syntax/Errors.h"

namespace Orvane {

// Digests (16, 32, 48 and 64 bytes).
std::string PDFMD5(std::string_view Data);
std::string PDFSHA256(std::string_view Data);
std::string PDFSHA384(std::string_view Data);
std::string PDFSHA512(std::string_view Data);

// RC4 is its own inverse, so one routine encrypts and decrypts. Key must be
// 1 to 256 bytes long.
std::string PDFRC4(std::string_view Key, std::string_view Data);

// AES in CBC mode without any padding: Key is 16 bytes (AES-128) or 32 bytes
// (AES-256), IV is 16 bytes and Data a whole number of 16-byte blocks. The
// callers own the padding rules; a broken precondition raises EPDFError.
std::string PDFAESCBCEncrypt(std::string_view Key, std::string_view IV, std::string_view Data);
std::string PDFAESCBCDecrypt(std::string_view Key, std::string_view IV, std::string_view Data);

// Count bytes from the process's shared generator: nettle's Yarrow-256,
// seeded once per process from the kernel (getrandom) and used under a lock,
// so several engine threads may draw from it at once. Raises EPDFError when
// the kernel gives no seed.
std::string PDFRandomBytes(size_t Count);

// Overwrites the bytes with zeros in a way the optimiser may not drop, then
// empties the string. Used on passwords and keys once they are no longer
// needed (copies made by earlier reallocation are out of reach).
void PDFWipe(std::string& Value);

// Wipes a local byte string when the scope ends, whichever way it ends.
class TPDFWipeGuard {
public:
    explicit TPDFWipeGuard(std::string& AValue) : FValue(AValue) {}
    ~TPDFWipeGuard() { PDFWipe(FValue); }
    TPDFWipeGuard(const TPDFWipeGuard&) = delete;
    TPDFWipeGuard& operator=(const TPDFWipeGuard&) = delete;

private:
    std::string& FValue;
};

} // namespace Orvane
