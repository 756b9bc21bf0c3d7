// Rebuilding of a document whose cross-reference data cannot be read: the bytes are scanned
// for object headers ("12 0 obj") and for the last trailer dictionary, and the loader lists
// the objects from what was found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "syntax/OrvanePDFLibraryExtra.h"

namespace Orvane {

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

    // The trailer dictionary's text, from its "<<" up to the first ">>" within 2048 bytes;
    // empty when there is no "trailer", no "<<" after it or no ">>". A trailer that holds a
    // nested dictionary is cut at the nested ">>" and will not parse.
    const std::string& Trailer() const { return FTrailer; }
    // A short account of the scan for diagnostics; nothing reads it.
    const std::string& Debug() const { return FDebug; }

private:
    void ScanHeaders(TBVDStream& Input);
    void FindTrailer(TBVDStream& Input);

    int FObjectCount = 0;
    std::vector<int32_t> FObjNumList;
    std::vector<int32_t> FGenNumList;
    std::vector<int64_t> FLocationList;
    std::string FTrailer;
    std::string FDebug;
};

} // namespace Orvane
