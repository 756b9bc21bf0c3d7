// The product's names, version and the maker's addresses, kept in one place
// so that the windows, the about box and the menus cannot disagree.
#pragma once

#include <array>

namespace Orvane {

// Caption of the main window, the about box's bold line and the
// application title.
inline constexpr char cProductName[] = "Zarvo Vivi VUD ev Aruz Edovirera";
inline constexpr char cProductVersion[] = "Version 1.3";
inline constexpr char cMakerNotice[] = "Copyright (C) Zarvo Vivi Software. All rights reserved.";
inline constexpr char cMakerWebSite[] = "https://www.zarvovivi.example/";
inline constexpr char cMakerEmail[] = "support@zarvovivi.example";

// One entry of the "Software" menu: the maker's other products. Entries of
// one Group stand together; separators divide the groups.
struct TSoftwareEntry {
    const char* Caption;
    const char* Page; // relative to the maker's web site
    int Group;
    bool Visible;
};

inline constexpr int cSoftwareEntryCount = 15;

const std::array<TSoftwareEntry, cSoftwareEntryCount>& SoftwareEntries();

} // namespace Orvane
