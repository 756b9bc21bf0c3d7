#include "direct/PageSession.h"

#include <exception>
#include <new>
#include <set>

#include "direct/DirectReader.h"
#include "direct/DirectDocument.h"
#include "direct/DirectInfo.h"
#include "direct/DirectOpen.h"
#include "fonts/FontCollection.h"
#include "syntax/ListsAndStreams.h"
#include "syntax/Limits.h"

namespace Orvane {

TVedadIVIPageSession::TVedadIVIPageSession() = default;

TVedadIVIPageSession::~TVedadIVIPageSession() {
    Release();
}

void TVedadIVIPageSession::Release() {
    // Document first: it puts back what it decrypted while reader and handler still exist.
    FPageIndex.clear();
    FIndexStructure.reset();
    FIndexState = piNone;
    FPagesAsked = 0;
    FDocument.reset();
    FInfo.reset();
    FReader.reset();
    FStream.reset();
    FStale = true;
}

void TVedadIVIPageSession::Close() {
    Release();
    FActive = false;
    FFileName.clear();
    FPasswords.clear();
    FSharedFonts.reset();
    FOpenFailure = TVedadIVIPageText();
}

TVedadIVIPageText TVedadIVIPageSession::Open(const std::u16string& FileName,
                                             std::vector<std::string> Passwords,
                                             std::shared_ptr<TPDFSharedFontRecords> SharedFonts) {
    Close();
    if (Passwords.empty()) Passwords.emplace_back();
    FFileName = FileName;
    FPasswords = std::move(Passwords);
    FSharedFonts = std::move(SharedFonts);
    FActive = true;
    return Establish();
}

TVedadIVIPageText TVedadIVIPageSession::Establish() {
    Release();
    TVedadIVIPageText Result;
    try {
        Result = EstablishWith(FPasswords);
    } catch (const std::bad_alloc&) {
        Result = PDFPageFailure(ptUnreadable, "out of memory");
    } catch (const std::exception& E) {
        Result = PDFPageFailure(ptUnreadable, E.what());
    } catch (...) {
        Result = PDFPageFailure(ptUnreadable, "unexpected error");
    }
    FOpenFailure = Result;
    // A refused password or a broken structure stays so; an error while opening (the file
    // unreadable for a moment, memory short) is tried again on the next page, as the
    // one-page path would.
    if (Result.Code != ptOkay) Release();
    FStale = Result.Code == ptUnreadable;
    return Result;
}

TVedadIVIPageText TVedadIVIPageSession::EstablishWith(const std::vector<std::string>& Passwords) {
    FStream = std::make_unique<TBrevadocWideFileStream>(FFileName, fmOpenRead | fmShareDenyWrite);
    TVedadIVIOpenFile File;
    TVedadIVIPageText Opened = PDFOpenDirect(*FStream, Passwords, File);
    FReader = std::move(File.Reader);
    FInfo = std::move(File.Info);
    if (Opened.Code != ptOkay) return Opened;

    FDocument = std::make_unique<TVedadIVIDocument>(FReader.get());
    FDocument->SetSmartInfo(FInfo.get());
    if (FSharedFonts) FDocument->FontCol()->SetSharedRecords(FSharedFonts);
    return {};
}

TVedadIVIPageText TVedadIVIPageSession::PageText(int Page, int Options,
                                                 const TBVDExtractionOptions* ExtractOptions) {
    TVedadIVIPageText Result = ReadPage(Page, Options, ExtractOptions);
    if (FReader && FReader->Repaired()) Result.Repaired = true;
    return Result;
}

TVedadIVIPageText TVedadIVIPageSession::ReadPage(int Page, int Options,
                                                 const TBVDExtractionOptions* ExtractOptions) {
    if (!FActive) return PDFPageFailure(ptUnreadable, "no file open");
    if (FStale) {
        TVedadIVIPageText Opened = Establish();
        if (Opened.Code != ptOkay) return Opened;
    } else if (FOpenFailure.Code != ptOkay) {
        return FOpenFailure;
    }
    try {
        // A fresh document has no current font; text shown before the page's first font
        // selection must stay unread here too.
        FDocument->FontCol()->ClearFoundFontData();
        TPDFIndRef* PageRef = FindPageRef(Page);
        TVedadIVIPageText Result;
        if (PageRef)
            Result.Text = FDocument->ExtractPageText(PageRef, Options, ExtractOptions, Page);
        // As the one-page path: a damaged file's page that lost its objects fails.
        if (FReader->Repaired() && Result.Text.empty()) {
            const std::string Lost =
                PDFDamagedPageReason(*FReader, PageRef, Page, FInfo->PageCount());
            if (!Lost.empty()) return PDFPageFailure(ptUnreadable, Lost);
        }
        if (!PageRef) Result.Reason = "page not found";
        return Result;
    } catch (const std::bad_alloc&) {
        FStale = true;
        return PDFPageFailure(ptUnreadable, "out of memory");
    } catch (const std::exception& E) {
        FStale = true;
        return PDFPageFailure(ptUnreadable, E.what());
    } catch (...) {
        FStale = true;
        return PDFPageFailure(ptUnreadable, "unexpected error");
    }
}

TPDFIndRef* TVedadIVIPageSession::FindPageRef(int Page) {
    ++FPagesAsked;
    // One page alone does not pay for indexing the whole tree.
    if (FIndexState == piNone && FPagesAsked > 1) {
        // A node the walk would never have gone into may be damaged: that makes the index
        // unusable, never the page.
        bool Built = false;
        try {
            Built = BuildPageIndex();
        } catch (...) {
            Built = false;
        }
        if (!Built) {
            FPageIndex.clear();
            FIndexStructure.reset();
        }
        FIndexState = Built ? piBuilt : piUnusable;
    }
    if (FIndexState == piBuilt) {
        if (Page < 1 || static_cast<size_t>(Page) > FPageIndex.size()) return nullptr;
        return FPageIndex[static_cast<size_t>(Page) - 1];
    }
    // The document takes a shortcut for the page after the one it found last, which may
    // answer differently from the walk on a damaged tree. Asking for page 0 first makes it
    // walk, as a document made for this page alone does.
    FDocument->FindPage(0);
    return FDocument->FindPage(Page);
}

bool TVedadIVIPageSession::BuildPageIndex() {
    // The walk counts its way down by each node's Count. Where every node's Count is the
    // number of leaves below it, every kid is a reference to a Page or Pages dictionary and
    // no object appears twice, it ends at the n-th leaf in reading order: the index holds
    // exactly those. Anything else makes the index unusable, and the walk decides.
    TPDFDictionary* Root = FDocument->PagesDict();
    if (!Root) return false;
    std::set<int> Seen;
    if (FDocument->PagesRef()) Seen.insert(FDocument->PagesRef()->ObjNum);
    std::vector<std::pair<int, int>> Leaves;

    // Each node read goes into a structure of its own, gone once the walk is past it: only the
    // path down to the current node is held, not every page dictionary of the document (tens of
    // megabytes for a large book, in every worker that opens it).
    const auto KidsOf = [&](TPDFDictionary* Node, TPDFStructure& Temp) {
        TPDFObject* Kids = Node->FindValueByKeyName("Kids", false);
        if (auto* R = PDFCast<TPDFIndRef>(Kids)) Kids = FDocument->GetObject(R->ObjNum, &Temp);
        return PDFCast<TPDFArray>(Kids);
    };
    // Depth counted as the walk counts its path; one short of its limit, to stay clear of it.
    const auto Visit = [&](auto&& Self, TPDFDictionary* Node, int Depth) -> bool {
        if (Depth >= cMaxPageTreeDepth - 2) return false;
        TPDFStructure KidsTemp;
        TPDFArray* Kids = KidsOf(Node, KidsTemp);
        if (!Kids) return true;
        for (int I = 0; I < Kids->Count(); ++I) {
            auto* Ref = PDFCast<TPDFIndRef>(Kids->GetItem(I));
            if (!Ref || !Seen.insert(Ref->ObjNum).second) return false;
            TPDFStructure Temp;
            auto* Dict = PDFCast<TPDFDictionary>(FDocument->GetObject(Ref->ObjNum, &Temp));
            if (!Dict) return false;
            const std::string Type = Dict->DictType();
            if (Type == "Page") {
                Leaves.emplace_back(Ref->ObjNum, Ref->GenNum);
            } else if (Type == "Pages") {
                TPDFObject* Count = Dict->FindValueByKeyName("Count", false);
                if (auto* R = PDFCast<TPDFIndRef>(Count))
                    Count = FDocument->GetObject(R->ObjNum, &Temp);
                auto* N = PDFCast<TPDFNumeric>(Count);
                if (!N) return false;
                const size_t Before = Leaves.size();
                if (!Self(Self, Dict, Depth + 1)) return false;
                if (static_cast<int64_t>(Leaves.size() - Before) != N->AsInteger()) return false;
            } else {
                return false;
            }
        }
        return true;
    };
    if (!Visit(Visit, Root, 1)) return false;
    if (Leaves.size() > static_cast<size_t>(INT32_MAX)) return false;

    FIndexStructure = std::make_unique<TPDFStructure>();
    FPageIndex.reserve(Leaves.size());
    for (const auto& [ObjNum, GenNum] : Leaves)
        FPageIndex.push_back(FIndexStructure->NewIndirectRef(ObjNum, GenNum));
    return true;
}

} // namespace Orvane
