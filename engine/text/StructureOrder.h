// The author's reading order of a tagged page: the marked-content identifiers of the page
// in the order the structure tree holds them.
#pragma once

#include <vector>

#include "fonts/FontCollection.h"
#include "syntax/Objects.h"

namespace Orvane {

// The page's marked-content identifiers in structure order, found through the page's
// /StructParents entry in the parent tree of Catalog's structure tree root. Empty when the
// page is not tagged or its part of the tree cannot be read. References are resolved through
// Find; loops and depths beyond reason end the walk.
std::vector<int> PageStructureOrder(TPDFDictionary* Catalog, TPDFDictionary* Page,
                                    const TPDFFindObjectEvent& Find);

} // namespace Orvane
