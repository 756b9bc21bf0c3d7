// The direct-access reader: reads a PDF file object by object without loading it whole.
//
// The reader: file header, cross-reference chain, object fetch. The information object
// (trailer, encryption, passwords) and the page-level document built on it live in
// DirectInfo and DirectDocument.
//
// Lifetime rule: every object a reader hands out belongs either to the reader's own structure
// (ReaderStructure(); valid while the reader lives) or to the structure the caller passed in
// (valid while that structure lives). Objects handed out by the cache are shared: whoever
// changes one in place (decrypting it for reading) must restore it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "direct/XRefReader.h"
#include "syntax/ListsAndStreams.h"
#include "syntax/Objects.h"

namespace Orvane {

// =============================================================================================
// Reader

enum TVedadIVIErrorCode { ecNone, ecBadHeader, ecBadTrailer };

class TVedadIVIReader;

// Raised once for each object stream when it is first loaded from an encrypted document; the
// handler decrypts Stream's stored bytes in place.
using TObjStreamDecryptEvent = std::function<void(int32_t ObjNum, TPDFStream* Stream)>;
using TVedadIVINotifyEvent = std::function<void(TVedadIVIReader* Sender)>;

class TVedadIVIReader {
public:
    // Opens the document on InputStream, which stays with the caller and must outlive the
    // reader. A bad header does not raise: it sets ErrorCode() and leaves the reader unusable.
    // Cross-reference data that cannot be read, offsets that count from a header that junk
    // precedes, and (found later, on the first object fetched through it) an entry whose
    // offset does not hold the object it names are mended: the offsets are counted from the
    // header, or the table is rebuilt by scanning the file (Repaired()). Only a file in
    // which neither finds a trailer or a catalog is refused (ecBadTrailer).
    explicit TVedadIVIReader(TBVDStream* InputStream);
    ~TVedadIVIReader();
    TVedadIVIReader(const TVedadIVIReader&) = delete;
    TVedadIVIReader& operator=(const TVedadIVIReader&) = delete;

    // Structure nullptr: the shared object from the cache. Otherwise a fresh parse whose
    // objects belong to Structure. Objects come as stored: strings and stream data still
    // encrypted (except inside object streams), stream data still encoded. nullptr when the
    // object cannot be found.
    TPDFObject* GetObject(int ObjectNumber, TPDFStructure* Structure);
    TPDFObject* GetRawObject(int ObjectNumber, TPDFStructure* Structure);
    TPDFObject* GetCachedObject(int ObjectNumber);
    // The object's text after its "obj" keyword (possibly followed by "endobj" and whatever
    // comes next); empty when the object cannot be found.
    std::string GetObjectSource(int ObjectNumber);
    // At most MaxBytes of an object stored in the file itself (not in an object stream), from
    // its header on; empty when it has no such entry. Enough to tell what a stream is without
    // reading its data.
    std::string GetObjectHead(int ObjectNumber, int64_t MaxBytes);
    std::string GetObjectSourceFromStream(int StreamObjectNum, int ObjNum, int Index);
    // Whether the object text Content is a stream; if so, SStart (1-based) and SLen give
    // where its data lies in Content.
    bool IsStream(const std::string& Content, int64_t& SStart, int64_t& SLen);

    // The entry lies in an object stream.
    bool IsCompact(int ObjNum) const;
    // Generation of an entry that is not compressed, else 0.
    int32_t GetGenNum(int ObjectNumber) const;
    // Offset of an entry that is not compressed, else -1.
    int64_t GetObjectPosition(int ObjectNumber) const;

    // A trailer entry of the newest trailer that has it, resolved to a dictionary (nullptr
    // when it is not one), or as the reference itself.
    TPDFDictionary* FindDict(const std::string& Name);
    TPDFIndRef* FindDictRef(const std::string& Name);

    // Length of XRefEntries() minus one.
    int ObjectCount() const { return static_cast<int>(XRefEntries.size()) - 1; }
    const std::string& Version() const { return FVersion; }
    TPDFDictionary* TrailerDict() const { return FTrailerDict; }
    TPDFDictionary* PreviousTrailer() const {
        return PreviousTrailers.empty() ? nullptr : PreviousTrailers.front();
    }
    TVedadIVIErrorCode ErrorCode() const { return FErrorCode; }
    TPDFStructure* ReaderStructure() const { return FStructure.get(); }
    int64_t LastXRefPos() const { return FLastXRefPos; }
    bool HasXRefStream() const { return FHasXRefStream; }
    int32_t HeaderPosition() const { return FHeaderPosition; }
    bool IsEncrypted() const { return FIsEncrypted; }
    // The table was rebuilt by scanning, or its offsets taken from the header on: the file is
    // damaged. Can turn true after opening, when a fetch finds an entry that does not hold.
    bool Repaired() const { return FRepaired; }
    // The object has an entry that is in use (in the file or in an object stream).
    bool HasObject(int ObjectNumber);

