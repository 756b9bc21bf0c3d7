/*
 * Implements TBVDBuffer around one read path, ReadAt, which copies from memory for strings, byte
 * arrays and pointer blocks, or seeks and reads for a stream, always clamped to FBufferLength.
 * ReadByteArray sits on ReadAt and advances FPosition only by the bytes actually obtained; the
 * number readers build on ReadByteArray. The Distance searches fill a 256-entry match table and
 * hand it to DistanceToMatch, which scans without moving FPosition. Every source setter calls
 * Reset first, so only one source is live at a time.
 */
#include "syntax/ByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace Orvane {

namespace {

// Searches over a stream read ahead in pieces of this size.
constexpr int64_t kSearchChunk = 65536;

} // namespace

// Also releases a file stream the buffer owns, so no pointer or stream from the previous source
// can be read after a switch.
void TBVDBuffer::Reset() {
    FOwnedStream.reset();
    FFreeStream = false;
    FStreamSource = nullptr;
    FAnsiStringSource.clear();
    FByteArraySource.clear();
    FPointerSource = nullptr;
    FPointerMax = 0;
    FPosition = 0;
    FBufferLength = 0;
    FSourceType = bsByteArray;
}

void TBVDBuffer::SetAnsiStringSource(const std::string& Source) {
    Reset();
    FAnsiStringSource = Source;
    FSourceType = bsAnsiString;
    FBufferLength = static_cast<int64_t>(FAnsiStringSource.size());
}

void TBVDBuffer::SetByteArraySource(const TBVDByteArray& ByteArray) {
    Reset();
    FByteArraySource = ByteArray;
    FSourceType = bsByteArray;
    FBufferLength = static_cast<int64_t>(FByteArraySource.size());
}

void TBVDBuffer::SetPointerSource(const void* Data, int64_t Length) {
    Reset();
    FPointerSource = static_cast<const uint8_t*>(Data);
    // A null block gets length 0, so MemoryData's nullptr never meets a positive count; a negative
    // Length also becomes 0.
    FPointerMax = Data != nullptr ? std::max<int64_t>(0, Length) : 0;
    FSourceType = bsPointer;
    FBufferLength = FPointerMax;
}

void TBVDBuffer::SetStreamSource(TBVDStream* Stream) {
    Reset();
    if (Stream == nullptr) return;
    FStreamSource = Stream;
    FSourceType = bsStream;
    // A negative size from the stream counts as 0.
    FBufferLength = std::max<int64_t>(0, Stream->Size());
}

void TBVDBuffer::SetFileSource(const std::u16string& FileName) {
    Reset();
    auto Stream = std::make_unique<TBrevadocWideFileStream>(FileName, fmShareDenyWrite);
    // The stream is attached before ownership moves because SetStreamSource calls Reset, which
    // would drop FOwnedStream if it were already set; the local unique_ptr keeps the stream alive
    // meanwhile.
    SetStreamSource(Stream.get());
    FOwnedStream = std::move(Stream);
    FFreeStream = true;
}

void TBVDBuffer::SetFileSource(const std::string& FileName) {
    Reset();
    auto Stream = std::make_unique<TBrevadocWideFileStream>(FileName, fmShareDenyWrite);
    SetStreamSource(Stream.get());
    FOwnedStream = std::move(Stream);
    FFreeStream = true;
}

const uint8_t* TBVDBuffer::MemoryData() const {
    switch (FSourceType) {
    case bsAnsiString: return reinterpret_cast<const uint8_t*>(FAnsiStringSource.data());
    case bsByteArray: return FByteArraySource.data();
    case bsPointer: return FPointerSource;
    case bsStream: break;
    }
    return nullptr;
}

int64_t TBVDBuffer::ReadAt(int64_t AOffset, uint8_t* ADest, int64_t ACount) {
    // Clamped to what remains after AOffset: length 10, offset 8, ACount 4 gives Count 2; an
    // offset past the end makes Count negative and the read returns 0.
    const int64_t Count = std::min(ACount, FBufferLength - AOffset);
    if (AOffset < 0 || Count <= 0) return 0;
    if (FSourceType == bsStream) {
        // A seek that lands elsewhere counts as a failed read, and a negative Read result is
        // reported as 0 bytes.
        if (FStreamSource == nullptr || FStreamSource->Seek(AOffset, soBeginning) != AOffset)
            return 0;
        return std::max<int64_t>(0, FStreamSource->Read(ADest, Count));
    }
    const uint8_t* Data = MemoryData();
    if (Data == nullptr) return 0;
    std::memcpy(ADest, Data + AOffset, static_cast<size_t>(Count));
    return Count;
}

TBVDByteArray TBVDBuffer::ReadByteArray(int64_t ByteCount) {
    TBVDByteArray Result;
    const int64_t Wanted = std::min(ByteCount, FBufferLength - FPosition);
    if (Wanted <= 0) return Result;
    Result.resize(static_cast<size_t>(Wanted));
    const int64_t Got = ReadAt(FPosition, Result.data(), Wanted);
    // Shrinks to what ReadAt delivered, so a short stream read yields fewer bytes and the position
    // advances only by those.
    Result.resize(static_cast<size_t>(Got));
    FPosition += Got;
    return Result;
}

