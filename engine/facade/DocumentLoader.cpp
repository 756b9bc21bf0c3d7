#include "facade/DocumentLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "direct/XRefReader.h"
#include "direct/XRefRebuild.h"
#include "security/SecurityHandler.h"
#include "syntax/DecimalReader.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

// The header is looked for in this many bytes at the start of the file.
constexpr size_t cHeaderArea = 1024;

bool IsWhite(char C) {
    return C == 0 || C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}
// The blanks allowed between "stream" and its line end, and after the data.
bool IsBlank(char C) {
    return C == 0 || C == '\t' || C == '\f' || C == ' ';
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}
bool IsNumberChar(char C) {
    return IsDigit(C) || C == '.';
}

// A plain run of decimal digits as a number; anything else (a point, an empty run, a value
// beyond 32 bits) gives Default.
int64_t DigitsToIntDef(std::string_view Text, int64_t Default) {
    const TDecimalDigits Run = ReadDecimalDigits(Text, std::numeric_limits<int32_t>::max());
    if (Run.Digits == 0 || Run.Digits != Text.size() || Run.Overflow) return Default;
    return static_cast<int64_t>(Run.Value);
}

// Where an offset from an object stream's header lands: First (positive) plus the offset. The
// offset is whatever number the header holds; one too large to be added lies past any data.
int64_t ObjectStreamPosition(int64_t First, double Offset) {
    const int64_t O = PDFNumberToInt64(std::isnan(Offset) ? 0 : Offset);
    if (O > std::numeric_limits<int64_t>::max() - First) return std::numeric_limits<int64_t>::max();
    return First + O;
}

// Overwrites secrets before their memory is given back.
void Wipe(std::string& S) {
    std::fill(S.begin(), S.end(), '\0');
    S.clear();
}
void Wipe(std::u16string& S) {
    std::fill(S.begin(), S.end(), u'\0');
    S.clear();
}

// A read-only stream of Size bytes; subclasses say how the bytes at a position are read.
class TPDFReadOnlyStream : public TBVDStream {
public:
    explicit TPDFReadOnlyStream(int64_t ASize) : FSize(ASize) {}

    int64_t Read(void* ABuffer, int64_t ACount) override {
        if (ACount <= 0 || FPosition >= FSize) return 0;
        const int64_t Got = ReadAt(FPosition, ABuffer, std::min(ACount, FSize - FPosition));
        FPosition += Got;
        return Got;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
        const int64_t Base = AOrigin == soBeginning ? 0 : AOrigin == soCurrent ? FPosition : FSize;
        if (AOffset > 0 && Base > std::numeric_limits<int64_t>::max() - AOffset) return -1;
        const int64_t P = Base + AOffset;
        if (P < 0) return -1;
        FPosition = P;
        return P;
    }
    void SetSize(int64_t) override {
        throw EStreamError("the document's source cannot be resized");
    }
    int64_t Size() override { return FSize; }

protected:
    // Count bytes (all within the size) at Pos; how many were read.
    virtual int64_t ReadAt(int64_t Pos, void* ABuffer, int64_t Count) = 0;

private:
    int64_t FSize;
    int64_t FPosition = 0;
};

// The document's bytes in memory, so the cross-reference reader and the rebuilder read them
// without a second copy.
class TPDFSourceStream final : public TPDFReadOnlyStream {
public:
    explicit TPDFSourceStream(std::string_view AData)
        : TPDFReadOnlyStream(static_cast<int64_t>(AData.size())), FData(AData) {}

protected:
    int64_t ReadAt(int64_t Pos, void* ABuffer, int64_t Count) override {
        std::memcpy(ABuffer, FData.data() + Pos, static_cast<size_t>(Count));
        return Count;
    }

private:
    std::string_view FData;
};

// The document's bytes in its open file, for the cross-reference reader (which buffers its
// own reads) and for the objects read where they are wanted.
class TPDFFileWindowStream final : public TPDFReadOnlyStream {
public:
    TPDFFileWindowStream(TBVDStream& AFile, int64_t ASize)
        : TPDFReadOnlyStream(ASize), FFile(AFile) {}

protected:
    int64_t ReadAt(int64_t Pos, void* ABuffer, int64_t Count) override {
        if (FFile.Seek(Pos, soBeginning) != Pos) return 0;
        int64_t Got = 0;
        while (Got < Count) {
            const int64_t R = FFile.Read(static_cast<char*>(ABuffer) + Got, Count - Got);
            if (R <= 0) break;
            Got += R;
        }
        return Got;
    }

private:
    TBVDStream& FFile;
};

// A name's bytes, empty for anything that is not a name.
std::string NameValue(const TPDFObject* O) {
    const auto* N = PDFCast<TPDFName>(O);
    return N ? N->Value() : std::string();
}

} // namespace

// =============================================================================================
// TPDFIndObj

TPDFIndObj::TPDFIndObj(TPDFDocument* AParent, int32_t AObjNum, int32_t AGenNum, int64_t APosition,
                       int64_t ALength, bool ACompact, int32_t AObjStrNum, int32_t AObjStrIndex)
    : FParent(AParent), FObjNum(AObjNum), FGenNum(AGenNum), FPosition(APosition), FLength(ALength),
      FCompact(ACompact), FObjStrNum(AObjStrNum), FObjStrIndex(AObjStrIndex) {}

TPDFObject* TPDFIndObj::Obj() {
    if (!FDecoded) {
        // A /Length or an object stream that leads back to this object, or a chain of such
        // fetches deeper than any real file needs: the object cannot be had this way.
        if (FDecoding || FParent->FFetchDepth >= cMaxNestedObjectFetch) return nullptr;
        struct TFetchGuard {
            TPDFIndObj& I;
            explicit TFetchGuard(TPDFIndObj& AI) : I(AI) {
                I.FDecoding = true;
                ++I.FParent->FFetchDepth;
            }
            ~TFetchGuard() {
                I.FDecoding = false;
                --I.FParent->FFetchDepth;
            }
        } Guard(*this);
        DecodeObject();
    }
    if (!FDecrypted && FParent->CanDecrypt()) {
        FDecrypted = true;
        // The encryption dictionary is stored in clear.
        const int32_t EncryptNum = FParent->FEncryption.DictionaryObjNum;
        if (EncryptNum == 0 || FObjNum != EncryptNum) FParent->DecryptIndObj(this);
    }
    return FObj;
}

std::string TPDFIndObj::IndObjSource() {
    std::string Owned;
    const std::string_view View = SourceView(Owned);
    return FCompact ? Owned : std::string(View);
}

