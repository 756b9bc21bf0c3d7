#include "direct/XRefReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "syntax/DecimalReader.h"
#include "syntax/Limits.h"
#include "syntax/Objects.h"

namespace Orvane {

namespace {

// Reads longer than this go straight into their destination; shorter ones (objects, section
// probes, subsection headers) go through the block cache, so that neighbours read soon after
// (a font and its encoding, a descriptor and its program) cost no second read, and a small
// object costs a block or two rather than a read of a fixed large window. Reading a 16 KiB
// window for every object of a 930-page book with 4,401 fonts copied 286 MB from a 29 MB file.
constexpr int64_t cDirectRead = 16384;
// Steps of the forward and backward searches: what they look for is usually close, so they
// start small and double up to the largest step.
constexpr int64_t cFirstSearchChunk = 1024;
constexpr int64_t cSearchChunk = 65536;
// Step by which the window over a cross-reference stream's dictionary grows.
constexpr int64_t cStreamWindowStep = 20480;
// Piece of a classic table read at a time.
constexpr int64_t cEntryChunk = 16384;

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Plain decimal text with an optional sign and nothing else around it; ADefault for
// anything else, overflow included.
int64_t StrToInt64Def(std::string_view S, int64_t ADefault) {
    int64_t V;
    return ReadDecimalInteger(S, V) ? V : ADefault;
}

// A run of digits as a non-negative 32-bit number; ADefault when empty or too large.
int64_t DigitsToInt32Def(std::string_view S, int64_t ADefault) {
    const TDecimalDigits Run = ReadDecimalDigits(S, std::numeric_limits<int32_t>::max());
    if (Run.Digits == 0 || Run.Overflow) return ADefault;
    return static_cast<int64_t>(Run.Value);
}

int32_t NumberItem(TPDFArray* A, int Index) {
    if (auto* N = PDFCast<TPDFNumeric>(A->GetItem(Index))) return N->AsInteger();
    return 0;
}

// Skips the blanks that may follow the "stream" keyword and exactly one end of line.
// Returns the offset of the data, or npos when there is no end of line; AComplete tells
// whether enough bytes were there to decide (a CR at the very end could still be CR LF).
size_t StreamDataStart(std::string_view W, size_t AfterKeyword, bool& AComplete) {
    size_t Q = AfterKeyword;
    while (Q < W.size() && (W[Q] == '\0' || W[Q] == '\t' || W[Q] == '\f' || W[Q] == ' ')) ++Q;
    AComplete = Q + 2 <= W.size();
    if (Q < W.size() && W[Q] == '\r') {
        ++Q;
        if (Q < W.size() && W[Q] == '\n') ++Q;
        return Q;
    }
    if (Q < W.size() && W[Q] == '\n') return Q + 1;
    return std::string_view::npos;
}

// The first "stream" keyword after a dictionary whose text ends at ADictEnd. A ">>" between
// the two changes nothing: it cannot overlap the keyword, so passing over it (a dictionary
// whose reported length stops short of its real end) finds this same keyword.
size_t FindStreamKeyword(std::string_view W, size_t ADictEnd) {
    return W.find("stream", std::min(ADictEnd, W.size()));
}

// Reads big-endian fields of a cross-reference stream's decoded data.
class TFieldReader {
public:
    explicit TFieldReader(std::string_view AData) : FData(AData) {}
    // Widths 1 to 8 take that many bytes; any other width takes none and gives 0.
    static int Taken(int32_t W) { return (W >= 1 && W <= 8) ? W : 0; }
    uint64_t Next(int32_t W) {
        const int N = Taken(W);
        uint64_t V = 0;
        for (int I = 0; I < N; ++I) V = (V << 8) | static_cast<uint8_t>(FData[FPos++]);
        return V;
    }
    size_t Remaining() const { return FData.size() - FPos; }

private:
    std::string_view FData;
    size_t FPos = 0;
};

// -Value, saturating: a section at the lowest offset a number can name still fails visibly.
int64_t Negated(int64_t Value) {
    return Value == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
                                                        : -Value;
}

} // namespace

int64_t PDFNumberToInt64(double Value) {
    if (std::isnan(Value)) return 0;
    if (Value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (Value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::nearbyint(Value));
}

// =============================================================================================
// TPDFBufferedInput

TPDFBufferedInput::TPDFBufferedInput(TBVDStream* AStream) : FStream(AStream) {
    PDFCheck(AStream != nullptr, "buffered input without a stream");
    FSize = std::max<int64_t>(0, FStream->Size());
    FBlockNum.fill(-1);
}

void TPDFBufferedInput::ReadDirect(int64_t APos, int64_t ACount, char* ADest) {
    int64_t Got = 0;
    if (FStream->Seek(APos, soBeginning) == APos) {
        while (Got < ACount) {
            const int64_t R = FStream->Read(ADest + Got, ACount - Got);
            if (R <= 0) break;
            Got += R;
        }
    }
    // A stream that delivers less than its size announced reads as zero bytes there, so the
    // caller always gets the length it was promised.
    if (Got < ACount) std::memset(ADest + Got, 0, static_cast<size_t>(ACount - Got));
}

void TPDFBufferedInput::SetBase(int64_t ABase) {
    // Blocks stay valid: they are kept by the stream's own positions.
    FBase = std::clamp<int64_t>(ABase, 0, FSize);
}

size_t TPDFBufferedInput::FindBlock(int64_t ABlock) const {
    for (size_t I = 0; I < cBlockCount; ++I)
        if (FBlockNum[I] == ABlock) return I;
    return cBlockCount;
}

void TPDFBufferedInput::LoadBlocks(int64_t AFirst, int64_t ALast) {
    // Room for every slot is taken at once but filled only as slots come into use: an input
    // that reads a few objects touches no more memory than it needs.
    if (FBlocks.empty()) FBlocks.reserve(static_cast<size_t>(cBlockSize) * cBlockCount);
    const int64_t Pos = AFirst * cBlockSize;
    const int64_t Count = std::min((ALast - AFirst + 1) * cBlockSize, FSize - Pos);
    FScratch.resize(static_cast<size_t>(Count));
    ReadDirect(Pos, Count, FScratch.data());
    for (int64_t B = AFirst; B <= ALast; ++B) {
        size_t Slot = FBlocks.size() / static_cast<size_t>(cBlockSize);
        if (Slot < cBlockCount)
            FBlocks.resize(FBlocks.size() + static_cast<size_t>(cBlockSize));
        else
            Slot = static_cast<size_t>(std::min_element(FBlockUse.begin(), FBlockUse.end()) -
                                       FBlockUse.begin());
        FBlockNum[Slot] = B;
        FBlockUse[Slot] = ++FClock;
        const int64_t From = (B - AFirst) * cBlockSize;
        std::memcpy(FBlocks.data() + Slot * static_cast<size_t>(cBlockSize), FScratch.data() + From,
                    static_cast<size_t>(std::min(cBlockSize, Count - From)));
    }
}

void TPDFBufferedInput::Fetch(int64_t APos, int64_t ACount, char* ADest) {
    if (ACount > cDirectRead) {
        ReadDirect(APos, ACount, ADest);
        return;
    }
    const int64_t End = APos + ACount;
    const int64_t Last = (End - 1) / cBlockSize;
    for (int64_t B = APos / cBlockSize; B <= Last;) {
        const size_t Slot = FindBlock(B);
        if (Slot == cBlockCount) {
            // The run of missing blocks from here is read at once.
            int64_t RunEnd = B;
            while (RunEnd < Last && FindBlock(RunEnd + 1) == cBlockCount) ++RunEnd;
            // A miss just past the last blocks read is someone reading on through the file
            // (pages stored one after the other): the blocks after it come in the same read.
            if (B == FNextBlock) {
                const int64_t Ahead = std::min(B + cReadAhead - 1, (FSize - 1) / cBlockSize);
                while (RunEnd < Ahead && FindBlock(RunEnd + 1) == cBlockCount) ++RunEnd;
            }
            LoadBlocks(B, RunEnd);
            FNextBlock = RunEnd + 1;
            continue;
        }
        FBlockUse[Slot] = ++FClock;
        const int64_t BlockPos = B * cBlockSize;
        const int64_t From = std::max(APos, BlockPos);
        const int64_t To = std::min(End, BlockPos + cBlockSize);
        std::memcpy(ADest + (From - APos),
                    FBlocks.data() + Slot * static_cast<size_t>(cBlockSize) + (From - BlockPos),
                    static_cast<size_t>(To - From));
        ++B;
    }
}

std::string TPDFBufferedInput::Read(int64_t APos, int64_t ACount) {
    const int64_t P = std::max<int64_t>(APos, 0);
    if (ACount <= 0 || P >= Size()) return {};
    const int64_t N = std::min(ACount, Size() - P);
    std::string Result(static_cast<size_t>(N), '\0');
    Fetch(FBase + P, N, Result.data());
    return Result;
}

int TPDFBufferedInput::ByteAt(int64_t APos) {
    if (APos < 0 || APos >= Size()) return -1;
    char C;
    Fetch(FBase + APos, 1, &C);
    return static_cast<uint8_t>(C);
}

int64_t TPDFBufferedInput::Find(std::string_view ANeedle, int64_t AFrom) {
    const int64_t Len = static_cast<int64_t>(ANeedle.size());
    int64_t Step = cFirstSearchChunk;
    for (int64_t Pos = std::max<int64_t>(AFrom, 0); Pos + Len <= Size(); Pos += Step) {
        Step = std::min(Step * 2, cSearchChunk);
        const std::string Chunk = Read(Pos, Step + Len - 1);
        const size_t F = Chunk.find(ANeedle);
        if (F != std::string::npos) return Pos + static_cast<int64_t>(F);
    }
    return -1;
}

int64_t TPDFBufferedInput::FindLast(std::string_view ANeedle, int64_t ALow, int64_t AHigh) {
    const int64_t Len = static_cast<int64_t>(ANeedle.size());
    const int64_t Low = std::max<int64_t>(ALow, 0);
    int64_t End = std::min(AHigh, Size());
    int64_t Step = cFirstSearchChunk;
    while (End - Low >= Len) {
        const int64_t Start = std::max(Low, End - Step);
        Step = std::min(Step * 2, cSearchChunk);
        const std::string Chunk = Read(Start, End - Start);
        const size_t F = Chunk.rfind(ANeedle);
        if (F != std::string::npos) return Start + static_cast<int64_t>(F);
        if (Start == Low) break;
        // Overlap by one byte less than the needle, so nothing straddling the cut is lost.
        End = Start + Len - 1;
    }
    return -1;
}

// =============================================================================================
// TPDFXRefReader

TPDFXRefReader::TPDFXRefReader(TBVDStream* Stream, int64_t Base) : FInput(Stream) {
    FInput.SetBase(Base);
}

int64_t TPDFXRefReader::FindXRefPos() {
    try {
        return LocateXRefPos();
    } catch (const std::exception&) {
        // A stream that fails while the tail is searched leaves no offset to start from.
        return 0;
    }
}

int64_t TPDFXRefReader::LocateXRefPos() {
    const int64_t Size = FInput.Size();
    if (Size <= 0) return 0;

    // The end-of-file marker. A tail whose "%%E" is cut short ("%%E", "%%EO") still counts:
    // the marker is then the last "%%E", which lies in those last bytes.
    const int64_t TailPos = std::max<int64_t>(0, Size - 10);
    const std::string Tail = FInput.Read(TailPos, 10);
    int64_t Marker;
    const size_t Cut = Tail.find("%%E");
    if (Cut != std::string::npos && Tail.compare(Cut, 5, "%%EOF") != 0)
        Marker = TailPos + static_cast<int64_t>(Tail.rfind("%%E"));
    else
        Marker = FInput.FindLast("%%EOF", 0, Size);
    if (Marker < 0) return 0;

    const int64_t StartXRef = FInput.FindLast("startxref", 0, Marker);
    if (StartXRef < 0) return 0;

    // The text between "startxref" and the marker, split into lines (CR, LF, CR LF and NUL
    // end a line, a final line break starts no further line): the last line holds the offset.
    const int64_t Begin = StartXRef + 9;
    int64_t End = Marker;
    if (End > Begin) {
        const int Last = FInput.ByteAt(End - 1);
        if (Last == '\n') {
            --End;
            if (End > Begin && FInput.ByteAt(End - 1) == '\r') --End;
        } else if (Last == '\r' || Last == 0) {
            --End;
        }
    }
    int64_t LineStart = Begin;
    for (int64_t Hi = End; Hi > Begin;) {
        const int64_t Lo = std::max(Begin, Hi - cSearchChunk);
        const std::string Chunk = FInput.Read(Lo, Hi - Lo);
        const size_t F = Chunk.find_last_of(std::string_view("\r\n\0", 3));
        if (F != std::string::npos) {
            LineStart = Lo + static_cast<int64_t>(F) + 1;
            break;
        }
        Hi = Lo;
    }

    // Trimmed, cut at its first '%', trimmed again: what is left must be a plain decimal.
    // The line is walked in pieces, so a long line never has to sit in memory whole.
    enum { stLead, stDigits, stTrail } State = stLead;
    bool Negative = false, HasSign = false;
    TDecimalDigits Number; // may run on from one piece into the next
    for (int64_t P = LineStart; P < End;) {
        const std::string Chunk = FInput.Read(P, std::min(cSearchChunk, End - P));
        if (Chunk.empty()) break;
        for (size_t I = 0; I < Chunk.size(); ++I) {
            const auto C = static_cast<uint8_t>(Chunk[I]);
            if (C == '%') goto Done;
            if (C <= ' ') {
                if (State == stDigits)
                    State = stTrail;
                else if (State == stLead && HasSign)
                    return 0;
                continue;
            }
            if (State == stTrail) return 0;
            if (State == stLead && !HasSign && (C == '-' || C == '+')) {
                HasSign = true;
                Negative = C == '-';
                continue;
            }
            if (!IsDigit(static_cast<char>(C))) return 0;
            State = stDigits;
            const size_t Before = Number.Digits;
            ContinueDecimalDigits(Number, std::string_view(Chunk).substr(I));
            if (Number.Overflow) return 0;
            I += Number.Digits - Before - 1;
        }
        P += static_cast<int64_t>(Chunk.size());
    }
Done:
    if (State == stLead) return 0;
    const auto Value = static_cast<int64_t>(Number.Value);
    return Negative ? -Value : Value;
}

bool TPDFXRefReader::ReadXRef(int64_t Start) {
    // The chain is walked with an explicit list instead of recursion, so a long chain cannot
    // exhaust the stack. A hybrid table's XRefStm stream (with everything its own Prev leads
    // to) is read before the table's Prev, and only the Prev chain decides the result.
    struct TPending {
        int64_t Pos;
        bool Counts;
    };
    FSectionsRead.clear();
    std::vector<TPending> Work{{Start, true}};
    while (!Work.empty()) {
        const TPending Item = Work.back();
        Work.pop_back();
        TSectionLinks Links;
        switch (ReadSection(Item.Pos, Links)) {
        case srFailed:
            // Nothing else is pending when a section of the Prev chain fails.
            if (Item.Counts) return false;
            continue;
        case srAlreadyRead: continue;
        case srRead: break;
        }
        if (Links.HasPrev) Work.push_back({Links.Prev, Item.Counts});
        if (Links.HasXRefStm) Work.push_back({Links.XRefStm, false});
    }
    return true;
}

TPDFXRefReader::TSectionResult TPDFXRefReader::ReadSection(int64_t Start, TSectionLinks& Links) {
    if (FOnXRefRead) FOnXRefRead(Start);

    // The offset may point a little before or after the keyword: look around it.
    const int64_t ProbePos = Start < 10 ? 0 : Start - 10;
    const std::string Probe = FInput.Read(ProbePos, 40);
    const size_t T = Probe.find("txref");
    size_t X = Probe.find("xref");
    const size_t O = Probe.find(" obj");
    constexpr size_t None = std::string::npos;
    if (T != None && X != None && X == T + 1) X = None; // the "xref" of "startxref"

    bool Table;
    int64_t Pos;
    if (X == None && O != None) {
        Table = false;
        Pos = ProbePos + static_cast<int64_t>(O) + 4;
    } else if (X != None && (O == None || O > X)) {
        Table = true;
        Pos = ProbePos + static_cast<int64_t>(X) + 4;
    } else {
        if (FOnXRefRead) FOnXRefRead(Negated(Start));
        return srFailed;
    }

    if (FSectionsRead.count(Pos)) return srAlreadyRead;
    bool Ok = false;
    if (static_cast<int64_t>(FSectionsRead.size()) < cMaxXRefSections) {
        FSectionsRead.insert(Pos);
        Ok = Table ? ReadTable(Pos, Links) : ReadStream(Pos, Links);
    }
    if (Ok) return srRead;
    if (FOnXRefRead) FOnXRefRead(Negated(Start));
    return srFailed;
}

void TPDFXRefReader::ReportItem(int64_t O, int64_t N, int64_t G, char T) {
    if (FOnXRefItem) FOnXRefItem(static_cast<int32_t>(O), N, static_cast<int32_t>(G), T);
}

bool TPDFXRefReader::ReadTable(int64_t P, TSectionLinks& Links) {
    for (;;) {
        // Subsection header: first object number and count.
        const std::string Head = FInput.Read(P, 20);
        if (Head.empty() || Head.find('%') < 3 || Head.find("trailer") != std::string::npos) break;
        size_t I = 0;
        const auto SkipOthers = [&] {
            while (I < Head.size() && !IsDigit(Head[I])) ++I;
        };
        const auto Digits = [&] {
            const size_t From = I;
            while (I < Head.size() && IsDigit(Head[I])) ++I;
            return std::string_view(Head).substr(From, I - From);
        };
        SkipOthers();
        const int64_t First = DigitsToInt32Def(Digits(), -1);
        SkipOthers();
        const int64_t Count = DigitsToInt32Def(Digits(), 0);
        SkipOthers();
        P += static_cast<int64_t>(I);
        if (First < 0 || Count <= 0) break;

        // Entries: fields at fixed columns, any run of blanks and line ends between entries.
        // They are read in pieces that follow the entries as far as they go: entries with
        // longer line ends or extra blanks are read from the file, not from whatever follows
        // a block of 20 bytes per entry, and a large table never sits in memory whole.
        // Reads stay clamped to the file; entries the file does not hold are not read.
        std::string Data;
        int64_t Base = P; // file offset of Data[0]
        size_t K = 0;     // the next entry, in Data
        bool AtEnd = false;
        const auto Ensure = [&](size_t Need) {
            while (Data.size() < Need && !AtEnd) {
                Data.erase(0, K);
                Base += static_cast<int64_t>(K);
                Need -= K;
                K = 0;
                const int64_t Want =
                    std::max<int64_t>(static_cast<int64_t>(Need - Data.size()), cEntryChunk);
                const std::string More =
                    FInput.Read(Base + static_cast<int64_t>(Data.size()), Want);
                AtEnd = static_cast<int64_t>(More.size()) < Want;
                Data += More;
            }
            return Data.size() >= Need;
        };
        for (int64_t J = 0; J < Count; ++J) {
            if (!Ensure(K + 18)) break;
            const int64_t Number = First + J;
            if (Number > std::numeric_limits<int32_t>::max()) break;
            const std::string_view D(Data);
            int64_t Offset, Gen;
            // Nearly every entry is ten and five digits: read as fixed fields, without the
            // general reading's sign and checks.
            if (!ReadFixedDigits(D.data() + K, 10, Offset) ||
                !ReadFixedDigits(D.data() + K + 11, 5, Gen)) {
                Offset = StrToInt64Def(D.substr(K, 10), 0);
                Gen = StrToInt64Def(D.substr(K + 11, 5), 0);
            }
            ReportItem(Number, Offset, Gen, D[K + 17]);
            K += 18;
            // The usual two bytes of line end, looked at without asking for more data first.
            const auto Blank = [](char C) { return C == ' ' || C == '\n' || C == '\r'; };
            if (K + 2 < Data.size() && Blank(Data[K]) && Blank(Data[K + 1]) && !Blank(Data[K + 2]))
                K += 2;
            else
                while (Ensure(K + 1) && Blank(Data[K])) ++K;
        }
        P = Base + static_cast<int64_t>(K);
    }

    // The trailer: the next "trailer" keyword, then its dictionary.
    const int64_t Found = FInput.Find("trailer", P);
    P = Found >= 0 ? Found : FInput.Size();
    std::string Text = FInput.Read(P, 2048);
    const size_t Key = Text.find("trailer");
    if (Key != std::string::npos) Text.erase(0, Key + 7);
    if (Text.find("<<") == std::string::npos || Text.find(">>") == std::string::npos) return false;
    TPDFStructure Private;
    auto* Trailer = PDFCast<TPDFDictionary>(Private.Decode(Text));
    if (!Trailer) return false;
    if (FOnXRefTrailer) FOnXRefTrailer(Trailer->Output());
    if (auto* X = PDFCast<TPDFNumeric>(Trailer->FindValueByKeyName("XRefStm", false))) {
        FHybrid = true;
        Links.HasXRefStm = true;
        Links.XRefStm = PDFNumberToInt64(X->AsDouble());
    }
    if (auto* Prev = PDFCast<TPDFNumeric>(Trailer->FindValueByKeyName("Prev", false))) {
        Links.HasPrev = true;
        Links.Prev = PDFNumberToInt64(Prev->AsDouble());
    }
    return true;
}

std::string TPDFXRefReader::ReadStreamWindow(int64_t S) {
    // The window must hold the stream's dictionary and the "stream" keyword after it. It
    // grows until it holds "<<", "/Index", "[", "]" and "stream" in this order, or reaches
    // the end of the file. Growing appends to what was read, and stops as soon as the
    // dictionary is closed and followed by its "stream" keyword: a dictionary without
    // /Index then costs a read of its own size, not of the rest of the file. The bytes
    // found are the same either way.
    static constexpr std::string_view Marks[] = {"<<", "/Index", "[", "]", "stream"};
    std::string W = FInput.Read(S, cStreamWindowStep);
    size_t Stage = 0, Resume = 0;
    size_t KeywordResume = 0;
    size_t NextTry = 0;
    for (;;) {
        if (S + static_cast<int64_t>(W.size()) >= FInput.Size()) break;

        while (Stage < std::size(Marks)) {
            const size_t F = W.find(Marks[Stage], Resume);
            if (F == std::string::npos) {
                const size_t Keep = Marks[Stage].size() - 1;
                Resume = std::max(Resume, W.size() > Keep ? W.size() - Keep : 0);
                break;
            }
            Resume = F + Marks[Stage].size();
            ++Stage;
        }
        if (Stage == std::size(Marks)) break;

        // Parsing is tried again only once the window has doubled, so a dictionary that
        // never closes costs linear time, not quadratic.
        const size_t Keyword = W.find("stream", KeywordResume);
        KeywordResume = Keyword != std::string::npos ? Keyword : (W.size() > 5 ? W.size() - 5 : 0);
        if (Keyword != std::string::npos && W.size() >= NextTry) {
            TPDFStructure Trial;
            int L = 0;
            const bool Closed = PDFIs<TPDFDictionary>(Trial.DecodeWithLength(W, L)) && L >= 2 &&
                                W.compare(static_cast<size_t>(L) - 2, 2, ">>") == 0;
            if (Closed) {
                const size_t K = FindStreamKeyword(W, static_cast<size_t>(L));
                bool Complete = false;
                if (K != std::string::npos) StreamDataStart(W, K + 6, Complete);
                if (Complete) break;
            }
            NextTry = W.size() * 2;
        }

        const std::string More = FInput.Read(S + static_cast<int64_t>(W.size()), cStreamWindowStep);
        if (More.empty()) break;
        W += More;
    }
    return W;
}

bool TPDFXRefReader::ReadStream(int64_t S, TSectionLinks& Links) {
    const std::string W = ReadStreamWindow(S);
    TPDFStructure Private;
    int L = 0;
    auto* Dict = PDFCast<TPDFDictionary>(Private.DecodeWithLength(W, L));
    if (!Dict) return false;
    auto* Type = PDFCast<TPDFName>(Dict->FindValueByKeyName("Type", false));
    auto* Size = PDFCast<TPDFNumeric>(Dict->FindValueByKeyName("Size", false));
    if (!Type || Type->Value() != "XRef" || !Size) return false;

    std::vector<std::pair<int64_t, int64_t>> Subsections;
    if (auto* Index = PDFCast<TPDFArray>(Dict->FindValueByKeyName("Index", false))) {
        for (int K = 0; 2 * K + 1 < Index->Count(); ++K)
            Subsections.emplace_back(NumberItem(Index, 2 * K), NumberItem(Index, 2 * K + 1));
    } else {
        Subsections.emplace_back(0, Size->AsInteger());
    }
    int64_t Prev = 0;
    if (auto* P = PDFCast<TPDFNumeric>(Dict->FindValueByKeyName("Prev", false)))
        Prev = PDFNumberToInt64(P->AsDouble());

    auto* Widths = PDFCast<TPDFArray>(Dict->FindValueByKeyName("W", false));
    if (Widths && Widths->Count() >= 3) {
        const int32_t W1 = NumberItem(Widths, 0), W2 = NumberItem(Widths, 1),
                      W3 = NumberItem(Widths, 2);
        const size_t Keyword = FindStreamKeyword(W, static_cast<size_t>(L));
        bool Complete = false;
        const size_t DataStart = Keyword != std::string::npos
                                     ? StreamDataStart(W, Keyword + 6, Complete)
                                     : std::string::npos;
        auto* Length = PDFCast<TPDFNumeric>(Dict->FindValueByKeyName("Length", false));
        std::string Raw;
        if (DataStart != std::string::npos && Length)
            Raw = FInput.Read(S + static_cast<int64_t>(DataStart),
                              PDFNumberToInt64(Length->AsDouble()));
        if (!Raw.empty()) {
            // Cross-reference streams are never encrypted.
            const std::string Data = Private.NewStreamWithDict(Raw, Dict)->GetDecodedStream();
            TFieldReader Fields(Data);
            const size_t EntrySize = static_cast<size_t>(
                TFieldReader::Taken(W1) + TFieldReader::Taken(W2) + TFieldReader::Taken(W3));
            // Entries that take no bytes at all would let /Size alone announce billions of
            // them; such a stream holds no entries.
            bool More = EntrySize > 0;
            for (const auto& [First, Count] : Subsections) {
                for (int64_t J = 0; More && J < Count; ++J) {
                    const int64_t Number = First + J;
                    if (Fields.Remaining() < EntrySize ||
                        Number > std::numeric_limits<int32_t>::max()) {
                        More = false;
                        break;
                    }
                    const uint64_t F1 = Fields.Next(W1);
                    const uint64_t F2 = Fields.Next(W2);
                    const uint64_t F3 = Fields.Next(W3);
                    const int64_t Type1 = W1 == 0 ? 1 : static_cast<uint32_t>(F1);
                    // The offset keeps all the bytes its field has, so objects past 2 GiB
                    // keep their true offsets; the others keep their low 32 bits.
                    const auto N = static_cast<int64_t>(
                        std::min<uint64_t>(F2, std::numeric_limits<int64_t>::max()));
                    const auto G = static_cast<int32_t>(static_cast<uint32_t>(F3));
                    switch (Type1) {
                    case 0: ReportItem(Number, N, G, 'f'); break;
                    case 1: ReportItem(Number, N, W3 != 0 ? G : 0, 'n'); break;
                    case 2: ReportItem(Number, N, G, 'c'); break;
                    default: ReportItem(Number, 0, 0, ' ');
                    }
                }
                if (!More) break;
            }
        }
    }

    if (FOnXRefTrailer) FOnXRefTrailer(Dict->Output());
    if (Prev > 0) {
        Links.HasPrev = true;
        Links.Prev = Prev;
    }
    return true;
}

} // namespace Orvane
