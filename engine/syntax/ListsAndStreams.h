// Small containers and file access shared by the whole engine: an 8-bit string list with
// attached object references, integer lists and sets, a minimal stream hierarchy and the file
// stream every PDF is read through.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "syntax/Errors.h"

namespace Orvane {

// ---------------------------------------------------------------------------------------------
// Errors

// Base of every stream failure; an input/output error of the engine.
class EStreamError : public EPDFError {
public:
    explicit EStreamError(const std::string& AMessage) : EPDFError(TPDFErrorCode::ecIO, AMessage) {}
};

// Raised when a file cannot be created or opened; the message is always "Error", callers
// turn it into a result code.
class EFCreateError : public EStreamError {
public:
    EFCreateError() : EStreamError("Error") {}
};

// ---------------------------------------------------------------------------------------------
// Streams

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// The byte stream every source and sink of the engine goes through.
class TBVDStream {
public:
    TBVDStream() = default;
    TBVDStream(const TBVDStream&) = delete;
    TBVDStream& operator=(const TBVDStream&) = delete;
    virtual ~TBVDStream() = default;

    // Bytes actually transferred; 0 on failure or at the end.
    virtual int64_t Read(void* ABuffer, int64_t ACount) = 0;
    virtual int64_t Write(const void* ABuffer, int64_t ACount) = 0;
    // The new position from the start, or -1 when the move is refused.
    virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;
    // Ends the stream at ANewSize; raises EStreamError on failure.
    virtual void SetSize(int64_t ANewSize) = 0;
    virtual int64_t Size();

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t APosition) { Seek(APosition, soBeginning); }

    // Conveniences over Read/Write for byte strings.
    std::string ReadString(int64_t ACount);
    int64_t WriteString(const std::string& AData);
    // Copies ACount bytes from the current position of ASource; ACount <= 0 copies the whole
    // of ASource from its start. Returns the bytes copied.
    int64_t CopyFrom(TBVDStream& ASource, int64_t ACount);
};

// A stream over bytes held in memory; writing past the end grows it (a gap is zero-filled).
class TBVDMemoryStream : public TBVDStream {
public:
    TBVDMemoryStream() = default;
    explicit TBVDMemoryStream(std::string AData) : FData(std::move(AData)) {}

    int64_t Read(void* ABuffer, int64_t ACount) override;
    int64_t Write(const void* ABuffer, int64_t ACount) override;
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
    void SetSize(int64_t ANewSize) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

    const std::string& DataString() const { return FData; }
    const char* Memory() const { return FData.data(); }
    void Clear();

private:
    std::string FData;
    int64_t FPosition = 0;
};

// File modes: low two bits the access, bits 4-7 the sharing, 0xFF00 creates anew.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFF00;

// A file stream opened with explicit access and sharing. Handle() is the descriptor, -1 when
// none. Raises EFCreateError when the file cannot be created or opened.
//
// On a file that can seek, the stream keeps its own position and reads and writes at it
// (pread/pwrite): a move costs no system call, where the readers' random access used to pay a
// seek before every read. The descriptor's own offset is then left alone; whoever uses
// Handle() directly must not count on it.
class TBrevadocWideFileStream : public TBVDStream {
public:
    TBrevadocWideFileStream(const std::u16string& AFileName, uint16_t AMode);
    TBrevadocWideFileStream(const std::u16string& AFileName, uint16_t AMode, uint32_t ARights);
    // UTF-8 file names.
    TBrevadocWideFileStream(const std::string& AFileName, uint16_t AMode);
    TBrevadocWideFileStream(const std::string& AFileName, uint16_t AMode, uint32_t ARights);
    ~TBrevadocWideFileStream() override;

    int64_t Read(void* ABuffer, int64_t ACount) override;
    int64_t Write(const void* ABuffer, int64_t ACount) override;
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
    // Moves to ANewSize and ends the file there.
    void SetSize(int64_t ANewSize) override;
    int64_t Size() override;

    int Handle() const { return FHandle; }

private:
    int FHandle = -1;
    // Whether the descriptor can seek; a pipe or a terminal is read and written in turn.
    bool FSeekable = false;
    int64_t FPosition = 0;
};

