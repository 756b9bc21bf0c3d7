/*
 * Tests a byte buffer that reads little-endian numbers, byte runs and strings and searches for
 * bytes, checking each behaviour against five sources: a string, a raw pointer, a byte array, a
 * memory stream and a file. ForEachSource builds a fresh buffer for each source through
 * Sources::Load, checks that it starts at position 0 with the full length, and then runs the test
 * body. Reads past the end give zero or empty and stop at the end, while searches report a
 * distance from the current position and leave that position alone. The later tests pin rules that
 * belong to one source: stream positions, copied versus borrowed memory, resizing and holding a
 * file open.
 */
#include "syntax/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace Orvane {
namespace {

namespace fs = std::filesystem;

// A uniquely named directory under the system temp path, removed with everything in it when the
// object is destroyed.
class TempDir {
public:
    TempDir() {
        std::string Pattern = (fs::temp_directory_path() / "orvane-buffer-XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX in place, so it writes into the string's own
        // storage; throwing here stops a test from running against a directory that was never
        // made.
        if (mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code Ignored;
        fs::remove_all(FPath, Ignored);
    }
    std::string File(const std::string& AName) const { return (FPath / AName).string(); }

private:
    fs::path FPath;
};

void WriteWholeFile(const std::string& AFileName, const std::string& AData) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any buffer opens it.
    std::ofstream(AFileName, std::ios::binary) << AData;
}

TBVDByteArray Bytes(const std::string& S) {
    return TBVDByteArray(S.begin(), S.end());
}

// Puts the same bytes behind a buffer through each kind of source, so every read and search is
// checked against all of them.
class Sources {
public:
    struct Kind {
        const char* Name;
        TBVDBufferSource Type;
    };
    // "stream" and "file" both report bsStream, so Load chooses by Name rather than by Type.
    static constexpr Kind Kinds[] = {{"string", bsAnsiString},
                                     {"pointer", bsPointer},
                                     {"bytes", bsByteArray},
                                     {"stream", bsStream},
                                     {"file", bsStream}};

