// The per-document font cache: analyses each font of a document once and
// turns the byte codes of shown strings into widths and Unicode text.
//
// Lifetime: records are owned by the collection and live as long as it; the
// collection never owns PDF objects (they belong to the reader's or the
// page's structures).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "syntax/OrvanePDFLibraryStructure.h"

namespace Orvane {

// Resolves an indirect reference to the object it names (nullptr if none).
using TPDFFindObjectEvent = std::function<TPDFObject*(TPDFIndRef* Ref)>;
// Called with a font stream and the reference it was reached through, just
// before and just after the stream is decoded (decrypt / restore).
using TPDFCryptStreamEvent = std::function<void(TPDFStream* Source, TPDFIndRef* Ref)>;

// The codes of one string shown in a composite font.
using TBrevadocCodeList = std::vector<uint16_t>;

class TPDFFontCollectionData {
public:
    int ObjNum = 0;
    // Width of each byte code, thousandths of the font size.
    std::array<double, 256> Widths{};
    int DW2_v = 880;
    int DW2_w1 = -1000;
    std::string FontName = "Arial";
    // Glyph name of each byte code.
    std::array<std::string, 256> Encoding;
    bool IsComposite = false;
    double Ascent = 0;
    double Descent = 0;
    // Text of each byte code.
    std::array<std::u16string, 256> DisplayCSW;
    int FirstChar = 0;
    int LastChar = 0;
    std::string CIDToGIDMap;
    bool SingleByteCMap = false;
    std::string CIDEncoding;
    std::string CIDSystemInfo;
    // ToUnicode ranges and CID widths are added by the analysis.
};

class TPDFFontCollection {
public:
    TPDFFontCollection();
    ~TPDFFontCollection();
    TPDFFontCollection(const TPDFFontCollection&) = delete;
    TPDFFontCollection& operator=(const TPDFFontCollection&) = delete;

    // Makes the font Ref points to current, analysing it the first time its
    // object number is met. Raises when the analysis fails; the current
    // font then stays as it was.
    void GetFontData(TPDFIndRef* Ref);
    void FastGetFontData(int ObjNum);
    // Splits a string shown in the current composite font into codes.
    void GetCodeList(const std::string& Text, TBrevadocCodeList& CodeList) const;
    // The text of one code in the current font.
    std::u16string GetWideMap(int CharCode) const;

    TPDFFontCollectionData* FoundFontData() const { return FFoundFontData; }
    bool InstallFonts() const { return FInstallFonts; }
    void SetInstallFonts(bool Value) { FInstallFonts = Value; }
    bool UsingTextFunnel() const { return FUsingTextFunnel; }
    void SetUsingTextFunnel(bool Value) { FUsingTextFunnel = Value; }
    const TPDFFindObjectEvent& OnFindObject() const { return FOnFindObject; }
    void SetOnFindObject(TPDFFindObjectEvent Value) { FOnFindObject = std::move(Value); }
    const TPDFCryptStreamEvent& OnDecrypt() const { return FOnDecrypt; }
    void SetOnDecrypt(TPDFCryptStreamEvent Value) { FOnDecrypt = std::move(Value); }
    const TPDFCryptStreamEvent& OnEncrypt() const { return FOnEncrypt; }
    void SetOnEncrypt(TPDFCryptStreamEvent Value) { FOnEncrypt = std::move(Value); }

private:
    std::vector<int> FMapObjNum;
    std::vector<int> FMapIndex;
    std::vector<std::unique_ptr<TPDFFontCollectionData>> FFontData;
    TPDFFindObjectEvent FOnFindObject;
    TPDFCryptStreamEvent FOnDecrypt;
    TPDFCryptStreamEvent FOnEncrypt;
    TPDFFontCollectionData* FFoundFontData = nullptr;
    bool FInstallFonts = false;
    bool FUsingTextFunnel = false;
};

} // namespace Orvane
