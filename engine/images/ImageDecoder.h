// Image XObjects and inline images decoded to 8-bit gray, for reading scanned pages: every
// compression a scan uses (Flate, LZW and RunLength with predictors, DCT, CCITT fax, JBIG2,
// JPEG 2000), every colour space reduced to its lightness, /Decode, /ImageMask and 1 to 16
// bits per component.
//
// The decoder reads the dictionary through its owner (references resolve as the owner's
// lookup resolves them) and never keeps it. It raises EPDFError with a short reason for what
// it cannot decode; damaged data that decodes partly gives the rows it reached, the rest
// white.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Orvane {

class TPDFDictionary;
class TPDFObject;
class TPDFStream;

// Rows top to bottom, Width bytes each, 0 black to 255 white. For a stencil mask (Mask true)
// 0 marks the pixels the mask paints and 255 those it leaves as they are.
struct TPDFGrayImage {
    int32_t Width = 0;
    int32_t Height = 0;
    bool Mask = false;
    std::vector<uint8_t> Pixels;
};

// Samples as a codec delivers them: Components interleaved per pixel, Bits per sample
// (1, 8 or 16 here), each row starting on a byte.
struct TPDFRawImage {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Components = 1;
    int32_t Bits = 8;
    std::string Samples;
    // A JPEG written by Adobe software stores CMYK inverted.
    bool InvertedCMYK = false;
};

// The decoded bytes of a stream the image refers to (an /Indexed lookup table, /JBIG2Globals),
// decrypted where the document is encrypted; raises what decoding raises.
using TPDFImageStreamReader = std::function<std::string(TPDFStream* Stream)>;

// Decodes an image whose dictionary is Dict and whose data is Data: the stream's bytes after
// every filter but the image filter at the end of the chain (DCT, CCITT fax, JBIG2, JPX,
// RunLength), which is applied here. Inline-image abbreviations (/W, /CS /G, /F /DCT, ...)
// are read as their full names.
TPDFGrayImage PDFDecodeImage(TPDFDictionary* Dict, const std::string& Data,
                             const TPDFImageStreamReader& ReadStream);

// The image filter (full name) that ends Dict's filter chain, or "" when it has none.
std::string PDFImageFilter(TPDFDictionary* Dict);

// A key of an image dictionary under its full name or its inline abbreviation.
TPDFObject* PDFImageValue(TPDFDictionary* Dict, const char* Key, const char* Short);

// Reduces decoded samples to gray under the colour space, /Decode and mask rules of Dict.
TPDFGrayImage PDFImageToGray(TPDFDictionary* Dict, const TPDFRawImage& Raw,
                             const TPDFImageStreamReader& ReadStream);

// RunLengthDecode: a length byte 0-127 copies that many plus one bytes, 129-255 repeats the
// next byte 257 minus it times, 128 ends. Stops at MaxSize bytes.
std::string RunLengthDecode(const std::string& Data, int64_t MaxSize);

} // namespace Orvane
