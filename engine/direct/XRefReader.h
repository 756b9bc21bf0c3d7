// Reading of cross-reference sections: classic tables, cross-reference streams, hybrid files
// and the Prev chain of incremental updates. The reader reports what it finds through events
// and keeps nothing itself, so both the direct-access reader and the whole-document loader
// can record the entries in their own way.
//
// Everything is read through TPDFBufferedInput: reads are clamped to the file and served from
// a small window, so opening a document reads only its cross-reference data and never holds
// the whole file in memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "syntax/ListsAndStreams.h"

namespace Orvane {

// One cross-reference entry, as the direct-access reader records it.
struct TPDFXRefEntry {
    // The object number; equals the entry's index once recorded, 0 while it has not been.
    int32_t O = 0;
    // 'n': byte offset of the object header; 'c': number of the object stream holding the
    // object; 'f': the next free object number.
    int64_t N = 0;
    // 'n' and 'f': generation number; 'c': index of the object within its object stream.
    int32_t G = 0;
    // 'n' in use, 'f' free, 'c' compressed, ' ' an unknown type of a cross-reference stream,
    // 0 not recorded.
    char T = 0;
};

using TPDFXRefItemEvent = std::function<void(int32_t O, int64_t N, int32_t G, char T)>;
// Trailer: the trailer dictionary written back as PDF text.
using TPDFXRefTrailerEvent = std::function<void(const std::string& Trailer)>;
// Pos: the start offset of a section about to be read, or its negation once it failed.
using TPDFXRefReadEvent = std::function<void(int64_t Pos)>;

// ---------------------------------------------------------------------------------------------

// Random-access reads over a stream, clamped to the stream's size and served from a small
// cache of recently read blocks. The size is taken once: the readers never write to their
// input. The stream stays with the caller and must outlive the reader.
class TPDFBufferedInput {
public:
    explicit TPDFBufferedInput(TBVDStream* AStream);
    TPDFBufferedInput(const TPDFBufferedInput&) = delete;
    TPDFBufferedInput& operator=(const TPDFBufferedInput&) = delete;

    // Positions count from the base, a byte of the stream (0 unless set): a file whose offsets
    // count from a header that junk precedes is read as if the junk were not there.
    int64_t Base() const { return FBase; }
    void SetBase(int64_t ABase);
    // The bytes from the base on.
    int64_t Size() const { return FSize - FBase; }
    // Up to ACount bytes from max(APos, 0), never past the end; fewer (or none) near the end.
    std::string Read(int64_t APos, int64_t ACount);
    // The byte at APos, -1 outside the stream.
    int ByteAt(int64_t APos);
    // Offset of the first occurrence of ANeedle starting at or after AFrom, -1 when none.
    int64_t Find(std::string_view ANeedle, int64_t AFrom);
    // Offset of the last occurrence of ANeedle lying wholly inside [ALow, AHigh), -1 when none.
    int64_t FindLast(std::string_view ANeedle, int64_t ALow, int64_t AHigh);

private:
    // Blocks of cBlockSize bytes at multiples of it; cBlockCount of them are kept.
    static constexpr int64_t cBlockSize = 8192;
    static constexpr size_t cBlockCount = 64;
    // Blocks read at once when reads follow one another through the file.
    static constexpr int64_t cReadAhead = 4;

    // Copies the bytes of [APos, APos + ACount) (already clamped) into ADest.
    void Fetch(int64_t APos, int64_t ACount, char* ADest);
    void ReadDirect(int64_t APos, int64_t ACount, char* ADest);
    // The slot holding block ABlock, cBlockCount when none does.
    size_t FindBlock(int64_t ABlock) const;
    // Reads blocks AFirst..ALast with one read, each into the slot used longest ago.
    void LoadBlocks(int64_t AFirst, int64_t ALast);

    TBVDStream* FStream;
    // The stream's size; positions inside the class below are the stream's own.
    int64_t FSize = 0;
    int64_t FBase = 0;
    // cBlockCount slots of cBlockSize bytes, made on the first read through them.
    std::string FBlocks;
    std::array<int64_t, cBlockCount> FBlockNum;
    std::array<uint64_t, cBlockCount> FBlockUse{};
    uint64_t FClock = 0;
    // The block after the last run read.
    int64_t FNextBlock = -1;
    std::string FScratch;
};

// ---------------------------------------------------------------------------------------------

class TPDFXRefReader {
public:
    // The stream stays with the caller. Offsets count from byte Base of it.
    explicit TPDFXRefReader(TBVDStream* Stream, int64_t Base = 0);
    TPDFXRefReader(const TPDFXRefReader&) = delete;
    TPDFXRefReader& operator=(const TPDFXRefReader&) = delete;

    // Offset written after the last "startxref" before the end-of-file marker; 0 when there
    // is no marker, no "startxref" or no number. Never raises.
    int64_t FindXRefPos();
    // Reads the section at Start and every older one reached through Prev (and, in hybrid
    // files, XRefStm), reporting entries and trailers. True only when the whole Prev chain
    // was read. A chain that comes back to a section already read ends there; it is not an
    // error.
    bool ReadXRef(int64_t Start);

    // Set once a classic trailer names an XRefStm stream.
    bool Hybrid() const { return FHybrid; }

    const TPDFXRefItemEvent& OnXRefItem() const { return FOnXRefItem; }
    void SetOnXRefItem(TPDFXRefItemEvent Value) { FOnXRefItem = std::move(Value); }
    const TPDFXRefTrailerEvent& OnXRefTrailer() const { return FOnXRefTrailer; }
    void SetOnXRefTrailer(TPDFXRefTrailerEvent Value) { FOnXRefTrailer = std::move(Value); }
    const TPDFXRefReadEvent& OnXRefRead() const { return FOnXRefRead; }
    void SetOnXRefRead(TPDFXRefReadEvent Value) { FOnXRefRead = std::move(Value); }

private:
    enum TSectionResult { srRead, srFailed, srAlreadyRead };
    // What a section that was read asks to be read next; -1 for nothing.
    struct TSectionLinks {
        int64_t Prev = -1;
        bool HasPrev = false;
        int64_t XRefStm = -1;
        bool HasXRefStm = false;
    };

    int64_t LocateXRefPos();
    TSectionResult ReadSection(int64_t Start, TSectionLinks& Links);
    bool ReadTable(int64_t P, TSectionLinks& Links);
    bool ReadStream(int64_t S, TSectionLinks& Links);
    std::string ReadStreamWindow(int64_t S);
    void ReportItem(int64_t O, int64_t N, int64_t G, char T);

    TPDFBufferedInput FInput;
    TPDFXRefItemEvent FOnXRefItem;
    TPDFXRefTrailerEvent FOnXRefTrailer;
    TPDFXRefReadEvent FOnXRefRead;
    bool FHybrid = false;
    // Sections already read, by the offset of their first byte after "xref" or " obj"; a
    // chain that returns to one of them would otherwise go round for ever.
    std::unordered_set<int64_t> FSectionsRead;
};

// A number as a 64-bit offset: rounded to the nearest integer (halves to even), NaN as 0,
// saturating at the ends of the range.
int64_t PDFNumberToInt64(double Value);

} // namespace Orvane