// File operations. The handles they return are plain descriptors: close them with FileClose.
// Creates the file anew (read and write, no sharing, an existing file is emptied); -1 on
// failure.
// UTF-16 to UTF-8 (file names, passwords, text for output). A lone surrogate cannot stand for
// anything we could have written, so it becomes U+FFFD rather than failing the conversion.
std::string UTF16ToUTF8(const std::u16string& Text);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD and clears Valid when it is given.
std::u16string UTF8ToUTF16(const std::string& Text, bool* Valid = nullptr);

int FileCreate(const std::u16string& AFileName);
int FileCreate(const std::string& AFileName);
int FileCreate(const std::string& AFileName, uint32_t ARights);
// Opens an existing file with a mode as for TBrevadocWideFileStream; -1 on failure.
int FileOpen(const std::u16string& AFileName, uint16_t AMode);
int FileOpen(const std::string& AFileName, uint16_t AMode);
void FileClose(int AHandle);
// The path names something that is not a directory.
bool FileExists(const std::u16string& AFileName);
bool FileExists(const std::string& AFileName);
bool DirectoryExists(const std::u16string& ADirectory);
bool DirectoryExists(const std::string& ADirectory);

// ---------------------------------------------------------------------------------------------
// String list

enum TDuplicates { dupIgnore, dupAccept, dupError };

// An ordered list of 8-bit strings, each with an attached object reference the list does not
// own. Strings compare by the user's locale collation, ignoring case unless the list is case
// sensitive.
class TBrevadocStringList {
public:
    TBrevadocStringList() = default;
    virtual ~TBrevadocStringList() = default;

    int Add(const std::string& S);
    int AddObject(const std::string& S, void* AObject);
    void Insert(int Index, const std::string& S);
    void InsertObject(int Index, const std::string& S, void* AObject);
    void Delete(int Index);
    void Clear();
    void AddStrings(const TBrevadocStringList& AStrings);

    // Empty string / nullptr when Index is out of range; the setters ignore such indexes.
    std::string Strings(int Index) const;
    void* Objects(int Index) const;
    void SetStrings(int Index, const std::string& S);
    void SetObjects(int Index, void* AObject);

    int IndexOf(const std::string& S) const;
    int IndexOfObject(const void* AObject) const;
    int IndexOfName(const std::string& Name) const;
    // The part after "Name=" of the first item named Name; empty when there is none.
    std::string Values(const std::string& Name) const;
    // Binary search of a sorted list: Index receives the match or the insertion point.
    bool Find(const std::string& S, int& Index) const;
    void Sort();

    void SaveToStream(TBVDStream& AStream) const;
    void SaveToFile(const std::u16string& AFileName) const;
    void SaveToFile(const std::string& AFileName) const;

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    void SetCapacity(int ANewCapacity);
    std::string Text() const;
    void SetText(const std::string& AValue);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool AValue);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates AValue) { FDuplicates = AValue; }
    bool CaseSensitive() const { return FCaseSensitive; }

protected:
    explicit TBrevadocStringList(bool ACaseSensitive) : FCaseSensitive(ACaseSensitive) {}
    // <0, 0, >0 as S1 sorts before, equal to or after S2.
    int CompareStrings(const std::string& S1, const std::string& S2) const;

private:
    struct TBrevadocStringItem {
        std::string FString;
        void* FObject = nullptr;
    };
    void Grow();
    void InsertItem(int Index, const std::string& S, void* AObject);

    std::vector<TBrevadocStringItem> FList;
    int FCount = 0;
    int FCapacity = 0;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
};

class TBrevadocCaseSensitiveStringList : public TBrevadocStringList {
public:
    TBrevadocCaseSensitiveStringList() : TBrevadocStringList(true) {}
};

// ---------------------------------------------------------------------------------------------
// Integer containers

