// The page tree of a whole-loaded document, as far as loading needs it: the page count that
// the root announces, and a page found by walking /Kids.
//
// Lifetime rule: the tree holds only a plain pointer to its root dictionary, which belongs to
// the document's TPDFStructure; the tree is valid while that owner lives. /Kids references are
// resolved through the owner's OnIndObjLookup event, so a tree built on an owner without a
// lookup sees only direct kids.
#pragma once

#include "syntax/Objects.h"

namespace Orvane {

class TPDFPageTree {
public:
    // ARoot: the catalog's /Pages dictionary; nullptr makes an empty tree.
    explicit TPDFPageTree(TPDFDictionary* ARoot = nullptr) : FRoot(ARoot) {}

    TPDFDictionary* Root() const { return FRoot; }

    // The root's /Count, a reference being resolved once; 0 without a root or without a
    // count, and 0 in place of a negative count. The leaves are not counted: a document opened
    // for its page count touches nothing but the root here.
    int Count() const;

    // The page dictionary at the 1-based Index, the leaves taken in /Kids order. Kids that are
    // not dictionaries, and nodes met a second time (a tree that loops back on itself), are
    // passed over. Raises EPDFError when the tree holds no such page, and when the walk goes
    // deeper than cMaxPageTreeDepth levels.
    TPDFDictionary* Page(int Index) const;

private:
    TPDFDictionary* FRoot;
};

} // namespace Orvane
