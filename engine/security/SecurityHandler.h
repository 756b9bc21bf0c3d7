// The standard security handler, reading side: password tests for
// revisions 2 to 6, the file key of the accepted password, object keys, and
// decryption (and re-encryption) of strings and streams in place.
//
// TVedadIVICrypt is built from the encryption parameters that the reader
// accepted and the first element of the trailer's /ID. It keeps the file key
// of the last accepted password only; every password test leaves its own
// result in EncryptionKey() and nothing else. Passwords and keys are wiped
// from its buffers when they are replaced and when it is destroyed.
//
// Objects handed to DecryptObject/CryptObject are changed in place; they
// belong to their TPDFStructure as always, and the handler keeps no pointer
// to them. TVedadIVICryptGuard is the way to read a shared object: it
// decrypts on construction and puts the stored bytes back on destruction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/Objects.h"

namespace Orvane {

// Key class, from /Length and the algorithm (see UpdateEncryptionStrength).
enum TVedadIVIEncryptionStrength { ssStd, ss128Bit, ssAES128Bit, ssAES256Bit, ssVariable };

enum TVedadIVIPermission { spCanPrint, spCanCopy, spCanChange, spCanAddNotes };
enum TVedadIVIExtraPermission { spCanFillFields, spCanCopyAccess, spCanAssemble, spCanPrintFull };

// Whether a document is encrypted: no /Encrypt, a dictionary with a non-zero
// /V, or one whose /V is missing, not a number or 0.
enum TVedadIVIEncrypted { spDecrypted, spEncrypted, spUnknownEncryption };

enum TVedadIVIEncryptionAlgorithm { eaRC4, eaAES };

// A small set of enumeration values (the permission sets).
template <class E> class TVedadIVISet {
public:
    bool Contains(E Value) const { return (FBits & Bit(Value)) != 0; }
    void Include(E Value) { FBits |= Bit(Value); }
    void Exclude(E Value) { FBits &= ~Bit(Value); }
    bool Empty() const { return FBits == 0; }
    void Clear() { FBits = 0; }
    bool operator==(const TVedadIVISet&) const = default;

private:
    static uint32_t Bit(E Value) { return uint32_t(1) << static_cast<unsigned>(Value); }
    uint32_t FBits = 0;
};
using TVedadIVIPermissions = TVedadIVISet<TVedadIVIPermission>;
using TVedadIVIExtraPermissions = TVedadIVISet<TVedadIVIExtraPermission>;

// The accepted parameters of an encryption dictionary. R is 0 when the
// dictionary was not accepted, and then no password opens the document.
struct TVedadIVIEncryption {
    int32_t Length = 0; // bits for V 1 and 2; the crypt filter's value for V 4 and 5
    int32_t R = 0;
    int32_t V = 0;
    std::string O;
    std::string U;
    uint32_t P = 0;
    TVedadIVIEncryptionAlgorithm Algorithm = eaRC4;
    std::string OE;
    std::string UE;
    std::string Perms;
    bool EncryptMetadata = true;
    // Strings, or streams without a /Crypt filter of their own, are stored in clear (their
    // crypt filter is /Identity or has no method).
    bool StrIdentity = false;
    bool StmIdentity = false;
    // The crypt filters (keys of /CF) that use the accepted method: a stream whose /Crypt
    // filter names one of them is decrypted, one that names any other is not.
    std::vector<std::string> CryptFilterNames;
};

// What the crypt filters of a version 4 or 5 encryption dictionary say: the one method in use
// ("V2", "AESV2" or "AESV3"), the /Length of the filter that has it (nullptr when it has
// none), whether strings and streams are stored in clear, and the names of the filters with
// that method.
struct TPDFCryptFilters {
    std::string Method;
    const TPDFNumeric* Length = nullptr;
    bool StrIdentity = false;
    bool StmIdentity = false;
    std::vector<std::string> Names;
};

// Reads /StmF, /StrF and /CF of Dict for version V (4 or 5). /StmF and /StrF may name the
// identity filter (or be left out, which means the same) and may differ, as long as the
// filters they name use one method between them: version 4 takes V2 or AESV2, version 5
// AESV3. Where neither uses any, the method is that of the embedded-file filter /EFF, or of
// the first filter in /CF, or the version's own (V2, AESV3). False for any other arrangement.
bool PDFReadCryptFilters(const TPDFDictionary& Dict, int32_t V, TPDFCryptFilters& Out);

class TVedadIVICryptGuard;

class TVedadIVICrypt {
public:
    // Copies the parameters, the state and the identifier (raw bytes of the
    // first /ID element, possibly empty) and decodes P.
    TVedadIVICrypt(const TVedadIVIEncryption& Parm, TVedadIVIEncrypted Encrypted,
                   std::string FileID);
    ~TVedadIVICrypt();
    TVedadIVICrypt(const TVedadIVICrypt&) = delete;
    TVedadIVICrypt& operator=(const TVedadIVICrypt&) = delete;

