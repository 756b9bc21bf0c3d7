// Rebuilding of a document whose cross-reference data cannot be read or does not hold: the
// bytes are scanned for object headers ("12 0 obj") and for the last trailer dictionary, and
// the objects found are sorted by what their dictionaries say they are (catalog, object
// stream, cross-reference stream). Both readers build their tables from one scan: the
// direct-access reader, page by page, and the whole-document loader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ListsAndStreams.h"

namespace Orvane {

// What the scan saw of an object's type: the first /Type in its leading bytes. A hint only;
// whoever uses it parses the object before believing it.
enum TPDFRebuildKind : uint8_t { rkOther, rkCatalog, rkObjStm, rkXRef };

class TBVDRawAnalyser {
public:
    // Scans Input from its start in blocks (never holding more than a few kilobytes of it) for
    // object headers, then from its end for the last "trailer". Replaces what an earlier scan
    // found. Input stays with the caller.
    void LoadFromStream(TBVDStream& Input);

    // The headers found, in the order found: object number, generation number and the offset
    // of the object number's first digit. 0 for an index outside 0 .. ObjectCount() - 1.
    int ObjectCount() const { return FObjectCount; }
    int32_t GetObjNum(int Index) const;
    int32_t GetGenNum(int Index) const;
    int64_t GetLocation(int Index) const;
    // rkOther for an index outside the list.
    TPDFRebuildKind GetKind(int Index) const;

    // The trailer dictionary's text, from its "<<" up to the first ">>" within 2048 bytes;
    // empty when there is no "trailer", no "<<" after it or no ">>". A trailer that holds a
    // nested dictionary is cut at the nested ">>" and will not parse.
    const std::string& Trailer() const { return FTrailer; }
    // The same dictionary up to the ">>" that closes it, nested dictionaries included (within
    // the same 2048 bytes); empty where Trailer() is, or when it never closes.
    const std::string& WholeTrailer() const { return FWholeTrailer; }
    // A short account of the scan for diagnostics; nothing reads it.
    const std::string& Debug() const { return FDebug; }

private:
    void ScanHeaders(TBVDStream& Input);
    void FindTrailer(TBVDStream& Input);
    void FindKinds(TBVDStream& Input);

    int FObjectCount = 0;
    std::vector<int32_t> FObjNumList;
    std::vector<int32_t> FGenNumList;
    std::vector<int64_t> FLocationList;
    std::vector<TPDFRebuildKind> FKindList;
    std::string FTrailer;
    std::string FWholeTrailer;
    std::string FDebug;
};

// A run of decimal digits (nothing else) as a number no greater than Max, which must fit 32
// bits; false for an empty run, a longer run than such a number can have, or a larger value.
// The length is judged before any digit is multiplied in.
bool PDFDigitRunValue(std::string_view Digits, int64_t Max, int64_t& Value);

} // namespace Orvane
