// The engine's document, loaded whole: what the file dialog asks of a file (does it open, does
// it need a (different) password, how many pages does it have) and the objects of the document
// as lazy indirect objects, each parsed and decrypted only when first used.
//
// It reads through the direct-access reader: one header test, one cross-reference reading and
// rebuild, one encryption dictionary and password test, one catalog and page count for both
// ways of reading a file, so that a file the converter can read is never refused here.
//
// Lifetime rule: every PDF object of a document belongs to its TPDFStructure (Structure()) and
// is valid while the document lives and is not loaded again or reset. TPDFIndObj records,
// the trailer, the page tree and every object they hand out share that lifetime.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "direct/DirectOpen.h"
#include "facade/PageTree.h"
#include "syntax/ListsAndStreams.h"
#include "syntax/Objects.h"

namespace Orvane {

class TPDFDocument;
class TVedadIVICrypt;

enum TBVDLoadResult { lrOkay = 0, lrWrongPassword = 1, lrError = 2 };

// Scoped: the security handler's own algorithm enumeration already uses the name eaRC4 in this
// namespace.
enum class TPDFEncryptionAlgorithm { eaRC4, eaAES128, eaAES256 };

enum TPDFEncrypted { peDecrypted, peEncrypted, peUnknownEncryption };

enum TPDFEncryptionStrength { esStd, es128Bit, esAES128Bit, esAES256Bit, es48Bit, esVariable };

// The encryption parameters the loader accepted (see ExtractEncryption).
struct TPDFEncryption {
    bool DictionaryPresent = false;
    bool Extracted = false;
    // Key length in bits.
    int32_t Length = 0;
    int32_t R = 0;
    int32_t V = 0;
    std::string O;
    std::string U;
    std::string OE;
    std::string UE;
    std::string Perms;
    uint32_t P = 0;
    TPDFEncryptionAlgorithm Algorithm = TPDFEncryptionAlgorithm::eaRC4;
    // Object number of the encryption dictionary when it is an indirect object, else 0.
    int32_t DictionaryObjNum = 0;
    bool EncryptMetadata = true;
};

// ---------------------------------------------------------------------------------------------

// One lazy indirect object: where its text lies (in the file, or in an object stream), and
// the object once it has been parsed.
class TPDFIndObj {
public:
    TPDFIndObj(TPDFDocument* AParent, int32_t AObjNum, int32_t AGenNum, int64_t APosition,
               int64_t ALength, bool ACompact, int32_t AObjStrNum, int32_t AObjStrIndex);
    TPDFIndObj(const TPDFIndObj&) = delete;
    TPDFIndObj& operator=(const TPDFIndObj&) = delete;

    int32_t ObjNum() const { return FObjNum; }
    int32_t GenNum() const { return FGenNum; }
    bool Compact() const { return FCompact; }
    bool Decoded() const { return FDecoded; }
    bool Decrypted() const { return FDecrypted; }
    int64_t Position() const { return FPosition; }
    int64_t Length() const { return FLength; }

    // The object, parsed on first access and decrypted once as soon as a password has been
    // accepted. A TPDFNull when the file does not hold this object. nullptr only while the
    // object is needed to read itself (a /Length or object stream that leads back to it), or
    // when reading it would nest more than cMaxNestedObjectFetch fetches deep.
    TPDFObject* Obj();

    // The object's source text: its header followed by its text after "obj" in the file or in
    // its decoded object stream; empty when it cannot be found.
    std::string IndObjSource();

private:
    friend class TPDFDocument;

    void DecodeObject();

    TPDFDocument* FParent;
    int32_t FObjNum;
    int32_t FGenNum;
    int64_t FPosition;
    int64_t FLength;
    bool FCompact;
    int32_t FObjStrNum;
    int32_t FObjStrIndex;
    bool FDecoded = false;
    bool FDecoding = false;
    TPDFObject* FObj = nullptr;
    bool FDecrypted = false;
};

// ---------------------------------------------------------------------------------------------

class TPDFDocument {
public:
    // The document's own record of a cross-reference entry (the direct-access reader keeps a
    // different one under the same name).
    struct TPDFXRefEntry {
        int32_t ObjNum = 0;
        int32_t GenNum = 0; // 0 for compressed objects
        int64_t ObjPos = 0; // 0 for compressed objects
        bool InUse = false;
        int32_t ObjStrNum = 0;
        int32_t ObjStrIndex = 0;
        bool Compact = false;
    };

    // An empty document; references among its objects are resolved through FindObj.
    TPDFDocument();
    ~TPDFDocument();
    TPDFDocument(const TPDFDocument&) = delete;
    TPDFDocument& operator=(const TPDFDocument&) = delete;

    // Makes this a one-page document: version 1.4, a catalog, a page-tree root with /Count 1
    // over one empty 612 x 792 page, an information dictionary and a file identifier.
    void CreateBlank();

    // Reads InStream from its current position to its end and loads the document. Never
    // raises: any failure is lrError, a refused password (or encryption this loader does not
    // accept) lrWrongPassword; either way the document is left empty.
    TBVDLoadResult LoadFromStream(TBVDStream& InStream, const std::u16string& Password);
    // The same for a file, opened for reading while denying others write access. The file
    // stays open while the document is loaded and its bytes are read where objects are
    // wanted: the page count of a 30 MB book needs a few kilobytes of it, not a copy of all.
    TBVDLoadResult LoadFromFile(const std::u16string& FileName, const std::u16string& Password);

