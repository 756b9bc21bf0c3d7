// Readers of embedded Type 1 and compact (CFF) font programs. Text extraction needs from them
// only the program's built-in encoding (256 glyph names) and, for compact fonts, the glyph
// names by glyph index. The readers can also keep the charstrings and Type 1 subroutines,
// which only something that draws glyphs would use: the engine draws none, so the font
// collection never decrypts a Type 1 program's charstrings and has compact ones left unread.
//
// Every read of program data is bounds-checked: a truncated or hostile compact font raises
// EPDFError with ecBadFont, which fails that font's analysis and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fonts/FontTables.h"
#include "syntax/ListsAndStreams.h"
#include "syntax/Objects.h"

namespace Orvane {

// Resolves an indirect reference to the object it names (nullptr if none). The same type as the
// font collection's event, declared here too so this unit does not depend on the collection.
using TPDFFindObjectEvent = std::function<TPDFObject*(TPDFIndRef* Ref)>;

// Whether decoding Stream gives what its stored bytes and the filter's name alone decide: no
// filter (Filter empty) or one filter given as a name, without decode parameters (Filter that
// name). The entries are looked up as GetDecodedStream looks them up, so a lookup that fails
// does so here as it would there.
bool DecodesByStoredBytesAlone(const TPDFStream* Stream, std::string& Filter);

class TPDFType1Decoder {
public:
    TPDFType1Decoder();
    ~TPDFType1Decoder();
    TPDFType1Decoder(const TPDFType1Decoder&) = delete;
    TPDFType1Decoder& operator=(const TPDFType1Decoder&) = delete;

    // Type 1 programs. The parts are the clear text, the eexec-encrypted portion and the fixed
    // content (the zeros and cleartomark that close the program).
    //
    // From a FontFile stream, split by its Length1/Length2/Length3. False (and nothing taken)
    // when Length1 or Length2 is not positive; false too when the decoded data is shorter than
    // the lengths say, but then the parts hold what there is.
    bool LoadPFBFromPDFStream(TPDFStream* Stream);
    // Only the clear text of a FontFile stream, as LoadPFBFromPDFStream leaves it, decoding no
    // more of the stream than that takes where the filter allows: it is all DecodeFontDict
    // reads, and a font's built-in encoding is all text extraction wants of the program. True
    // when the clear text is as long as Length1 says.
    bool LoadClearTextFromPDFStream(TPDFStream* Stream);
    // From PFB segments. False, with all parts empty, on a broken segment or a missing end
    // segment.
    bool LoadPFBFromString(const std::string& Source);
    bool LoadPFBFromStream(TBVDStream& Stream);
    // Reads the font dictionary of the clear text and the built-in encoding it defines. False
    // when the clear text gives no dictionary; the encoding is StandardEncoding then.
    bool DecodeFontDict();
    // Decrypts the encrypted portion and collects its subroutines and charstrings (Subrs,
    // CharStringValues), which text extraction never asks for. Nothing it finds reaches the
    // text, so a damaged portion gives false, never an error: it must not cost the font its
    // encoding.
    bool DecodeEncryptedPortion();

    // Compact font programs (FontFile3, or an OpenType font with a "CFF " table). True when the
    // program was read; false for an OpenType wrapper without compact data. Raises EPDFError
    // (ecBadFont) on data that ends early or points outside itself.
    bool LoadCFFFromPDFStream(TPDFStream* Stream);
    bool LoadCFFFromStream(TBVDStream& Stream);

    // A copy of the built-in encoding: all names empty until a program set them.
    TPDFCharsetNames GetEncoding() const { return FEncoding; }

    const std::string& ClearTextPortion() const { return FClearTextPortion; }
    const std::string& EncryptedPortion() const { return FEncryptedPortion; }
    const std::string& FixedContentPortion() const { return FFixedContentPortion; }
    TPDFDictionary* FontDict() const { return FFontDict; }
    TPDFArray* FontBBox() const { return FFontBBox; }
    // Glyph names and charstrings by glyph index (compact fonts; for Type 1 programs the
    // CharStrings in the order the program defines them).
    const std::vector<std::string>& CharStringNames() const { return FCharStringNames; }
    const std::vector<std::string>& CharStringValues() const { return FCharStringValues; }
    // Type 1 subroutines, decrypted, by number.
    const std::vector<std::string>& Subrs() const { return FSubrs; }
    bool IsCIDFont() const { return FIsCIDFont; }
    bool ForceCIDFont() const { return FForceCIDFont; }
    // Whether a compact program's charstrings are kept (CharStringValues); on by default. Text
    // extraction needs only their count and switches this off.
    bool CollectCharStrings() const { return FCollectCharStrings; }
    void SetCollectCharStrings(bool Value) { FCollectCharStrings = Value; }
    // Makes a compact font be read as CID-keyed even without ROS in its Top DICT.
    void SetForceCIDFont(bool Value) { FForceCIDFont = Value; }
    const TPDFFindObjectEvent& OnFindObject() const { return FOnFindObject; }
    void SetOnFindObject(TPDFFindObjectEvent Value) { FOnFindObject = std::move(Value); }

private:
    TPDFObject* Resolve(TPDFObject* Obj) const;
    // The stream dictionary's integer entry Key (Length1, Length2, Length3), 0 when missing.
    int64_t LengthEntry(TPDFStream* Stream, const char* Key) const;
    void ClearParts();
    bool LoadOpenTypeFromStream(TBVDStream& Stream, int64_t Start);

    std::string FClearTextPortion;
    std::string FEncryptedPortion;
    std::string FFixedContentPortion;
    std::unique_ptr<TPDFStructure> FStructure;
    TPDFDictionary* FFontDict = nullptr;
    TPDFArray* FFontBBox = nullptr;
    TPDFCharsetNames FEncoding;
    std::vector<std::string> FCharStringNames;
    std::vector<std::string> FCharStringValues;
    std::vector<std::string> FSubrs;
    // The program's names for its charstring-reading, end-of-definition and put procedures.
    std::string FRDName = "RD";
    std::string FNDName = "ND";
    std::string FNPName = "NP";
    bool FIsCIDFont = false;
    bool FForceCIDFont = false;
    bool FCollectCharStrings = true;
    TPDFFindObjectEvent FOnFindObject;
};

// The names of StandardEncoding (".notdef" at unused codes). Built from the compact fonts'
// standard encoding, which is the same encoding, so the Type 1 reader needs no other unit.
const TPDFCharsetNames& Type1StandardEncodingNames();

// The eexec decryption of Type 1 programs: Key 55665 for the encrypted portion, 4330 for
// charstrings; the first Skip plain bytes (the random lead-in) are dropped.
std::string Type1Decrypt(std::string_view Cipher, uint16_t Key, int Skip);

} // namespace Orvane
