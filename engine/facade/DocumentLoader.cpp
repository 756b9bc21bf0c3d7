#include "facade/DocumentLoader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "security/Cipher.h"
#include "security/SecurityHandler.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

// The linearization dictionary is looked for in this many bytes at the start of the file.
constexpr int64_t cHeaderArea = 1024;

void Wipe(std::u16string& S) {
    std::fill(S.begin(), S.end(), u'\0');
    S.clear();
}

// Count bytes of Stream from Pos on (fewer at its end).
std::string ReadBytes(TBVDStream& Stream, int64_t Pos, int64_t Count) {
    std::string Out;
    if (Count <= 0 || Stream.Seek(Pos, soBeginning) != Pos) return Out;
    Out.resize(static_cast<size_t>(Count));
    int64_t Got = 0;
    while (Got < Count) {
        const int64_t R = Stream.Read(Out.data() + Got, Count - Got);
        if (R <= 0) break;
        Got += R;
    }
    Out.resize(static_cast<size_t>(Got));
    return Out;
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
    TVedadIVIReader* Reader = FParent->FOpen.Reader.get();
    if (!Reader) return {};
    std::string Text = Reader->GetObjectSource(FObjNum);
    if (Text.empty()) return Text;
    return std::to_string(FObjNum) + " " + std::to_string(FGenNum) + " obj" + Text;
}

void TPDFIndObj::DecodeObject() {
    // A compressed object came out of its object stream, which was decrypted as a whole.
    if (FCompact) FDecrypted = true;
    TVedadIVIReader* Reader = FParent->FOpen.Reader.get();
    // A fresh parse into the document's own structure, where references resolve through the
    // document; as stored: strings and stream data still encrypted, stream data encoded.
    TPDFObject* Result = Reader ? Reader->GetObject(FObjNum, &FParent->FStructure) : nullptr;
    if (!Result) Result = FParent->FStructure.NewNull();
    // The data as found, whatever /Length said: the dictionary says its true length.
    if (auto* Stream = PDFCast<TPDFStream>(Result))
        Stream->SetStream(std::move(Stream->RawStream()));
    Result->Own(FObjNum, FGenNum);
    FObj = Result;
    FDecoded = true;
}

// =============================================================================================
// TPDFDocument

TPDFDocument::TPDFDocument() {
    FStructure.SetOnIndObjLookup([this](TPDFObject*, int ObjNum, int GenNum, TPDFObject*& Obj) {
        TPDFIndObj* I = FindObj(ObjNum, GenNum);
        Obj = I ? I->Obj() : nullptr;
    });
    FTrailer = FStructure.NewDictionary();
    FPageTree = std::make_unique<TPDFPageTree>();
}