    // Password tests. Both leave the key they produced in EncryptionKey();
    // a refused password gives false and never raises. On a document without
    // encryption they answer whether Password is empty.
    bool IsUserPassword(std::string_view Password);
    bool IsOwnerPassword(std::string_view Password);
    // Tests NewPassword as user, then as owner password. On success the file
    // key becomes the base of every object key; on failure the previous one
    // stays and HasPassword() turns false.
    bool SetPassword(std::string_view NewPassword);

    // The key of object (ObjNum, GenNum), derived from the last accepted
    // password's file key.
    std::string GetObjectKey(int32_t ObjNum, int32_t GenNum) const;
    // Decrypt or encrypt Obj in place with an object key: strings, the values
    // of dictionaries, the elements of arrays, stream data and stream
    // dictionaries. Cross-reference streams, and metadata streams when
    // metadata is stored in clear, are left as they are either way.
    void DecryptObject(std::string_view Key, TPDFObject* Obj) const;
    void CryptObject(std::string_view Key, TPDFObject* Obj) const;
    // One string's or stream's bytes. An AES value with a bad padding or a
    // cut block, or a key of a length the cipher cannot take, gives "".
    std::string DecryptData(std::string_view Key, std::string_view Data) const;
    std::string CryptData(std::string_view Key, std::string_view Data) const;

    const TVedadIVIEncryption& Encryption() const { return FEncryption; }
    TVedadIVIEncrypted Encrypted() const { return FEncrypted; }
    const std::string& FileID() const { return FFileID; }
    void SetFileID(std::string Value) { FFileID = std::move(Value); }
    TVedadIVIEncryptionStrength EncryptionStrength() const { return FEncryptionStrength; }
    // The key made by the last password test (file key, or RC4 owner key
    // halfway through an owner test that failed).
    const std::string& EncryptionKey() const { return FEncryptionKey; }
    // The file key of the last accepted password.
    const std::string& IndObjEncKey() const { return FIndObjEncKey; }
    // Whether the last SetPassword was accepted.
    bool HasPassword() const { return FPasswordAccepted; }
    // P, replaced by the value sealed in /Perms once a revision 5 or 6
    // password has been accepted.
    uint32_t PermKey() const { return FPermKey; }
    TVedadIVIPermissions Permissions() const { return FPermissions; }
    TVedadIVIExtraPermissions ExtraPermissions() const { return FExtraPermissions; }

private:
    friend class TVedadIVICryptGuard;

    void UpdateEncryptionStrength();
    size_t KeyLength() const;
    void DecodePermissions();
    bool Refuses();
    // Revisions 2 to 4.
    void ComputeKeysAndValues();
    bool UserValueMatches() const;
    void WipeWorkingValues();
    // Revisions 5 and 6.
    std::string AES256Hash(std::string_view Password, std::string_view Salt,
                           std::string_view UserData) const;
    bool TestAES256(std::string_view Password, bool AsOwner);
    // One prepared candidate against the stored hash; sets the file key when it matches.
    bool TestAES256Candidate(std::string_view Candidate, bool AsOwner);
    void ReadSealedPermissions();

    void Transform(std::string_view Key, TPDFObject* Obj, bool Decrypt,
                   TVedadIVICryptGuard* Keep) const;
    bool TransformsStream(const TPDFStream* Stream) const;

    TVedadIVIEncryption FEncryption;
    TVedadIVIEncrypted FEncrypted;
    std::string FFileID;
    TVedadIVIEncryptionStrength FEncryptionStrength = ssStd;
    std::string FEncryptionKey;
    std::string FIndObjEncKey;
    // Whether the last SetPassword was accepted.
    bool FPasswordAccepted = false;
    // Working values of one revision 2 to 4 test, wiped when it ends.
    std::string FUserPassword;
    std::string FOwnerPassword;
    std::string OwnerKey;
    std::string UserKey;
    uint32_t FPermKey = 0;
    TVedadIVIPermissions FPermissions;
    TVedadIVIExtraPermissions FExtraPermissions;
};

// Decrypts Obj (an object of a reader's cache) for reading and, when the
// guard goes out of scope however that happens, puts back exactly the bytes
// that were stored, so the cached object stays as it is in the file. The
// caller decides whether decryption applies at all (an encrypted document,
// an object not taken out of an object stream). The guard holds copies of
// the stored strings and streams, no key.
class TVedadIVICryptGuard {
public:
    TVedadIVICryptGuard(const TVedadIVICrypt& Crypt, TPDFObject* Obj, int32_t ObjNum,
                        int32_t GenNum);
    ~TVedadIVICryptGuard();
    TVedadIVICryptGuard(const TVedadIVICryptGuard&) = delete;
    TVedadIVICryptGuard& operator=(const TVedadIVICryptGuard&) = delete;

private:
    friend class TVedadIVICrypt;
    void Restore();
    std::vector<std::pair<TPDFString*, std::string>> FStrings;
    std::vector<std::pair<TPDFStream*, std::string>> FStreams;
};

} // namespace Orvane