// Sorts Items by the unsigned 64-bit key KeyOf gives each, stably: items with equal keys keep
// their order. A byte of the key at a time, and only the bytes in which the keys differ (the
// offsets and numbers of a cross-reference table use three or four), so opening a file with
// thousands of objects costs a few passes over them instead of a comparison sort.
template <typename T, typename TKeyOf> void RadixSortStable(std::vector<T>& Items, TKeyOf KeyOf) {
    const size_t N = Items.size();
    if (N < 2) return;
    std::array<std::array<size_t, 256>, 8> Counts{};
    for (const T& Item : Items) {
        const uint64_t Key = KeyOf(Item);
        for (size_t B = 0; B < 8; ++B) ++Counts[B][(Key >> (8 * B)) & 0xFF];
    }
    std::vector<T> Other(N);
    T* From = Items.data();
    T* To = Other.data();
    for (size_t B = 0; B < 8; ++B) {
        std::array<size_t, 256>& Starts = Counts[B];
        if (Starts[(KeyOf(From[0]) >> (8 * B)) & 0xFF] == N) continue; // one value: no move
        size_t Sum = 0;
        for (size_t& C : Starts) {
            const size_t Count = C;
            C = Sum;
            Sum += Count;
        }
        for (size_t I = 0; I < N; ++I) To[Starts[(KeyOf(From[I]) >> (8 * B)) & 0xFF]++] = From[I];
        std::swap(From, To);
    }
    if (From != Items.data())
        for (size_t I = 0; I < N; ++I) Items[I] = From[I];
}

// 64-bit numbers filled unsorted, sorted once, then queried many times.
class TBVDSortedInt64List {
public:
    TBVDSortedInt64List() : FValues(1000) {}

    void Add(int64_t Value);
    void Sort();
    // The first number greater than Value; the last number when none is greater; 0 when the
    // list is empty.
    int64_t GetNextNum(int64_t Value) const;

    int Count() const { return FValueCount; }
    // 0 when Index is out of range.
    int64_t Values(int Index) const;
    void Clear() { FValueCount = 0; }

private:
    std::vector<int64_t> FValues;
    int FValueCount = 0;
};

// A set of non-negative integers kept as 64 KiB flag pages made on first touch. Negative
// numbers are never present and cannot be added.
class TBVDSortedUniqueIntegerList {
public:
    // True when New was absent and is present now.
    bool AddUnique(int New);
    bool Contains(int Number);
    void Clear() { FList.clear(); }

private:
    // Flag of Number, making its page when needed; nullptr for negative numbers.
    uint8_t* Flag(int Number);

    // Page p covers p*65536 .. p*65536+65535; an empty page is not made yet. 1 means absent.
    std::vector<std::vector<uint8_t>> FList;
};

// A growable array of 32-bit integers.
class TBrevadocIntegerList {
public:
    int Add(int Value);
    // Only for 0 <= Index <= Count(); otherwise nothing.
    void Insert(int Index, int Item);
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    int IndexOf(int Value) const;
    bool Find(int Value) const { return IndexOf(Value) >= 0; }
    void SortList();
    void SortListReverse();

    int Count() const { return static_cast<int>(FItems.size()); }
    // 0 when Index is out of range.
    int Items(int Index) const;

private:
    std::vector<int> FItems;
};

// An append-only list of 32-bit integers that also answers membership in constant time.
// Only non-negative values are marked present.
class TBrevadocIntegerList2 {
public:
    TBrevadocIntegerList2() : FValues(1000) {}

    void Add(int Value);
    bool Contains(int Value) const;
    // 0 when Index is out of range.
    int GetValue(int Index) const;
    int Count() const { return FValueCount; }

private:
    std::vector<int> FValues;
    int FValueCount = 0;
    // Pages of 65536 flags indexed by value; 1 means present.
    std::vector<std::vector<uint8_t>> FContains;
};

// Key/value pairs filled unsorted, sorted by key once, then looked up by key.
class TBVDIntegerPairList {
public:
    TBVDIntegerPairList() : FKeys(1000), FValues(1000) {}

    void Add(int Key, int Value);
    // By key, ascending; pairs with equal keys keep the order they were added in.
    void Sort();
    // The value of the first pair with Key in the sorted list; 0 when there is none.
    int GetValue(int Key) const;
    int Count() const { return FPairCount; }

private:
    std::vector<int> FKeys;
    std::vector<int> FValues;
    int FPairCount = 0;
};

} // namespace Orvane
