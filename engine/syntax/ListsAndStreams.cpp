/*
 * Provides the engine's platform layer: files opened with emulated sharing modes, locale-aware
 * string comparison, UTF-16/UTF-8 conversion, memory and file streams, and list containers of
 * strings and integers. File streams open through FileCreate or FileOpen, both of which go through
 * OpenShared, which opens the path, refuses directories, takes the sharing locks and only then
 * truncates. The stream base builds Size, ReadString and CopyFrom on the Read, Write and Seek each
 * stream supplies. The string list compares through one process-wide locale. The sorted integer
 * and pair lists are filled with Add, then Sort must run before their binary searches.
 */
#include "syntax/ListsAndStreams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvane {

namespace {

// ---------------------------------------------------------------------------------------------
// Paths

// A name with a zero byte would silently open a shorter path.
bool UsablePath(const std::string& AFileName) {
    // An empty name is refused too; OpenShared reports either case as ENOENT.
    return !AFileName.empty() && AFileName.find('\0') == std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// Sharing
//
// Linux has no sharing modes, so we emulate them among the openers that go through this unit
// with open-file-description locks far beyond any real file data. Four lock regions stand for
// "someone reads", "someone writes", "someone refuses readers" and "someone refuses writers".
// An opener first holds a lock in every region that describes it, then asks whether another
// opener holds a lock in a region it conflicts with; holding before asking means two racing
// openers can both fail but never both succeed. A descriptor that can read holds a shared
// read lock at the region's first byte; a write-only one cannot take read locks, so it holds
// an exclusive write lock on a free byte further inside the region. Other programs do not take
// these locks and so are not kept out; on a file system without locks we open without them.

constexpr off_t kLockBase = off_t{1} << 62;
// Region k starts at 2^62 + k * 2^32 and spans 4096 bytes, so all four regions lie far below the
// largest off_t and far beyond any real file. For example, lrDenyingWrite (3) begins at 2^62 + 3 *
// 2^32.
constexpr off_t kLockRegionSpacing = off_t{1} << 32;
constexpr off_t kLockRegionSize = 4096;

// LockRegionStart multiplies these values into offsets, so their order fixes where each region
// lies.
enum TLockRegion { lrReading, lrWriting, lrDenyingRead, lrDenyingWrite };

off_t LockRegionStart(TLockRegion ARegion) {
    return kLockBase + static_cast<off_t>(ARegion) * kLockRegionSpacing;
}

// The regions an opener holds, one for its own access and one for each kind it refuses;
// ApplySharing crosses them over to choose the regions it checks.
struct TShareRequest {
    bool Reads = false;
    bool Writes = false;
    bool DeniesRead = false;
    bool DeniesWrite = false;
};

// loUnsupported covers locks the file system refuses, any other fcntl failure and a region whose
// write-only slots are all taken.
enum TLockOutcome { loHeld, loUnsupported };

// A readable descriptor takes a shared read lock at slot 0, which every other reader can share.
// Two exclusive locks cannot share a byte, so each write-only opener takes its own free byte from
// slot 1 up. For example, a third write-only opener finds slots 1 and 2 held and locks slot 3.
TLockOutcome HoldLockRegion(int AHandle, bool ACanRead, TLockRegion ARegion) {
    const off_t Start = LockRegionStart(ARegion);
    for (off_t Slot = ACanRead ? 0 : 1; Slot < kLockRegionSize; ++Slot) {
        struct flock Lock {};
        Lock.l_type = ACanRead ? F_RDLCK : F_WRLCK;
        Lock.l_whence = SEEK_SET;
        Lock.l_start = Start + Slot;
        Lock.l_len = 1;
        if (fcntl(AHandle, F_OFD_SETLK, &Lock) == 0) return loHeld;
        // Another write-only opener holds this byte: try the next one.
        if (!ACanRead && (errno == EAGAIN || errno == EACCES)) continue;
        // Write-only openers never lock slot 0, so a reader's shared lock there meets no
        // conflicting lock; any failure is taken as locks being unavailable.
        return loUnsupported;
    }
    // Thousands of write-only openers of one file: give up keeping them apart.
    return loUnsupported;
}

// An F_OFD_GETLK probe for a write lock over the whole region reports any lock, read or write,
// held by another open file description. This descriptor's own locks do not conflict with the
// probe, so they are never reported. A failing query counts as no conflict.
bool OthersHoldLockRegion(int AHandle, TLockRegion ARegion) {
    struct flock Lock {};
    Lock.l_type = F_WRLCK;
    Lock.l_whence = SEEK_SET;
    Lock.l_start = LockRegionStart(ARegion);
    Lock.l_len = kLockRegionSize;
    if (fcntl(AHandle, F_OFD_GETLK, &Lock) != 0) return false;
    return Lock.l_type != F_UNLCK;
}

// Takes the sharing locks for a fresh descriptor; false when another opener's access or
// sharing conflicts with this one.
bool ApplySharing(int AHandle, bool ACanRead, const TShareRequest& ARequest) {
    // Each role is held in its own region, for example a reader in lrReading.
    const std::pair<bool, TLockRegion> Holds[] = {{ARequest.Reads, lrReading},
                                                  {ARequest.Writes, lrWriting},
                                                  {ARequest.DeniesRead, lrDenyingRead},
                                                  {ARequest.DeniesWrite, lrDenyingWrite}};
    for (const auto& [Wanted, Region] : Holds) {
        // Without locks the open goes on unshared. Regions already locked stay held until the
        // descriptor is closed, because OFD locks belong to the open file description.
        if (Wanted && HoldLockRegion(AHandle, ACanRead, Region) == loUnsupported) return true;
    }
    // Each role is checked against the region of its opposite. For example, a read-only opener
    // that denies writing holds lrReading and lrDenyingWrite, then fails if anyone holds
    // lrDenyingRead or lrWriting.
    const std::pair<bool, TLockRegion> Checks[] = {{ARequest.Reads, lrDenyingRead},
                                                   {ARequest.Writes, lrDenyingWrite},
                                                   {ARequest.DeniesRead, lrReading},
                                                   {ARequest.DeniesWrite, lrWriting}};
    for (const auto& [Wanted, Region] : Checks) {
        if (Wanted && OthersHoldLockRegion(AHandle, Region)) return false;
    }
    return true;
}

int OpenShared(const std::string& AFileName, int AAccessFlags, bool ACreate, mode_t ARights,
               const TShareRequest& ARequest) {
    if (!UsablePath(AFileName)) {
        errno = ENOENT;
        return -1;
    }
    // Never O_TRUNC here: a file another opener may not see written must survive our failure.
    int Flags = AAccessFlags | O_CLOEXEC | (ACreate ? O_CREAT : 0);
    int Handle;
    // An open interrupted by a signal is simply retried.
    do {
        Handle = open(AFileName.c_str(), Flags, ARights);
    } while (Handle < 0 && errno == EINTR);
    if (Handle < 0) return -1;
    struct stat Info {};
    // A failing fstat is reported as EISDIR as well, so the caller sees one error for any path it
    // cannot use as a file.
    if (fstat(Handle, &Info) != 0 || S_ISDIR(Info.st_mode)) {
        close(Handle);
        errno = EISDIR;
        return -1;
    }
    // Whether the descriptor can read decides the kind of lock HoldLockRegion takes.
    const bool CanRead = (AAccessFlags & O_ACCMODE) != O_WRONLY;
    if (!ApplySharing(Handle, CanRead, ARequest)) {
        close(Handle);
        errno = EBUSY;
        return -1;
    }
    // Truncation waits until the sharing check has passed. Only regular files are emptied, so a
    // device opened in create mode is left as it is. On failure errno is left as ftruncate set it.
    if (ACreate && S_ISREG(Info.st_mode) && ftruncate(Handle, 0) != 0) {
        close(Handle);
        return -1;
    }
    return Handle;
}

constexpr mode_t kDefaultRights = 0666;

// The creator holds all four regions, so every later opener through this unit is refused. Any
// opener already holding lrReading or lrWriting, as every FileOpen caller does, makes the creation
// fail with EBUSY.
int CreateAnew(const std::string& AFileName, mode_t ARights) {
    TShareRequest Request;
    Request.Reads = Request.Writes = Request.DeniesRead = Request.DeniesWrite = true;
    return OpenShared(AFileName, O_RDWR, true, ARights, Request);
}

bool IsCreateMode(uint16_t AMode) {
    // All bits of fmCreate must be set; a mode sharing only some of them opens an existing file.
    return (AMode & fmCreate) == fmCreate;
}

// ---------------------------------------------------------------------------------------------
// Collation

// The user's locale from the environment, made once for the process; "C" when the
// environment names a locale that is not installed.
locale_t UserLocale() {
    // The static is initialised once, and concurrent first calls wait for it. If both newlocale
    // calls fail, the null locale_t is returned and callers fall back to strcmp and std::tolower.
    static const locale_t Locale = [] {
        locale_t L = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", locale_t{});
        if (L == locale_t{}) L = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "C", locale_t{});
        return L;
    }();
    return Locale;
}

// strcoll stops at a zero byte, so strings are collated piece by piece between zero bytes.
int CollateBytes(const std::string& S1, const std::string& S2, locale_t ALocale) {
    // c_str supplies a terminator, so a piece that starts on a zero byte reads as empty. Example:
    // "a\0b" against "a\0c" first compares "a" with "a", then steps past both zeros and compares
    // "b" with "c", giving -1. Example: "a" against "a\0b" has equal first pieces, then only the
    // first string has ended, so it sorts first (-1).
    size_t I1 = 0, I2 = 0;
    for (;;) {
        const char* P1 = S1.c_str() + I1;
        const char* P2 = S2.c_str() + I2;
        int R = ALocale != locale_t{} ? strcoll_l(P1, P2, ALocale) : std::strcmp(P1, P2);
        if (R != 0) return R < 0 ? -1 : 1;
        I1 += std::strlen(P1);
        I2 += std::strlen(P2);
        const bool End1 = I1 >= S1.size(), End2 = I2 >= S2.size();
        if (End1 || End2) return End1 == End2 ? 0 : (End1 ? -1 : 1);
        ++I1;
        ++I2;
    }
}

// Each byte is lowered on its own, so the result has the same length as S.
std::string FoldCase(const std::string& S, locale_t ALocale) {
    std::string Result(S);
    for (char& C : Result) {
        const int Folded = ALocale != locale_t{} ? tolower_l(static_cast<unsigned char>(C), ALocale)
                                                 : std::tolower(static_cast<unsigned char>(C));
        C = static_cast<char>(Folded);
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Integer helpers

constexpr size_t kFlagPageSize = 65536;

// The flag of a non-negative number in a page table, making its page when asked to.
uint8_t* FlagOf(std::vector<std::vector<uint8_t>>& APages, int ANumber, uint8_t AFill) {
    // Flags are kept in pages of 65536, and a page is allocated only when first touched, filled
    // with AFill. Example: 70000 lies on page 1 at slot 4464. ANumber must not be negative; the
    // callers check this.
    const auto Page = static_cast<size_t>(ANumber) / kFlagPageSize;
    if (APages.size() <= Page) APages.resize(Page + 1);
    if (APages[Page].empty()) APages[Page].assign(kFlagPageSize, AFill);
    return &APages[Page][static_cast<size_t>(ANumber) % kFlagPageSize];
}

} // namespace

// ---------------------------------------------------------------------------------------------
// UTF-16 and UTF-8

std::string UTF16ToUTF8(const std::u16string& AText) {
    // Every page's text goes through here. A first pass bounds the output (one byte per unit,
    // one more from U+0080, another from U+0800; a surrogate pair's four bytes stay within its
    // two units' six), so room is made once and only as much as the text can need: for the
    // usual ASCII text that is one byte per unit, not three. The bytes are then written
    // through a pointer, runs of ASCII units eight or four at a time.
    const size_t N = AText.size();
    const char16_t* S = AText.data();
    // The bound starts at one byte per unit, and each test below adds the extra bytes.
    size_t Bound = N;
    size_t B = 0;
#if defined(__SSE2__)
    // Eight units at a time where the machine can: a unit below U+0080 (U+0800) has no bit
    // set under the mask 0xFF80 (0xF800).
    const __m128i Above7F = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i Above7FF = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i Zero = _mm_setzero_si128();
    while (B + 8 <= N) {
        // Each lane counts the units below U+0080 and below U+0800 it has seen (a comparison
        // gives -1 where it holds), emptied into Bound before a lane could overflow.
        __m128i Count = Zero;
        const size_t Start = B;
        // A batch holds at most 8192 blocks of eight units. A lane gains at most 2 per block, so
        // it reaches at most 16384 and never wraps its 16 bits before being emptied.
        const size_t Stop = B + std::min<size_t>((N - B) / 8, 8192) * 8;
        for (; B < Stop; B += 8) {
            const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + B));
            Count = _mm_sub_epi16(Count, _mm_cmpeq_epi16(_mm_and_si128(V, Above7F), Zero));
            Count = _mm_sub_epi16(Count, _mm_cmpeq_epi16(_mm_and_si128(V, Above7FF), Zero));
        }
        alignas(16) uint16_t Lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(Lanes), Count);
        size_t Below = 0;
        // Below counts the tests that held across the whole batch, summed over all eight lanes.
        for (const uint16_t L : Lanes) Below += L;
        // Two tests per unit; each that failed is a byte more.
        Bound += 2 * (Stop - Start) - Below;
    }
