/*
 * Wraps nettle's MD5, SHA-2, RC4, AES-CBC and Yarrow-256 behind functions that take and return
 * byte strings. Each call builds its nettle context as a local, runs the primitive once over the
 * whole input, and for the ciphers zeroes that context before returning. Both AES directions go
 * through AESCBC, which checks key, vector and length before any nettle call. Random bytes come
 * from a single TPDFRandomSource, built on the first PDFRandomBytes call; its mutex serialises the
 * draws.
 */
#include "security/Cipher.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <sys/random.h>

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>
#include <nettle/yarrow.h>

#include "syntax/Errors.h"

namespace Orvane {

namespace {

// Views a string's storage as unsigned bytes for nettle; the std::string overload gives a writable
// pointer into an output the caller has already sized.
const uint8_t* Bytes(std::string_view S) {
    return reinterpret_cast<const uint8_t*>(S.data());
}
uint8_t* Bytes(std::string& S) {
    return reinterpret_cast<uint8_t*>(S.data());
}

// nettle's CBC helpers take the block function through a void context; these
// adapters give them that shape without casting function pointer types.
void AES128Encrypt(const void* Ctx, size_t Length, uint8_t* Dst, const uint8_t* Src) {
    aes128_encrypt(static_cast<const aes128_ctx*>(Ctx), Length, Dst, Src);
}
void AES128Decrypt(const void* Ctx, size_t Length, uint8_t* Dst, const uint8_t* Src) {
    aes128_decrypt(static_cast<const aes128_ctx*>(Ctx), Length, Dst, Src);
}
void AES256Encrypt(const void* Ctx, size_t Length, uint8_t* Dst, const uint8_t* Src) {
    aes256_encrypt(static_cast<const aes256_ctx*>(Ctx), Length, Dst, Src);
}
void AES256Decrypt(const void* Ctx, size_t Length, uint8_t* Dst, const uint8_t* Src) {
    aes256_decrypt(static_cast<const aes256_ctx*>(Ctx), Length, Dst, Src);
}

// Expanded AES keys are key material too.
template <class T> void WipeContext(T& Ctx) {
    explicit_bzero(&Ctx, sizeof(Ctx));
}

// Encrypt picks the direction; the key size alone picks AES-128 or AES-256, because the check
// below leaves only 16 or 32 bytes.
std::string AESCBC(std::string_view Key, std::string_view IV, std::string_view Data, bool Encrypt) {
    PDFCheck(Key.size() == AES128_KEY_SIZE || Key.size() == AES256_KEY_SIZE,
             "AES key must be 16 or 32 bytes");
    PDFCheck(IV.size() == AES_BLOCK_SIZE, "AES-CBC needs a 16-byte vector");
    PDFCheck(Data.size() % AES_BLOCK_SIZE == 0, "AES-CBC data must be whole blocks");
    std::string Out(Data.size(), '\0');
    // Empty data returns before any key schedule is built, so nettle is never called with zero
    // length.
    if (Data.empty()) return Out;
    uint8_t Chain[AES_BLOCK_SIZE];
    // nettle's CBC routines overwrite the vector buffer as they go, so they work on this copy and
    // the caller's IV stays unchanged.
    std::memcpy(Chain, IV.data(), AES_BLOCK_SIZE);
    if (Key.size() == AES128_KEY_SIZE) {
        aes128_ctx Ctx;
        if (Encrypt) {
            aes128_set_encrypt_key(&Ctx, Bytes(Key));
            cbc_encrypt(&Ctx, AES128Encrypt, AES_BLOCK_SIZE, Chain, Data.size(), Bytes(Out),
                        Bytes(Data));
        } else {
            // Decryption needs its own inverse key schedule; a context set with the encrypt key
            // would not undo cbc_encrypt.
            aes128_set_decrypt_key(&Ctx, Bytes(Key));
            cbc_decrypt(&Ctx, AES128Decrypt, AES_BLOCK_SIZE, Chain, Data.size(), Bytes(Out),
                        Bytes(Data));
        }
        WipeContext(Ctx);
    } else {
        aes256_ctx Ctx;
        if (Encrypt) {
            aes256_set_encrypt_key(&Ctx, Bytes(Key));
            cbc_encrypt(&Ctx, AES256Encrypt, AES_BLOCK_SIZE, Chain, Data.size(), Bytes(Out),
                        Bytes(Data));
        } else {
            aes256_set_decrypt_key(&Ctx, Bytes(Key));
            cbc_decrypt(&Ctx, AES256Decrypt, AES_BLOCK_SIZE, Chain, Data.size(), Bytes(Out),
                        Bytes(Data));
        }
        WipeContext(Ctx);
    }
    return Out;
}

// The process's one generator. Yarrow is not thread-safe, hence the lock;
// it is seeded on first use so a process that never encrypts never asks the
// kernel for entropy.
class TPDFRandomSource {
public:
    TPDFRandomSource() {
        yarrow256_init(&FCtx, 0, nullptr);
        uint8_t Seed[YARROW256_SEED_FILE_SIZE];
        size_t Got = 0;
        // getrandom may return fewer bytes than asked, so the loop adds up partial reads until the
        // whole seed is filled. An interrupted call is retried; any other failure throws out of
        // the constructor.
        while (Got < sizeof(Seed)) {
            ssize_t N = getrandom(Seed + Got, sizeof(Seed) - Got, 0);
            if (N < 0) {
                if (errno == EINTR) continue;
                throw EPDFError(TPDFErrorCode::ecGeneral, "no random seed from the kernel");
            }
            Got += static_cast<size_t>(N);
        }
        yarrow256_seed(&FCtx, sizeof(Seed), Seed);
        explicit_bzero(Seed, sizeof(Seed));
    }
    ~TPDFRandomSource() { WipeContext(FCtx); }

