#include "facade/PageTree.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "syntax/Limits.h"

namespace Orvane {

namespace {

// A node has kids to walk; everything else in a /Kids array is a page. /Type decides when it
// says Page or Pages; writers that leave /Type out still give their nodes a /Kids array.
bool IsNode(const TPDFDictionary* D) {
    if (const auto* T = PDFCast<TPDFName>(D->FindValueByKeyName("Type", false))) {
        if (T->Value() == "Pages") return true;
        if (T->Value() == "Page") return false;
    }
    return D->FindIndexByKeyName("Kids") >= 0;
}

TPDFArray* KidsOf(const TPDFDictionary* D) {
    return PDFCast<TPDFArray>(D->FindValueByKeyName("Kids"));
}

} // namespace

int TPDFPageTree::Count() const {
    if (!FRoot) return 0;
    return std::max(0, FRoot->IntValue("Count", 0));
}

TPDFDictionary* TPDFPageTree::Page(int Index) const {
    if (!FRoot) throw EPDFError(TPDFErrorCode::ecBadObject, "the document has no page tree");
    if (Index < 1) throw EPDFError(TPDFErrorCode::ecBadObject, "no page " + std::to_string(Index));

    // Depth-first over the kids, with an explicit stack: a hostile tree can be as deep as the
    // file is long, and the call stack must not be what gives out.
    struct TFrame {
        TPDFArray* Kids;
        int Next;
    };
    std::vector<TFrame> Stack{{KidsOf(FRoot), 0}};
    std::unordered_set<const TPDFObject*> Visited{FRoot};
    int Seen = 0;
    while (!Stack.empty()) {
        TFrame& Top = Stack.back();
        if (!Top.Kids || Top.Next >= Top.Kids->Count()) {
            Stack.pop_back();
            continue;
        }
        TPDFObject* Kid = Top.Kids->GetItem(Top.Next++);
        if (auto* Ref = PDFCast<TPDFIndRef>(Kid)) Kid = Ref->Obj();
        auto* D = PDFCast<TPDFDictionary>(Kid);
        if (!D || !Visited.insert(D).second) continue;
        if (IsNode(D)) {
            if (static_cast<int>(Stack.size()) >= cMaxPageTreeDepth)
                throw EPDFError(TPDFErrorCode::ecLimit, "the page tree is nested too deeply");
            Stack.push_back({KidsOf(D), 0});
            continue;
        }
        if (++Seen == Index) return D;
    }
    throw EPDFError(TPDFErrorCode::ecBadObject,
                    "the page tree holds no page " + std::to_string(Index));
}

} // namespace Orvane