#endif
    // The scalar tail handles the last units, and every unit on machines without SSE2.
    for (; B < N; ++B) Bound += (S[B] >= 0x80) + (S[B] >= 0x800);
    std::string Result;
    // The buffer is sized to the bound and cut down to the bytes actually written at the end.
    Result.resize(Bound);
    char* W = Result.data();
    size_t I = 0;
    for (;;) {
#if defined(__SSE2__)
        // Eight units below U+0080 become their eight low bytes at once.
        while (I + 8 <= N) {
            const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I));
            // A movemask of 0xFFFF means all sixteen bytes, that is all eight units, passed the
            // test.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(V, Above7F), Zero)) != 0xFFFF)
                break;
            // packus saturates to 0..255, which leaves values below 0x80 unchanged. storel writes
            // only the low eight bytes, and these fit because each unit adds at least one byte to
            // the bound.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(W), _mm_packus_epi16(V, V));
            W += 8;
            I += 8;
        }
#endif
        // Four units that are all below U+0080 have no bit set above the low seven of each.
        while (I + 4 <= N) {
            uint64_t Block;
            std::memcpy(&Block, S + I, sizeof Block);
            // The mask repeats 0xFF80 in every 16-bit lane, so the test holds whatever the byte
            // order of the copy.
            if (Block & 0xFF80FF80FF80FF80ull) break;
            W[0] = static_cast<char>(S[I]);
            W[1] = static_cast<char>(S[I + 1]);
            W[2] = static_cast<char>(S[I + 2]);
            W[3] = static_cast<char>(S[I + 3]);
            W += 4;
            I += 4;
        }
        if (I >= N) break;
        uint32_t C = S[I];
        if (C < 0x80) {
            *W++ = static_cast<char>(C);
            ++I;
            continue;
        }
        // A high surrogate followed by a low one is combined into one code point. Example: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes.
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < N && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
            C = 0x10000 + ((C - 0xD800) << 10) + (static_cast<uint32_t>(S[I + 1]) - 0xDC00);
            ++I;
        } else if (C >= 0xD800 && C <= 0xDFFF) {
            C = 0xFFFD;
        }
        ++I;
        if (C < 0x800) {
            *W++ = static_cast<char>(0xC0 | (C >> 6));
            *W++ = static_cast<char>(0x80 | (C & 0x3F));
        } else if (C < 0x10000) {
            *W++ = static_cast<char>(0xE0 | (C >> 12));
            *W++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            *W++ = static_cast<char>(0x80 | (C & 0x3F));
        } else {
            *W++ = static_cast<char>(0xF0 | (C >> 18));
            *W++ = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
            *W++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            *W++ = static_cast<char>(0x80 | (C & 0x3F));
        }
    }
    // Surrogate pairs use four of their six bounded bytes, so the result shrinks here.
    Result.resize(static_cast<size_t>(W - Result.data()));
    return Result;
}

