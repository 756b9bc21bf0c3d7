// The direct-access reader, third part: the document view. Finds page n by walking the page
// tree, joins and decodes the page's content streams (decrypting them for an encrypted
// document) and hands content, resources and the document's font collection to the text
// extractor.
//
// A document is made on an open TVedadIVIReader and given the TVedadIVIInfo of the same
// reader (SetSmartInfo) before any page is asked for; it owns neither, and both must outlive
// it. References it hands out (FindPage, GetNextPageRef) belong to its own structure and are
// valid while the document lives. Every object it reads from the reader's cache is left as
// stored: whatever is decrypted for reading is restored at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "direct/DirectReader.h"
#include "direct/DirectInfo.h"
#include "fonts/FontCollection.h"
#include "syntax/Objects.h"

namespace Orvane {

// The facade's settings for laid-out text output; the page-level reader only passes them on.
struct TBVDExtractionOptions;
class TVedadIVICryptGuard;

class TVedadIVIDocument {
public:
    // Finds the catalog, the information dictionary and the page-tree root, and makes the
    // font collection. The interactive form is not loaded: nothing on the text path reads it.
    explicit TVedadIVIDocument(TVedadIVIReader* Reader);
    ~TVedadIVIDocument();
    TVedadIVIDocument(const TVedadIVIDocument&) = delete;
    TVedadIVIDocument& operator=(const TVedadIVIDocument&) = delete;

    // An object registered with RegisterObject, else the reader's: Structure nullptr gives
    // the shared object of the reader's cache, otherwise a fresh parse owned by Structure.
    TPDFObject* GetObject(int ObjectNumber, TPDFStructure* Structure);
    // Registers Obj (owned elsewhere, or by LocalStructure()) under ObjNum, replacing an
    // earlier registration; it takes precedence over the file's object in GetObject.
    void RegisterObject(int ObjNum, TPDFObject* Obj);

    // The reference of page Page (1-based), or nullptr.
    TPDFIndRef* FindPage(int Page);
    // The page after PrevRef among its siblings when that is a page, else the page walk.
    TPDFIndRef* GetNextPageRef(int Page, TPDFIndRef* PrevRef);
    // Ref names a dictionary of type Page.
    bool IsPage(TPDFIndRef* Ref);
    // Key in Dict or in the nearest ancestor (through "Parent") that has it; nullptr when
    // none has it or the chain of parents runs into a loop.
    TPDFObject* ReadInheritedValue(TPDFDictionary* Dict, std::string_view Key);

    // The page's content streams, decoded and joined; Structure nullptr means
    // LocalStructure(). Raises EPDFError when the joined content would pass the size limit.
    std::string GetPageContents(TPDFIndRef* PageRef, TPDFStructure* Structure);
    // GetPageContents for the page dictionary Page, already fetched.
    std::string PageContents(TPDFDictionary* Page, TPDFIndRef* PageRef, TPDFStructure* Structure);
    // The page's text: Options 0 plain text, 1 and 2 one record per shown string. Options 3
    // to 8 ask for laid-out output, which this engine does not make: empty text. Raises what
    // content decoding and the text extractor raise (a page with content but without
    // resources among them). Options 9 and 10 give the page's word boxes (TSV and JSON
    // Lines), each line starting with PageNumber.
    std::u16string ExtractPageText(TPDFIndRef* PageRef, int Options,
                                   const TBVDExtractionOptions* ExtractOptions = nullptr,
                                   int PageNumber = 0);

    // Reference lookups for the extractor and the font collection. FindTempObject parses
    // afresh into the structure of the extraction in progress (nullptr outside one);
    // FindObject gives the reader's shared object.
    TPDFObject* FindTempObject(TPDFIndRef* Ref);
    TPDFObject* FindObject(TPDFIndRef* Ref);

    TVedadIVIReader* Reader() const { return FReader; }
    TVedadIVIInfo* SmartInfo() const { return FSmartInfo; }
    void SetSmartInfo(TVedadIVIInfo* Value) { FSmartInfo = Value; }
    TPDFStructure* LocalStructure() const { return FLocalStructure.get(); }
    TPDFFontCollection* FontCol() const { return FFontCol.get(); }
    TPDFIndRef* RootRef() const { return FRootRef; }
    TPDFDictionary* RootDict() const { return FRootDict; }
    TPDFIndRef* InfoRef() const { return FInfoRef; }
    TPDFDictionary* InfoDict() const { return FInfoDict; }
    TPDFIndRef* PagesRef() const { return FPagesRef; }
    TPDFDictionary* PagesDict() const { return FPagesDict; }
    // The deepest intermediate node the last page walk went into (the root's reference at
    // first). Only its reference is kept: the node itself was read into the walk's own
    // structure, which is gone when the walk ends.
    TPDFIndRef* LastPageNodeRef() const { return FLastPageNodeRef; }
    int32_t LastPage() const { return FLastPage; }
    TPDFIndRef* LastPageRef() const { return FLastPageRef; }

private:
    TPDFIndRef* WalkPageTree(int Page);
    // Lets references inside objects of Structure resolve (TPDFIndRef::Obj) through the
    // reader into Structure.
    void ResolveThroughReader(TPDFStructure& Structure);
    bool Encrypted() const;
    void DecryptFontStream(TPDFStream* Stream, TPDFIndRef* Ref);
    void RestoreFontStream(TPDFStream* Stream);

    std::unique_ptr<TPDFStructure> FLocalStructure;
    TVedadIVIReader* FReader;
    TVedadIVIInfo* FSmartInfo = nullptr;
    TPDFIndRef* FRootRef = nullptr;
    TPDFDictionary* FRootDict = nullptr;
    TPDFIndRef* FInfoRef = nullptr;
    TPDFDictionary* FInfoDict = nullptr;
    TPDFIndRef* FPagesRef = nullptr;
    TPDFDictionary* FPagesDict = nullptr;
    std::vector<TPDFObject*> FNewObjects;
    std::vector<int> FNewObjNums;
    TPDFIndRef* FLastPageNodeRef = nullptr;
    TPDFStructure* FTempStruct = nullptr;
    std::unique_ptr<TPDFFontCollection> FFontCol;
    int32_t FLastPage = 0;
    TPDFIndRef* FLastPageRef = nullptr;
    // Font streams decrypted for reading, each restored when the font collection is done
    // with it.
    std::vector<std::pair<TPDFStream*, std::unique_ptr<TVedadIVICryptGuard>>> FFontGuards;
};

} // namespace Orvane
