// Installed fonts, for the widths of a font that a document names but neither embeds nor
// describes with a Widths array. The font collection asks for a font by its BaseFont name and
// takes the glyph widths from our own TrueType reader.
//
// The service is a seam: the collection holds a TPDFSystemFonts and tests give it one of their
// own, so no test depends on the fonts of the machine it runs on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "fonts/TrueTypeParser.h"

namespace Orvane {

class TPDFSystemFonts {
public:
    virtual ~TPDFSystemFonts() = default;

    // The installed font that FontName (a BaseFont name) asks for, read for its glyph names and
    // advance widths; nullptr when no installed font has that family or it cannot be read. A
    // font whose outlines are compact (CFF) data says so through GetCFFDataPosition of its
    // parser. Never raises.
    virtual std::shared_ptr<const TPDFTrueTypeRasterizer2>
    FindFont(const std::string& FontName) = 0;
};

// The fonts installed on this machine, found through fontconfig. One instance per process,
// safe to use from several threads; each name is looked up once and its answer kept.
TPDFSystemFonts& InstalledSystemFonts();

// The family part of a BaseFont name: without a subset prefix ("ABCDEF+") and without the style
// suffix that starts at the first "," or "-" ("Arial,Bold", "Arial-BoldMT" give "Arial").
std::string_view FontFamilyOfName(std::string_view FontName);

// Whether Candidate, the family or PostScript name of an installed font, is the family FontName
// asks for: both are cut to their family part and compared ignoring case and spaces. A font
// service always offers some fallback font; only this test tells a real match from it.
bool SameFontFamily(std::string_view FontName, std::string_view Candidate);

// What a style suffix asks for: "Bold" and "Black" make it bold, "Italic" and "Oblique" italic.
void FontStyleOfName(std::string_view FontName, bool& Bold, bool& Italic);

// The metrics of a TrueType or OpenType font file (Face picks the font of a collection file):
// only the tables width lookups read are kept, so a large installed font does not stay in
// memory whole. nullptr when the data is no such font or is damaged. Never raises.
std::shared_ptr<const TPDFTrueTypeRasterizer2> LoadSystemFontMetrics(std::string_view Data,
                                                                     int Face);

} // namespace Orvane
