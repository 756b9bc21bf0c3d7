/*
 * Decodes CCITT fax data by wrapping it in a minimal little-endian TIFF file built in memory and
 * letting libtiff's fax codec read that file's single strip. TiffAround writes the header, an
 * 11-entry directory and the raw data. The Mem callbacks give libtiff read access to that string
 * through a TMemoryFile handle. PDFFaxDecode checks the size, silences libtiff once per process,
 * opens the file, reads strip 0 into a zero-filled buffer and returns it as a 1-bit image; the
 * TMemoryFile must outlive the TIFF handle, which is closed before returning.
 */
#include "images/FaxDecoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <tiffio.h>

#include "syntax/Errors.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

// libtiff reads the fax data from a TIFF file held in memory: a header and one directory
// that describe a single strip, followed by the data itself.
struct TMemoryFile {
    std::string Bytes;
    // Read position; a seek may move it past the end, after which reads give 0 bytes.
    toff_t Pos = 0;
};

tmsize_t MemRead(thandle_t H, void* Buf, tmsize_t Size) {
    auto* F = static_cast<TMemoryFile*>(H);
    // A read at or past the end gives 0, and one near the end is cut to the bytes left.
    if (Size <= 0 || F->Pos >= F->Bytes.size()) return 0;
    const size_t N = std::min<size_t>(static_cast<size_t>(Size), F->Bytes.size() - F->Pos);
    std::memcpy(Buf, F->Bytes.data() + F->Pos, N);
    F->Pos += N;
    return static_cast<tmsize_t>(N);
}
// The file is opened for reading only, so a write reports nothing written.
tmsize_t MemWrite(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t MemSeek(thandle_t H, toff_t Off, int Whence) {
    auto* F = static_cast<TMemoryFile*>(H);
    // Whence picks the base: the current position, the end of the data, or the start for SEEK_SET.
    toff_t Base = Whence == SEEK_CUR ? F->Pos : Whence == SEEK_END ? F->Bytes.size() : 0;
    F->Pos = Base + Off;
    return F->Pos;
}
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t H) {
    return static_cast<TMemoryFile*>(H)->Bytes.size();
}
// Returning 0 means no mapping; the "m" of the open mode keeps libtiff from asking for one.
int MemMap(thandle_t, void**, toff_t*) {
    return 0;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// Little-endian to match the "II" byte order of the header: 0x0100 is written as 00 01.
void Put16(std::string& S, uint32_t V) {
    S.push_back(static_cast<char>(V & 0xff));
    S.push_back(static_cast<char>((V >> 8) & 0xff));
}
void Put32(std::string& S, uint32_t V) {
    Put16(S, V & 0xffff);
    Put16(S, V >> 16);
}
// One 12-byte directory entry with a count of 1: tag, type, count, then the value in a 4-byte
// field, where a SHORT fills the first two bytes and is padded with zero.
void Entry(std::string& S, uint16_t Tag, uint16_t Type, uint32_t Value) {
    Put16(S, Tag);
    Put16(S, Type);
    Put32(S, 1);
    if (Type == 3) {
        Put16(S, Value);
        Put16(S, 0);
    } else {
        Put32(S, Value);
    }
}

// The directory's entries go in ascending tag order, as readers expect.
std::string TiffAround(const std::string& Data, const TPDFFaxParms& P) {
    constexpr uint16_t cShort = 3, cLong = 4;
    // Must equal the number of Entry calls below, since both the directory size and the data
    // offset depend on it.
    constexpr uint16_t cEntries = 11;
    // 8-byte header + 2-byte count + 11 entries of 12 bytes + 4-byte next-directory offset = 146,
    // where the fax data starts.
    const uint32_t DataOffset = 8 + 2 + cEntries * 12 + 4;
    std::string S = "II*";
    S.push_back('\0');
    // Offset of the only directory, right after the 8-byte header.
    Put32(S, 8);
    Put16(S, cEntries);
    Entry(S, 256, cLong, static_cast<uint32_t>(P.Columns));
    // The whole image is one strip, with RowsPerStrip equal to Rows, starting at DataOffset, so
    // strip 0 holds all of it.
    Entry(S, 257, cLong, static_cast<uint32_t>(P.Rows));
    Entry(S, 258, cShort, 1);
    Entry(S, 259, cShort, P.K < 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    // MinIsWhite makes a decoded 1 black and 0 white.
    Entry(S, 262, cShort, PHOTOMETRIC_MINISWHITE);
    Entry(S, 273, cLong, DataOffset);
    Entry(S, 277, cShort, 1);
    Entry(S, 278, cLong, static_cast<uint32_t>(P.Rows));
    Entry(S, 279, cLong, static_cast<uint32_t>(Data.size()));
    Entry(S, 284, cShort, PLANARCONFIG_CONTIG);
    uint32_t T4 = 0;
    if (P.K > 0) T4 |= GROUP3OPT_2DENCODING;
    if (P.EncodedByteAlign) T4 |= GROUP3OPT_FILLBITS;
    // Group 4 takes the T6 options entry (293) with no options; Group 3 takes T4 options (292),
    // with 2-D coding when K > 0 and fill bits when rows are byte-aligned.
    Entry(S, P.K < 0 ? 293 : 292, cLong, P.K < 0 ? 0 : T4);
    // No next directory.
    Put32(S, 0);
    S += Data;
    return S;
}

void Silent(const char*, const char*, va_list) {}

} // namespace

TPDFRawImage PDFFaxDecode(const std::string& Data, const TPDFFaxParms& Parms) {
    // Rejected before anything is built, because Columns × Rows bounds the sample buffer.
    if (Parms.Columns <= 0 || Parms.Rows <= 0 || Parms.Columns > cMaxImageSide ||
        Parms.Rows > cMaxImageSide || int64_t(Parms.Columns) * Parms.Rows > cMaxImagePixels)
        throw EPDFError(TPDFErrorCode::ecBadStream, "fax image size out of range");
    // libtiff reports through process-wide handlers; they are set once, to stay quiet.
    static std::once_flag Once;
    std::call_once(Once, [] {
        TIFFSetErrorHandler(Silent);
        TIFFSetWarningHandler(Silent);
    });
    const TPDFFaxParms& P = Parms;
    TMemoryFile File;
    File.Bytes = TiffAround(Data, P);
    // libtiff keeps &File as its handle and reads the header and directory through the callbacks;
    // data it cannot parse there makes the open fail.
    TIFF* Tif = TIFFClientOpen("fax", "rm", &File, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                               MemMap, MemUnmap);
    if (!Tif) throw EPDFError(TPDFErrorCode::ecBadStream, "fax image unreadable");
    TPDFRawImage Out;
    Out.Width = P.Columns;
    Out.Height = P.Rows;
    Out.Components = 1;
    Out.Bits = 1;
    // Rows are padded to whole bytes: 1728 columns give 216 bytes per row, 10 columns give 2.
    const size_t RowBytes = (size_t(P.Columns) + 7) / 8;
    // Zero bytes are white under MinIsWhite, so any row libtiff does not write stays white.
    Out.Samples.assign(RowBytes * size_t(P.Rows), '\0');
    const tmsize_t Got =
        TIFFReadEncodedStrip(Tif, 0, Out.Samples.data(), static_cast<tmsize_t>(Out.Samples.size()));
    TIFFClose(Tif);
    // libtiff leaves the rows after damage as it found them (white here) and says -1; what
    // it decoded before is kept.
    (void)Got;
    return Out;
}

} // namespace Orvane
