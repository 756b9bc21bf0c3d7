// A forward reader over bytes held in a string, a memory block, a byte array or a stream, with
// byte searches. Reads past the end never raise: they return fewer bytes, 0 or -1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "syntax/ListsAndStreams.h"

namespace Orvane {

using TBVDByteArray = std::vector<uint8_t>;

enum TBVDBufferSource { bsAnsiString, bsPointer, bsByteArray, bsStream };

class TBVDBuffer {
public:
    TBVDBuffer() = default;
    TBVDBuffer(const TBVDBuffer&) = delete;
    TBVDBuffer& operator=(const TBVDBuffer&) = delete;
    ~TBVDBuffer() { Reset(); }

    // Each of these resets the buffer first. Strings and byte arrays are copied; a memory block
    // stays the caller's and must outlive its use here; so does a stream given to
    // SetStreamSource. SetFileSource opens the file for reading (others may read, not write)
    // and owns it until the next reset; it raises EFCreateError when the file cannot be opened.
    void SetAnsiStringSource(const std::string& Source);
    void SetByteArraySource(const TBVDByteArray& ByteArray);
    void SetPointerSource(const void* Data, int64_t Length);
    void SetStreamSource(TBVDStream* Stream);
    void SetFileSource(const std::u16string& FileName);
    void SetFileSource(const std::string& FileName);

    // At most ByteCount bytes, fewer at the end; the position advances by what was returned.
    TBVDByteArray ReadByteArray(int64_t ByteCount);
    // Little-endian numbers; 0 when too few bytes remain (the position still advances by the
    // bytes taken).
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadCardinal();
    int32_t ReadInteger();
    // A negative length counts as 0.
    std::string ReadAnsiString(int64_t StringLength);

    // Distance from the position (0 for the byte at the position) to the first byte that
    // matches, or -1 when the end comes first. The position does not move.
    int64_t DistanceToByte(uint8_t Value);
    int64_t DistanceToOtherByte(uint8_t Value);
    int64_t DistanceToAnyByte(const TBVDByteArray& Values);
    int64_t DistanceToOtherBytes(const TBVDByteArray& Values);

    int64_t Position() const { return FPosition; }
    // Ignored outside 0 .. BufferLength().
    void SetPosition(int64_t AValue);
    int64_t BufferLength() const { return FBufferLength; }
    // Resizes the source; negative values are ignored and a memory block cannot grow beyond
    // the size it was given with.
    void SetBufferLength(int64_t AValue);
    TBVDBufferSource SourceType() const { return FSourceType; }

private:
    void Reset();
    // The source's bytes when they sit in memory; nullptr for a stream.
    const uint8_t* MemoryData() const;
    // Copies up to ACount bytes starting at AOffset; returns the bytes copied.
    int64_t ReadAt(int64_t AOffset, uint8_t* ADest, int64_t ACount);
    // Distance to the first byte whose entry in AMatches is true, or -1.
    int64_t DistanceToMatch(const bool (&AMatches)[256]);

    int64_t FPosition = 0;
    int64_t FBufferLength = 0;
    TBVDBufferSource FSourceType = bsByteArray;
    std::string FAnsiStringSource;
    TBVDByteArray FByteArraySource;
    TBVDStream* FStreamSource = nullptr;
    const uint8_t* FPointerSource = nullptr;
    int64_t FPointerMax = 0;
    bool FFreeStream = false;
    // Holds FStreamSource while FFreeStream is set.
    std::unique_ptr<TBVDStream> FOwnedStream;
};

} // namespace Orvane