uint8_t TBVDBuffer::ReadByte() {
    const TBVDByteArray Bytes = ReadByteArray(1);
    return Bytes.size() == 1 ? Bytes[0] : 0;
}

uint16_t TBVDBuffer::ReadWord() {
    const TBVDByteArray Bytes = ReadByteArray(2);
    if (Bytes.size() != 2) return 0;
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(Bytes[0] | (Bytes[1] << 8));
}

uint32_t TBVDBuffer::ReadCardinal() {
    const TBVDByteArray Bytes = ReadByteArray(4);
    if (Bytes.size() != 4) return 0;
    return static_cast<uint32_t>(Bytes[0]) | (static_cast<uint32_t>(Bytes[1]) << 8) |
           (static_cast<uint32_t>(Bytes[2]) << 16) | (static_cast<uint32_t>(Bytes[3]) << 24);
}

int32_t TBVDBuffer::ReadInteger() {
    return static_cast<int32_t>(ReadCardinal());
}

std::string TBVDBuffer::ReadAnsiString(int64_t StringLength) {
    const TBVDByteArray Bytes = ReadByteArray(std::max<int64_t>(0, StringLength));
    return std::string(Bytes.begin(), Bytes.end());
}

int64_t TBVDBuffer::DistanceToMatch(const bool (&AMatches)[256]) {
    // At or past the end there is nothing to scan, for memory and stream alike.
    if (FPosition >= FBufferLength) return -1;
    if (const uint8_t* Data = MemoryData()) {
        for (int64_t I = FPosition; I < FBufferLength; ++I) {
            if (AMatches[Data[I]]) return I - FPosition;
        }
        return -1;
    }
    // A stream is read ahead piece by piece; reads always seek first, so the stream's own
    // position does not matter and FPosition is never touched.
    TBVDByteArray Chunk(static_cast<size_t>(kSearchChunk));
    for (int64_t Offset = FPosition; Offset < FBufferLength;) {
        const int64_t Got = ReadAt(Offset, Chunk.data(), kSearchChunk);
        if (Got <= 0) break;
        for (int64_t I = 0; I < Got; ++I) {
            // Distance counts from FPosition: searching from 100, a match at index 5 of the second
            // chunk gives 100 + 65536 + 5 - 100 = 65541.
            if (AMatches[Chunk[static_cast<size_t>(I)]]) return Offset + I - FPosition;
        }
        Offset += Got;
    }
    return -1;
}

int64_t TBVDBuffer::DistanceToByte(uint8_t Value) {
    bool Matches[256] = {};
    Matches[Value] = true;
    return DistanceToMatch(Matches);
}

int64_t TBVDBuffer::DistanceToOtherByte(uint8_t Value) {
    bool Matches[256];
    std::fill(std::begin(Matches), std::end(Matches), true);
    // Every byte except Value matches, so this finds the first byte that differs, skipping a run
    // of Value.
    Matches[Value] = false;
    return DistanceToMatch(Matches);
}

int64_t TBVDBuffer::DistanceToAnyByte(const TBVDByteArray& Values) {
    bool Matches[256] = {};
    // Duplicates set the same entry; an empty Values matches nothing and gives -1.
    for (uint8_t V : Values) Matches[V] = true;
    return DistanceToMatch(Matches);
}

int64_t TBVDBuffer::DistanceToOtherBytes(const TBVDByteArray& Values) {
    bool Matches[256];
    std::fill(std::begin(Matches), std::end(Matches), true);
    // An empty Values leaves every entry true, so the byte at the position matches and the result
    // is 0.
    for (uint8_t V : Values) Matches[V] = false;
    return DistanceToMatch(Matches);
}

void TBVDBuffer::SetPosition(int64_t AValue) {
    // With length 10, SetPosition(10) is taken (the end) and SetPosition(11) is ignored.
    if (AValue >= 0 && AValue <= FBufferLength) FPosition = AValue;
}

void TBVDBuffer::SetBufferLength(int64_t AValue) {
    if (AValue < 0) return;
    switch (FSourceType) {
    case bsAnsiString: FAnsiStringSource.resize(static_cast<size_t>(AValue)); break;
    case bsByteArray: FByteArraySource.resize(static_cast<size_t>(AValue)); break;
    case bsStream:
        if (FStreamSource != nullptr) FStreamSource->SetSize(AValue);
        break;
    // A memory block can only shrink within the size it was given: asking 200 of a 100-byte block
    // gives 100.
    case bsPointer: AValue = std::min(AValue, FPointerMax); break;
    }
    FBufferLength = AValue;
    // Keep the position inside the source so later reads stay in range.
    FPosition = std::min(FPosition, FBufferLength);
}

} // namespace Orvane
