// The content-stream text interpreter: turns the content of one page into
// text (or into positioned records) in content-stream order.
//
// Lifetime: the extractor is made for one page and freed after it. It holds
// the page's resources dictionary and the document's font collection without
// owning them; both must outlive it. The content handed to ExtractTextW is
// read in place and must stay alive for the duration of the call only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fonts/FontCollection.h"
#include "syntax/ListsAndStreams.h"
#include "syntax/Objects.h"

namespace Orvane {

class TPDFTextInterpreter;
class TPDFPageGlyphs;

class TPDFExtractor {
public:
    // Raises EPDFError when AResourcesDict (or FontCol) is missing: without
    // resources the page cannot be read at all, and the caller fails it.
    TPDFExtractor(TPDFDictionary* AResourcesDict, TPDFFontCollection* FontCol);
    ~TPDFExtractor();
    TPDFExtractor(const TPDFExtractor&) = delete;
    TPDFExtractor& operator=(const TPDFExtractor&) = delete;

    // Interprets the page content S. Options 0: plain text with inferred
    // spaces and CR LF line breaks; 2: one record per shown string
    // (X,Y,Color,Size,"Font","Text" CR LF). Any other value tracks the state
    // and returns an empty string.
    std::u16string ExtractTextW(std::string_view S, int Options);

    // The page's visible area (x0, y0, x1, y1 in default user space): text whose glyph
    // origin lies outside it is left out (slug lines, print marks, the parts of a shared
    // drawing that belong to other pages). Without one every glyph counts.
    void SetPageBox(double X0, double Y0, double X1, double Y1);

    // Whether plain text also reads what form XObjects (Do) draw and, given the page
    // dictionary, the normal appearances of its annotations. Needs OnStreamContent.
    void SetReadForms(bool Value) { FReadForms = Value; }
    void SetPage(TPDFDictionary* Page) { FPage = Page; }
    // The decoded data of a stream reached through Ref (decrypted where the document is
    // encrypted); raises what decoding raises.
    using TPDFStreamContentEvent = std::function<std::string(TPDFStream* Stream, TPDFIndRef* Ref)>;
    void SetOnStreamContent(TPDFStreamContentEvent Value) { FOnStreamContent = std::move(Value); }
    // Whether the XObject Ref names is surely an image, told without reading its data (an
    // atlas draws thousands of tiles of megabytes each); unset or false: it is fetched.
    using TPDFIsImageEvent = std::function<bool(TPDFIndRef* Ref)>;
    void SetOnIsImage(TPDFIsImageEvent Value) { FOnIsImage = std::move(Value); }
    // Whether the object Ref names may hold the bytes Key (a key such as "/AP"), told from its
    // text without parsing it: false only when it surely does not. A page of many link
    // annotations (an index, a manual's cross references) has none to draw, and parsing each
    // to learn that cost more than reading the page. Unset: every object is parsed.
    using TPDFMayHoldEvent = std::function<bool(TPDFIndRef* Ref, std::string_view Key)>;
    void SetOnMayHold(TPDFMayHoldEvent Value) { FOnMayHold = std::move(Value); }

    // Where every written glyph is also placed, with the marked content it lies in (for
    // reading order and layout); none by default. Glyphs then go through the interpreter one
    // by one, which costs content order nothing while it is unset.
    void SetGlyphSink(TPDFPageGlyphs* Value) { FGlyphs = Value; }

    const TPDFFindObjectEvent& OnFindObject() const { return FOnFindObject; }
    void SetOnFindObject(TPDFFindObjectEvent Value) { FOnFindObject = std::move(Value); }

    // The current fill colour, "#" and (at least) six hexadecimal digits;
    // reset to "#000000" by every extraction and written only into records.
    std::string FontColor = "#000000";

private:
    friend class TPDFTextInterpreter;

    // An indirect reference resolved through FOnFindObject (or its own
    // owner when none is set); any other value as it is.
    TPDFObject* ResolveObject(TPDFObject* Obj) const;
    // The Font resource named Key in Fonts, when it is an indirect reference or a dictionary.
    static TPDFObject* FindFontRef(const TPDFDictionary* Fonts, std::string_view Key);
    // BaseFont name of the Font resource named Key (empty when there is
    // none); remembered per key for the lifetime of the extractor.
    std::string GetBaseFontName(const std::string& Key);

    TPDFDictionary* FResourcesDict;
    TPDFStructure* FStructure;
    TPDFFindObjectEvent FOnFindObject;
    std::unique_ptr<TBrevadocStringList> FBaseFontKeys;
    std::unique_ptr<TBrevadocStringList> FBaseFontValues;
    TPDFFontCollection* FFontCol;
    TPDFDictionary* FResFont = nullptr;
    bool FReadForms = false;
    TPDFDictionary* FPage = nullptr;
    TPDFStreamContentEvent FOnStreamContent;
    TPDFIsImageEvent FOnIsImage;
    TPDFMayHoldEvent FOnMayHold;
    TPDFPageGlyphs* FGlyphs = nullptr;
    bool FHasPageBox = false;
    std::array<double, 4> FPageBox{};
};

} // namespace Orvane