std::u16string UTF8ToUTF16(const std::string& Text, bool* Valid) {
    std::u16string Out;
    // A UTF-8 byte never yields more than one UTF-16 unit, so this reservation is enough.
    Out.reserve(Text.size());
    bool Ok = true;
    size_t I = 0;
    const size_t N = Text.size();
    auto Byte = [&](size_t K) { return static_cast<unsigned char>(Text[K]); };
    while (I < N) {
        const unsigned char B0 = Byte(I);
        char32_t C = 0;
        size_t Len = 0;
        char32_t Min = 0;
        // Any other lead byte (C0, C1, F5 to FF, or a lone continuation byte) leaves Len at 0 and
        // is rejected below.
        if (B0 < 0x80) {
            C = B0;
            Len = 1;
        } else if (B0 >= 0xC2 && B0 <= 0xDF) {
            C = B0 & 0x1F;
            Len = 2;
            Min = 0x80;
        } else if (B0 >= 0xE0 && B0 <= 0xEF) {
            C = B0 & 0x0F;
            Len = 3;
            Min = 0x800;
        } else if (B0 >= 0xF0 && B0 <= 0xF4) {
            C = B0 & 0x07;
            Len = 4;
            Min = 0x10000;
        }
        // A sequence cut off by the end of the text is invalid.
        bool Good = Len > 0 && I + Len <= N;
        for (size_t K = 1; Good && K < Len; ++K) {
            const unsigned char B = Byte(I + K);
            if ((B & 0xC0) != 0x80) Good = false;
            C = (C << 6) | (B & 0x3F);
        }
        // Overlong forms, values above U+10FFFF and encoded surrogates are refused. Example: E0 80
        // 80 decodes to 0, which is below 0x800. It becomes three U+FFFD, one for each byte,
        // because each byte is retried on its own.
        if (Good && (C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))) Good = false;
        if (!Good) {
            // Skip one byte only, so the next valid sequence is still found.
            Ok = false;
            Out += char16_t(0xFFFD);
            ++I;
            continue;
        }
        // Code points above the BMP are split into a high and a low surrogate.
        if (C >= 0x10000) {
            C -= 0x10000;
            Out += static_cast<char16_t>(0xD800 + (C >> 10));
            Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
        } else {
            Out += static_cast<char16_t>(C);
        }
        I += Len;
    }
    // Valid is optional; when given, it is false if any byte was replaced.
    if (Valid) *Valid = Ok;
    return Out;
}

