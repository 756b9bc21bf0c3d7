#include "direct/DirectDocument.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "security/SecurityHandler.h"
#include "syntax/Limits.h"
#include "text/ExtractionOptions.h"
#include "text/PageWords.h"
#include "text/StructureOrder.h"
#include "text/TextExtractor.h"
#include "text/WordOrder.h"

namespace Orvane {

TVedadIVIDocument::TVedadIVIDocument(TVedadIVIReader* Reader)
    : FLocalStructure(std::make_unique<TPDFStructure>()), FReader(Reader),
      FFontCol(std::make_unique<TPDFFontCollection>()) {
    PDFCheck(Reader != nullptr, "a document needs a reader");
    FFontCol->SetOnFindObject([this](TPDFIndRef* Ref) { return FindTempObject(Ref); });
    FFontCol->SetInstallFonts(true);
    // Font programs and ToUnicode maps are streams like the content, and are stored
    // encrypted in the same way; read undecrypted, an encrypted file would lose every
    // character that only its ToUnicode map or its embedded program can name.
    FFontCol->SetOnDecrypt([this](TPDFStream* S, TPDFIndRef* Ref) { DecryptFontStream(S, Ref); });
    FFontCol->SetOnEncrypt([this](TPDFStream* S, TPDFIndRef*) { RestoreFontStream(S); });

    if (FReader->TrailerDict()) {
        FRootRef = FReader->FindDictRef("Root");
        FRootDict = FReader->FindDict("Root");
        FInfoRef = FReader->FindDictRef("Info");
        FInfoDict = FReader->FindDict("Info");
    }
    if (FRootDict)
        if (auto* Ref = PDFCast<TPDFIndRef>(FRootDict->FindValueByKeyName("Pages", false))) {
            FPagesRef = Ref;
            FPagesDict = PDFCast<TPDFDictionary>(GetObject(Ref->ObjNum, nullptr));
        }
    FLastPageNodeRef = FPagesRef;
    ResolveThroughReader(*FLocalStructure);
}

void TVedadIVIDocument::ResolveThroughReader(TPDFStructure& Structure) {
    // A stream's "Filter" or "DecodeParms" may be an indirect reference, which the decoding
    // pipeline follows through the stream's owner. Without this the content stays encoded
    // and the page comes out empty. What it fetches belongs to the same structure.
    Structure.SetOnIndObjLookup([this, &Structure](TPDFObject*, int ObjNum, int, TPDFObject*& Obj) {
        Obj = GetObject(ObjNum, &Structure);
    });
}

TVedadIVIDocument::~TVedadIVIDocument() {
    // Puts back whatever a font analysis left decrypted, while its structure still exists.
    FFontGuards.clear();
}

TPDFObject* TVedadIVIDocument::GetObject(int ObjectNumber, TPDFStructure* Structure) {
    for (size_t I = 0; I < FNewObjNums.size(); ++I)
        if (FNewObjNums[I] == ObjectNumber) return FNewObjects[I];
    return FReader->GetObject(ObjectNumber, Structure);
}

void TVedadIVIDocument::RegisterObject(int ObjNum, TPDFObject* Obj) {
    for (size_t I = 0; I < FNewObjNums.size(); ++I)
        if (FNewObjNums[I] == ObjNum) {
            FNewObjects[I] = Obj;
            return;
        }
    FNewObjNums.push_back(ObjNum);
    FNewObjects.push_back(Obj);
}

TPDFIndRef* TVedadIVIDocument::FindPage(int Page) {
    TPDFIndRef* Result =
        Page == FLastPage + 1 ? GetNextPageRef(Page, FLastPageRef) : WalkPageTree(Page);
    FLastPage = Page;
    FLastPageRef = Result;
    return Result;
}

TPDFIndRef* TVedadIVIDocument::GetNextPageRef(int Page, TPDFIndRef* PrevRef) {
    if (!PrevRef) return WalkPageTree(Page);
    auto* Prev = PDFCast<TPDFDictionary>(GetObject(PrevRef->ObjNum, nullptr));
    auto* ParentRef =
        Prev ? PDFCast<TPDFIndRef>(Prev->FindValueByKeyName("Parent", false)) : nullptr;
    auto* Parent =
        ParentRef ? PDFCast<TPDFDictionary>(GetObject(ParentRef->ObjNum, nullptr)) : nullptr;
    TPDFObject* KidsObj = Parent ? Parent->FindValueByKeyName("Kids", false) : nullptr;
    if (auto* Ref = PDFCast<TPDFIndRef>(KidsObj)) KidsObj = GetObject(Ref->ObjNum, nullptr);
    if (auto* Kids = PDFCast<TPDFArray>(KidsObj)) {
        const std::string Written = PrevRef->Output();
        int Position = -1;
        for (int I = 0; I < Kids->Count() && Position < 0; ++I)
            if (Kids->GetItem(I) && Kids->GetItem(I)->Output() == Written) Position = I;
        // A page its parent does not list has no known next sibling; taking the parent's
        // first kid would hand out an earlier page as the next one. The walk decides instead.
        if (Position >= 0 && Position + 1 < Kids->Count()) {
            auto* Next = PDFCast<TPDFIndRef>(Kids->GetItem(Position + 1));
            if (Next && IsPage(Next)) return Next;
        }
    }
    return WalkPageTree(Page);
}

bool TVedadIVIDocument::IsPage(TPDFIndRef* Ref) {
    if (!Ref) return false;
    const auto* Dict = PDFCast<TPDFDictionary>(GetObject(Ref->ObjNum, nullptr));
    return Dict && Dict->DictType() == "Page";
}

TPDFIndRef* TVedadIVIDocument::WalkPageTree(int Page) {
    FLastPageNodeRef = FPagesRef;
    if (Page < 1 || !FPagesDict) return nullptr;

    // Everything the walk reads goes into its own structure, freed when it ends, so the
    // reader's cache is not filled with the kids of every node passed over.
    TPDFStructure Temp;
    struct TKid {
        TPDFDictionary* Dict = nullptr;
        int64_t Count = 0;
        bool Leaf = false;
    };
    // Kids met in this walk, by object number: a Kids array that names one object many times
    // costs one fetch of it, not one per mention.
    std::map<int, TKid> Known;
    const auto Classify = [&](TPDFObject* Kid) {
        auto* Ref = PDFCast<TPDFIndRef>(Kid);
        if (!Ref) return TKid();
        auto [It, New] = Known.try_emplace(Ref->ObjNum);
        if (!New) return It->second;
        TKid& K = It->second;
        K.Dict = PDFCast<TPDFDictionary>(GetObject(Ref->ObjNum, &Temp));
        if (!K.Dict) return K;
        const std::string Type = K.Dict->DictType();
        if (Type == "Pages") {
            TPDFObject* Count = K.Dict->FindValueByKeyName("Count", false);
            if (auto* R = PDFCast<TPDFIndRef>(Count)) Count = GetObject(R->ObjNum, &Temp);
            if (auto* N = PDFCast<TPDFNumeric>(Count)) K.Count = N->AsInteger();
        } else if (Type == "Page") {
            K.Count = 1;
            K.Leaf = true;
        }
        return K;
    };
    const auto KidsOf = [&](TPDFDictionary* Node) {
        TPDFObject* Kids = Node->FindValueByKeyName("Kids", false);
        if (auto* R = PDFCast<TPDFIndRef>(Kids)) Kids = GetObject(R->ObjNum, &Temp);
        return PDFCast<TPDFArray>(Kids);
    };

    // The nodes on the way down, by object number: a node met again is its own ancestor.
    std::vector<int> Path;
    if (FPagesRef) Path.push_back(FPagesRef->ObjNum);
    TPDFDictionary* Node = FPagesDict;
    int64_t Found = 0;
    bool Taken = false;
    TPDFObject* LastKid = nullptr;
    TKid Last;
    while (Node) {
        TPDFArray* Kids = KidsOf(Node);
        if (!Kids) break;
        Taken = false;
        for (int I = 0; I < Kids->Count() && Found < Page; ++I) {
            LastKid = Kids->GetItem(I);
            Last = Classify(LastKid);
            Taken = true;
            Found += Last.Count;
        }
        if (!Taken || Found < Page || Last.Leaf) break;
        // The page lies below this kid.
        Found -= Last.Count;
        auto* Ref = PDFCast<TPDFIndRef>(LastKid);
        if (!Ref || !Last.Dict) break;
        if (std::find(Path.begin(), Path.end(), Ref->ObjNum) != Path.end() ||
            static_cast<int>(Path.size()) >= cMaxPageTreeDepth)
            return nullptr;
        Path.push_back(Ref->ObjNum);
        FLastPageNodeRef = FLocalStructure->NewIndirectRef(Ref->ObjNum, Ref->GenNum);
        Node = Last.Dict;
    }

    if (!Taken || Found != Page) return nullptr;
    auto* Result = PDFCast<TPDFIndRef>(LastKid);
    if (!Result) return nullptr;
    if (Last.Dict && Last.Dict->DictType() == "Pages")
        if (TPDFArray* Kids = KidsOf(Last.Dict))
            if (auto* First = PDFCast<TPDFIndRef>(Kids->GetItem(0))) Result = First;
    // The walk's structure goes now; the result lives on in the document's.
    return FLocalStructure->NewIndirectRef(Result->ObjNum, Result->GenNum);
}

TPDFObject* TVedadIVIDocument::ReadInheritedValue(TPDFDictionary* Dict, std::string_view Key) {
    // Ancestors by object number: the cache may hand out a new copy of a node it dropped, so
    // pointers would not reveal a loop longer than the cache.
    std::vector<int> Seen;
    while (Dict) {
        if (TPDFObject* Value = Dict->FindValueByKeyName(Key, false)) return Value;
        auto* ParentRef = PDFCast<TPDFIndRef>(Dict->FindValueByKeyName("Parent", false));
        if (!ParentRef) return nullptr;
        if (std::find(Seen.begin(), Seen.end(), ParentRef->ObjNum) != Seen.end() ||
            static_cast<int>(Seen.size()) >= cMaxPageTreeDepth)
            return nullptr;
        Seen.push_back(ParentRef->ObjNum);
        Dict = PDFCast<TPDFDictionary>(GetObject(ParentRef->ObjNum, nullptr));
    }
    return nullptr;
}

bool TVedadIVIDocument::Encrypted() const {
    return FSmartInfo && FSmartInfo->Crypt() && FSmartInfo->Crypt()->Encrypted() == spEncrypted;
}

std::string TVedadIVIDocument::GetPageContents(TPDFIndRef* PageRef, TPDFStructure* Structure) {
    if (!Structure) Structure = FLocalStructure.get();
    auto* Page = PageRef ? PDFCast<TPDFDictionary>(GetObject(PageRef->ObjNum, nullptr)) : nullptr;
    if (!Page) return {};
    return PageContents(Page, PageRef, Structure);
}

std::string TVedadIVIDocument::PageContents(TPDFDictionary* Page, TPDFIndRef* PageRef,
                                            TPDFStructure* Structure) {
    std::vector<TPDFIndRef*> List;
    // The object behind a reference taken straight from "Contents", already fetched.
    TPDFObject* Fetched = nullptr;
    TPDFObject* Contents = Page->FindValueByKeyName("Contents", false);
    if (auto* Ref = PDFCast<TPDFIndRef>(Contents)) {
        Contents = GetObject(Ref->ObjNum, Structure);
        if (PDFIs<TPDFStream>(Contents)) {
            List.push_back(Ref);
            Fetched = Contents;
        } else if (auto* Inner = PDFCast<TPDFIndRef>(Contents)) {
            List.push_back(Inner);
        }
    }
    if (auto* Array = PDFCast<TPDFArray>(Contents))
        for (TPDFObject* Item : Array->Items)
            if (auto* Ref = PDFCast<TPDFIndRef>(Item)) List.push_back(Ref);

    // Streams already decoded for this page, by object and generation: a page may name one
    // stream many times, and each mention must not cost a fetch and a decode again.
    std::map<std::pair<int, int>, std::string> Decoded;
    // The pieces in page order (pointers into Decoded) and the length of their join.
    std::vector<std::string*> Pieces;
    int64_t Total = 0;
    for (TPDFIndRef* Ref : List) {
        const auto Key = std::make_pair(Ref->ObjNum, Ref->GenNum);
        auto It = Decoded.find(Key);
        if (It == Decoded.end()) {
            // Only a single stream named straight by "Contents" has been fetched already.
            TPDFObject* Obj = Fetched ? Fetched : GetObject(Ref->ObjNum, Structure);
            std::string Piece;
            if (auto* Stream = PDFCast<TPDFStream>(Obj)) {
                if (!Encrypted() || FReader->IsCompact(Ref->ObjNum)) {
                    Piece = Stream->GetDecodedStream();
                } else {
                    // Decrypted with the key of the reference the page names, and restored
                    // afterwards: the stream may be one the document or the reader shares.
                    TVedadIVICryptGuard Guard(*FSmartInfo->Crypt(), Stream, Ref->ObjNum,
                                              Ref->GenNum);
                    Piece = Stream->GetDecodedStream();
                }
            }
            It = Decoded.emplace(Key, std::move(Piece)).first;
        }
        if (It->second.empty()) continue;
        Total += (Pieces.empty() ? 0 : 1) + static_cast<int64_t>(It->second.size());
        if (Total > cMaxPageContentSize)
            throw EPDFError(TPDFErrorCode::ecLimit, "page content too large", -1, PageRef->ObjNum);
        Pieces.push_back(&It->second);
    }
    if (Pieces.empty()) return {};
    if (Pieces.size() == 1) return std::move(*Pieces.front());
    // Streams split the content only between tokens, and the split may fall without white
    // space on either side ("Tj" | "0 -14 Td"); joined as they stand the two tokens would run
    // together and the text between them would be lost.
    std::string Result;
    Result.reserve(static_cast<size_t>(Total));
    for (const std::string* Piece : Pieces) {
        if (!Result.empty()) Result += '\n';
        Result += *Piece;
    }
    return Result;
}

namespace {

// How much of an XObject is read to tell an image: its dictionary, which comes first.
constexpr int64_t cXObjectHeadBytes = 1024;

// Whether the head of an object is that of an image: "/Subtype /Image" in its dictionary,
// before any stream data. Anything less plain (a Subtype by reference, a dictionary longer
// than the head) is not taken for one, and the object is read as a whole.
bool IsImageHead(std::string_view Head) {
    const size_t Data = Head.find("stream");
    if (Data != std::string_view::npos) Head = Head.substr(0, Data);
    for (size_t At = Head.find("/Subtype"); At != std::string_view::npos;
         At = Head.find("/Subtype", At + 1)) {
        size_t P = At + 8;
        while (P < Head.size() && (Head[P] == ' ' || Head[P] == '\r' || Head[P] == '\n' ||
                                   Head[P] == '\t' || Head[P] == '\f' || Head[P] == 0))
            ++P;
        const std::string_view Name = Head.substr(P, 6);
        if (Name == "/Image" &&
            (P + 6 >= Head.size() || !std::isalnum(static_cast<unsigned char>(Head[P + 6]))))
            return true;
    }
    return false;
}

} // namespace

std::u16string TVedadIVIDocument::ExtractPageText(TPDFIndRef* PageRef, int Options,
                                                  const TBVDExtractionOptions* ExtractOptions,
                                                  int PageNumber) {
    if (Options == 1) Options = 2;
    // Laid-out output (3 to 8) goes through a renderer, which this engine does not have; the
    // word boxes (9, 10) and the other text orders are made from the placed glyphs below.
    if (Options >= 3 && Options <= 8) return {};

    TPDFStructure Temp;
    ResolveThroughReader(Temp);
    // The page dictionary is parsed into the page's own structure, like everything else the
    // page reads: kept in the reader's, every page of a long document would stay in memory
    // until the reader goes.
    auto* Page = PageRef ? PDFCast<TPDFDictionary>(GetObject(PageRef->ObjNum, &Temp)) : nullptr;
    if (!Page) return {};
    const bool ReadForms = ExtractOptions && ExtractOptions->ReadForms;
    const std::string Content = PageContents(Page, PageRef, &Temp);
    // Annotations draw text of their own, also on a page without content.
    if (Content.empty() && !(ReadForms && Page->FindValueByKeyName("Annots", false))) return {};

    TPDFObject* Resources = ReadInheritedValue(Page, "Resources");
    if (auto* Ref = PDFCast<TPDFIndRef>(Resources)) Resources = GetObject(Ref->ObjNum, &Temp);
    // A page of nothing but annotations needs no resources of its own: their appearances
    // bring theirs.
    if (Content.empty() && !PDFCast<TPDFDictionary>(Resources)) Resources = Temp.NewDictionary();

    // FTempStruct is the target of FindTempObject for as long as the extractor runs, and
    // no longer; font streams still decrypted are put back before Temp goes.
    struct TTempScope {
        TVedadIVIDocument& Doc;
        TTempScope(TVedadIVIDocument& ADoc, TPDFStructure* Temp) : Doc(ADoc) {
            Doc.FTempStruct = Temp;
        }
        ~TTempScope() {
            Doc.FFontGuards.clear();
            Doc.FTempStruct = nullptr;
        }
    } Scope(*this, &Temp);
    TPDFExtractor Extractor(PDFCast<TPDFDictionary>(Resources), FFontCol.get());
    Extractor.SetOnFindObject([this](TPDFIndRef* Ref) { return FindTempObject(Ref); });
    if (ReadForms) {
        Extractor.SetReadForms(true);
        Extractor.SetPage(Page);
        Extractor.SetOnIsImage([this](TPDFIndRef* Ref) {
            return IsImageHead(FReader->GetObjectHead(Ref->ObjNum, cXObjectHeadBytes));
        });
        Extractor.SetOnMayHold([this](TPDFIndRef* Ref, std::string_view Key) {
            // Names are never encrypted; one written with a # escape could be any name.
            const std::string Source = FReader->GetObjectSource(Ref->ObjNum);
            return Source.empty() || Source.find(Key) != std::string::npos ||
                   Source.find('#') != std::string::npos;
        });
        Extractor.SetOnStreamContent([this](TPDFStream* Stream, TPDFIndRef* Ref) {
            if (!Encrypted() || FReader->IsCompact(Ref->ObjNum)) return Stream->GetDecodedStream();
            // Decrypted with the key of the reference it was reached through, and restored.
            TVedadIVICryptGuard Guard(*FSmartInfo->Crypt(), Stream, Ref->ObjNum, Ref->GenNum);
            return Stream->GetDecodedStream();
        });
    }
    // What the page shows: its crop box, or its media box when it has none. Word boxes are
    // given from its top left corner.
    double BoxLeft = 0, BoxTop = 792;
    for (const char* Key : {"CropBox", "MediaBox"}) {
        TPDFObject* Box = ReadInheritedValue(Page, Key);
        if (auto* Ref = PDFCast<TPDFIndRef>(Box)) Box = GetObject(Ref->ObjNum, &Temp);
        auto* Array = PDFCast<TPDFArray>(Box);
        if (!Array || Array->Count() != 4) continue;
        double V[4];
        bool Numbers = true;
        for (int I = 0; I < 4 && Numbers; ++I) {
            TPDFObject* Item = Array->GetItem(I);
            if (auto* Ref = PDFCast<TPDFIndRef>(Item)) Item = GetObject(Ref->ObjNum, &Temp);
            auto* N = PDFCast<TPDFNumeric>(Item);
            Numbers = N != nullptr;
            if (N) V[I] = N->AsDouble();
        }
        if (!Numbers) continue;
        Extractor.SetPageBox(V[0], V[1], V[2], V[3]);
        BoxLeft = std::min(V[0], V[2]);
        BoxTop = std::max(V[1], V[3]);
        break;
    }
    const TBVDTextMode Mode = ExtractOptions ? ExtractOptions->TextMode : tmContent;
    const bool WordBoxes = Options == cWordBoxesTSV || Options == cWordBoxesJSON;
    if (WordBoxes || (Mode != tmContent && Options == 0)) {
        // The glyphs are placed in one pass that writes no text, then ordered. A page of
        // more glyphs than can be kept is written in content order instead.
        TPDFPageGlyphs Glyphs;
        Extractor.SetGlyphSink(&Glyphs);
        constexpr int cPlaceOnly = 3;
        Extractor.ExtractTextW(Content, cPlaceOnly);
        Extractor.SetGlyphSink(nullptr);
        if (!Glyphs.Overflow()) {
            // The structure tree's order, which reading order follows.
            std::vector<int> Order;
            if (Mode != tmContent && Mode != tmLayout)
                Order = PageStructureOrder(FRootDict, Page,
                                           [this](TPDFIndRef* Ref) { return FindTempObject(Ref); });
            return WordsInModeOrder(BuildPageWords(Glyphs), Mode, Options, Order, PageNumber,
                                    BoxLeft, BoxTop);
        }
        // Too many glyphs to keep: no word boxes.
        if (WordBoxes) return {};
    }
    return Extractor.ExtractTextW(Content, Options);
}

TPDFObject* TVedadIVIDocument::FindTempObject(TPDFIndRef* Ref) {
    if (!Ref || !FTempStruct) return nullptr;
    return FReader->GetObject(Ref->ObjNum, FTempStruct);
}

TPDFObject* TVedadIVIDocument::FindObject(TPDFIndRef* Ref) {
    return Ref ? FReader->GetObject(Ref->ObjNum, nullptr) : nullptr;
}

void TVedadIVIDocument::DecryptFontStream(TPDFStream* Stream, TPDFIndRef* Ref) {
    // Streams cannot lie in object streams, but a damaged cross-reference table may say so;
    // what comes out of an object stream was decrypted with it.
    if (!Stream || !Ref || !Encrypted() || FReader->IsCompact(Ref->ObjNum)) return;
    FFontGuards.emplace_back(Stream, std::make_unique<TVedadIVICryptGuard>(
                                         *FSmartInfo->Crypt(), Stream, Ref->ObjNum, Ref->GenNum));
}

void TVedadIVIDocument::RestoreFontStream(TPDFStream* Stream) {
    for (size_t I = FFontGuards.size(); I-- > 0;)
        if (FFontGuards[I].first == Stream) {
            FFontGuards.erase(FFontGuards.begin() + static_cast<std::ptrdiff_t>(I));
            return;
        }
}

} // namespace Orvane
