// The direct-access reader, second part: the trailer's encryption dictionary and file
// identifier, the security handler built from them, password checks, and the document
// basics (catalog, information dictionary, page-tree root, page count, form fields).
//
// TVedadIVIInfo is made on an open TVedadIVIReader and must be freed before it. While it
// lives, the reader's object-stream and identifier events point to it, so the compressed
// objects of an encrypted file come out decrypted; its destructor takes both events back.
// Every dictionary it hands out belongs to the reader's structure (see the reader's
// lifetime rule). The last password given to SetPassword is kept for IsOwnerPassword only
// and is wiped when it is replaced and when the object goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "direct/DirectReader.h"
#include "security/SecurityHandler.h"
#include "syntax/Objects.h"

namespace Orvane {

class TVedadIVIInfo {
public:
    // Reads the encryption dictionary and the identifier and builds the security handler,
    // which is then given InitialPassword. With NoBasic, SetPassword leaves the document
    // basics alone (GetBasic still reads them). Raises only what fetching the encryption
    // dictionary raises.
    TVedadIVIInfo(TVedadIVIReader* Reader, const std::string& InitialPassword, bool NoBasic);
    ~TVedadIVIInfo();
    TVedadIVIInfo(const TVedadIVIInfo&) = delete;
    TVedadIVIInfo& operator=(const TVedadIVIInfo&) = delete;

    // Whether Password opens the document, as user or as owner password. Changes nothing
    // but the handler's scratch key.
    bool CheckPassword(const std::string& Password);
    // Keeps Value, hands it to the security handler (which keeps the file key only when it
    // is accepted) and reads the document basics.
    void SetPassword(const std::string& Value);
    // Reads the document basics and the form information.
    void GetBasic();
    // Whether the last password given to SetPassword is the owner password.
    bool IsOwnerPassword();

    // Decrypt or encrypt Obj in place with the key of object (ObjNum, GenNum).
    void DecryptObject(TPDFObject* Obj, int32_t ObjNum, int32_t GenNum);
    void CryptObject(TPDFObject* Obj, int32_t ObjNum, int32_t GenNum);

    // The handlers installed on the reader.
    void ReaderObjStreamDecrypt(int32_t ObjNum, TPDFStream* Stream);
    void ReaderIDChange(TVedadIVIReader* Sender);

    TVedadIVIReader* Reader() const { return FReader; }
    TVedadIVICrypt* Crypt() const { return FCrypt.get(); }
    int32_t PageCount() const { return FPageCount; }
    const std::string& Version() const { return FVersion; }
    TVedadIVIEncrypted Encrypted() const { return FEncrypted; }
    int32_t FormFieldCount() const { return FFieldCount; }
    const std::string& Password() const { return FPassword; }
    const TVedadIVIEncryption& Encryption() const { return FEncryption; }
    TPDFDictionary* EncryptDict() const { return FEncryptDict; }
    TPDFIndRef* RootRef() const { return FRootRef; }
    TPDFDictionary* RootDict() const { return FRootDict; }
    TPDFIndRef* InfoRef() const { return FInfoRef; }
    TPDFDictionary* InfoDict() const { return FInfoDict; }
    TPDFIndRef* PagesRef() const { return FPagesRef; }
    TPDFDictionary* PagesDict() const { return FPagesDict; }
    TPDFDictionary* AcroFormDict() const { return FAcroFormDict; }

private:
    void ReadEncryptDict();
    std::string ReadFileID() const;
    void ReadBasics();
    void ReadFormInfo();
    // A value of a cached object's dictionary, a reference fetched from the reader's cache.
    TPDFObject* Resolved(TPDFDictionary* Dict, std::string_view Key) const;

    TVedadIVIReader* FReader;
    std::string FVersion;
    TPDFDictionary* FEncryptDict = nullptr;
    TVedadIVIEncrypted FEncrypted = spDecrypted;
    TVedadIVIEncryption FEncryption;
    std::unique_ptr<TVedadIVICrypt> FCrypt;
    std::string FPassword;
    bool FNoBasic;
    TPDFIndRef* FRootRef = nullptr;
    TPDFDictionary* FRootDict = nullptr;
    TPDFIndRef* FInfoRef = nullptr;
    TPDFDictionary* FInfoDict = nullptr;
    TPDFIndRef* FPagesRef = nullptr;
    TPDFDictionary* FPagesDict = nullptr;
    int32_t FPageCount = 0;
    TPDFDictionary* FAcroFormDict = nullptr;
    int32_t FFieldCount = 0;
};

} // namespace Orvane