// ---------------------------------------------------------------------------------------------
// TBVDStream

int64_t TBVDStream::Size() {
    // The size is found by seeking to the end and restoring the position. It is only correct if
    // Seek returns the resulting position.
    const int64_t Current = Seek(0, soCurrent);
    const int64_t Result = Seek(0, soEnd);
    Seek(Current, soBeginning);
    return Result;
}

std::string TBVDStream::ReadString(int64_t ACount) {
    std::string Result;
    if (ACount <= 0) return Result;
    // The request is clamped to what is left after the position, and the second resize trims the
    // string to the count Read actually returned.
    const int64_t Left = Size() - Position();
    Result.resize(static_cast<size_t>(std::max<int64_t>(0, std::min(ACount, Left))));
    Result.resize(static_cast<size_t>(Read(Result.data(), static_cast<int64_t>(Result.size()))));
    return Result;
}

int64_t TBVDStream::WriteString(const std::string& AData) {
    return Write(AData.data(), static_cast<int64_t>(AData.size()));
}

int64_t TBVDStream::CopyFrom(TBVDStream& ASource, int64_t ACount) {
    // A count of zero or less copies the whole source from its start.
    if (ACount <= 0) {
        ASource.SetPosition(0);
        ACount = ASource.Size();
    }
    constexpr int64_t kChunk = 65536;
    std::string Chunk(static_cast<size_t>(kChunk), '\0');
    int64_t Copied = 0;
    while (Copied < ACount) {
        const int64_t Wanted = std::min(kChunk, ACount - Copied);
        const int64_t Got = ASource.Read(Chunk.data(), Wanted);
        if (Got <= 0) break;
        const int64_t Put = Write(Chunk.data(), Got);
        Copied += Put;
        // Copying stops at the first short read or short write. The result counts the bytes
        // written, not the bytes read.
        if (Put < Got || Got < Wanted) break;
    }
    return Copied;
}

// ---------------------------------------------------------------------------------------------
// TBVDMemoryStream

int64_t TBVDMemoryStream::Read(void* ABuffer, int64_t ACount) {
    const auto Size = static_cast<int64_t>(FData.size());
    // The position may lie past the end after a Seek; reading there gives 0.
    if (ACount <= 0 || FPosition >= Size) return 0;
    const int64_t Count = std::min(ACount, Size - FPosition);
    std::memcpy(ABuffer, FData.data() + FPosition, static_cast<size_t>(Count));
    FPosition += Count;
    return Count;
}

int64_t TBVDMemoryStream::Write(const void* ABuffer, int64_t ACount) {
    if (ACount <= 0) return 0;
    const int64_t End = FPosition + ACount;
    // Writing past the end grows the data, and resize zero-fills any gap. Example: at position 10
    // of 4 bytes, writing 2 bytes gives 12 bytes, with 4..9 set to zero.
    if (End > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(End));
    std::memcpy(FData.data() + FPosition, ABuffer, static_cast<size_t>(ACount));
    FPosition = End;
    return ACount;
}

int64_t TBVDMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
    int64_t Target = AOffset;
    if (AOrigin == soCurrent) Target += FPosition;
    if (AOrigin == soEnd) Target += static_cast<int64_t>(FData.size());
    // Positions past the end are accepted. A negative target returns -1 and leaves the position as
    // it was.
    if (Target < 0) return -1;
    FPosition = Target;
    return FPosition;
}