TPDFDocument::~TPDFDocument() {
    Wipe(FPassword);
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
        // The page reader's count where a file was read; the blank document counts its tree.
        const int Count = FOpen.Info ? FOpen.Info->PageCount() : FPageTree ? FPageTree->Count() : 0;
        // Every page is an object of its own, so no document has more pages than the objects
        // the reader found. A root claiming two billion would otherwise have "All Pages" write
        // two billion files.
        return std::clamp(Count, 0, IndObjCount());
    } catch (...) {
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

TBVDLoadResult TPDFDocument::LoadFromFile(const std::u16string& FileName,
                                          const std::u16string& Password) {
    try {
        ResetDocument();
        FFile = std::make_unique<TBrevadocWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
        FSourceFileSize = static_cast<uint32_t>(std::max<int64_t>(0, FFile->Size()));
        return Open(Password);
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
        std::string Bytes(static_cast<size_t>(Size), '\0');
        int64_t Got = 0;
        while (Got < Size) {
            const int64_t R = InStream.Read(Bytes.data() + Got, Size - Got);
            if (R <= 0) break;
            Got += R;
        }
        Bytes.resize(static_cast<size_t>(Got));
        FFile = std::make_unique<TBVDMemoryStream>(std::move(Bytes));
        return Open(Password);
    } catch (...) {
        ResetDocument();
        return lrError;
    }
}

TBVDLoadResult TPDFDocument::Open(const std::u16string& Password) {
    // The empty password first: whether it opens the file is part of what the dialog shows.
    const TVedadIVIPageText Probe = PDFOpenDirect(*FFile, {std::string()}, FOpen);
    TBVDLoadResult Result = lrOkay;
    if (Probe.Code != ptOkay && Probe.Code != ptPassword) Result = lrError;
    const bool NoHeader = FOpen.Reader && FOpen.Reader->ErrorCode() == ecBadHeader;
    const bool Encrypted = FOpen.Info && FOpen.Info->Encrypted() != spDecrypted;
    if (Result == lrOkay && Encrypted) {
        FUserPasswordBlank = Probe.Code == ptOkay;
        // The second test replaces the first: a wrong password does not fall back to the
        // empty one.
        if (!Password.empty() && PDFSetPassword(FOpen, PDFPasswordForms(Password)).Code != ptOkay)
            Result = lrWrongPassword;
        else if (Password.empty() && Probe.Code != ptOkay)
            Result = lrWrongPassword;
    }
    // A file without a catalog and page-tree root is no document.
    if (Result == lrOkay && (!FOpen.Info->RootDict() || !FOpen.Info->PagesDict())) {
        FNoPagesDict = true;
        Result = lrError;
    }
    if (Result != lrOkay) {
        ResetDocument();
        if (NoHeader) FLoadFailure = Probe.Reason;
        return Result;
    }

    FVersion = FOpen.Reader->Version();
    BuildIndObjList();
    CopyTrailer();
    ExtractEncryption();
    if (Encrypted) TakePassword(Password);
    FPageTree = std::make_unique<TPDFPageTree>(PagesDict());
    DetectLinearization();
    FRepaired = FOpen.Reader->Repaired();
    return lrOkay;
}

void TPDFDocument::ResetDocument() {
    FLoadFailure.clear();
    FOpen.Info.reset();
    FOpen.Reader.reset();
    FOpen.PasswordIndex = -1;
    FStructure.Clear();
    FTrailer = FStructure.NewDictionary();
    FVersion.clear();
    FXRefTable.clear();
    FIndObjList.clear();
    FIndObjIndex.clear();
    FIndObjKey.clear();
    FMaxObjNum = 0;
    FEncryption = TPDFEncryption{};
    FEncryptionStrength = esStd;
    FPermissions = 0;
    Wipe(FPassword);
    FIsUserPassword = false;
    FIsOwnerPassword = false;
    FUserPasswordBlank = false;
    FPageTree = std::make_unique<TPDFPageTree>();
    FRepaired = false;
    FLinearized = false;
    FFetchDepth = 0;
    FFile.reset();
    FSource.clear();
    FSource.shrink_to_fit();
    FSourceRead = false;
}

const std::string& TPDFDocument::Source() {
    if (!FSourceRead && FFile) {
        // The document starts at its header; whatever comes before it is not part of it.
        // (The reader counts the header position from 1.)
        const int64_t Header = FOpen.Reader ? std::max(FOpen.Reader->HeaderPosition() - 1, 0) : 0;
        FSource = ReadBytes(*FFile, Header, FFile->Size() - Header);
        FSourceRead = true;
    }
    return FSource;
}

void TPDFDocument::CopyTrailer() {
    TVedadIVIReader& Reader = *FOpen.Reader;
    FTrailer = FStructure.NewDictionary();
    if (TPDFDictionary* T = Reader.TrailerDict())
        if (auto* Copy = PDFCast<TPDFDictionary>(FStructure.Decode(T->Output()))) FTrailer = Copy;
    // What belonged to the newest section's place in the chain, or described a
    // cross-reference stream, is not the document's.
    for (const char* Key :
         {"Prev", "XRefStm", "Type", "W", "Index", "Length", "Filter", "DecodeParms"})
        FTrailer->DeleteEntryByKeyName(Key);
    for (const char* Key : {"Root", "Encrypt", "Info", "ID"}) {
        if (FTrailer->FindValueByKeyName(Key, false)) continue;
        for (TPDFDictionary* Older : Reader.PreviousTrailers) {
            TPDFObject* Value = Older->FindValueByKeyName(Key, false);
            if (!Value) continue;
            if (TPDFObject* Copy = FStructure.Decode(Value->Output())) FTrailer->Add(Key, Copy);
            break;
        }
    }
}

void TPDFDocument::BuildIndObjList() {
    const TVedadIVIReader& Reader = *FOpen.Reader;
    const auto& Entries = Reader.XRefEntries;
    for (size_t N = 1; N < Entries.size(); ++N) {
        const Orvane::TPDFXRefEntry& E = Entries[N];
        if (E.T != 'n' && E.T != 'c') continue;
        const auto Num = static_cast<int32_t>(N);
        TPDFDocument::TPDFXRefEntry Rec;
        Rec.ObjNum = Num;
        Rec.InUse = true;
        if (E.T == 'c') {
            Rec.Compact = true;
            Rec.ObjStrNum = static_cast<int32_t>(E.N);
            Rec.ObjStrIndex = E.G;
        } else {
            Rec.GenNum = E.G;
            Rec.ObjPos = E.N;
        }
        FXRefTable.push_back(Rec);
        FIndObjList.emplace_back(this, Num, Rec.GenNum, Rec.ObjPos, 0, Rec.Compact, Rec.ObjStrNum,
                                 Rec.ObjStrIndex);
        FMaxObjNum = std::max(FMaxObjNum, Num);
    }
    SortIndObjIndex();
}

void TPDFDocument::SortIndObjIndex() {
    const int Count = IndObjCount();
    FIndObjIndex.resize(static_cast<size_t>(Count));
    for (int I = 0; I < Count; ++I) FIndObjIndex[static_cast<size_t>(I)] = I;
    std::stable_sort(FIndObjIndex.begin(), FIndObjIndex.end(), [this](int32_t A, int32_t B) {
        return FIndObjList[static_cast<size_t>(A)].FObjNum <
               FIndObjList[static_cast<size_t>(B)].FObjNum;
    });
    FIndObjKey.resize(FIndObjIndex.size());
    for (size_t I = 0; I < FIndObjIndex.size(); ++I)
        FIndObjKey[I] = FIndObjList[static_cast<size_t>(FIndObjIndex[I])].FObjNum;
}

TPDFIndObj* TPDFDocument::FindObj(int ObjNum, int) {
    const auto It = std::lower_bound(FIndObjKey.begin(), FIndObjKey.end(), ObjNum);
    if (It == FIndObjKey.end() || *It != ObjNum) return nullptr;
    return IndObj(FIndObjIndex[static_cast<size_t>(It - FIndObjKey.begin())]);
}

void TPDFDocument::DetectLinearization() {
    TVedadIVIReader& Reader = *FOpen.Reader;
    // The parameters dictionary is the first object of a linearized file.
    const int64_t Start = Reader.HeaderPosition();
    const std::string Head = ReadBytes(*FFile, Start, cHeaderArea);
    if (Head.find("/Linearized") == std::string::npos) return;
    const size_t Obj = Head.find(" obj");
    if (Obj == std::string::npos) return;
    // Backwards from " obj": the generation, whatever separates it from the number, the
    // number.
    size_t I = Obj;
    const auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
    const auto Digits = [&]() {
        const size_t End = I;
        while (I > 0 && IsDigit(Head[I - 1])) --I;
        return Head.substr(I, End - I);
    };
    const std::string Gen = Digits();
    while (I > 0 && !IsDigit(Head[I - 1])) --I;
    const std::string Num = Digits();
    if (Gen.empty() || Num.empty() || Num.size() > 9) return;
    TPDFIndObj* Params = FindObj(std::stoi(Num), 0);
    auto* D = Params ? PDFCast<TPDFDictionary>(Params->Obj()) : nullptr;
    if (D && D->FindIndexByKeyName("Linearized") >= 0) {
        FLinearized = true;
        // Its values describe the file as written; kept, they would be wrong after any change.
        D->Clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Encryption

TPDFEncrypted TPDFDocument::Encrypted() {
    if (!FEncryption.Extracted) ExtractEncryption();
    if (!FEncryption.DictionaryPresent) return peDecrypted;
    return FEncryption.R != 0 ? peEncrypted : peUnknownEncryption;
}

const TPDFEncryption& TPDFDocument::Encryption() {
    if (!FEncryption.Extracted) ExtractEncryption();
    return FEncryption;
}

void TPDFDocument::ExtractEncryption() {
    FEncryption = TPDFEncryption{};
    FEncryption.Extracted = true;
    if (!FOpen.Info) return;
    const TVedadIVIInfo& Info = *FOpen.Info;
    FEncryption.DictionaryPresent = Info.EncryptDict() != nullptr;
    if (!FEncryption.DictionaryPresent) return;
    if (TPDFIndRef* Ref = FOpen.Reader->FindDictRef("Encrypt"))
        FEncryption.DictionaryObjNum = Ref->ObjNum;
    // The handler's reading of the dictionary, in the loader's terms.
    const TVedadIVIEncryption& E = Info.Encryption();
    FPermissions = E.P;
    if (Info.Encrypted() != spEncrypted || E.R == 0) return;
    FEncryption.V = E.V;
    FEncryption.R = E.R;
    FEncryption.O = E.O;
    FEncryption.U = E.U;
    FEncryption.OE = E.OE;
    FEncryption.UE = E.UE;
    FEncryption.Perms = E.Perms;
    FEncryption.P = E.P;
    FEncryption.EncryptMetadata = E.EncryptMetadata;
    if (E.Algorithm == eaRC4) {
        FEncryption.Algorithm = TPDFEncryptionAlgorithm::eaRC4;
        // Crypt filters give their length in bytes, the dictionary in bits.
        FEncryption.Length = E.V == 4 && E.Length <= 16 ? 8 * E.Length : E.Length;
    } else if (E.V == 5) {
        FEncryption.Algorithm = TPDFEncryptionAlgorithm::eaAES256;
        FEncryption.Length = 256;
    } else {
        FEncryption.Algorithm = TPDFEncryptionAlgorithm::eaAES128;
        FEncryption.Length = 128;
    }
}

bool TPDFDocument::CheckPasswordForms(const std::u16string& Password, bool AsOwner) {
    if (!Encryption().DictionaryPresent) return Password.empty();
    if (!FOpen.Info || FEncryption.R == 0) return false;
    TVedadIVICrypt& Crypt = *FOpen.Info->Crypt();
    std::vector<std::string> Forms = PDFPasswordForms(Password);
    bool Accepted = false;
    for (std::string& F : Forms) {
        Accepted = Accepted || (AsOwner ? Crypt.IsOwnerPassword(F) : Crypt.IsUserPassword(F));
        PDFWipe(F);
    }
    return Accepted;
}

bool TPDFDocument::CheckUserPassword(const std::u16string& Password) {
    return CheckPasswordForms(Password, false);
}

bool TPDFDocument::CheckOwnerPassword(const std::u16string& Password) {
    return CheckPasswordForms(Password, true);
}

bool TPDFDocument::CanDecrypt() {
    // The password flags first: while the encryption dictionary itself is being read they
    // are still clear, and the question must not start that reading over.
    return (FIsUserPassword || FIsOwnerPassword) && Encrypted() == peEncrypted;
}

void TPDFDocument::TakePassword(const std::u16string& Password) {
    // The handler holds the accepted password's file key; which kind of password it was is
    // asked of the form it accepted, and the accepted one is set again after the asking.
    TVedadIVIInfo& Info = *FOpen.Info;
    std::string Accepted = Info.Password();
    TPDFWipeGuard WipeAccepted(Accepted);
    FIsUserPassword = Info.Crypt()->IsUserPassword(Accepted);
    FIsOwnerPassword = !FIsUserPassword && Info.Crypt()->IsOwnerPassword(Accepted);
    Info.SetPassword(Accepted);
    FPassword = Password;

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
    if (!FOpen.Info || !IndObj->FObj) return;
    FOpen.Info->DecryptObject(IndObj->FObj, IndObj->FObjNum, IndObj->FGenNum);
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

} // namespace Orvane
