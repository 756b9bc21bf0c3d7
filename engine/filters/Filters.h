// The stream decoding pipeline: Flate (zlib) with the PNG and TIFF
// predictors, ASCIIHex, and the chain walk behind TPDFStream::GetDecodedStream.
// LZW and ASCII85 live in their own units.
//
// Every decoder here takes the whole encoded byte string and returns the
// whole decoded byte string. None of them raises: damaged data yields what
// could be decoded before the damage, and no stage produces more than
// AMaxSize bytes (cMaxDecodedStreamSize unless the caller asks for less);
// beyond that the output is cut as if the encoded data ended there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/Limits.h"

namespace Orvane {

// Parameters of the Flate filter's predictor stage. The decoder reads the
// first four; ExpandedTo8Bit and ColorSpace ride along for image code.
struct TPDFFlateParms {
    int32_t Predictor = 1;
    int32_t Colors = 1;
    int32_t BitsPerComponent = 8;
    int32_t Columns = 1;
    bool ExpandedTo8Bit = false;
    std::string ColorSpace;
};

// The same record for the LZW filter.
struct TPDFLZWParms : TPDFFlateParms {};

// Inflates zlib-format data (two-byte header, Adler-32 trailer). Bytes after
// the end of the compressed stream are ignored. Truncated or corrupt data
// yields everything decoded before the fault; raw deflate data without the
// zlib header yields nothing, as does a zlib failure other than bad data.
std::string FlateDecode(std::string_view AData, int64_t AMaxSize = cMaxDecodedStreamSize);

// Inflates a complete, valid zlib stream whose output fits in AMax (at most 16 MiB) into Out,
// in one call and several times as fast as FlateDecode's streaming; false, with Out left as
// it was, for anything else (truncated or corrupt data, a preset dictionary, more output).
bool InflateComplete(std::string_view AData, size_t AMax, std::string& Out);

// Inflates, then undoes the predictor named in AParms (see PDFApplyPredictor).
std::string FlateDecode(std::string_view AData, const TPDFFlateParms& AParms,
                        int64_t AMaxSize = cMaxDecodedStreamSize);

// Undoes a predictor on already inflated data.
//  Predictor <= 1: the data as it is.
//  Predictor 2: TIFF horizontal differencing per row, for 1, 2, 4, 8 and 16
//    bits per component (other sizes give rows of zero bytes).
//  Predictor 3..9: the data cut to whole rows.
//  Predictor >= 10: PNG filtering; every row starts with its own type byte
//    (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth, anything else None), which is
//    removed.
// A trailing partial row is dropped; a row length of zero or less (from
// non-positive parameters) gives an empty result.
std::string PDFApplyPredictor(std::string AData, const TPDFFlateParms& AParms);

// Undoes TIFF predictor 2 on the whole rows of AData in place; a trailing
// partial row is left as it is. Returns false (and leaves AData untouched)
// when the parameters give no usable rows or the component size is not one
// of 1, 2, 4, 8 and 16.
bool PDFApplyTIFFPredictor(std::string& AData, int32_t AColors, int32_t ABitsPerComponent,
                           int32_t AColumns);

// ASCIIHexDecode: pairs of hexadecimal digits, white space and other stray
// bytes skipped, '>' ends the data. An odd final digit counts as if followed
// by 0; a pair holding a letter beyond F gives the byte 0.
std::string ASCIIHexDecode(std::string_view AData, int64_t AMaxSize = cMaxDecodedStreamSize);

} // namespace Orvane