void TBVDMemoryStream::SetSize(int64_t ANewSize) {
    if (ANewSize < 0) throw EStreamError("Invalid stream size");
    FData.resize(static_cast<size_t>(ANewSize));
    // Shrinking the stream pulls the position back to the new end.
    FPosition = std::min(FPosition, ANewSize);
}

void TBVDMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

// ---------------------------------------------------------------------------------------------
// File operations

int FileCreate(const std::u16string& AFileName) {
    return FileCreate(UTF16ToUTF8(AFileName));
}

int FileCreate(const std::string& AFileName) {
    return CreateAnew(AFileName, kDefaultRights);
}

int FileCreate(const std::string& AFileName, uint32_t ARights) {
    return CreateAnew(AFileName, static_cast<mode_t>(ARights));
}

int FileOpen(const std::u16string& AFileName, uint16_t AMode) {
    return FileOpen(UTF16ToUTF8(AFileName), AMode);
}

int FileOpen(const std::string& AFileName, uint16_t AMode) {
    // The low two bits choose the access: 0 read, 1 write, 2 both. Bits 4 to 7 choose the sharing:
    // 0 or 1 deny both, 2 denies writing, 3 denies reading, 4 denies neither. Example: mode 0x20
    // opens read-only and refuses writers.
    static constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    const unsigned Access = AMode & 3u;
    const unsigned Sharing = (AMode >> 4) & 0xFu;
    if (Access > 2 || Sharing > 4) {
        errno = EINVAL;
        return -1;
    }
    TShareRequest Request;
    Request.Reads = Access != 1;
    Request.Writes = Access != 0;
    Request.DeniesRead = Sharing <= 1 || Sharing == 3;
    Request.DeniesWrite = Sharing <= 2;
    return OpenShared(AFileName, kAccessFlags[Access], false, 0, Request);
}

void FileClose(int AHandle) {
    // Negative handles, such as a failed open's -1, are ignored.
    if (AHandle >= 0) close(AHandle);
}

bool FileExists(const std::u16string& AFileName) {
    return FileExists(UTF16ToUTF8(AFileName));
}