std::string_view TPDFIndObj::SourceView(std::string& Owned) {
    if (!FCompact) {
        const int64_t Size = FParent->SourceSize();
        if (FPosition <= 0 || FPosition >= Size || FLength <= 0) return {};
        return FParent->SourceBytes(FPosition, std::min(FLength, Size - FPosition), Owned);
    }

    // Unless the object stream gives the object up, it is a null object.
    const std::string Header = std::to_string(FObjNum) + " " + std::to_string(FGenNum) + " obj\r";
    Owned = Header + "null\rendobj";
    const TPDFDocument::TObjectStream* OS = FParent->ObjectStream(FObjStrNum);
    if (!OS || OS->First <= 0 || OS->N <= 0 || FObjStrIndex < 0 || FObjStrIndex >= OS->N ||
        static_cast<int64_t>(OS->Pairs.size()) < 2 * OS->N)
        return Owned;
    const auto I = static_cast<size_t>(FObjStrIndex);
    const double Number = OS->Pairs[2 * I];
    if (std::isnan(Number) || Number != static_cast<double>(FObjNum)) return Owned;
    const double Offset = OS->Pairs[2 * I + 1];
    const auto DataSize = static_cast<int64_t>(OS->Data.size());
    const int64_t Start = ObjectStreamPosition(OS->First, Offset);
    int64_t End = DataSize;
    if (FObjStrIndex < OS->N - 1 && !std::isnan(OS->Pairs[2 * I + 3]))
        End = ObjectStreamPosition(OS->First, OS->Pairs[2 * I + 3]);
    // Offsets that point outside the decoded data find nothing there.
    if (Start < 0 || Start > DataSize) return Owned;
    End = std::clamp(End, Start, DataSize);
    Owned = Header;
    Owned.append(OS->Data, static_cast<size_t>(Start), static_cast<size_t>(End - Start));
    return Owned;
}

void TPDFIndObj::DecodeObject() {
    std::string Owned;
    const std::string_view Src = SourceView(Owned);
    // A compressed object came out of its object stream, which was decrypted as a whole.
    if (FCompact) FDecrypted = true;

    TPDFStructure& Structure = FParent->FStructure;
    size_t I = 0;
    const auto Number = [&]() {
        while (I < Src.size() && !IsNumberChar(Src[I])) ++I;
        const size_t From = I;
        while (I < Src.size() && IsNumberChar(Src[I])) ++I;
        return DigitsToIntDef(Src.substr(From, I - From), 0);
    };
    size_t Lead = 0;
    while (Lead < Src.size() && IsWhite(Src[Lead])) ++Lead;
    const int64_t Num = Number();
    const int64_t Gen = Number();
    // Found only past other bytes: the table points beside its objects. They are read all
    // the same, but the file is damaged, and says so as a rebuilt one does.
    if (!FCompact && Num == FObjNum && I > 0 && Lead < Src.size() && !IsNumberChar(Src[Lead]))
        FParent->FRepaired = true;

    TPDFObject* Result = nullptr;
    if (Num == FObjNum && Gen == FGenNum) {
        while (I < Src.size() && IsWhite(Src[I])) ++I;
        const std::string_view Rest = Src.substr(I);
        bool IsObj = Rest.starts_with("obj(") || Rest.starts_with("obj<<") ||
                     Rest.starts_with("obj[") || Rest.starts_with("obj/");
        if (!IsObj) {
            size_t K = 0;
            while (K < Rest.size() && !IsWhite(Rest[K])) ++K;
            IsObj = Rest.substr(0, K) == "obj";
        }
        if (IsObj) {
            const std::string_view Body = Rest.substr(3);
            int DictLength = 0;
            TPDFObject* Parsed = Structure.DecodeWithLength(Body, DictLength);
            auto* Dict = PDFCast<TPDFDictionary>(Parsed);
            std::string Data;
            if (Dict && Body.find("stream") != std::string_view::npos &&
                FindStreamData(Body, DictLength, Dict, Data)) {
                TPDFStream* Stream = Structure.NewStreamWithDict(std::string(), Dict);
                Stream->SetStream(std::move(Data));
                Result = Stream;
            } else {
                Result = Parsed;
            }
        }
    }
    if (!Result) Result = Structure.NewNull();
    Result->Own(FObjNum, FGenNum);
    FObj = Result;
    FDecoded = true;
}

bool TPDFIndObj::FindStreamData(std::string_view S, int DictLength, TPDFDictionary* Dict,
                                std::string& Data) {
    const size_t Size = S.size();
    const auto After = static_cast<size_t>(std::max(DictLength, 0));
    if (After >= Size || Size - After <= 12) return false;

    // The data starts after "stream", blanks and exactly one line end.
    const size_t Keyword = S.find("stream", After);
    if (Keyword == std::string_view::npos) return false;
    size_t Start = Keyword + 6;
    while (Start < Size && IsBlank(S[Start])) ++Start;
    if (Start < Size && S[Start] == '\r') {
        ++Start;
        if (Start < Size && S[Start] == '\n') ++Start;
    } else if (Start < Size && S[Start] == '\n') {
        ++Start;
    } else {
        return false;
    }

    TPDFObject* LengthObj = Dict->FindValueByKeyName("Length", false);
    if (auto* Ref = PDFCast<TPDFIndRef>(LengthObj)) LengthObj = Ref->Obj();
    const auto* LengthNum = PDFCast<TPDFNumeric>(LengthObj);
    if (!LengthNum) return false;
    // A negative length says as little as none: the data is then found up to "endstream".
    int64_t Length = std::max<int64_t>(0, PDFNumberToInt64(LengthNum->AsDouble()));

    static constexpr std::string_view cEnd = "endstream";
    if (Length > static_cast<int64_t>(Size - Start)) {
        // The data cannot be as long as that: it ends where the last "endstream" in the last
        // 21 bytes of the text starts, so that the keyword and what follows it in the file do
        // not become part of the data; without one it runs to the end of the text.
        const size_t Tail = Size > 21 ? Size - 21 : 0;
        const size_t Last = S.rfind(cEnd);
        size_t DataEnd = Size;
        if (Last != std::string_view::npos && Last >= Tail && Last >= Start) DataEnd = Last;
        Data.assign(S.substr(Start, DataEnd - Start));
        return true;
    }

    // Where "endstream" should be: past one blank; one byte back when the length ends inside
    // the keyword's first letters; past one CR and one LF.
    size_t P = Start + static_cast<size_t>(Length);
    if (P < Size && IsBlank(S[P])) ++P;
    if (P < Size && S[P] == 'n' && P > 0) --P;
    if (P < Size && S[P] == '\r') ++P;
    if (P < Size && S[P] == '\n') ++P;
    const size_t Found = S.find(cEnd, P);
    if (Found != std::string_view::npos) {
        // A length that falls short is lengthened up to the keyword.
        Length += static_cast<int64_t>(Found - P);
    } else {
        // A length that reaches a little way into the keyword is accepted as it is.
        bool Near = false;
        for (size_t Back = 1; Back <= 11 && Back <= P && !Near; ++Back)
            Near = S.substr(P - Back, cEnd.size()) == cEnd;
        if (!Near) return false;
    }
    Data.assign(S.substr(Start, static_cast<size_t>(Length)));
    return true;
}

