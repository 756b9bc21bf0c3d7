#include "direct/DirectInfo.h"

#include <cmath>

#include "security/Cipher.h"

namespace Orvane {

namespace {

TPDFNumeric* NumberOf(const TPDFDictionary* Dict, std::string_view Key) {
    return Dict ? PDFCast<TPDFNumeric>(Dict->FindValueByKeyName(Key, false)) : nullptr;
}

// A number entry as a 32-bit value, 0 when absent or not a number.
int32_t IntOf(const TPDFDictionary* Dict, std::string_view Key) {
    const TPDFNumeric* N = NumberOf(Dict, Key);
    return N ? N->AsInteger() : 0;
}

std::string NameOf(const TPDFDictionary* Dict, std::string_view Key) {
    const auto* N = Dict ? PDFCast<TPDFName>(Dict->FindValueByKeyName(Key, false)) : nullptr;
    return N ? N->Value() : std::string();
}

std::string StringOf(const TPDFDictionary* Dict, std::string_view Key) {
    const auto* S = PDFCast<TPDFString>(Dict->FindValueByKeyName(Key, false));
    return S ? S->AsString() : std::string();
}

// The permission flags are a signed 32-bit field in the file (-3904 and the like) but an
// unsigned bit set to the handler; the value is taken modulo 2^32 so both spellings give
// the same bits, and a value that is no integer at all gives none.
uint32_t PermissionsOf(const TPDFDictionary* Dict) {
    const TPDFNumeric* N = NumberOf(Dict, "P");
    if (!N || !std::isfinite(N->AsDouble())) return 0;
    double D = std::fmod(std::trunc(N->AsDouble()), 4294967296.0);
    if (D < 0) D += 4294967296.0;
    return static_cast<uint32_t>(D);
}

} // namespace

TVedadIVIInfo::TVedadIVIInfo(TVedadIVIReader* Reader, const std::string& InitialPassword,
                             bool NoBasic)
    : FReader(Reader), FNoBasic(NoBasic) {
    PDFCheck(Reader != nullptr, "document information needs a reader");
    FReader->SetOnIDChange([this](TVedadIVIReader* Sender) { ReaderIDChange(Sender); });
    FReader->SetOnObjStreamDecrypt(
        [this](int32_t ObjNum, TPDFStream* Stream) { ReaderObjStreamDecrypt(ObjNum, Stream); });
    FVersion = FReader->Version();
    ReadEncryptDict();
    FCrypt = std::make_unique<TVedadIVICrypt>(FEncryption, FEncrypted, ReadFileID());
    FCrypt->SetPassword(InitialPassword);
}

TVedadIVIInfo::~TVedadIVIInfo() {
    // The reader may be used on its own after this object is gone; its events must not
    // call into freed memory.
    FReader->SetOnIDChange(nullptr);
    FReader->SetOnObjStreamDecrypt(nullptr);
    PDFWipe(FPassword);
}

void TVedadIVIInfo::ReadEncryptDict() {
    FEncryption = TVedadIVIEncryption();
    FEncryptDict = FReader->FindDict("Encrypt");
    if (!FEncryptDict) {
        FEncrypted = spDecrypted;
        return;
    }
    const TPDFDictionary* D = FEncryptDict;
    const int32_t V = IntOf(D, "V");
    const int32_t R = IntOf(D, "R");
    TVedadIVIEncryption& E = FEncryption;
    const auto TakeCommon = [&] {
        E.R = R;
        E.V = V;
        E.O = StringOf(D, "O");
        E.U = StringOf(D, "U");
        E.P = PermissionsOf(D);
    };
    // The method and length of the crypt filter that strings and streams use (either may be
    // the identity filter: stored in clear); false for an arrangement we do not read.
    TPDFCryptFilters Filters;
    const auto StdCF = [&](std::string& Method, TPDFNumeric*& Length) {
        if (!PDFReadCryptFilters(*D, V, Filters)) return false;
        Method = Filters.Method;
        Length = const_cast<TPDFNumeric*>(Filters.Length);
        return true;
    };
    const auto TakeFilters = [&] {
        E.StmIdentity = Filters.StmIdentity;
        E.StrIdentity = Filters.StrIdentity;
        E.CryptFilterNames = Filters.Names;
    };

    if (V == 4 && R == 4)
        if (const auto* B = PDFCast<TPDFBoolean>(D->FindValueByKeyName("EncryptMetadata", false)))
            E.EncryptMetadata = B->AsBoolean();

    if (NameOf(D, "Filter") == "Standard") {
        std::string Method;
        TPDFNumeric* CFLength = nullptr;
        if ((V == 1 || V == 2) && (R == 2 || R == 3)) {
            TakeCommon();
            E.Length = 40;
            // The format's default length is 40 bits: a dictionary that leaves "Length" out
            // must not be read as a zero-length key, which the handler would widen to 128
            // bits and so refuse every password of a sound file.
            if (V == 2 || (V == 1 && R == 3))
                if (const TPDFNumeric* L = NumberOf(D, "Length")) E.Length = L->AsInteger();
        } else if (V == 4 && R == 4 && StdCF(Method, CFLength) &&
                   (Method == "AESV2" || Method == "V2")) {
            TakeCommon();
            TakeFilters();
            E.Algorithm = Method == "AESV2" ? eaAES : eaRC4;
            E.Length = CFLength ? CFLength->AsInteger() : (E.Algorithm == eaAES ? 128 : 40);
        } else if (V == 5 && (R == 5 || R == 6) && StdCF(Method, CFLength) && Method == "AESV3") {
            TakeCommon();
            TakeFilters();
            E.OE = StringOf(D, "OE");
            E.UE = StringOf(D, "UE");
            E.Perms = StringOf(D, "Perms");
            E.Algorithm = eaAES;
            E.Length = CFLength ? CFLength->AsInteger() : 32;
            if (E.Length == 256) E.Length = 32;
        }
    }
    // A dictionary that was not accepted leaves R at 0, which no password opens.
    FEncrypted = V != 0 ? spEncrypted : spUnknownEncryption;
}

std::string TVedadIVIInfo::ReadFileID() const {
    // Only the newest trailer counts, and only a direct string: the identifier takes part in
    // the file key, and an older trailer's identifier belongs to an older key.
    const TPDFDictionary* Trailer = FReader->TrailerDict();
    const auto* ID =
        Trailer ? PDFCast<TPDFArray>(Trailer->FindValueByKeyName("ID", false)) : nullptr;
    const auto* First = ID ? PDFCast<TPDFString>(ID->GetItem(0)) : nullptr;
    return First ? First->AsString() : std::string();
}

bool TVedadIVIInfo::CheckPassword(const std::string& Password) {
    return FCrypt->IsUserPassword(Password) || FCrypt->IsOwnerPassword(Password);
}

void TVedadIVIInfo::SetPassword(const std::string& Value) {
    PDFWipe(FPassword);
    FPassword = Value;
    FCrypt->SetPassword(FPassword);
    if (!FNoBasic) ReadBasics();
}

void TVedadIVIInfo::GetBasic() {
    ReadBasics();
    ReadFormInfo();
}

bool TVedadIVIInfo::IsOwnerPassword() {
    return FCrypt->IsOwnerPassword(FPassword);
}

void TVedadIVIInfo::DecryptObject(TPDFObject* Obj, int32_t ObjNum, int32_t GenNum) {
    std::string Key = FCrypt->GetObjectKey(ObjNum, GenNum);
    TPDFWipeGuard Wipe(Key);
    FCrypt->DecryptObject(Key, Obj);
}

void TVedadIVIInfo::CryptObject(TPDFObject* Obj, int32_t ObjNum, int32_t GenNum) {
    std::string Key = FCrypt->GetObjectKey(ObjNum, GenNum);
    TPDFWipeGuard Wipe(Key);
    FCrypt->CryptObject(Key, Obj);
}

void TVedadIVIInfo::ReaderObjStreamDecrypt(int32_t ObjNum, TPDFStream* Stream) {
    // The handler does not exist yet while the encryption dictionary itself is fetched; a
    // file that hides that dictionary in an object stream gets its stream undecrypted.
    if (!FCrypt || FCrypt->Encrypted() != spEncrypted || !Stream) return;
    // Object streams always have generation 0.
    DecryptObject(Stream, ObjNum, 0);
}

void TVedadIVIInfo::ReaderIDChange(TVedadIVIReader*) {
    if (FCrypt) FCrypt->SetFileID(ReadFileID());
}

TPDFObject* TVedadIVIInfo::Resolved(TPDFDictionary* Dict, std::string_view Key) const {
    TPDFObject* V = Dict ? Dict->FindValueByKeyName(Key, false) : nullptr;
    if (auto* R = PDFCast<TPDFIndRef>(V)) return FReader->GetObject(R->ObjNum, nullptr);
    return V;
}

void TVedadIVIInfo::ReadBasics() {
    FRootRef = nullptr;
    FRootDict = nullptr;
    FInfoRef = nullptr;
    FInfoDict = nullptr;
    FPagesRef = nullptr;
    FPagesDict = nullptr;
    FPageCount = 0;
    if (!FReader->TrailerDict()) return;
    FRootRef = FReader->FindDictRef("Root");
    FRootDict = FReader->FindDict("Root");
    FInfoRef = FReader->FindDictRef("Info");
    FInfoDict = FReader->FindDict("Info");
    if (!FRootDict) return;
    TPDFObject* Pages = FRootDict->FindValueByKeyName("Pages", false);
    if (auto* Ref = PDFCast<TPDFIndRef>(Pages)) {
        FPagesRef = Ref;
        FPagesDict = PDFCast<TPDFDictionary>(FReader->GetObject(Ref->ObjNum, nullptr));
    } else {
        FPagesDict = PDFCast<TPDFDictionary>(Pages);
    }
    // A root that does not say what it is counts as the page-tree root it stands for.
    if (FPagesDict && (FPagesDict->DictType() == "Pages" || FPagesDict->DictType().empty()))
        if (auto* Count = PDFCast<TPDFNumeric>(Resolved(FPagesDict, "Count")))
            FPageCount = Count->AsInteger();
}

void TVedadIVIInfo::ReadFormInfo() {
    FAcroFormDict = PDFCast<TPDFDictionary>(Resolved(FRootDict, "AcroForm"));
    FFieldCount = 0;
    if (auto* Fields = PDFCast<TPDFArray>(Resolved(FAcroFormDict, "Fields")))
        FFieldCount = Fields->Count();
}

} // namespace Orvane