bool FileExists(const std::string& AFileName) {
    struct stat Info {};
    // A directory does not count as a file.
    return UsablePath(AFileName) && stat(AFileName.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

bool DirectoryExists(const std::u16string& ADirectory) {
    return DirectoryExists(UTF16ToUTF8(ADirectory));
}

bool DirectoryExists(const std::string& ADirectory) {
    struct stat Info {};
    return UsablePath(ADirectory) && stat(ADirectory.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// ---------------------------------------------------------------------------------------------
// TBrevadocWideFileStream

TBrevadocWideFileStream::TBrevadocWideFileStream(const std::u16string& AFileName, uint16_t AMode)
    : TBrevadocWideFileStream(UTF16ToUTF8(AFileName), AMode, kDefaultRights) {}

TBrevadocWideFileStream::TBrevadocWideFileStream(const std::u16string& AFileName, uint16_t AMode,
                                                 uint32_t ARights)
    : TBrevadocWideFileStream(UTF16ToUTF8(AFileName), AMode, ARights) {}

TBrevadocWideFileStream::TBrevadocWideFileStream(const std::string& AFileName, uint16_t AMode)
    : TBrevadocWideFileStream(AFileName, AMode, kDefaultRights) {}

TBrevadocWideFileStream::TBrevadocWideFileStream(const std::string& AFileName, uint16_t AMode,
                                                 uint32_t ARights) {
    // Both paths end in OpenShared, so a busy file throws here just as a missing one does.
    FHandle = IsCreateMode(AMode) ? FileCreate(AFileName, ARights) : FileOpen(AFileName, AMode);
    if (FHandle < 0) throw EFCreateError();
    // lseek fails on a pipe or terminal, so such a handle uses plain read and write. A seekable
    // one uses pread and pwrite at FPosition, which leaves the descriptor's own offset untouched;
    // the stream's position lives only in FPosition.
    const off_t Start = lseek(FHandle, 0, SEEK_CUR);
    FSeekable = Start >= 0;
    if (FSeekable) FPosition = Start;
}

TBrevadocWideFileStream::~TBrevadocWideFileStream() {
    FileClose(FHandle);
}

int64_t TBrevadocWideFileStream::Read(void* ABuffer, int64_t ACount) {
    if (FHandle < 0 || ACount <= 0) return 0;
    auto* Target = static_cast<char*>(ABuffer);
    int64_t Done = 0;
    // The loop repeats until the count is done, the end of the file is reached or an error other
    // than EINTR occurs. The result may be short.
    while (Done < ACount) {
        const auto Want = static_cast<size_t>(ACount - Done);
        const ssize_t Got =
            FSeekable ? pread(FHandle, Target + Done, Want, static_cast<off_t>(FPosition + Done))
                      : read(FHandle, Target + Done, Want);
        if (Got < 0 && errno == EINTR) continue;
        if (Got <= 0) break;
        Done += Got;
    }
    if (FSeekable) FPosition += Done;
    return Done;
}

int64_t TBrevadocWideFileStream::Write(const void* ABuffer, int64_t ACount) {
    if (FHandle < 0 || ACount <= 0) return 0;
    const auto* Source = static_cast<const char*>(ABuffer);
    int64_t Done = 0;
    while (Done < ACount) {
        const auto Want = static_cast<size_t>(ACount - Done);
        const ssize_t Put =
            FSeekable ? pwrite(FHandle, Source + Done, Want, static_cast<off_t>(FPosition + Done))
                      : write(FHandle, Source + Done, Want);
        if (Put < 0 && errno == EINTR) continue;
        if (Put <= 0) break;
        Done += Put;
    }
    if (FSeekable) FPosition += Done;
    return Done;
}

int64_t TBrevadocWideFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
    if (!FSeekable) {
        const int Whence = AOrigin == soBeginning ? SEEK_SET
                           : AOrigin == soCurrent ? SEEK_CUR
                                                  : SEEK_END;
        // Without a tracked position, the request and its result are passed to lseek as they
        // stand.
        return lseek(FHandle, static_cast<off_t>(AOffset), Whence);
    }
    int64_t Base = 0;
    if (AOrigin == soCurrent) {
        Base = FPosition;
    } else if (AOrigin == soEnd) {
        // Size is -1 when fstat fails, and the seek then fails too.
        Base = Size();
        if (Base < 0) return -1;
    }
    // Refused as the system refuses it: before the start, or past what an offset can hold.
    int64_t Target = 0;
    // Targets past the end of the file are accepted, as lseek accepts them.
    if (__builtin_add_overflow(Base, AOffset, &Target) || Target < 0) {
        errno = EINVAL;
        return -1;
    }
    FPosition = Target;
    return Target;
}

void TBrevadocWideFileStream::SetSize(int64_t ANewSize) {
    // The position moves to the new size first. ftruncate then cuts or extends the file, with zero
    // bytes for extension.
    if (Seek(ANewSize, soBeginning) < 0 || ftruncate(FHandle, static_cast<off_t>(ANewSize)) != 0)
        throw EStreamError(std::string("Cannot set the file size: ") + std::strerror(errno));
}

int64_t TBrevadocWideFileStream::Size() {
    struct stat Info {};
    // fstat gives the file's length whatever the position is.
    if (fstat(FHandle, &Info) != 0) return -1;
    return Info.st_size;
}

// ---------------------------------------------------------------------------------------------
// TBrevadocStringList

int TBrevadocStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
    // Without case sensitivity, lowered copies of both strings are made on every comparison,
    // including each step of Find and Sort.
    const locale_t Locale = UserLocale();
    if (FCaseSensitive) return CollateBytes(S1, S2, Locale);
    return CollateBytes(FoldCase(S1, Locale), FoldCase(S2, Locale), Locale);
}

void TBrevadocStringList::Grow() {
    // Capacity grows in steps of 4 up to 8, then 16 up to 64, then a quarter: 0, 4, 8, 12, 28, 44,
    // 60, 76, 95.
    const int Delta = FCapacity > 64 ? FCapacity / 4 : FCapacity > 8 ? 16 : 4;
    SetCapacity(FCapacity + Delta);
}

void TBrevadocStringList::SetCapacity(int ANewCapacity) {
    // A capacity below the count is ignored. Growing reserves the space; shrinking only asks the
    // vector to release spare space.
    if (ANewCapacity < FCount) return;
    FCapacity = ANewCapacity;
    if (static_cast<size_t>(ANewCapacity) > FList.capacity())
        FList.reserve(static_cast<size_t>(ANewCapacity));
    else
        FList.shrink_to_fit();
}

// Index must lie within 0..FCount; the public callers check this or pass a position from Find.
void TBrevadocStringList::InsertItem(int Index, const std::string& S, void* AObject) {
    if (FCount == FCapacity) Grow();
    FList.insert(FList.begin() + Index, TBrevadocStringItem{S, AObject});
    ++FCount;
}

int TBrevadocStringList::Add(const std::string& S) {
    return AddObject(S, nullptr);
}

int TBrevadocStringList::AddObject(const std::string& S, void* AObject) {
    // An unsorted list appends at FCount. A sorted list takes its position from Find. Under
    // dupIgnore an equal string returns its index without adding; otherwise the new string is
    // inserted before the equal one Find reported.
    int Result = FCount;
    if (FSorted && Find(S, Result) && FDuplicates == dupIgnore) return Result;
    InsertItem(Result, S, AObject);
    return Result;
}

void TBrevadocStringList::Insert(int Index, const std::string& S) {
    InsertObject(Index, S, nullptr);
}

void TBrevadocStringList::InsertObject(int Index, const std::string& S, void* AObject) {
    // The position is taken as given, even on a sorted list.
    if (Index < 0 || Index > FCount) return;
    InsertItem(Index, S, AObject);
}

void TBrevadocStringList::Delete(int Index) {
    if (Index < 0 || Index >= FCount) return;
    FList.erase(FList.begin() + Index);
    --FCount;
}

void TBrevadocStringList::Clear() {
    FList.clear();
    FCount = 0;
    SetCapacity(0);
}

void TBrevadocStringList::AddStrings(const TBrevadocStringList& AStrings) {
    // Copy first: AStrings may be this very list.
    const std::vector<TBrevadocStringItem> Items(AStrings.FList);
    // On a sorted list each string goes through AddObject's duplicate rules.
    for (const auto& Item : Items) AddObject(Item.FString, Item.FObject);
}

std::string TBrevadocStringList::Strings(int Index) const {
    if (Index < 0 || Index >= FCount) return {};
    return FList[static_cast<size_t>(Index)].FString;
}

void* TBrevadocStringList::Objects(int Index) const {
    if (Index < 0 || Index >= FCount) return nullptr;
    return FList[static_cast<size_t>(Index)].FObject;
}

void TBrevadocStringList::SetStrings(int Index, const std::string& S) {
    if (Index < 0 || Index >= FCount) return;
    FList[static_cast<size_t>(Index)].FString = S;
}

void TBrevadocStringList::SetObjects(int Index, void* AObject) {
    if (Index < 0 || Index >= FCount) return;
    FList[static_cast<size_t>(Index)].FObject = AObject;
}

int TBrevadocStringList::IndexOf(const std::string& S) const {
    if (FSorted) {
        int Index = 0;
        return Find(S, Index) ? Index : -1;
    }
    for (int I = 0; I < FCount; ++I) {
        if (CompareStrings(FList[static_cast<size_t>(I)].FString, S) == 0) return I;
    }
    return -1;
}

int TBrevadocStringList::IndexOfObject(const void* AObject) const {
    for (int I = 0; I < FCount; ++I) {
        if (FList[static_cast<size_t>(I)].FObject == AObject) return I;
    }
    return -1;
}

int TBrevadocStringList::IndexOfName(const std::string& Name) const {
    // A string's name is the text before its first '='. Strings without one are skipped, and the
    // search is linear even on a sorted list.
    for (int I = 0; I < FCount; ++I) {
        const std::string& S = FList[static_cast<size_t>(I)].FString;
        const size_t Equals = S.find('=');
        if (Equals != std::string::npos && CompareStrings(S.substr(0, Equals), Name) == 0) return I;
    }
    return -1;
}

std::string TBrevadocStringList::Values(const std::string& Name) const {
    const int Index = IndexOfName(Name);
    if (Index < 0) return {};
    const std::string& S = FList[static_cast<size_t>(Index)].FString;
    // IndexOfName only matches strings that hold '=', so find cannot return npos here.
    return S.substr(S.find('=') + 1);
}

// This is a binary search in CompareStrings order, which holds only after Sort or SetSorted. If S
// is not found, Index is where it would be inserted. Example: searching "b" in "a","c" ends with L
// = 1, returning false and Index 1.
bool TBrevadocStringList::Find(const std::string& S, int& Index) const {
    bool Result = false;
    int L = 0;
    int H = FCount - 1;
    while (L <= H) {
        const int I = L + (H - L) / 2;
        const int C = CompareStrings(FList[static_cast<size_t>(I)].FString, S);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0) {
                Result = true;
                // Only an accepting list needs the leftmost of several equal strings.
                if (FDuplicates != dupAccept) L = I;
            }
        }
    }
    Index = L;
    return Result;
}

