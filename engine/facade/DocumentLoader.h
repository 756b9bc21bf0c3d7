// The engine's in-memory document, loaded whole: the file is read into one byte string, its
// header tested, its cross-reference chain read (or rebuilt by scanning for object headers),
// every listed object kept as a lazy indirect object that is parsed and decrypted only when
// first used, the password of an encrypted document tested, and the page tree set up on the
// catalog's page-tree root. It answers the questions the file dialog asks: does the file open,
// does it need a (different) password, how many pages does it have.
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
    // accepted. A TPDFNull when its text does not hold this object. nullptr only while the
    // object is needed to read itself (a /Length or object stream that leads back to it), or
    // when reading it would nest more than cMaxNestedObjectFetch fetches deep.
    TPDFObject* Obj();

    // The object's source text: its bytes in the file, or for a compressed object a header
    // followed by its bytes in the decoded object stream (a null object when those cannot be
    // found).
    std::string IndObjSource();

private:
    friend class TPDFDocument;

    // The source text; for compressed objects it is built in Owned and the view points there.
    std::string_view SourceView(std::string& Owned);
    void DecodeObject();
    // Stream data of the object whose text after "obj" is S and whose dictionary Dict was
    // parsed from the first DictLength bytes of S.
    bool FindStreamData(std::string_view S, int DictLength, TPDFDictionary* Dict,
                        std::string& Data);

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

    // The page tree's count: the root's /Count, 0 when there is none or it is negative, and at
    // most IndObjCount() (a page is an object, so a larger Count is a lie).
    int PageCount();

    // The object with that number (the generation is not compared), or nullptr. Where a
    // rebuilt table lists one number several times, the definition found last in the file.
    TPDFIndObj* FindObj(int ObjNum, int GenNum);

    // Password tests through the standard security handler, the password being converted to
    // the bytes of the system's ANSI code page first. Without an encryption dictionary only
    // the empty password passes.
    bool CheckUserPassword(const std::u16string& Password);
    bool CheckOwnerPassword(const std::u16string& Password);
    // The document is encrypted with parameters we accept, and a password was accepted.
    bool CanDecrypt();

    // Handlers given to the cross-reference reader.
    void XRefItem(int32_t O, int64_t N, int32_t G, char T);
    void XRefTrailer(const std::string& Trailer);
    void XRefRead(int64_t Pos);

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
    // The cross-reference data was rebuilt by scanning, or read only once the junk before
    // the header was dropped.
    bool Repaired() const { return FRepaired; }
    bool Linearized() const { return FLinearized; }
    bool NoPagesDict() const { return FNoPagesDict; }
    // The last load found a PDF header ("%PDF-" or the PostScript form) in the first kilobyte.
    bool HeaderValid() const { return FHeaderValid; }
    int32_t MaxObjNum() const { return FMaxObjNum; }
    const std::string& Version() const { return FVersion; }
    uint32_t SourceFileSize() const { return FSourceFileSize; }
    // The document's bytes: all of them (read from the file first where it was loaded from
    // one and only parts were read so far).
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

    // A decoded object stream with its First, N and the numbers of its header.
    struct TObjectStream {
        std::string Data;
        int64_t First = 0;
        int64_t N = 0;
        // The header's elements; NaN stands for an element that is not a number.
        std::vector<double> Pairs;
    };

    // Parses the source bytes (retrying from a header further in); the document is left
    // empty unless it loaded.
    TBVDLoadResult ParseSource(const std::u16string& Password);
    // 0 loaded, 1 password refused, 2 failed.
    int ParseDocument(const std::u16string& Password);
    // One attempt at it; Rebuild scans for the objects whatever the cross-reference chain says.
    int ParseAttempt(const std::u16string& Password, bool Rebuild);
    bool CheckHeader();
    bool ReadCrossReference(bool Rebuild);
    // After a rebuild: a trailer that names no catalog takes it (and the encryption
    // dictionary, information dictionary and identifier it lacks) from the trailer collected
    // while reading, or else from the newest older trailer in the file that names one.
    void CompleteRebuiltTrailer(TPDFDictionary* Collected);
    void BuildIndObjList();
    void SortIndObjIndex();
    void ExtractEncryption();
    void TryPassword(const std::u16string& Password);
    void ResetDocument();
    // Everything a load attempt builds, back to the empty state; the source bytes stay.
    void ResetParseState();
    // False when the linearization parameters named at the start of the file do not exist.
    bool CheckLinearization();
    // The object stream with that number, decoded and indexed on first use; nullptr when it
    // is not an object stream.
    const TObjectStream* ObjectStream(int32_t ObjStrNum);
    void DecryptIndObj(TPDFIndObj* IndObj);

    // The source bytes, wherever they are held.
    int64_t SourceSize() const;
    // Count bytes at Pos (fewer at the end, none outside); Scratch holds them where they had
    // to be read from the file.
    std::string_view SourceBytes(int64_t Pos, int64_t Count, std::string& Scratch);
    // The first bytes, where the header and the linearization dictionary are looked for.
    std::string_view SourceHead() const;
    // Every byte in memory, for the scans that look through the whole file.
    std::string_view WholeSource();

    std::u16string FSourceFileName;
    // The bytes are either all in FSource (FSourceWhole), or read on demand from FFile, which
    // holds FFileSize of them.
    std::string FSource;
    bool FSourceWhole = true;
    std::unique_ptr<TBVDStream> FFile;
    int64_t FFileSize = 0;
    std::string FHead;
    uint32_t FSourceFileSize = 0;
    std::string FVersion;
    TPDFStructure FStructure;
    std::vector<TPDFXRefEntry> FXRefTable;
    TBVDSortedUniqueIntegerList XRefObjLoaded;
    std::vector<int64_t> XRefPosList;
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
    std::unique_ptr<TVedadIVICrypt> FCrypt;
    std::u16string FPassword;
    bool FIsUserPassword = false;
    bool FIsOwnerPassword = false;
    bool FUserPasswordBlank = false;
    std::string EncryptionKey;
    std::string IndObjEncKey;
    std::unique_ptr<TPDFPageTree> FPageTree;
    bool FRepaired = false;
    bool FHeaderValid = false;
    bool FLinearized = false;
    bool FNoPagesDict = false;
    std::unordered_map<int32_t, TObjectStream> FObjectStreams;
    // An object stream read before its data could be decrypted; not kept.
    TObjectStream FUnsettledStream;
    // Object fetches under way, one inside the other.
    int FFetchDepth = 0;
};

// UTF-16 text as bytes of the system's ANSI code page (Windows-1252); characters it cannot
// hold become "?". Passwords reach the security handler in this form.
std::string PDFWideToAnsi(const std::u16string& Text);

} // namespace Orvane