    const TVedadIVINotifyEvent& OnIDChange() const { return FOnIDChange; }
    void SetOnIDChange(TVedadIVINotifyEvent Value) { FOnIDChange = std::move(Value); }
    const TObjStreamDecryptEvent& OnObjStreamDecrypt() const { return FOnObjStreamDecrypt; }
    void SetOnObjStreamDecrypt(TObjStreamDecryptEvent Value) {
        FOnObjStreamDecrypt = std::move(Value);
    }

    // One entry per object number; index = object number. Entries for numbers the file
    // cannot hold (above its size in bytes) are never recorded, so a hostile entry cannot
    // make this array huge; such numbers read as unrecorded.
    std::vector<TPDFXRefEntry> XRefEntries;
    // Every offset of every in-use entry of every section, superseded ones included; sorted
    // once the chain is read.
    TBVDSortedInt64List ObjectPosList;
    // Every trailer dictionary, newest first.
    std::vector<TPDFDictionary*> PreviousTrailers;

private:
    // IsStream once Content's leading object has been parsed: Dict is that object, ObjectLength
    // the length its parse took.
    bool StreamBounds(const std::string& Content, TPDFDictionary* Dict, int ObjectLength,
                      int64_t& SStart, int64_t& SLen);

    // Object streams after loading: decoded data and the parsed pairs of its header.
    struct TObjectStreamIndex {
        bool Parsed = false;
        bool Valid = false;
        int64_t First = 0;
        std::vector<int64_t> Pairs; // object number, offset, object number, offset, ...
    };

    bool CheckHeader();
    void ReadCrossReference();
    // One reading of the chain with offsets counted from byte Base; true when it was read
    // whole and gave a trailer, HasRoot when a trailer names a catalog.
    bool ReadChain(int64_t Base, bool& HasRoot);
    void ClearTable();
    // Rebuilds the table by scanning the file, once per reader; false when it was done
    // already. Never raises for what it finds in the file.
    bool Rebuild();
    // After a rebuild: entries for objects found only in object streams, recorded the first
    // time an object is missing (the streams may need the password's key first).
    void IndexRebuiltObjectStreams();
    // Whether the bytes at an entry's offset begin with the header of object ObjectNumber.
    static bool HoldsHeader(std::string_view Text, int ObjectNumber);
    void RecordXRefItem(int32_t O, int64_t N, int32_t G, char T);
    void RepairNumbering();
    bool ObjectIsBeingFetched(int ObjectNumber) const;
    TPDFObject* ResolveTrailerValue(TPDFObject* Value);
    const TPDFXRefEntry* Entry(int ObjectNumber) const;

    std::string FVersion;
    TBVDStream* FStream;
    TPDFBufferedInput FInput;
    std::unique_ptr<TPDFStructure> FStructure;
    TPDFDictionary* FTrailerDict = nullptr;
    TVedadIVIErrorCode FErrorCode = ecNone;
    // The object streams read so far, and the index of each one's header, by slot.
    std::vector<TPDFStream*> FObjectStreams;
    std::vector<TObjectStreamIndex> FObjectStreamIndexes;
    // The slot of each object stream by its number: a book has hundreds of them, and every
    // object read from one is looked up here.
    std::unordered_map<int32_t, size_t> FObjectStreamSlots;
    int64_t FLastXRefPos = 0;
    TVedadIVINotifyEvent FOnIDChange;
    TObjStreamDecryptEvent FOnObjStreamDecrypt;
    bool FIsEncrypted = false;
    std::vector<TPDFObject*> FObjectCache;
    std::vector<int32_t> FObjectCacheIndex;
    int32_t FObjectCacheSize = 100;
    bool FHasXRefStream = false;
    int32_t FHeaderPosition = 0;
    // Highest object number recorded; see XRefEntries.
    int64_t FMaxRecordable = 0;
    bool FRepaired = false;
    bool FRebuildTried = false;
    // Object streams the rebuild found, in file order, and whether their objects are listed.
    std::vector<int32_t> FRebuiltObjectStreams;
    bool FObjectStreamsIndexed = true;
    // Objects whose fetch is under way: a stream's Length or an object stream may lead back
    // to the object being fetched, or down a chain of such objects.
    std::vector<int32_t> FFetching;
};

} // namespace Orvane