void TBrevadocStringList::Sort() {
    // The sort is stable, so equal strings keep their order. It uses the same comparison as Find.
    std::stable_sort(FList.begin(), FList.end(),
                     [this](const TBrevadocStringItem& A, const TBrevadocStringItem& B) {
                         return CompareStrings(A.FString, B.FString) < 0;
                     });
}

void TBrevadocStringList::SetSorted(bool AValue) {
    // The list is sorted only when it turns sorted; clearing the flag leaves the order as it is.
    if (AValue && !FSorted) Sort();
    FSorted = AValue;
}

std::string TBrevadocStringList::Text() const {
    std::string Result;
    for (const auto& Item : FList) {
        Result += Item.FString;
        // Every line, the last included, ends in CR LF, and an empty list gives empty text.
        Result += "\r\n";
    }
    return Result;
}

void TBrevadocStringList::SetText(const std::string& AValue) {
    // Lines break at CR, LF, CR LF or a zero byte, and a separator at the very end adds no line.
    // Example: "a\r\nb" gives "a","b", and "a\r\n" gives "a". LF followed by CR counts as two
    // breaks. An empty text gives one empty line, not none.
    Clear();
    size_t P = 0;
    do {
        const size_t Start = P;
        while (P < AValue.size() && AValue[P] != '\r' && AValue[P] != '\n' && AValue[P] != '\0')
            ++P;
        Add(AValue.substr(Start, P - Start));
        if (P < AValue.size() && AValue[P] == '\0') {
            ++P;
        } else {
            if (P < AValue.size() && AValue[P] == '\r') ++P;
            if (P < AValue.size() && AValue[P] == '\n') ++P;
        }
    } while (P < AValue.size());
}

void TBrevadocStringList::SaveToStream(TBVDStream& AStream) const {
    AStream.WriteString(Text());
}

void TBrevadocStringList::SaveToFile(const std::u16string& AFileName) const {
    // fmCreate goes through CreateAnew, so this throws when another opener through this unit holds
    // the file. The file is closed when Stream is destroyed.
    TBrevadocWideFileStream Stream(AFileName, fmCreate);
    SaveToStream(Stream);
}

void TBrevadocStringList::SaveToFile(const std::string& AFileName) const {
    TBrevadocWideFileStream Stream(AFileName, fmCreate);
    SaveToStream(Stream);
}

// ---------------------------------------------------------------------------------------------
// TBVDSortedInt64List

void TBVDSortedInt64List::Add(int64_t Value) {
    // Storage grows to 1000 slots and then doubles. Only the first FValueCount slots hold values;
    // the rest are spare.
    if (static_cast<size_t>(FValueCount) == FValues.size())
        FValues.resize(std::max<size_t>(1000, FValues.size() * 2));
    FValues[static_cast<size_t>(FValueCount++)] = Value;
}

void TBVDSortedInt64List::Sort() {
    // The offsets of a cross-reference table mostly come in file order already; checking
    // that costs one pass, sorting them anyway a good part of opening a large file.
    const auto First = FValues.begin();
    const auto Last = First + FValueCount;
    // Only the used slots are checked, so spare slots do not break the order.
    if (std::is_sorted(First, Last)) return;
    // The spare slots are dropped so that the sort sees only added values.
    FValues.resize(static_cast<size_t>(FValueCount));
    // The sign bit flipped, unsigned order is signed order.
    RadixSortStable(FValues,
                    [](int64_t V) { return static_cast<uint64_t>(V) ^ (uint64_t(1) << 63); });
}

