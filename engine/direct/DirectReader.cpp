#include "direct/DirectReader.h"

#include <algorithm>
#include <limits>

#include "direct/XRefRebuild.h"
#include "syntax/DecimalReader.h"
#include "syntax/Limits.h"

namespace Orvane {

// =============================================================================================
// Reader

namespace {

// Marks an object as being fetched for as long as the fetch runs, whatever way it ends.
class TFetchGuard {
public:
    TFetchGuard(std::vector<int32_t>& AFetching, int32_t AObjNum) : FFetching(AFetching) {
        FFetching.push_back(AObjNum);
    }
    ~TFetchGuard() { FFetching.pop_back(); }
    TFetchGuard(const TFetchGuard&) = delete;
    TFetchGuard& operator=(const TFetchGuard&) = delete;

private:
    std::vector<int32_t>& FFetching;
};

// The leading run of version characters; valid with at most one point (an empty run too).
bool TakeVersion(std::string_view S, std::string& Version) {
    const size_t N = std::min(S.find_first_not_of("0123456789."), S.size());
    const std::string_view Run = S.substr(0, N);
    if (std::count(Run.begin(), Run.end(), '.') > 1) return false;
    Version.assign(Run);
    return true;
}

bool IsStreamBlank(int C) {
    return C == '\0' || C == '\t' || C == '\f' || C == ' ';
}

// The numbers of a text made of nothing but decimal digits and PDF white space, none longer
// than nine digits (so each is an exact int32); false for any other text, which the object
// parser then reads.
bool ReadPlainNumbers(std::string_view Text, std::vector<int64_t>& Numbers) {
    Numbers.clear();
    size_t I = 0;
    const size_t N = Text.size();
    while (I < N) {
        const char C = Text[I];
        if (C == '\0' || C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ') {
            ++I;
            continue;
        }
        if (!IsDecimalDigit(C)) return false;
        const TDecimalDigits Run = ReadDecimalDigits(Text.substr(I));
        if (Run.Digits > 9) return false;
        Numbers.push_back(static_cast<int64_t>(Run.Value));
        I += Run.Digits;
    }
    return true;
}

} // namespace

TVedadIVIReader::TVedadIVIReader(TBVDStream* InputStream)
    : FStream(InputStream), FInput(InputStream), FStructure(std::make_unique<TPDFStructure>()) {
    // A file of n bytes cannot hold more than n objects.
    FMaxRecordable = std::min<int64_t>(cMaxObjectNumber, FInput.Size());
    if (!CheckHeader()) {
        FErrorCode = ecBadHeader;
        return;
    }
    ReadCrossReference();
    FIsEncrypted = FTrailerDict && FTrailerDict->FindIndexByKeyName("Encrypt") >= 0;
}

TVedadIVIReader::~TVedadIVIReader() = default;

bool TVedadIVIReader::CheckHeader() {
    std::string Head = FInput.Read(0, 1024);
    size_t PDF = Head.find("%PDF-");
    const size_t PS = Head.find("%!PS-Adobe-");
    if (PDF == std::string::npos && PS == std::string::npos) {
        // Junk longer than the usual kilobyte in front of the document: the header further on,
        // read from there (the offsets will be tried from it too).
        const std::string Far = FInput.Read(0, cMaxHeaderSearch);
        const size_t At = Far.find("%PDF-");
        if (At == std::string::npos) return false;
        PDF = At;
        Head = Far.substr(0, At + 32);
    }
    if (PDF == std::string::npos && PS == std::string::npos) return false;
    // Recorded only: offsets in the file are used as they stand.
    FHeaderPosition = PDF == std::string::npos ? 0 : static_cast<int32_t>(PDF) + 1;
    const std::string_view H(Head);
    if (PDF != std::string::npos && TakeVersion(H.substr(PDF + 5, 10), FVersion)) return true;
    if (PS != std::string::npos) {
        const size_t After = PS + 11;
        const size_t Mark = H.substr(After, 20).find("PDF-");
        if (Mark != std::string_view::npos && TakeVersion(H.substr(After + Mark + 4, 10), FVersion))
            return true;
    }
    return false;
}

void TVedadIVIReader::ReadCrossReference() {
    bool HasRoot = false;
    if (ReadChain(0, HasRoot) && HasRoot) return;
    // Junk before the header (a mail gateway's lines, a download script's): the offsets may
    // count from the header instead.
    const int64_t Header = FHeaderPosition > 1 ? FHeaderPosition - 1 : 0;
    bool ShiftedRoot = false;
    if (Header > 0 && ReadChain(Header, ShiftedRoot) && ShiftedRoot) {
        FRepaired = true;
        return;
    }
    ClearTable();
    if (Rebuild() && FTrailerDict) return;
    // No catalog anywhere: a chain that could be read stands as it is (it leads to no page).
    FRepaired = false;
    if (!ReadChain(0, HasRoot)) FErrorCode = ecBadTrailer;
}

void TVedadIVIReader::ClearTable() {
    XRefEntries.clear();
    ObjectPosList.Clear();
    PreviousTrailers.clear();
    FTrailerDict = nullptr;
    FInput.SetBase(0);
}

bool TVedadIVIReader::ReadChain(int64_t Base, bool& HasRoot) {
    HasRoot = false;
    ClearTable();
    FInput.SetBase(Base);
    TPDFXRefReader XRef(FStream, Base);
    XRef.SetOnXRefItem(
        [this](int32_t O, int64_t N, int32_t G, char T) { RecordXRefItem(O, N, G, T); });
    XRef.SetOnXRefTrailer([this](const std::string& Text) {
        if (auto* D = PDFCast<TPDFDictionary>(FStructure->Decode(Text)))
            PreviousTrailers.push_back(D);
    });
    FLastXRefPos = XRef.FindXRefPos();
    const bool Ok = FLastXRefPos > 0 && XRef.ReadXRef(FLastXRefPos);
    if (FLastXRefPos > 0) RepairNumbering();
    ObjectPosList.Sort();
    if (!Ok || PreviousTrailers.empty()) return false;
    FTrailerDict = PreviousTrailers.front();
    // A chain whose trailers name no catalog leads to no page: it is worth a rebuild.
    for (const TPDFDictionary* T : PreviousTrailers)
        HasRoot = HasRoot || T->FindValueByKeyName("Root", false);
    return true;
}

bool TVedadIVIReader::Rebuild() {
    if (FRebuildTried) return false;
    FRebuildTried = true;
    TBVDRawAnalyser Scan;
    Scan.LoadFromStream(*FStream);

    // The scan's offsets are the stream's own. Every definition is recorded, the last one
    // found in the file winning (the newest incremental update); trailers the chain gave stay
    // behind the rebuilt one, for what it lacks.
    FInput.SetBase(0);
    XRefEntries.clear();
    ObjectPosList.Clear();
    FRebuiltObjectStreams.clear();
    for (int I = 0; I < Scan.ObjectCount(); ++I) {
        const int32_t O = Scan.GetObjNum(I);
        const int64_t Location = Scan.GetLocation(I);
        ObjectPosList.Add(Location);
        if (O < 1 || O > FMaxRecordable) continue;
        if (XRefEntries.size() <= static_cast<size_t>(O))
            XRefEntries.resize(static_cast<size_t>(O) + 1);
        XRefEntries[static_cast<size_t>(O)] = {O, Location, Scan.GetGenNum(I), 'n'};
        if (Scan.GetKind(I) == rkObjStm) FRebuiltObjectStreams.push_back(O);
    }
    ObjectPosList.Sort();
    FObjectStreamsIndexed = FRebuiltObjectStreams.empty();
    // What was fetched through the old table may have come from the wrong bytes, and what was
    // not found there may be found now.
    FObjectCache.clear();
    FObjectCacheIndex.clear();
    FRepaired = true;

    // The definition of O that the table now holds is the one scanned as entry I.
    const auto Current = [&](int I) {
        const TPDFXRefEntry* E = Entry(Scan.GetObjNum(I));
        return E && E->N == Scan.GetLocation(I);
    };
    TPDFDictionary* Trailer = nullptr;
    for (const std::string* Text : {&Scan.WholeTrailer(), &Scan.Trailer()}) {
        if (Text->empty()) continue;
        Trailer = PDFCast<TPDFDictionary>(FStructure->Decode(*Text));
        if (Trailer) break;
    }
    // No classic trailer: the newest cross-reference stream's dictionary holds the same keys.
    for (int I = Scan.ObjectCount() - 1; !Trailer && I >= 0; --I) {
        if (Scan.GetKind(I) != rkXRef || !Current(I)) continue;
        if (auto* X = PDFCast<TPDFStream>(GetRawObject(Scan.GetObjNum(I), nullptr)))
            if (X->Dictionary() && X->Dictionary()->DictType() == "XRef") Trailer = X->Dictionary();
    }
    if (Trailer) PreviousTrailers.insert(PreviousTrailers.begin(), Trailer);
    FTrailerDict = PreviousTrailers.empty() ? nullptr : PreviousTrailers.front();

    // No trailer names a catalog: the last object that says it is one.
    bool HasRoot = false;
    for (const TPDFDictionary* T : PreviousTrailers)
        HasRoot = HasRoot || T->FindValueByKeyName("Root", false);
    for (int I = Scan.ObjectCount() - 1; !HasRoot && I >= 0; --I) {
        if (Scan.GetKind(I) != rkCatalog || !Current(I)) continue;
        TPDFStructure Private;
        auto* Catalog = PDFCast<TPDFDictionary>(GetRawObject(Scan.GetObjNum(I), &Private));
        if (!Catalog || Catalog->DictType() != "Catalog") continue;
        if (!FTrailerDict) {
            FTrailerDict = FStructure->NewDictionary();
            PreviousTrailers.insert(PreviousTrailers.begin(), FTrailerDict);
        }
        FTrailerDict->Add("Root", FStructure->NewIndirectRef(Scan.GetObjNum(I), Scan.GetGenNum(I)));
        HasRoot = true;
    }
    FIsEncrypted =
        std::any_of(PreviousTrailers.begin(), PreviousTrailers.end(),
                    [](const TPDFDictionary* T) { return T->FindIndexByKeyName("Encrypt") >= 0; });
    // Cut off with its cross-reference stream (no trailer of any kind left): the catalog may
    // sit in an object stream, which the scan cannot see into. The streams are indexed now,
    // and the last compressed object that says it is a catalog is taken. (Without a trailer
    // there is no encryption dictionary either.)
    if (!HasRoot && PreviousTrailers.empty() && !FObjectStreamsIndexed) {
        IndexRebuiltObjectStreams();
        for (size_t O = XRefEntries.size(); !HasRoot && O-- > 1;) {
            if (XRefEntries[O].T != 'c') continue;
            const auto Num = static_cast<int32_t>(O);
            if (GetObjectSource(Num).find("/Catalog") == std::string::npos) continue;
            TPDFStructure Private;
            auto* Catalog = PDFCast<TPDFDictionary>(GetRawObject(Num, &Private));
            if (!Catalog || Catalog->DictType() != "Catalog") continue;
            if (!FTrailerDict) {
                FTrailerDict = FStructure->NewDictionary();
                PreviousTrailers.insert(PreviousTrailers.begin(), FTrailerDict);
            }
            FTrailerDict->Add("Root", FStructure->NewIndirectRef(Num, 0));
            HasRoot = true;
        }
    }
    if (!HasRoot) FTrailerDict = nullptr;
    return true;
}

void TVedadIVIReader::IndexRebuiltObjectStreams() {
    // An encrypted file's object streams can be read only once the handler is there to
    // decrypt them; until then the objects in them stay missing, and are looked for again.
    if (FIsEncrypted && !FOnObjStreamDecrypt) return;
    FObjectStreamsIndexed = true;
    for (const int32_t Stm : FRebuiltObjectStreams) {
        // Loads the stream and its header of pairs; no object has number -1.
        GetObjectSourceFromStream(Stm, -1, 0);
        const auto Found = FObjectStreamSlots.find(Stm);
        if (Found == FObjectStreamSlots.end()) continue;
        const size_t Slot = Found->second;
        if (!FObjectStreamIndexes[Slot].Valid) continue;
        const std::vector<int64_t>& Pairs = FObjectStreamIndexes[Slot].Pairs;
        for (size_t K = 0; K + 1 < Pairs.size(); K += 2) {
            const int64_t O = Pairs[K];
            if (O < 1 || O > FMaxRecordable) continue;
            if (XRefEntries.size() <= static_cast<size_t>(O))
                XRefEntries.resize(static_cast<size_t>(O) + 1);
            TPDFXRefEntry& E = XRefEntries[static_cast<size_t>(O)];
            // An object written out in the file stays so; of the streams, the later wins.
            if (E.T == 'n') continue;
            E = {static_cast<int32_t>(O), Stm, static_cast<int32_t>(K / 2), 'c'};
        }
    }
}

bool TVedadIVIReader::HoldsHeader(std::string_view Text, int ObjectNumber) {
    size_t I = 0;
    const auto White = [&] {
        const size_t From = I;
        while (I < Text.size() && (Text[I] == '\0' || Text[I] == '\t' || Text[I] == '\n' ||
                                   Text[I] == '\f' || Text[I] == '\r' || Text[I] == ' '))
            ++I;
        return I > From;
    };
    const auto Number = [&](int64_t& Value) {
        const size_t From = I;
        while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') ++I;
        return PDFDigitRunValue(Text.substr(From, I - From), INT32_MAX, Value);
    };
    int64_t Num = 0, Gen = 0;
    White();
    if (!Number(Num) || Num != ObjectNumber || !White() || !Number(Gen)) return false;
    White();
    return Text.substr(I, 3) == "obj";
}

bool TVedadIVIReader::HasObject(int ObjectNumber) {
    const TPDFXRefEntry* E = Entry(ObjectNumber);
    if ((!E || (E->T != 'n' && E->T != 'c')) && !FObjectStreamsIndexed) {
        IndexRebuiltObjectStreams();
        E = Entry(ObjectNumber);
    }
    return E && (E->T == 'n' || E->T == 'c');
}

void TVedadIVIReader::RecordXRefItem(int32_t O, int64_t N, int32_t G, char T) {
    // The newest section is reported first, so the first report of a number wins.
    if (T == 'n') ObjectPosList.Add(N);
    if (O < 0 || O > FMaxRecordable) return;
    const auto Need = static_cast<size_t>(O) + 1;
    if (XRefEntries.size() < Need) {
        // Grown in large steps: the file is opened again for every page, and the copies of
        // an array that doubles show up in that cost.
        if (XRefEntries.capacity() < Need)
            XRefEntries.reserve(std::max({Need, XRefEntries.capacity() * 4, size_t(1024)}));
        XRefEntries.resize(Need);
    }
    if (O == 0) return;
    TPDFXRefEntry& E = XRefEntries[static_cast<size_t>(O)];
    if (E.O == O) return;
    E = {O, N, G, T};
}

void TVedadIVIReader::RepairNumbering() {
    // A table whose first subsection says "1 n" but starts with the free-list head was
    // numbered one too high; object 2's header naming object 1 proves it.
    if (XRefEntries.size() < 3) return;
    const TPDFXRefEntry& E1 = XRefEntries[1];
    if (E1.N != 0 || E1.G != 65535) return;
    if (FInput.Read(XRefEntries[2].N, 7) != "1 0 obj") return;
    for (size_t I = 0; I + 1 < XRefEntries.size(); ++I) {
        XRefEntries[I] = XRefEntries[I + 1];
        if (XRefEntries[I].O > 0) --XRefEntries[I].O;
    }
    XRefEntries.pop_back();
}

const TPDFXRefEntry* TVedadIVIReader::Entry(int ObjectNumber) const {
    if (ObjectNumber < 1 || static_cast<size_t>(ObjectNumber) >= XRefEntries.size()) return nullptr;
    return &XRefEntries[static_cast<size_t>(ObjectNumber)];
}

bool TVedadIVIReader::IsCompact(int ObjNum) const {
    const TPDFXRefEntry* E = Entry(ObjNum);
    return E && E->T == 'c';
}

int32_t TVedadIVIReader::GetGenNum(int ObjectNumber) const {
    const TPDFXRefEntry* E = Entry(ObjectNumber);
    return E && E->T != 'c' ? E->G : 0;
}

int64_t TVedadIVIReader::GetObjectPosition(int ObjectNumber) const {
    const TPDFXRefEntry* E = Entry(ObjectNumber);
    return E && E->T != 'c' ? E->N : -1;
}

bool TVedadIVIReader::ObjectIsBeingFetched(int ObjectNumber) const {
    return std::find(FFetching.begin(), FFetching.end(), ObjectNumber) != FFetching.end() ||
           static_cast<int>(FFetching.size()) >= cMaxNestedObjectFetch;
}

std::string TVedadIVIReader::GetObjectSource(int ObjectNumber) {
    const TPDFXRefEntry* E = Entry(ObjectNumber);
    if ((!E || (E->T != 'n' && E->T != 'c')) && !FObjectStreamsIndexed) {
        IndexRebuiltObjectStreams();
        E = Entry(ObjectNumber);
    }
    if (!E) return {};
    if (E->T == 'c') {
        if (E->N < 1 || E->N > std::numeric_limits<int32_t>::max()) return {};
        return GetObjectSourceFromStream(static_cast<int>(E->N), ObjectNumber, E->G);
    }
    // Every entry that is not compressed is read at its N, whatever its type. The object
    // ends where the next known object begins.
    const int64_t Start = E->N;
    const int64_t Next = ObjectPosList.GetNextNum(Start);
    const int64_t End = Next > Start ? Next : FInput.Size();
    std::string Text = FInput.Read(Start, End - Start);
    // An entry that points beside the object it names: the table does not hold, and is
    // rebuilt by scanning (once), then asked again. Entries without an offset name nothing.
    if (E->T == 'n' && Start > 0 && !HoldsHeader(Text, ObjectNumber) && Rebuild())
        return GetObjectSource(ObjectNumber);
    const size_t Key = Text.find("obj");
    if (Key == std::string::npos) return {};
    // Cut in place: the text may hold a stream of megabytes.
    Text.erase(0, Key + 3);
    return Text;
}

std::string TVedadIVIReader::GetObjectHead(int ObjectNumber, int64_t MaxBytes) {
    const TPDFXRefEntry* E = Entry(ObjectNumber);
    if (!E || E->T != 'n' || E->N <= 0 || MaxBytes <= 0) return {};
    const int64_t Next = ObjectPosList.GetNextNum(E->N);
    const int64_t End = Next > E->N ? Next : FInput.Size();
    return FInput.Read(E->N, std::min(MaxBytes, End - E->N));
}

std::string TVedadIVIReader::GetObjectSourceFromStream(int StreamObjectNum, int ObjNum, int Index) {
    const auto Found = FObjectStreamSlots.find(StreamObjectNum);
    size_t Slot = Found == FObjectStreamSlots.end() ? FObjectStreams.size() : Found->second;
    if (Slot == FObjectStreams.size()) {
        auto* Stm = PDFCast<TPDFStream>(GetObject(StreamObjectNum, nullptr));
        if (!Stm) return {};
        // Recorded before it is changed, so the stream is never decrypted twice.
        // Fetching the stream may have loaded others (its Length can lie in one).
        Slot = FObjectStreams.size();
        FObjectStreams.push_back(Stm);
        FObjectStreamSlots.emplace(StreamObjectNum, Slot);
        FObjectStreamIndexes.emplace_back();
        if (FIsEncrypted && FOnObjStreamDecrypt) FOnObjStreamDecrypt(StreamObjectNum, Stm);
        Stm->SetTo(Stm->GetDecodedStream(), false);
    }
    TPDFStream* Stm = FObjectStreams[Slot];
    TObjectStreamIndex& Ix = FObjectStreamIndexes[Slot];
    const std::string& Data = Stm->Stream();

    if (!Ix.Parsed) {
        // The header of pairs is parsed once per object stream and kept.
        Ix.Parsed = true;
        TPDFDictionary* D = Stm->Dictionary();
        auto* N = PDFCast<TPDFNumeric>(D->FindValueByKeyName("N", false));
        auto* First = PDFCast<TPDFNumeric>(D->FindValueByKeyName("First", false));
        if (D->DictType() == "ObjStm" && N && First) {
            const int64_t Count = N->AsInteger();
            Ix.First = First->AsInteger();
            const size_t HeadLen = static_cast<size_t>(
                std::clamp<int64_t>(Ix.First, 0, static_cast<int64_t>(Data.size())));
            std::vector<int64_t> Numbers;
            if (ReadPlainNumbers(std::string_view(Data).substr(0, HeadLen), Numbers)) {
                // Digits and white space only, as writers make it: the same numbers the object
                // parser would give, without an object for each.
                if (Count > 0 && static_cast<int64_t>(Numbers.size()) >= 2 * Count) {
                    Ix.Valid = true;
                    Numbers.resize(static_cast<size_t>(2 * Count));
                    Ix.Pairs = std::move(Numbers);
                }
            } else {
                TPDFStructure Private;
                auto* Pairs =
                    PDFCast<TPDFArray>(Private.Decode("[ " + Data.substr(0, HeadLen) + " ]"));
                if (Count > 0 && Pairs && Pairs->Count() >= 2 * Count) {
                    Ix.Valid = true;
                    Ix.Pairs.reserve(static_cast<size_t>(2 * Count));
                    for (int64_t K = 0; K < 2 * Count; ++K) {
                        auto* V = PDFCast<TPDFNumeric>(Pairs->GetItem(static_cast<int>(K)));
                        Ix.Pairs.push_back(V ? V->AsInteger() : 0);
                    }
                }
            }
        }
    }

    const int64_t Count = static_cast<int64_t>(Ix.Pairs.size() / 2);
    if (!Ix.Valid || Index < 0 || Index >= Count) return {};
    if (Ix.Pairs[2 * static_cast<size_t>(Index)] != ObjNum) return {};
    const auto Size = static_cast<int64_t>(Data.size());
    const int64_t Begin =
        std::clamp<int64_t>(Ix.First + Ix.Pairs[2 * static_cast<size_t>(Index) + 1], 0, Size);
    const int64_t End =
        Index + 1 < Count
            ? std::clamp<int64_t>(Ix.First + Ix.Pairs[2 * static_cast<size_t>(Index) + 3], Begin,
                                  Size)
            : Size;
    return Data.substr(static_cast<size_t>(Begin), static_cast<size_t>(End - Begin));
}

bool TVedadIVIReader::IsStream(const std::string& Content, int64_t& SStart, int64_t& SLen) {
    if (Content.find("stream") == std::string::npos) return false;
    TPDFStructure Private;
    int L = 0;
    auto* Dict = PDFCast<TPDFDictionary>(Private.DecodeWithLength(Content, L));
    return StreamBounds(Content, Dict, L, SStart, SLen);
}

bool TVedadIVIReader::StreamBounds(const std::string& Content, TPDFDictionary* Dict, int L,
                                   int64_t& SStart, int64_t& SLen) {
    const auto Len = static_cast<int64_t>(Content.size());
    if (Len - L < 13 || !Dict) return false;

    // Positions below are 0-based; SStart is handed out 1-based.
    const size_t Keyword = Content.find("stream", static_cast<size_t>(L));
    if (Keyword == std::string::npos) return false;
    size_t Q = Keyword + 6;
    while (Q < Content.size() && IsStreamBlank(static_cast<uint8_t>(Content[Q]))) ++Q;
    if (Q < Content.size() && Content[Q] == '\r') {
        ++Q;
        if (Q < Content.size() && Content[Q] == '\n') ++Q;
    } else if (Q < Content.size() && Content[Q] == '\n') {
        ++Q;
    } else {
        return false;
    }
    const auto DataStart = static_cast<int64_t>(Q);

    TPDFObject* LengthObj = Dict->FindValueByKeyName("Length", false);
    if (auto* R = PDFCast<TPDFIndRef>(LengthObj)) LengthObj = GetObject(R->ObjNum, nullptr);
    auto* Length = PDFCast<TPDFNumeric>(LengthObj);
    if (!Length) return false;
    // A negative Length says nothing about the data: the data then runs to "endstream".
    int64_t DataLen = std::max<int64_t>(0, PDFNumberToInt64(Length->AsDouble()));
    // Nor does one that runs past the object's text (a Length near 2^63, or a plain lie): taken
    // at its word it made the stream a bare dictionary and the page lost its text without a
    // word. Its data, too, runs to "endstream".
    if (DataLen > Len - DataStart) DataLen = 0;

    // Where "endstream" should begin. A Length that ends on the line end before it, or one
    // byte inside it, still fits; a shorter one is extended up to it.
    int64_t P = DataStart + DataLen;
    const auto At = [&](int64_t I) { return I < Len ? static_cast<uint8_t>(Content[I]) : -1; };
    if (IsStreamBlank(At(P))) ++P;
    if (At(P) == 'n') --P;
    if (At(P) == '\r') ++P;
    if (At(P) == '\n') ++P;
    size_t End = Content.find("endstream", static_cast<size_t>(P));
    if (End == std::string::npos) {
        // A Length that runs a few bytes into the keyword (as the loader takes it): the data
        // ends before the keyword and the line end in front of it.
        for (int64_t Back = 1; Back <= 11 && P - Back >= DataStart; ++Back)
            if (Content.compare(static_cast<size_t>(P - Back), 9, "endstream") == 0) {
                End = static_cast<size_t>(P - Back);
                break;
            }
        if (End == std::string::npos) return false;
        int64_t Cut = static_cast<int64_t>(End);
        if (Cut > DataStart && Content[static_cast<size_t>(Cut) - 1] == '\n') --Cut;
        if (Cut > DataStart && Content[static_cast<size_t>(Cut) - 1] == '\r') --Cut;
        SStart = DataStart + 1;
        SLen = Cut - DataStart;
        return true;
    }
    DataLen += static_cast<int64_t>(End) - P;
    SStart = DataStart + 1;
    SLen = DataLen;
    return true;
}

TPDFObject* TVedadIVIReader::GetObject(int ObjectNumber, TPDFStructure* Structure) {
    return Structure ? GetRawObject(ObjectNumber, Structure) : GetCachedObject(ObjectNumber);
}

TPDFObject* TVedadIVIReader::GetRawObject(int ObjectNumber, TPDFStructure* Structure) {
    if (!Structure) Structure = FStructure.get();
    // An object whose fetch leads back to itself is not there for that inner fetch.
    if (ObjectIsBeingFetched(ObjectNumber)) return nullptr;
    TFetchGuard Guard(FFetching, ObjectNumber);
    std::string Source = GetObjectSource(ObjectNumber);
    if (Source.empty()) return nullptr;
    int L = 0;
    TPDFObject* Obj = Structure->DecodeWithLength(Source, L);
    if (auto* Dict = PDFCast<TPDFDictionary>(Obj)) {
        // The dictionary just parsed decides, rather than a second parse of the same text; the
        // data is cut out of the source in place and handed over, not copied.
        int64_t SStart = 0, SLen = 0;
        if (Source.find("stream") != std::string::npos &&
            StreamBounds(Source, Dict, L, SStart, SLen)) {
            Source.erase(0, static_cast<size_t>(SStart - 1));
            Source.resize(static_cast<size_t>(SLen));
            TPDFStream* Stream = Structure->NewStreamWithDict(std::string(), Dict);
            Stream->SetRawStream(std::move(Source));
            return Stream;
        }
    }
    return Obj;
}

TPDFObject* TVedadIVIReader::GetCachedObject(int ObjectNumber) {
    for (size_t I = 0; I < FObjectCacheIndex.size(); ++I)
        if (FObjectCacheIndex[I] == ObjectNumber) return FObjectCache[I];
    // What an interrupted fetch gives must not be remembered as the object.
    if (ObjectIsBeingFetched(ObjectNumber)) return nullptr;
    TPDFObject* Obj = GetRawObject(ObjectNumber, nullptr);
    // Dropped objects stay alive: FStructure owns them until the reader goes.
    if (static_cast<int32_t>(FObjectCache.size()) >= FObjectCacheSize) {
        FObjectCache.erase(FObjectCache.begin());
        FObjectCacheIndex.erase(FObjectCacheIndex.begin());
    }
    FObjectCache.push_back(Obj);
    FObjectCacheIndex.push_back(ObjectNumber);
    return Obj;
}

TPDFObject* TVedadIVIReader::ResolveTrailerValue(TPDFObject* Value) {
    if (auto* R = PDFCast<TPDFIndRef>(Value)) return GetObject(R->ObjNum, nullptr);
    return Value;
}

TPDFDictionary* TVedadIVIReader::FindDict(const std::string& Name) {
    if (!FTrailerDict) return nullptr;
    TPDFObject* Value = FTrailerDict->FindValueByKeyName(Name, false);
    for (size_t I = 0; !Value && I < PreviousTrailers.size(); ++I)
        Value = PreviousTrailers[I]->FindValueByKeyName(Name, false);
    return PDFCast<TPDFDictionary>(ResolveTrailerValue(Value));
}

TPDFIndRef* TVedadIVIReader::FindDictRef(const std::string& Name) {
    if (!FTrailerDict) return nullptr;
    TPDFObject* Value = FTrailerDict->FindValueByKeyName(Name, false);
    for (size_t I = 0; !Value && I < PreviousTrailers.size(); ++I)
        Value = PreviousTrailers[I]->FindValueByKeyName(Name, false);
    return PDFCast<TPDFIndRef>(Value);
}

} // namespace Orvane
