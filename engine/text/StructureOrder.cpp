/*
 * Puts one page's marked-content identifiers into the order of the document's structure tree. The
 * page's StructParents key is looked up in the ParentTree number tree to get an array whose index
 * is the MCID and whose items refer to structure elements. For each element, a path of kid
 * positions is built by climbing its parent links up to the root, and the MCIDs are sorted by
 * those paths. A TStructureWalk holds the object finder and caches each parent's kid positions,
 * which the elements of one page share. A tree that cannot be read yields an empty order.
 */
#include "text/StructureOrder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "syntax/Limits.h"

namespace Orvane {

namespace {

class TStructureWalk {
public:
    explicit TStructureWalk(const TPDFFindObjectEvent& AFind) : FFind(AFind) {}

    TPDFObject* Resolve(TPDFObject* Obj) const {
        // At most cMaxIndirectionChain references are followed; a chain still ending on a
        // reference after that gives null, so a reference cycle cannot loop.
        for (int I = 0; I < cMaxIndirectionChain && Obj; ++I) {
            auto* Ref = PDFCast<TPDFIndRef>(Obj);
            if (!Ref) return Obj;
            // Without a find callback the reference's own target is taken.
            Obj = FFind ? FFind(Ref) : Ref->Obj();
        }
        return PDFCast<TPDFIndRef>(Obj) ? nullptr : Obj;
    }
    template <class T> T* Value(TPDFDictionary* Dict, std::string_view Key) const {
        return Dict ? PDFCast<T>(Resolve(Dict->FindValueByKeyName(Key, false))) : nullptr;
    }
    static bool Integer(TPDFObject* Obj, int64_t& Out) {
        auto* N = PDFCast<TPDFNumeric>(Obj);
        if (!N || !std::isfinite(N->AsDouble())) return false;
        // The cast truncates toward zero: 3.9 becomes 3, -2.5 becomes -2.
        Out = static_cast<int64_t>(N->AsDouble());
        return true;
    }

    // The value of Key in a number tree.
    TPDFObject* NumberTreeValue(TPDFDictionary* Node, int64_t Key, int Depth) const {
        if (!Node || Depth > cMaxStructureDepth) return nullptr;
        if (auto* Nums = Value<TPDFArray>(Node, "Nums")) {
            // Nums is a flat list of key, value pairs; an odd trailing item is ignored.
            for (int I = 0; I + 1 < Nums->Count(); I += 2) {
                int64_t K = 0;
                if (Integer(Resolve(Nums->GetItem(I)), K) && K == Key) return Nums->GetItem(I + 1);
            }
        }
        if (auto* Kids = Value<TPDFArray>(Node, "Kids")) {
            for (int I = 0; I < Kids->Count(); ++I) {
                auto* Kid = PDFCast<TPDFDictionary>(Resolve(Kids->GetItem(I)));
                if (!Kid) continue;
                // A kid is skipped only when both of its Limits are readable integers and the key
                // lies outside them; a kid without usable limits is searched anyway, within the
                // depth bound.
                if (auto* Limits = Value<TPDFArray>(Kid, "Limits");
                    Limits && Limits->Count() == 2) {
                    int64_t Lo = 0, Hi = 0;
                    if (Integer(Resolve(Limits->GetItem(0)), Lo) &&
                        Integer(Resolve(Limits->GetItem(1)), Hi) && (Key < Lo || Key > Hi))
                        continue;
                }
                if (TPDFObject* Found = NumberTreeValue(Kid, Key, Depth + 1)) return Found;
            }
        }
        return nullptr;
    }

    // Where, among the kids of the element Parent (object ParentNum), the kid that is object
    // ChildNum stands; -1 when it is not there.
    int KidIndex(int ParentNum, TPDFDictionary* Parent, int ChildNum) {
        // Each parent's kid positions are indexed once by object number, so later siblings of one
        // parent cost a map lookup instead of a scan of K.
        auto It = FKidIndex.find(ParentNum);
        if (It == FKidIndex.end()) {
            std::map<int, int> Index;
            TPDFObject* K = Parent->FindValueByKeyName("K", false);
            // A lone reference as K is the parent's only kid, at position 0; only kids given as
            // references are indexed, so a kid written directly gets -1.
            if (auto* Ref = PDFCast<TPDFIndRef>(K)) {
                Index.emplace(Ref->ObjNum, 0);
            } else if (auto* Array = PDFCast<TPDFArray>(Resolve(K))) {
                for (int I = 0; I < Array->Count(); ++I)
                    if (auto* Kid = PDFCast<TPDFIndRef>(Array->GetItem(I)))
                        Index.emplace(Kid->ObjNum, I);
            }
            It = FKidIndex.emplace(ParentNum, std::move(Index)).first;
        }
        auto Found = It->second.find(ChildNum);
        return Found == It->second.end() ? -1 : Found->second;
    }