// =============================================================================================
// TPDFDocument

TPDFDocument::TPDFDocument() {
    FStructure.SetOnIndObjLookup([this](TPDFObject*, int ObjNum, int GenNum, TPDFObject*& Obj) {
        TPDFIndObj* I = FindObj(ObjNum, GenNum);
        Obj = I ? I->Obj() : nullptr;
    });
    FPageTree = std::make_unique<TPDFPageTree>();
}

TPDFDocument::~TPDFDocument() {
    Wipe(FPassword);
    Wipe(EncryptionKey);
    Wipe(IndObjEncKey);
}

TPDFIndObj* TPDFDocument::IndObj(int Index) const {
    return (Index >= 0 && Index < IndObjCount()) ? &FIndObjList[static_cast<size_t>(Index)]
                                                 : nullptr;
}

TPDFDictionary* TPDFDocument::RootDict() const {
    return FTrailer ? PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root")) : nullptr;
}

TPDFDictionary* TPDFDocument::PagesDict() const {
    TPDFDictionary* Root = RootDict();
    return Root ? PDFCast<TPDFDictionary>(Root->FindValueByKeyName("Pages")) : nullptr;
}

int TPDFDocument::PageCount() {
    try {
        const int Count = FPageTree ? FPageTree->Count() : 0;
        // Every page is an object of its own, so no document has more pages than the objects
        // the loader found. A root claiming two billion would otherwise have "All Pages" write
        // two billion files.
        return std::min(Count, IndObjCount());
    } catch (...) {
        // A count that cannot be read (its object failing to parse) counts no pages.
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

TBVDLoadResult TPDFDocument::LoadFromFile(const std::u16string& FileName,
                                          const std::u16string& Password) {
    try {
        ResetDocument();
        auto Input =
            std::make_unique<TBrevadocWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
        const int64_t Size = std::max<int64_t>(0, Input->Size());
        FSourceFileSize = static_cast<uint32_t>(Size);
        FFile = std::move(Input);
        FSourceWhole = false;
        FFileSize = Size;
        // Read here once: the header and linearization checks of every attempt look at it.
        SourceBytes(0, cHeaderArea, FHead);

        return ParseSource(Password);
    } catch (...) {
        ResetDocument();
        return lrError;
    }
}

TBVDLoadResult TPDFDocument::LoadFromStream(TBVDStream& InStream, const std::u16string& Password) {
    try {
        ResetDocument();
        const int64_t Size = std::max<int64_t>(0, InStream.Size());
        FSourceFileSize = static_cast<uint32_t>(Size);
        FSource.resize(static_cast<size_t>(Size));
        int64_t Got = 0;
        while (Got < Size) {
            const int64_t R = InStream.Read(FSource.data() + Got, Size - Got);
            if (R <= 0) break;
            Got += R;
        }
        FSource.resize(static_cast<size_t>(Got));

        return ParseSource(Password);
    } catch (...) {
        ResetDocument();
        return lrError;
    }
}

TBVDLoadResult TPDFDocument::ParseSource(const std::u16string& Password) {
    int R = ParseDocument(Password);
    if (R == 2) {
        // Bytes in front of the header: the offsets may count from the header instead of the
        // start of the file. A header at the very start gives nothing new to try.
        WholeSource();
        const size_t Header = FSource.find("%PDF-");
        if (Header != std::string::npos && Header > 0) {
            FSource.erase(0, Header);
            R = ParseDocument(Password);
            // Read only once the junk was dropped: the file is damaged all the same.
            if (R == 0) FRepaired = true;
        }
    }
    if (R == 0) return lrOkay;
    ResetDocument();
    return R == 1 ? lrWrongPassword : lrError;
}

void TPDFDocument::ResetParseState() {
    FStructure.Clear();
    FTrailer = nullptr;
    FVersion.clear();
    FXRefTable.clear();
    XRefObjLoaded.Clear();
    XRefPosList.clear();
    FIndObjList.clear();
    FIndObjIndex.clear();
    FIndObjKey.clear();
    FMaxObjNum = 0;
    FEncryption = TPDFEncryption{};
    FEncryptionStrength = esStd;
    FPermissions = 0;
    FCrypt.reset();
    Wipe(FPassword);
    FIsUserPassword = false;
    FIsOwnerPassword = false;
    FUserPasswordBlank = false;
    Wipe(EncryptionKey);
    Wipe(IndObjEncKey);
    FPageTree = std::make_unique<TPDFPageTree>();
    FRepaired = false;
    FLinearized = false;
    FNoPagesDict = false;
    FObjectStreams.clear();
    FUnsettledStream = TObjectStream{};
    FFetchDepth = 0;
}

void TPDFDocument::ResetDocument() {
    ResetParseState();
    FSource.clear();
    FSource.shrink_to_fit();
    FSourceWhole = true;
    FFile.reset();
    FFileSize = 0;
    FHead.clear();
    FTrailer = FStructure.NewDictionary();
}

int TPDFDocument::ParseDocument(const std::u16string& Password) {
    const int R = ParseAttempt(Password, false);
    // A chain that reads without error can still point beside the objects (a file shifted by
    // a few bytes after it was written): when the page tree cannot be reached through it, the
    // objects are found by scanning instead.
    if (R == 2 && FHeaderValid && !FRepaired) return ParseAttempt(Password, true);
    return R;
}

int TPDFDocument::ParseAttempt(const std::u16string& Password, bool Rebuild) {
    // Every attempt starts from nothing but the source bytes.
    ResetParseState();
    FHeaderValid = CheckHeader();
    if (!FHeaderValid || !ReadCrossReference(Rebuild)) return 2;

    TPDFObject* Encrypt = FTrailer ? FTrailer->FindValueByKeyName("Encrypt", false) : nullptr;
    if (PDFIs<TPDFDictionary>(Encrypt) || PDFIs<TPDFIndRef>(Encrypt)) {
        TryPassword(std::u16string());
        FUserPasswordBlank = FIsUserPassword;
        // The second test replaces the first; for the empty password it would repeat it.
        if (!Password.empty()) TryPassword(Password);
        if (!FIsUserPassword && !FIsOwnerPassword) {
            FNoPagesDict = true;
            return 1;
        }
    }

    TPDFDictionary* Pages = PagesDict();
    if (!Pages) {
        FNoPagesDict = true;
        return 2;
    }
    FPageTree = std::make_unique<TPDFPageTree>(Pages);
    // Page 1 must be found through the tree.
    try {
        FPageTree->Page(1);
    } catch (const EPDFError&) {
        return 2;
    }

    return CheckLinearization() ? 0 : 2;
}

int64_t TPDFDocument::SourceSize() const {
    return FSourceWhole ? static_cast<int64_t>(FSource.size()) : FFileSize;
}

std::string_view TPDFDocument::SourceBytes(int64_t Pos, int64_t Count, std::string& Scratch) {
    const int64_t Size = SourceSize();
    if (Pos < 0 || Pos >= Size || Count <= 0) return {};
    const int64_t N = std::min(Count, Size - Pos);
    if (FSourceWhole)
        return std::string_view(FSource).substr(static_cast<size_t>(Pos), static_cast<size_t>(N));
    TPDFFileWindowStream Window(*FFile, FFileSize);
    Window.Seek(Pos, soBeginning);
    Scratch.resize(static_cast<size_t>(N));
    Scratch.resize(static_cast<size_t>(std::max<int64_t>(0, Window.Read(Scratch.data(), N))));
    return Scratch;
}

std::string_view TPDFDocument::SourceHead() const {
    return FSourceWhole ? std::string_view(FSource).substr(0, cHeaderArea)
                        : std::string_view(FHead);
}

std::string_view TPDFDocument::WholeSource() {
    if (!FSourceWhole) {
        TPDFFileWindowStream Window(*FFile, FFileSize);
        FSource.resize(static_cast<size_t>(FFileSize));
        FSource.resize(
            static_cast<size_t>(std::max<int64_t>(0, Window.Read(FSource.data(), FFileSize))));
        // The file stays open: a reader made over it before may still be alive.
        FSourceWhole = true;
        FHead.clear();
    }
    return FSource;
}

const std::string& TPDFDocument::Source() {
    WholeSource();
    return FSource;
}

bool TPDFDocument::CheckHeader() {
    const std::string_view Head = SourceHead();
    // The version is the run of digits and points among the 10 bytes after the marker; it
    // holds at most one point, and may be empty.
    const auto Version = [&](size_t From, std::string& Out) {
        const std::string_view Text = Head.substr(std::min(From, Head.size()), 10);
        size_t K = 0;
        while (K < Text.size() && IsNumberChar(Text[K])) ++K;
        Out.assign(Text.substr(0, K));
        return std::count(Out.begin(), Out.end(), '.') <= 1;
    };
    std::string V;
    const size_t PDF = Head.find("%PDF-");
    if (PDF != std::string_view::npos) {
        if (!Version(PDF + 5, V)) return false;
        FVersion = V;
        return true;
    }
    const size_t PS = Head.find("%!PS-Adobe-");
    if (PS == std::string_view::npos) return false;
    const std::string_view After = Head.substr(PS + 11, 20);
    const size_t Mark = After.find("PDF-");
    if (Mark == std::string_view::npos || !Version(PS + 11 + Mark + 4, V)) return false;
    FVersion = V;
    return true;
}

bool TPDFDocument::ReadCrossReference(bool Rebuild) {
    std::unique_ptr<TBVDStream> Input;
    if (FSourceWhole)
        Input = std::make_unique<TPDFSourceStream>(FSource);
    else
        Input = std::make_unique<TPDFFileWindowStream>(*FFile, FFileSize);
    TPDFXRefReader Reader(Input.get());
    Reader.SetOnXRefItem([this](int32_t O, int64_t N, int32_t G, char T) { XRefItem(O, N, G, T); });
    Reader.SetOnXRefTrailer([this](const std::string& Trailer) { XRefTrailer(Trailer); });
    Reader.SetOnXRefRead([this](int64_t Pos) { XRefRead(Pos); });
    FTrailer = nullptr;
    FXRefTable.clear();
    FXRefTable.reserve(1000);

    const bool Ok = Reader.ReadXRef(Reader.FindXRefPos()) && !Rebuild;

    // A first subsection written as starting at object 1 instead of 0: its free head was
    // taken for object 1, and every object after it sits one number too high.
    if (!FXRefTable.empty() && FXRefTable.front().ObjNum == 2 && FTrailer) {
        std::string Scratch;
        const auto* Size = PDFCast<TPDFNumeric>(FTrailer->FindValueByKeyName("Size"));
        const int64_t Pos = FXRefTable.front().ObjPos;
        if (Size && Size->AsDouble() == static_cast<double>(FXRefTable.size() + 1) && Pos >= 0 &&
            SourceBytes(Pos, 7, Scratch) == "1 0 obj")
            for (TPDFXRefEntry& E : FXRefTable) --E.ObjNum;
    }
    BuildIndObjList();

    if (!Ok) {
        TBVDRawAnalyser Analyser;
        TPDFSourceStream Raw(WholeSource());
        Analyser.LoadFromStream(Raw);
        FXRefTable.clear();
        FXRefTable.reserve(static_cast<size_t>(Analyser.ObjectCount()));
        for (int I = 0; I < Analyser.ObjectCount(); ++I) {
            TPDFXRefEntry E;
            E.ObjNum = Analyser.GetObjNum(I);
            E.GenNum = Analyser.GetGenNum(I);
            E.ObjPos = Analyser.GetLocation(I);
            E.InUse = true;
            FMaxObjNum = std::max(FMaxObjNum, E.ObjNum);
            FXRefTable.push_back(E);
        }
        TPDFDictionary* Collected = FTrailer;
        // The whole dictionary first; the text cut at its first ">>" when that does not parse.
        for (const std::string* Text : {&Analyser.WholeTrailer(), &Analyser.Trailer()}) {
            if (Text->empty()) continue;
            if (auto* T = PDFCast<TPDFDictionary>(FStructure.Decode(*Text))) {
                FTrailer = T;
                break;
            }
        }
        CompleteRebuiltTrailer(Collected);
        FRepaired = true;
        BuildIndObjList();
        // Still no catalog: the newest cross-reference stream's dictionary holds the trailer's
        // keys, or else the last object that says it is a catalog is the one, as the page
        // reader finds them.
        const auto Definition = [&](int I) -> TPDFObject* {
            TPDFIndObj* Obj = FindObj(Analyser.GetObjNum(I), 0);
            return Obj && Obj->Position() == Analyser.GetLocation(I) ? Obj->Obj() : nullptr;
        };
        for (int I = Analyser.ObjectCount() - 1; I >= 0 && !RootDict(); --I) {
            if (Analyser.GetKind(I) != rkXRef) continue;
            auto* X = PDFCast<TPDFStream>(Definition(I));
            if (!X || !X->Dictionary() || !X->Dictionary()->FindValueByKeyName("Root", false))
                continue;
            auto* D = PDFCast<TPDFDictionary>(FStructure.Decode(X->Dictionary()->Output()));
            if (!D) continue;
            if (!FTrailer) FTrailer = FStructure.NewDictionary();
            for (const char* Key : {"Root", "Encrypt", "Info", "ID"})
                if (TPDFObject* Value = D->FindValueByKeyName(Key, false)) {
                    FTrailer->PurgeKey(Key);
                    FTrailer->Add(Key, Value);
                }
            break;
        }
        for (int I = Analyser.ObjectCount() - 1; I >= 0 && !RootDict(); --I) {
            if (Analyser.GetKind(I) != rkCatalog) continue;
            auto* Catalog = PDFCast<TPDFDictionary>(Definition(I));
            if (!Catalog || NameValue(Catalog->FindValueByKeyName("Type")) != "Catalog") continue;
            if (!FTrailer) FTrailer = FStructure.NewDictionary();
            FTrailer->PurgeKey("Root");
            FTrailer->Add("Root",
                          FStructure.NewIndirectRef(Analyser.GetObjNum(I), Analyser.GetGenNum(I)));
        }
    }
    return true;
}

void TPDFDocument::CompleteRebuiltTrailer(TPDFDictionary* Collected) {
    if (FTrailer && FTrailer->FindValueByKeyName("Root", false)) return;
    // The last trailer of a linearized or incrementally updated file may name no catalog: the
    // first-page trailer, or an older one, does. The newest that names one supplies what the
    // last one lacks.
    const auto Complete = [this](TPDFDictionary* Older) {
        if (!Older || Older == FTrailer || !Older->FindValueByKeyName("Root", false)) return false;
        if (!FTrailer) {
            FTrailer = Older;
            return true;
        }
        for (const char* Key : {"Root", "Encrypt", "Info", "ID"})
            if (!FTrailer->FindValueByKeyName(Key, false))
                if (TPDFObject* Value = Older->FindValueByKeyName(Key, false))
                    FTrailer->Add(Key, Value);
        return true;
    };
    if (Complete(Collected)) return;

    // Older trailers, newest first. Each one's text is looked for only up to the next
    // keyword, so a file made of nothing but "trailer" costs one pass, not one per keyword.
    const std::string_view Source = WholeSource();
    size_t Next = Source.size(); // where the keyword after the current one starts
    bool Last = true;
    while (Next > 0) {
        const size_t Keyword = Source.rfind("trailer", Next - 1);
        if (Keyword == std::string_view::npos) return;
        const std::string_view Area =
            Source.substr(Keyword + 7, Next - std::min(Next, Keyword + 7));
        Next = Keyword;
        // The last one is the rebuilt trailer itself.
        if (std::exchange(Last, false)) continue;
        const size_t Open = Area.find("<<");
        if (Open == std::string_view::npos) continue;
        const std::string_view Text = Area.substr(Open, 2048);
        const size_t Close = Text.find(">>");
        if (Close == std::string_view::npos) continue;
        const std::string_view Dict = Text.substr(0, Close + 2);
        if (Dict.find("/Root") == std::string_view::npos) continue;
        // Judged in a scratch structure: only the one that is taken stays with the document.
        TPDFStructure Scratch;
        const auto* D = PDFCast<TPDFDictionary>(Scratch.Decode(Dict));
        if (!D || !D->FindValueByKeyName("Root", false)) continue;
        Complete(PDFCast<TPDFDictionary>(FStructure.Decode(Dict)));
        return;
    }
}

void TPDFDocument::XRefItem(int32_t O, int64_t N, int32_t G, char T) {
    FMaxObjNum = std::max(FMaxObjNum, O);
    // The newest section is reported first, so the first report of a number wins. Free
    // entries are not recorded and hide nothing.
    if (T != 'n' && T != 'c') return;
    if (!XRefObjLoaded.AddUnique(O)) return;
    TPDFXRefEntry E;
    E.ObjNum = O;
    E.InUse = true;
    if (T == 'n') {
        E.ObjPos = N;
        E.GenNum = G;
    } else {
        E.Compact = true;
        // A stream number beyond 32 bits names no object.
        E.ObjStrNum =
            (N >= 0 && N <= std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(N) : -1;
        E.ObjStrIndex = G;
    }
    FXRefTable.push_back(E);
}

void TPDFDocument::XRefTrailer(const std::string& Trailer) {
    if (FTrailer) return;
    auto* D = PDFCast<TPDFDictionary>(FStructure.Decode(Trailer));
    if (!D) return;
    FTrailer = D;
    // What belonged to the cross-reference section, not to the document.
    for (const char* Key : {"Prev", "Type", "W", "Index", "Length", "Filter"}) D->PurgeKey(Key);
}

void TPDFDocument::XRefRead(int64_t Pos) {
    if (Pos >= 0) {
        // A section offset ends the object before it only where a section does begin: one a
        // few bytes short of its table (which the reader still finds) would cut the last
        // object short, an encryption dictionary among them.
        std::string Scratch;
        const std::string_view Head = SourceBytes(Pos, 32, Scratch);
        // "xref", or the header of a cross-reference stream object ("12 0 obj").
        size_t I = 0;
        const auto Run = [&](bool Digits) {
            const size_t From = I;
            while (I < Head.size() && (Digits ? IsDigit(Head[I]) : IsWhite(Head[I]))) ++I;
            return I > From;
        };
        const bool Header =
            Run(true) && Run(false) && Run(true) && Run(false) && Head.substr(I, 3) == "obj";
        if (Head.starts_with("xref") || Header) XRefPosList.push_back(Pos);
        return;
    }
    for (int64_t& P : XRefPosList)
        if (P == -Pos) P = 0;
}

void TPDFDocument::BuildIndObjList() {
    // Every known offset, of an object or of a section, in file order: an object extends from
    // its offset to the next one. At one offset a section comes first, and objects by number.
    struct TKey {
        int64_t Offset;
        int Entry;      // index into FXRefTable, -1 for a section
        int32_t ObjNum; // of the entry, kept here so the sort does not look it up
    };
    std::vector<TKey> Keys;
    Keys.reserve(XRefPosList.size() + FXRefTable.size());
    for (const int64_t P : XRefPosList) Keys.push_back({P, -1, 0});
    for (size_t I = 0; I < FXRefTable.size(); ++I)
        if (FXRefTable[I].InUse)
            Keys.push_back({FXRefTable[I].ObjPos, static_cast<int>(I), FXRefTable[I].ObjNum});
    // The order as one integer where offsets fit 32 bits and numbers are not negative, as in
    // any file below 4 GiB: offset above, then sections before objects, then the number.
    const bool Packable = std::all_of(Keys.begin(), Keys.end(), [](const TKey& K) {
        return K.Offset >= 0 && K.Offset <= INT64_C(0xFFFFFFFF) && K.ObjNum >= 0;
    });
    if (Packable) {
        struct TPacked {
            uint64_t Key;
            int Entry;
        };
        std::vector<TPacked> Packed;
        Packed.reserve(Keys.size());
        for (const TKey& K : Keys) {
            const uint64_t Low =
                K.Entry < 0 ? 0 : (uint64_t(1) << 31) | static_cast<uint32_t>(K.ObjNum);
            Packed.push_back({(static_cast<uint64_t>(K.Offset) << 32) | Low, K.Entry});
        }
        RadixSortStable(Packed, [](const TPacked& P) { return P.Key; });
        for (size_t I = 0; I < Keys.size(); ++I) {
            const int Entry = Packed[I].Entry;
            Keys[I] = {static_cast<int64_t>(Packed[I].Key >> 32), Entry,
                       Entry < 0 ? 0 : FXRefTable[static_cast<size_t>(Entry)].ObjNum};
        }
    } else {
        std::stable_sort(Keys.begin(), Keys.end(), [](const TKey& A, const TKey& B) {
            if (A.Offset != B.Offset) return A.Offset < B.Offset;
            if ((A.Entry < 0) != (B.Entry < 0)) return A.Entry < 0;
            if (A.Entry < 0) return false;
            return A.ObjNum < B.ObjNum;
        });
    }

    FIndObjList.clear();
    const int64_t Size = SourceSize();
    for (size_t K = 0; K < Keys.size(); ++K) {
        if (Keys[K].Entry < 0) continue;
        const TPDFXRefEntry& E = FXRefTable[static_cast<size_t>(Keys[K].Entry)];
        if (!E.InUse || E.GenNum < 0) continue;
        const int64_t Next = K + 1 < Keys.size() ? Keys[K + 1].Offset : Size;
        FIndObjList.emplace_back(this, E.ObjNum, E.GenNum, E.ObjPos, Next - E.ObjPos, E.Compact,
                                 E.ObjStrNum, E.ObjStrIndex);
    }
    SortIndObjIndex();
}

void TPDFDocument::SortIndObjIndex() {
    const size_t N = FIndObjList.size();
    // By number; where a rebuilt table found one number several times, the definition that
    // comes last in the file (the newest incremental update) comes first and is found. Number
    // and position go into one integer key (number above, position reversed below), so the
    // sort compares plain integers instead of reaching into every object.
    std::vector<uint64_t> Order(N);
    for (size_t I = 0; I < N; ++I) {
        const auto Num = static_cast<uint32_t>(FIndObjList[I].ObjNum()) ^ 0x80000000u;
        Order[I] = (static_cast<uint64_t>(Num) << 32) | (0xFFFFFFFFu - static_cast<uint32_t>(I));
    }
    // A table read in one section comes in order already.
    if (!std::is_sorted(Order.begin(), Order.end()))
        RadixSortStable(Order, [](uint64_t Key) { return Key; });
    FIndObjIndex.resize(N);
    FIndObjKey.resize(N);
    for (size_t I = 0; I < N; ++I) {
        const auto Index = static_cast<int32_t>(0xFFFFFFFFu - static_cast<uint32_t>(Order[I]));
        FIndObjKey[I] = Index;
        FIndObjIndex[I] = FIndObjList[static_cast<size_t>(Index)].ObjNum();
    }
}

TPDFIndObj* TPDFDocument::FindObj(int ObjNum, int) {
    const auto It = std::lower_bound(FIndObjIndex.begin(), FIndObjIndex.end(), ObjNum);
    if (It == FIndObjIndex.end() || *It != ObjNum) return nullptr;
    return &FIndObjList[static_cast<size_t>(
        FIndObjKey[static_cast<size_t>(It - FIndObjIndex.begin())])];
}

const TPDFDocument::TObjectStream* TPDFDocument::ObjectStream(int32_t ObjStrNum) {
    const auto Found = FObjectStreams.find(ObjStrNum);
    if (Found != FObjectStreams.end()) return &Found->second;
    TPDFIndObj* I = FindObj(ObjStrNum, 0);
    auto* Stream = PDFCast<TPDFStream>(I ? I->Obj() : nullptr);
    if (!Stream || NameValue(Stream->Dictionary()->FindValueByKeyName("Type")) != "ObjStm")
        return nullptr;

    TObjectStream OS;
    OS.First = Stream->Dictionary()->IntValue("First", 0);
    OS.N = Stream->Dictionary()->IntValue("N", 0);
    OS.Data = Stream->GetDecodedStream();
    if (OS.First > 0) {
        const size_t HeadSize = std::min(static_cast<size_t>(OS.First), OS.Data.size());
        TPDFStructure Private;
        std::string Head = "[ ";
        Head.append(OS.Data, 0, HeadSize);
        Head += " ]";
        if (const auto* A = PDFCast<TPDFArray>(Private.Decode(Head))) {
            OS.Pairs.reserve(A->Items.size());
            for (const TPDFObject* Item : A->Items) {
                const auto* Num = PDFCast<TPDFNumeric>(Item);
                OS.Pairs.push_back(Num ? Num->AsDouble() : std::nan(""));
            }
        }
    }
    // Until a password has been accepted the stream data may still be encrypted; what is
    // decoded then is not kept, and the stream is read again once it can be decrypted.
    const bool Final = !FTrailer || !FTrailer->FindValueByKeyName("Encrypt", false) ||
                       FIsUserPassword || FIsOwnerPassword;
    if (!Final) {
        FUnsettledStream = std::move(OS);
        return &FUnsettledStream;
    }
    return &FObjectStreams.emplace(ObjStrNum, std::move(OS)).first->second;
}

bool TPDFDocument::CheckLinearization() {
    const std::string_view Head = SourceHead();
    if (Head.find("/Linearized") == std::string_view::npos) return true;
    const size_t Obj = Head.find(" obj");
    if (Obj == std::string_view::npos) return true;

    // Backwards from " obj": the generation, whatever separates it from the number, the
    // number.
    size_t I = Obj;
    const auto Digits = [&]() {
        const size_t End = I;
        while (I > 0 && IsDigit(Head[I - 1])) --I;
        return Head.substr(I, End - I);
    };
    const std::string_view Gen = Digits();
    while (I > 0 && !IsDigit(Head[I - 1])) --I;
    const std::string_view Num = Digits();
    const int64_t ObjNum = DigitsToIntDef(Num, -1);
    if (Gen.empty() || ObjNum < 0 || DigitsToIntDef(Gen, -1) < 0) return true;

    // Parameters named at the start of the file that are nowhere fail the load.
    TPDFIndObj* Params = FindObj(static_cast<int>(ObjNum), 0);
    if (!Params) return false;
    auto* D = PDFCast<TPDFDictionary>(Params->Obj());
    if (D && D->FindIndexByKeyName("Linearized") >= 0) {
        FLinearized = true;
        // Its values describe the file as written; kept, they would be wrong after any change.
        D->Clear();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Encryption

TPDFEncrypted TPDFDocument::Encrypted() {
    if (!FEncryption.Extracted) ExtractEncryption();
    if (!FEncryption.DictionaryPresent) return peDecrypted;
    return FCrypt ? peEncrypted : peUnknownEncryption;
}

const TPDFEncryption& TPDFDocument::Encryption() {
    if (!FEncryption.Extracted) ExtractEncryption();
    return FEncryption;
}

void TPDFDocument::ExtractEncryption() {
    FEncryption = TPDFEncryption{};
    FEncryption.Extracted = true;
    FCrypt.reset();
    if (!FTrailer) return;
    TPDFObject* Value = FTrailer->FindValueByKeyName("Encrypt", false);
    FEncryption.DictionaryPresent = Value != nullptr;
    if (auto* Ref = PDFCast<TPDFIndRef>(Value)) {
        FEncryption.DictionaryObjNum = Ref->ObjNum;
        Value = Ref->Obj();
    }
    auto* D = PDFCast<TPDFDictionary>(Value);
    if (!D) return;

    // The entries are read as they stand, references not followed, as the page reader reads
    // them: both readers must agree on whether a file opens.
    const auto Number = [D](const char* Key) -> double {
        const auto* N = PDFCast<TPDFNumeric>(D->FindValueByKeyName(Key, false));
        return N ? N->AsDouble() : 0.0;
    };
    const auto Int = [&](const char* Key) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(PDFNumberToInt64(Number(Key)), INT32_MIN, INT32_MAX));
    };
    const auto Str = [D](const char* Key) {
        const auto* S = PDFCast<TPDFString>(D->FindValueByKeyName(Key, false));
        return S ? S->AsString() : std::string();
    };
    // P is a 32-bit pattern; writers put it down signed or unsigned.
    const int64_t PValue = PDFNumberToInt64(Number("P"));
    const auto P = static_cast<uint32_t>(static_cast<uint64_t>(PValue) & 0xFFFFFFFFu);
    FPermissions = P;
    if (NameValue(D->FindValueByKeyName("Filter", false)) != "Standard") return;

    const int32_t V = Int("V"), R = Int("R"), Length = Int("Length");
    if (V == 4 || V == 5)
        if (const auto* B = PDFCast<TPDFBoolean>(D->FindValueByKeyName("EncryptMetadata", false)))
            FEncryption.EncryptMetadata = B->AsBoolean();

    // The crypt filters, read as the page reader reads them; the method in use must be the
    // one given. Its /Length (bytes) in CFLength.
    const TPDFNumeric* CFLength = nullptr;
    TPDFCryptFilters Filters;
    const auto CryptFilter = [&](const char* Method) {
        if (!PDFReadCryptFilters(*D, V, Filters) || Filters.Method != Method) return false;
        CFLength = Filters.Length;
        return true;
    };
    const auto Bits = [&](int32_t Default) -> int32_t {
        if (!CFLength) return Default;
        const int64_t L = 8 * static_cast<int64_t>(CFLength->AsInteger());
        return static_cast<int32_t>(std::clamp<int64_t>(L, INT32_MIN, INT32_MAX));
    };

    bool Accepted = true;
    TPDFEncryptionAlgorithm Algorithm = TPDFEncryptionAlgorithm::eaRC4;
    int32_t KeyBits = 0;
    if ((V == 1 || V == 2) && (R == 2 || R == 3)) {
        KeyBits = (V == 2 || (V == 1 && R == 3)) ? Length : 40;
    } else if (V == 4 && R == 4 && CryptFilter("AESV2")) {
        Algorithm = TPDFEncryptionAlgorithm::eaAES128;
        KeyBits = Bits(128);
    } else if (V == 4 && R == 4 && CryptFilter("V2")) {
        KeyBits = Bits(40);
    } else if (V == 5 && (R == 5 || R == 6) && CryptFilter("AESV3")) {
        Algorithm = TPDFEncryptionAlgorithm::eaAES256;
        KeyBits = Bits(128);
        FEncryption.OE = Str("OE");
        FEncryption.UE = Str("UE");
        FEncryption.Perms = Str("Perms");
    } else {
        Accepted = false;
    }
    if (!Accepted) return;
    FEncryption.V = V;
    FEncryption.R = R;
    FEncryption.O = Str("O");
    FEncryption.U = Str("U");
    FEncryption.P = P;
    FEncryption.Length = KeyBits;
    FEncryption.Algorithm = Algorithm;

    // The security handler's own terms: key length in bits for RC4; for AES it tells the two
    // key sizes apart by a length of 32.
    TVedadIVIEncryption Parm;
    Parm.R = R;
    Parm.V = V;
    Parm.O = FEncryption.O;
    Parm.U = FEncryption.U;
    Parm.P = P;
    Parm.OE = FEncryption.OE;
    Parm.UE = FEncryption.UE;
    Parm.Perms = FEncryption.Perms;
    Parm.EncryptMetadata = FEncryption.EncryptMetadata;
    Parm.StmIdentity = Filters.StmIdentity;
    Parm.StrIdentity = Filters.StrIdentity;
    Parm.CryptFilterNames = Filters.Names;
    switch (Algorithm) {
    case TPDFEncryptionAlgorithm::eaRC4:
        Parm.Algorithm = eaRC4;
        Parm.Length = KeyBits;
        break;
    case TPDFEncryptionAlgorithm::eaAES128:
        Parm.Algorithm = eaAES;
        Parm.Length = 128;
        break;
    case TPDFEncryptionAlgorithm::eaAES256:
        Parm.Algorithm = eaAES;
        Parm.Length = 32;
        break;
    }
    std::string FileID;
    if (const auto* ID = PDFCast<TPDFArray>(FTrailer->FindValueByKeyName("ID"))) {
        TPDFObject* First = ID->GetItem(0);
        if (auto* Ref = PDFCast<TPDFIndRef>(First)) First = Ref->Obj();
        if (const auto* S = PDFCast<TPDFString>(First)) FileID = S->AsString();
    }
    FCrypt = std::make_unique<TVedadIVICrypt>(Parm, spEncrypted, FileID);
}

namespace {

// The password as the bytes the handler is given: the system's 8-bit code page first, and for
// a password that is not ASCII its UTF-8 form next (newer encryption takes text as UTF-8), the
// way the page reader tries them. True when Test accepts one of them.
template <class F> bool TestPasswordForms(const std::u16string& Password, F&& Test) {
    std::string Bytes = PDFWideToAnsi(Password);
    bool Accepted = Test(Bytes);
    const bool Ascii =
        std::all_of(Password.begin(), Password.end(), [](char16_t C) { return C < 0x80; });
    if (!Accepted && !Ascii) {
        Wipe(Bytes);
        Bytes = UTF16ToUTF8(Password);
        Accepted = Test(Bytes);
    }
    Wipe(Bytes);
    return Accepted;
}

} // namespace

bool TPDFDocument::CheckUserPassword(const std::u16string& Password) {
    if (!Encryption().DictionaryPresent) return Password.empty();
    if (!FCrypt) return false;
    return TestPasswordForms(Password,
                             [this](const std::string& B) { return FCrypt->IsUserPassword(B); });
}

bool TPDFDocument::CheckOwnerPassword(const std::u16string& Password) {
    if (!Encryption().DictionaryPresent) return Password.empty();
    if (!FCrypt) return false;
    return TestPasswordForms(Password,
                             [this](const std::string& B) { return FCrypt->IsOwnerPassword(B); });
}

bool TPDFDocument::CanDecrypt() {
    // The password flags first: while the encryption dictionary itself is being read they
    // are still clear, and the question must not start that reading over.
    return (FIsUserPassword || FIsOwnerPassword) && Encrypted() == peEncrypted;
}

void TPDFDocument::TryPassword(const std::u16string& Password) {
    FIsUserPassword = false;
    FIsOwnerPassword = false;
    if (CheckUserPassword(Password))
        FIsUserPassword = true;
    else if (CheckOwnerPassword(Password))
        FIsOwnerPassword = true;
    if (!FCrypt || (!FIsUserPassword && !FIsOwnerPassword)) {
        FIsUserPassword = false;
        FIsOwnerPassword = false;
        Wipe(FPassword);
        Wipe(EncryptionKey);
        Wipe(IndObjEncKey);
        return;
    }
    FPassword = Password;
    // Makes the accepted password's file key the base of every object key.
    TestPasswordForms(Password, [this](const std::string& B) { return FCrypt->SetPassword(B); });
    EncryptionKey = FCrypt->IndObjEncKey();
    IndObjEncKey = FCrypt->IndObjEncKey();

    const int32_t L = FEncryption.Length;
    if (FEncryption.Algorithm == TPDFEncryptionAlgorithm::eaAES256)
        FEncryptionStrength = esAES256Bit;
    else if (FEncryption.Algorithm == TPDFEncryptionAlgorithm::eaAES128)
        FEncryptionStrength = esAES128Bit;
    else if (L == 40)
        FEncryptionStrength = esStd;
    else if (L == 48)
        FEncryptionStrength = es48Bit;
    else if (L > 40 && L < 128)
        FEncryptionStrength = esVariable;
    else
        FEncryptionStrength = es128Bit;
}

void TPDFDocument::DecryptIndObj(TPDFIndObj* IndObj) {
    if (!FCrypt || !IndObj->FObj) return;
    FCrypt->DecryptObject(FCrypt->GetObjectKey(IndObj->FObjNum, IndObj->FGenNum), IndObj->FObj);
}

// ---------------------------------------------------------------------------------------------
// Blank document

void TPDFDocument::CreateBlank() {
    ResetDocument();
    FVersion = "1.4";
    TPDFStructure& S = FStructure;

    TPDFDictionary* Catalog = S.NewDictionary();
    Catalog->Add("Type", S.NewName("Catalog"));
    Catalog->Add("Pages", S.NewIndirectRef(2, 0));

    TPDFDictionary* Pages = S.NewDictionary();
    Pages->Add("Type", S.NewName("Pages"));
    Pages->Add("Kids", S.NewArray({S.NewIndirectRef(3, 0)}));
    Pages->Add("Count", S.NewNumeric(1));

    TPDFDictionary* Page = S.NewDictionary();
    Page->Add("Type", S.NewName("Page"));
    Page->Add("Parent", S.NewIndirectRef(2, 0));
    Page->Add("MediaBox", S.NewIntArray({0, 0, 612, 792}));
    Page->Add("Resources", S.NewDictionary());

    TPDFDictionary* Info = S.NewDictionary();

    std::random_device Random;
    std::string ID;
    for (int I = 0; I < 16; ++I) ID.push_back(static_cast<char>(Random() & 0xFF));
    FTrailer->Add("Size", S.NewNumeric(5));
    FTrailer->Add("Root", S.NewIndirectRef(1, 0));
    FTrailer->Add("Info", S.NewIndirectRef(4, 0));
    FTrailer->Add("ID", S.NewArray({S.NewString(ID, smHex), S.NewString(ID, smHex)}));

    TPDFObject* Objects[] = {Catalog, Pages, Page, Info};
    for (int N = 1; N <= 4; ++N) {
        TPDFIndObj& I = FIndObjList.emplace_back(this, N, 0, 0, 0, false, 0, 0);
        I.FObj = Objects[N - 1];
        I.FObj->Own(N, 0);
        I.FDecoded = true;
        I.FDecrypted = true;
    }
    SortIndObjIndex();
    FMaxObjNum = 4;
    FPageTree = std::make_unique<TPDFPageTree>(Pages);
}

// ---------------------------------------------------------------------------------------------

std::string PDFWideToAnsi(const std::u16string& Text) {
    // Windows-1252 where it differs from Latin-1: 0x80 to 0x9F.
    static constexpr char16_t cHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string Out;
    Out.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) {
            Out.push_back(static_cast<char>(C));
            continue;
        }
        const char16_t* Hit = std::find(std::begin(cHigh), std::end(cHigh), C);
        if (Hit != std::end(cHigh)) {
            Out.push_back(static_cast<char>(0x80 + (Hit - std::begin(cHigh))));
            continue;
        }
        // A surrogate pair is one character, and one "?".
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
            Text[I + 1] <= 0xDFFF)
            ++I;
        Out.push_back('?');
    }
    return Out;
}

} // namespace Orvane