int64_t TBVDSortedInt64List::GetNextNum(int64_t Value) const {
    // This returns the smallest value above Value, or the largest value when none is above it, and
    // needs Sort first. Example: for 10, 20, 30, asking 15 gives 20, 20 gives 30, and 35 gives 30.
    // An empty list gives 0.
    if (FValueCount == 0) return 0;
    const auto First = FValues.begin();
    const auto Last = First + FValueCount;
    const auto Next = std::upper_bound(First, Last, Value);
    return Next == Last ? *(Last - 1) : *Next;
}

int64_t TBVDSortedInt64List::Values(int Index) const {
    if (Index < 0 || Index >= FValueCount) return 0;
    return FValues[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------------------------
// TBVDSortedUniqueIntegerList

uint8_t* TBVDSortedUniqueIntegerList::Flag(int Number) {
    // Pages start filled with 1, meaning absent, and 0 marks a member. Contains also makes the
    // page it looks at. Negative numbers are never members.
    if (Number < 0) return nullptr;
    return FlagOf(FList, Number, 1);
}

bool TBVDSortedUniqueIntegerList::AddUnique(int New) {
    uint8_t* F = Flag(New);
    // True only the first time a number is added; a repeat or a negative number gives false.
    if (F == nullptr || *F == 0) return false;
    *F = 0;
    return true;
}

bool TBVDSortedUniqueIntegerList::Contains(int Number) {
    const uint8_t* F = Flag(Number);
    return F != nullptr && *F == 0;
}

// ---------------------------------------------------------------------------------------------
// TBrevadocIntegerList

int TBrevadocIntegerList::Add(int Value) {
    FItems.push_back(Value);
    // The value is appended, so its index is the new count minus one.
    return Count() - 1;
}

void TBrevadocIntegerList::Insert(int Index, int Item) {
    if (Index < 0 || Index > Count()) return;
    FItems.insert(FItems.begin() + Index, Item);
}

void TBrevadocIntegerList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
}

int TBrevadocIntegerList::IndexOf(int Value) const {
    const auto It = std::find(FItems.begin(), FItems.end(), Value);
    return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

void TBrevadocIntegerList::SortList() {
    std::sort(FItems.begin(), FItems.end());
}

void TBrevadocIntegerList::SortListReverse() {
    std::sort(FItems.begin(), FItems.end(), [](int A, int B) { return A > B; });
}

int TBrevadocIntegerList::Items(int Index) const {
    if (Index < 0 || Index >= Count()) return 0;
    return FItems[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------------------------
// TBrevadocIntegerList2

void TBrevadocIntegerList2::Add(int Value) {
    // Values are kept in the order added, duplicates included. Each non-negative value also sets
    // its presence flag, 1 on a page filled with 0.
    if (static_cast<size_t>(FValueCount) == FValues.size())
        FValues.resize(std::max<size_t>(1000, FValues.size() * 2));
    FValues[static_cast<size_t>(FValueCount++)] = Value;
    if (Value >= 0) *FlagOf(FContains, Value, 0) = 1;
}

bool TBrevadocIntegerList2::Contains(int Value) const {
    if (Value < 0) return false;
    // Unlike FlagOf, this lookup makes no page, so it can stay const. A number on a page never
    // touched is absent.
    const auto Page = static_cast<size_t>(Value) / kFlagPageSize;
    return Page < FContains.size() && !FContains[Page].empty() &&
           FContains[Page][static_cast<size_t>(Value) % kFlagPageSize] == 1;
}

int TBrevadocIntegerList2::GetValue(int Index) const {
    if (Index < 0 || Index >= FValueCount) return 0;
    return FValues[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------------------------
// TBVDIntegerPairList

void TBVDIntegerPairList::Add(int Key, int Value) {
    // Keys and values are kept in parallel arrays of equal size, grown together from 1000 slots by
    // doubling.
    if (static_cast<size_t>(FPairCount) == FKeys.size()) {
        const size_t NewSize = std::max<size_t>(1000, FKeys.size() * 2);
        FKeys.resize(NewSize);
        FValues.resize(NewSize);
    }
    FKeys[static_cast<size_t>(FPairCount)] = Key;
    FValues[static_cast<size_t>(FPairCount)] = Value;
    ++FPairCount;
}

void TBVDIntegerPairList::Sort() {
    // Stable, so that of several pairs with one key the first added is the one found.
    const auto Count = static_cast<size_t>(FPairCount);
    std::vector<std::pair<int, int>> Pairs(Count);
    // Both arrays are copied out as pairs so they move together; only the used slots take part.
    for (size_t I = 0; I < Count; ++I) Pairs[I] = {FKeys[I], FValues[I]};
    std::stable_sort(Pairs.begin(), Pairs.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    for (size_t I = 0; I < Count; ++I) {
        FKeys[I] = Pairs[I].first;
        FValues[I] = Pairs[I].second;
    }
}

int TBVDIntegerPairList::GetValue(int Key) const {
    const auto First = FKeys.begin();
    const auto Last = First + FPairCount;
    // This needs Sort first. Because that sort is stable, lower_bound finds the first pair added
    // with the key. A missing key gives 0, which cannot be told apart from a stored 0.
    const auto It = std::lower_bound(First, Last, Key);
    if (It == Last || *It != Key) return 0;
    return FValues[static_cast<size_t>(It - First)];
}

} // namespace Orvane