    std::string Draw(size_t Count) {
        std::string Out(Count, '\0');
        // Out is sized before locking, so the lock covers only the generator; a Count of 0 returns
        // an empty string without touching Yarrow.
        std::lock_guard<std::mutex> Lock(FLock);
        if (Count) yarrow256_random(&FCtx, Count, Bytes(Out));
        return Out;
    }

private:
    std::mutex FLock;
    yarrow256_ctx FCtx;
};

} // namespace

// Each digest hashes the whole input in one update into a string of the fixed digest size; empty
// input still gives a full-length digest.
std::string PDFMD5(std::string_view Data) {
    md5_ctx Ctx;
    md5_init(&Ctx);
    md5_update(&Ctx, Data.size(), Bytes(Data));
    std::string Out(MD5_DIGEST_SIZE, '\0');
    md5_digest(&Ctx, MD5_DIGEST_SIZE, Bytes(Out));
    return Out;
}

std::string PDFSHA256(std::string_view Data) {
    sha256_ctx Ctx;
    sha256_init(&Ctx);
    sha256_update(&Ctx, Data.size(), Bytes(Data));
    std::string Out(SHA256_DIGEST_SIZE, '\0');
    sha256_digest(&Ctx, SHA256_DIGEST_SIZE, Bytes(Out));
    return Out;
}

std::string PDFSHA384(std::string_view Data) {
    sha384_ctx Ctx;
    sha384_init(&Ctx);
    sha384_update(&Ctx, Data.size(), Bytes(Data));
    std::string Out(SHA384_DIGEST_SIZE, '\0');
    sha384_digest(&Ctx, SHA384_DIGEST_SIZE, Bytes(Out));
    return Out;
}

std::string PDFSHA512(std::string_view Data) {
    sha512_ctx Ctx;
    sha512_init(&Ctx);
    sha512_update(&Ctx, Data.size(), Bytes(Data));
    std::string Out(SHA512_DIGEST_SIZE, '\0');
    sha512_digest(&Ctx, SHA512_DIGEST_SIZE, Bytes(Out));
    return Out;
}

std::string PDFRC4(std::string_view Key, std::string_view Data) {
    PDFCheck(Key.size() >= ARCFOUR_MIN_KEY_SIZE && Key.size() <= ARCFOUR_MAX_KEY_SIZE,
             "RC4 key must be 1 to 256 bytes");
    arcfour_ctx Ctx;
    // A fresh key schedule on every call restarts the keystream, so a second call with the same
    // key restores the original bytes.
    arcfour_set_key(&Ctx, Key.size(), Bytes(Key));
    std::string Out(Data.size(), '\0');
    if (!Data.empty()) arcfour_crypt(&Ctx, Data.size(), Bytes(Out), Bytes(Data));
    WipeContext(Ctx);
    return Out;
}

std::string PDFAESCBCEncrypt(std::string_view Key, std::string_view IV, std::string_view Data) {
    return AESCBC(Key, IV, Data, true);
}

std::string PDFAESCBCDecrypt(std::string_view Key, std::string_view IV, std::string_view Data) {
    return AESCBC(Key, IV, Data, false);
}

std::string PDFRandomBytes(size_t Count) {
    // Built on the first call under C++'s thread-safe static initialisation. If the constructor
    // throws, the static stays unbuilt and the next call tries seeding again.
    static TPDFRandomSource Source;
    return Source.Draw(Count);
}

void PDFWipe(std::string& Value) {
    // Zeroing runs only on a non-empty value; clear then leaves size 0 so the zeroed bytes are not
    // read as data.
    if (!Value.empty()) explicit_bzero(Value.data(), Value.size());
    Value.clear();
}

} // namespace Orvane