    void Load(TBVDBuffer& ABuffer, const Kind& AKind, const std::string& AData) {
        // The pointer source only borrows memory, so the bytes are kept here, in a member that
        // lives as long as the holder.
        FData = AData;
        const std::string Name = AKind.Name;
        if (Name == "string") ABuffer.SetAnsiStringSource(AData);
        if (Name == "pointer")
            ABuffer.SetPointerSource(FData.data(), static_cast<int64_t>(FData.size()));
        if (Name == "bytes") ABuffer.SetByteArraySource(Bytes(AData));
        if (Name == "stream") {
            // The holder owns the stream; the buffer is given only a raw pointer to it.
            FStream = std::make_unique<TBVDMemoryStream>(AData);
            ABuffer.SetStreamSource(FStream.get());
        }
        if (Name == "file") {
            const std::string FileName = FDir.File("source.bin");
            WriteWholeFile(FileName, AData);
            ABuffer.SetFileSource(FileName);
        }
    }

private:
    TempDir FDir;
    std::string FData;
    std::unique_ptr<TBVDMemoryStream> FStream;
};

// Runs ACheck once per kind of source, each with a fresh buffer over AData.
void ForEachSource(const std::string& AData, const std::function<void(TBVDBuffer&)>& ACheck) {
    for (const Sources::Kind& K : Sources::Kinds) {
        SCOPED_TRACE(K.Name);
        // Holder is declared before Buffer, so Buffer is destroyed first and never outlives the
        // memory, stream or file it reads.
        Sources Holder;
        TBVDBuffer Buffer;
        Holder.Load(Buffer, K, AData);
        EXPECT_EQ(Buffer.SourceType(), K.Type);
        EXPECT_EQ(Buffer.Position(), 0);
        EXPECT_EQ(Buffer.BufferLength(), static_cast<int64_t>(AData.size()));
        ACheck(Buffer);
    }
}

TEST(Buffer, NumbersAreLittleEndianAndZeroWhenTooShort) {
    ForEachSource("\x01\x02\x03", [](TBVDBuffer& B) {
        EXPECT_EQ(B.ReadWord(), 0x0201);
        EXPECT_EQ(B.Position(), 2);
        // Only one byte is left for a four-byte read: the result is 0, yet that byte is still
        // consumed and the position moves to 3.
        EXPECT_EQ(B.ReadCardinal(), 0u);
        EXPECT_EQ(B.Position(), 3); // the one byte left was taken
        EXPECT_EQ(B.ReadByte(), 0);
        // At the end, every read gives 0 and the position does not move.
        EXPECT_EQ(B.ReadWord(), 0);
        EXPECT_EQ(B.Position(), 3);
    });
    ForEachSource("\x01\x02\x03\x04\xFF\xFF\xFF\xFF\x80", [](TBVDBuffer& B) {
        EXPECT_EQ(B.ReadCardinal(), 0x04030201u);
        // FF FF FF FF read as a signed integer is -1.
        EXPECT_EQ(B.ReadInteger(), -1);
        EXPECT_EQ(B.ReadByte(), 0x80);
        EXPECT_EQ(B.ReadByte(), 0);
        EXPECT_EQ(B.Position(), 9);
    });
    ForEachSource("\xFE\xFF\xFF\x7F", [](TBVDBuffer& B) {
        EXPECT_EQ(B.ReadWord(), 0xFFFE);
        EXPECT_EQ(B.ReadWord(), 0x7FFF);
    });
}

TEST(Buffer, ByteArraysAndStringsStopAtTheEnd) {
    ForEachSource("abcdef", [](TBVDBuffer& B) {
        EXPECT_EQ(B.ReadByteArray(2), Bytes("ab"));
        // A negative or zero length gives an empty string without moving the position.
        EXPECT_EQ(B.ReadAnsiString(-5), "");
        EXPECT_EQ(B.ReadAnsiString(0), "");
        EXPECT_EQ(B.Position(), 2);
        EXPECT_EQ(B.ReadAnsiString(3), "cde");
        // Asking for 10 bytes with one left returns just that one byte.
        EXPECT_EQ(B.ReadByteArray(10), Bytes("f"));
        EXPECT_EQ(B.Position(), 6);
        EXPECT_TRUE(B.ReadByteArray(10).empty());
        EXPECT_EQ(B.ReadAnsiString(10), "");
        EXPECT_EQ(B.Position(), 6);
    });
}

TEST(Buffer, PositionWritesOutsideTheSourceAreIgnored) {
    ForEachSource("abc", [](TBVDBuffer& B) {
        B.SetPosition(1);
        EXPECT_EQ(B.Position(), 1);
        B.SetPosition(3);
        EXPECT_EQ(B.Position(), 3);
        B.SetPosition(4);
        // Position 3 equals the length and is accepted; 4 and -1 lie outside and are dropped,
        // leaving 3.
        EXPECT_EQ(B.Position(), 3);
        B.SetPosition(-1);
        EXPECT_EQ(B.Position(), 3);
        B.SetPosition(1);
        EXPECT_EQ(B.ReadAnsiString(5), "bc");
    });
}

TEST(Buffer, SearchesMeasureFromThePositionAndLeaveItAlone) {
    struct Case {
        const char* Name;
        std::function<int64_t(TBVDBuffer&)> Search;
        std::string Data;
        int64_t Start;
        int64_t Distance;
    };
    // Distance counts from Start, and -1 means not found; for "far byte", '!' sits at index 70000,
    // so starting at 5 gives 69995.
    const Case Cases[] = {
        {"byte LF", [](TBVDBuffer& B) { return B.DistanceToByte(0x0A); }, "ab\n", 0, 2},
        {"byte at position", [](TBVDBuffer& B) { return B.DistanceToByte('b'); }, "abb", 1, 0},
        {"byte missing", [](TBVDBuffer& B) { return B.DistanceToByte(0x0A); }, "ab", 0, -1},
        {"byte behind", [](TBVDBuffer& B) { return B.DistanceToByte('a'); }, "ab", 1, -1},
        {"byte at end", [](TBVDBuffer& B) { return B.DistanceToByte('a'); }, "a", 1, -1},
        {"other byte", [](TBVDBuffer& B) { return B.DistanceToOtherByte(' '); }, "x   y", 1, 3},
        {"other byte none", [](TBVDBuffer& B) { return B.DistanceToOtherByte(' '); }, "   ", 0, -1},
        {"any byte", [](TBVDBuffer& B) { return B.DistanceToAnyByte(Bytes("<>[")); }, "abc[<", 0,
         3},
        {"any byte none", [](TBVDBuffer& B) { return B.DistanceToAnyByte(Bytes("")); }, "abc", 0,
         -1},
        {"other bytes", [](TBVDBuffer& B) { return B.DistanceToOtherBytes(Bytes(" \r\n")); },
         " \r\n \tx", 0, 4},
        {"other bytes none", [](TBVDBuffer& B) { return B.DistanceToOtherBytes(Bytes(" \n")); },
         "\n \n", 0, -1},
        {"zero byte", [](TBVDBuffer& B) { return B.DistanceToByte(0); }, std::string("ab\0", 3), 0,
         2},
        {"high byte", [](TBVDBuffer& B) { return B.DistanceToByte(0xFF); }, "a\xFF", 0, 1},
        // A stream is searched piece by piece: the hit lies beyond the first piece.
        {"far byte", [](TBVDBuffer& B) { return B.DistanceToByte('!'); },
         std::string(70000, '.') + "!", 5, 69995},
        {"far other byte", [](TBVDBuffer& B) { return B.DistanceToOtherByte('.'); },
         std::string(140000, '.'), 0, -1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ForEachSource(C.Data, [&C](TBVDBuffer& B) {
            B.SetPosition(C.Start);
            EXPECT_EQ(C.Search(B), C.Distance);
            // Every search must leave the position where it was.
            EXPECT_EQ(B.Position(), C.Start);
        });
    }
}

TEST(Buffer, StreamReadsFollowTheBufferPositionNotTheStreams) {
    TBVDMemoryStream Stream("0123456789");
    TBVDBuffer B;
    B.SetStreamSource(&Stream);
    B.SetPosition(4);
    Stream.SetPosition(9);
    // The stream's own position of 9 is ignored: the buffer is at 4, and '7' at index 7 is 3 bytes
    // away.
    EXPECT_EQ(B.DistanceToByte('7'), 3);
    Stream.SetPosition(0);
    EXPECT_EQ(B.ReadAnsiString(2), "45");
    EXPECT_EQ(B.ReadByte(), '6');
}

TEST(Buffer, SettingASourceResetsAndCopiesWhatItShould) {
    std::string Text = "abc";
    TBVDBuffer B;
    B.SetAnsiStringSource(Text);
    Text[0] = 'X'; // the buffer holds its own copy
    B.SetPosition(2);
    EXPECT_EQ(B.ReadAnsiString(1), "c");
    B.SetPosition(0);
    EXPECT_EQ(B.ReadAnsiString(3), "abc");

    const char Memory[] = "memory";
    B.SetPointerSource(Memory, 6);
    EXPECT_EQ(B.Position(), 0);
    EXPECT_EQ(B.ReadAnsiString(10), "memory");

    // A null stream leaves an empty byte-array source of length 0, where reads give 0.
    B.SetStreamSource(nullptr);
    EXPECT_EQ(B.SourceType(), bsByteArray);
    EXPECT_EQ(B.BufferLength(), 0);
    EXPECT_EQ(B.ReadByte(), 0);

    // A stream handed over stays the caller's, usable after the buffer is gone.
    TBVDMemoryStream Stream("kept");
    {
        TBVDBuffer Temporary;
        Temporary.SetStreamSource(&Stream);
        EXPECT_EQ(Temporary.ReadAnsiString(2), "ke");
    }
    Stream.SetPosition(0);
    EXPECT_EQ(Stream.ReadString(4), "kept");
}

TEST(Buffer, BufferLengthResizesTheSource) {
    TBVDBuffer B;
    B.SetAnsiStringSource("abcd");
    B.SetPosition(4);
    // Shrinking below the current position pulls the position back to the new length, here from 4
    // to 2.
    B.SetBufferLength(2);
    EXPECT_EQ(B.BufferLength(), 2);
    EXPECT_EQ(B.Position(), 2);
    B.SetBufferLength(-1);
    EXPECT_EQ(B.BufferLength(), 2);
    // Growing a string source pads it with zero bytes, so "ab" grown to 3 reads as "ab\0".
    B.SetBufferLength(3);
    B.SetPosition(0);
    EXPECT_EQ(B.ReadAnsiString(5), std::string("ab\0", 3));

    B.SetByteArraySource(Bytes("xyz"));
    B.SetBufferLength(1);
    EXPECT_EQ(B.ReadAnsiString(5), "x");

    const char Memory[] = "0123456789";
    B.SetPointerSource(Memory, 4);
    // A pointer source can shrink within the block it was given.
    B.SetBufferLength(2);
    EXPECT_EQ(B.BufferLength(), 2);
    B.SetBufferLength(8); // cannot grow beyond the block it was given
    EXPECT_EQ(B.BufferLength(), 4);
    EXPECT_EQ(B.ReadAnsiString(10), "0123");

    TBVDMemoryStream Stream("stream");
    B.SetStreamSource(&Stream);
    B.SetBufferLength(3);
    // For a stream source the stream itself is cut to the new length.
    EXPECT_EQ(Stream.DataString(), "str");
    EXPECT_EQ(B.ReadAnsiString(10), "str");
}

TEST(Buffer, FileSourceHoldsTheFileUntilReset) {
    TempDir Dir;
    const std::string Name = Dir.File("cmap.bin");
    WriteWholeFile(Name, "begincmap");
    TBVDBuffer B;
    B.SetFileSource(std::u16string(Name.begin(), Name.end()));
    EXPECT_EQ(B.SourceType(), bsStream);
    EXPECT_EQ(B.BufferLength(), 9);
    EXPECT_EQ(B.ReadAnsiString(5), "begin");
    // Open for reading, others may read but not write.
    EXPECT_NO_THROW(TBrevadocWideFileStream(Name, fmOpenRead | fmShareDenyWrite));
    EXPECT_THROW(TBrevadocWideFileStream(Name, fmOpenReadWrite | fmShareDenyNone), EFCreateError);
    // Switching to another source lets go of the file, so a read-write open now succeeds.
    B.SetAnsiStringSource("");
    EXPECT_NO_THROW(TBrevadocWideFileStream(Name, fmOpenReadWrite | fmShareDenyNone));

    // A file that cannot be opened throws and leaves the buffer empty, with reads giving 0.
    EXPECT_THROW(B.SetFileSource(Dir.File("missing")), EFCreateError);
    EXPECT_EQ(B.BufferLength(), 0);
    EXPECT_EQ(B.ReadByte(), 0);
}

} // namespace
} // namespace Orvane