    // Where the marked content MCID stands among the kids of Element.
    int ContentIndex(TPDFDictionary* Element, int64_t MCID) const {
        TPDFObject* K = Resolve(Element->FindValueByKeyName("K", false));
        const auto Matches = [&](TPDFObject* Kid) {
            int64_t V = 0;
            if (Integer(Kid, V)) return V == MCID;
            auto* Ref = PDFCast<TPDFDictionary>(Resolve(Kid));
            return Ref && Integer(Resolve(Ref->FindValueByKeyName("MCID", false)), V) && V == MCID;
        };
        if (auto* Array = PDFCast<TPDFArray>(K)) {
            for (int I = 0; I < Array->Count(); ++I)
                if (Matches(Array->GetItem(I))) return I;
            // An MCID not found among the kids sorts after all of them; a K that is not an array
            // gives 0.
            return Array->Count();
        }
        return 0;
    }

    // The element's place in the tree: the index of each ancestor among its parent's kids,
    // from the root down, then the index of the marked content among the element's kids.
    std::vector<int> Path(TPDFIndRef* ElementRef, int64_t MCID) {
        std::vector<int> Reversed;
        auto* Element = PDFCast<TPDFDictionary>(Resolve(ElementRef));
        if (!Element) return {};
        Reversed.push_back(ContentIndex(Element, MCID));
        int Num = ElementRef->ObjNum;
        TPDFDictionary* Current = Element;
        for (int Depth = 0; Depth < cMaxStructureDepth; ++Depth) {
            auto* ParentRef = PDFCast<TPDFIndRef>(Current->FindValueByKeyName("P", false));
            if (!ParentRef) break;
            auto* Parent = PDFCast<TPDFDictionary>(Resolve(ParentRef));
            if (!Parent) break;
            // The element's position among the root's kids is pushed before the root is
            // recognised, so the path starts at the root's level.
            Reversed.push_back(KidIndex(ParentRef->ObjNum, Parent, Num));
            auto* Type = Value<TPDFName>(Parent, "Type");
            if (Type && Type->Value() == "StructTreeRoot") break;
            Num = ParentRef->ObjNum;
            Current = Parent;
        }
        // Example: marked content as kid 3 of an element that is kid 1 of a section, which is kid
        // 0 of the root, gives {0, 1, 3}.
        return {Reversed.rbegin(), Reversed.rend()};
    }

private:
    const TPDFFindObjectEvent& FFind;
    std::map<int, std::map<int, int>> FKidIndex;
};

} // namespace

std::vector<int> PageStructureOrder(TPDFDictionary* Catalog, TPDFDictionary* Page,
                                    const TPDFFindObjectEvent& Find) {
    if (!Catalog || !Page) return {};
    try {
        TStructureWalk Walk(Find);
        auto* Root = Walk.Value<TPDFDictionary>(Catalog, "StructTreeRoot");
        auto* ParentTree = Walk.Value<TPDFDictionary>(Root, "ParentTree");
        int64_t Key = 0;
        if (!ParentTree || !TStructureWalk::Integer(
                               Walk.Resolve(Page->FindValueByKeyName("StructParents", false)), Key))
            return {};
        auto* Elements = PDFCast<TPDFArray>(Walk.Resolve(Walk.NumberTreeValue(ParentTree, Key, 0)));
        if (!Elements) return {};
        std::vector<std::pair<std::vector<int>, int>> Keyed;
        // The ParentTree array is indexed by MCID, so the loop counter is the identifier itself.
        for (int MCID = 0; MCID < Elements->Count(); ++MCID) {
            auto* Ref = PDFCast<TPDFIndRef>(Elements->GetItem(MCID));
            if (!Ref) continue;
            std::vector<int> P = Walk.Path(Ref, MCID);
            if (!P.empty()) Keyed.emplace_back(std::move(P), MCID);
        }
        // Paths compare lexicographically, so a path that is a prefix of another sorts first;
        // equal paths fall back to the smaller MCID.
        std::stable_sort(Keyed.begin(), Keyed.end());
        std::vector<int> Order;
        Order.reserve(Keyed.size());
        for (auto& [P, MCID] : Keyed) Order.push_back(MCID);
        return Order;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A tree that cannot be read leaves the page to its geometry.
        return {};
    }
}

} // namespace Orvane
