#include "syntax/OrvanePDFLibraryStructure.h"

namespace Orvane {

// Placeholder until the decoding pipeline lands: the stored bytes.
std::string TPDFStream::GetDecodedStream() const { return FStream; }

std::u16string TPDFStream::GetDecodedTextStream() const {
    return PDFTextStringToUnicode(GetDecodedStream());
}

} // namespace Orvane