    // Why the last load failed, where the reader could tell ("not a PDF file"); empty
    // otherwise.
    const std::string& LoadFailure() const { return FLoadFailure; }

    // The page tree root's /Count, as the page reader counts it: 0 when there is none or it is
    // negative, and at most IndObjCount() (a page is an object, so a larger Count is a lie).
    int PageCount();

    // The object with that number (the generation is not compared), or nullptr. Where a
    // rebuilt table lists one number several times, the definition found last in the file.
    TPDFIndObj* FindObj(int ObjNum, int GenNum);

    // Password tests through the standard security handler, in every byte form the page reader
    // tries (PDFPasswordForms). Without an encryption dictionary only the empty password passes.
    bool CheckUserPassword(const std::u16string& Password);
    bool CheckOwnerPassword(const std::u16string& Password);
    // The document is encrypted with parameters we accept, and a password was accepted.
    bool CanDecrypt();

    // Properties.
    TPDFEncrypted Encrypted();
    const TPDFEncryption& Encryption();
    TPDFEncryptionStrength EncryptionStrength() const { return FEncryptionStrength; }
    uint32_t Permissions() const { return FPermissions; }
    TPDFDictionary* Trailer() const { return FTrailer; }
    TPDFDictionary* RootDict() const;
    TPDFDictionary* PagesDict() const;
    TPDFPageTree* PageTree() const { return FPageTree.get(); }
    bool IsUserPassword() const { return FIsUserPassword; }
    bool IsOwnerPassword() const { return FIsOwnerPassword; }
    bool UserPasswordBlank() const { return FUserPasswordBlank; }
    // The cross-reference data was rebuilt by scanning, or its offsets counted from a header
    // that junk precedes: the file is damaged.
    bool Repaired() const { return FRepaired; }
    bool Linearized() const { return FLinearized; }
    bool NoPagesDict() const { return FNoPagesDict; }
    int32_t MaxObjNum() const { return FMaxObjNum; }
    const std::string& Version() const { return FVersion; }
    uint32_t SourceFileSize() const { return FSourceFileSize; }
    // The document's bytes from its header on (read from the file first where it was loaded
    // from one).
    const std::string& Source();
    TPDFStructure& Structure() { return FStructure; }
    // The file the document was loaded from, as the facade records it.
    const std::u16string& SourceFileName() const { return FSourceFileName; }
    void SetSourceFileName(const std::u16string& Value) { FSourceFileName = Value; }

    int IndObjCount() const { return static_cast<int>(FIndObjList.size()); }
    // nullptr for an index outside 0 .. IndObjCount() - 1; the list is in file order.
    TPDFIndObj* IndObj(int Index) const;
    const std::vector<TPDFXRefEntry>& XRefTable() const { return FXRefTable; }

private:
    friend class TPDFIndObj;

    // Opens the reader on FFile; the document is left empty unless it loaded.
    TBVDLoadResult Open(const std::u16string& Password);
    // The reader's trailer copied into the document's structure, completed from older
    // trailers with the catalog, encryption dictionary, information dictionary and identifier
    // it lacks (as the reader looks them up).
    void CopyTrailer();
    void BuildIndObjList();
    void SortIndObjIndex();
    void ExtractEncryption();
    void TakePassword(const std::u16string& Password);
    // Whether the handler takes any byte form of Password, as owner or as user password.
    bool CheckPasswordForms(const std::u16string& Password, bool AsOwner);
    void ResetDocument();
    void DetectLinearization();
    void DecryptIndObj(TPDFIndObj* IndObj);

    std::u16string FSourceFileName;
    std::string FLoadFailure;
    // The bytes the reader reads: the open file, or the bytes of a document loaded from a
    // stream.
    std::unique_ptr<TBVDStream> FFile;
    // The document's bytes from its header on, read when first asked for.
    std::string FSource;
    bool FSourceRead = false;
    uint32_t FSourceFileSize = 0;
    std::string FVersion;
    TPDFStructure FStructure;
    // Declared after the input it reads and before nothing it needs: goes first.
    TVedadIVIOpenFile FOpen;
    std::vector<TPDFXRefEntry> FXRefTable;
    TPDFDictionary* FTrailer = nullptr;
    // In blocks, not one allocation per object: a large book has 60,000 of them. Mutable:
    // the objects parse themselves on first use, also when reached through a const document.
    mutable std::deque<TPDFIndObj> FIndObjList;
    std::vector<int32_t> FIndObjIndex;
    std::vector<int32_t> FIndObjKey;
    int32_t FMaxObjNum = 0;
    TPDFEncryption FEncryption;
    TPDFEncryptionStrength FEncryptionStrength = esStd;
    uint32_t FPermissions = 0;
    std::u16string FPassword;
    bool FIsUserPassword = false;
    bool FIsOwnerPassword = false;
    bool FUserPasswordBlank = false;
    std::unique_ptr<TPDFPageTree> FPageTree;
    bool FRepaired = false;
    bool FLinearized = false;
    bool FNoPagesDict = false;
    // Object fetches under way, one inside the other.
    int FFetchDepth = 0;
};

} // namespace Orvane
