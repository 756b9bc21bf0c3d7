#include "security/SecurityHandler.h"

#include <algorithm>

#include "security/Cipher.h"
#include "security/SASLprep.h"

namespace Orvane {

namespace {

// The 32 bytes that complete every password of revisions 2 to 4.
constexpr std::string_view
    cPasswordPadding("\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
                     "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
                     32);

// Revision 5 and 6 passwords count up to this many bytes.
constexpr size_t cMaxAES256Password = 127;
// O and U of revisions 5 and 6: 32-byte hash, validation salt, key salt.
constexpr size_t cAES256ValueSize = 48;

std::string PadPassword(std::string_view Password) {
    std::string Out(Password.substr(0, 32));
    Out.append(cPasswordPadding.substr(0, 32 - Out.size()));
    return Out;
}

std::string LittleEndian(uint32_t Value, int Count) {
    std::string Out;
    for (int i = 0; i < Count; ++i) Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
    return Out;
}

std::string XorKey(std::string_view Key, int Value) {
    std::string Out(Key);
    for (char& C : Out) C = static_cast<char>(static_cast<uint8_t>(C) ^ Value);
    return Out;
}

// Encrypts Data under Key, then under Key XOR 1 .. Key XOR Rounds.
std::string RC4Forward(std::string_view Key, std::string Data, int Rounds) {
    Data = PDFRC4(Key, Data);
    for (int i = 1; i <= Rounds; ++i) {
        std::string Step = XorKey(Key, i);
        Data = PDFRC4(Step, Data);
        PDFWipe(Step);
    }
    return Data;
}

// O and U of revisions 5 and 6 as exactly 48 bytes: a longer value is cut,
// missing bytes count as zeros, so a short value can never be read past.
std::string AES256Value(const std::string& Value) {
    std::string Out = Value.substr(0, cAES256ValueSize);
    Out.resize(cAES256ValueSize, '\0');
    return Out;
}

std::string NameValue(const TPDFObject* O) {
    const auto* N = PDFCast<TPDFName>(O);
    return N ? N->Value() : std::string();
}

// The /Name of a stream's /Crypt filter, "Identity" when it gives none; empty when the stream
// has no /Crypt filter. Only the stream's own, direct entries count: the dictionary is read as
// stored.
std::string StreamCryptFilter(const TPDFDictionary* Dict) {
    if (!Dict) return {};
    const TPDFObject* Filter = Dict->FindValueByKeyName("Filter", false);
    const TPDFObject* Parms = Dict->FindValueByKeyName("DecodeParms", false);
    if (const auto* A = PDFCast<TPDFArray>(Filter)) {
        // The crypt filter comes first in a chain.
        Filter = A->Count() > 0 ? A->GetItem(0) : nullptr;
        const auto* P = PDFCast<TPDFArray>(Parms);
        Parms = P && P->Count() > 0 ? P->GetItem(0) : nullptr;
    }
    if (NameValue(Filter) != "Crypt") return {};
    const auto* P = PDFCast<TPDFDictionary>(Parms);
    const std::string Name = P ? NameValue(P->FindValueByKeyName("Name", false)) : std::string();
    return Name.empty() ? "Identity" : Name;
}

} // namespace

bool PDFReadCryptFilters(const TPDFDictionary& Dict, int32_t V, TPDFCryptFilters& Out) {
    Out = TPDFCryptFilters();
    const auto* CF = PDFCast<TPDFDictionary>(Dict.FindValueByKeyName("CF", false));
    const auto Accepted = [V](const std::string& M) {
        return V == 4 ? (M == "V2" || M == "AESV2") : (V == 5 && M == "AESV3");
    };
    // The method of a filter named by /StmF, /StrF or /EFF: "None" for the identity filter,
    // empty for a name that is not a name or names no filter.
    const auto MethodOf = [&](const char* Key, const TPDFDictionary*& Filter) -> std::string {
        Filter = nullptr;
        const TPDFObject* Value = Dict.FindValueByKeyName(Key, false);
        if (!Value) return "None";
        const std::string Name = NameValue(Value);
        if (Name.empty()) return {};
        if (Name == "Identity") return "None";
        Filter = CF ? PDFCast<TPDFDictionary>(CF->FindValueByKeyName(Name, false)) : nullptr;
        if (!Filter) return {};
        const TPDFObject* CFM = Filter->FindValueByKeyName("CFM", false);
        return CFM ? NameValue(CFM) : "None";
    };
    const TPDFDictionary *StmFilter = nullptr, *StrFilter = nullptr, *EffFilter = nullptr;
    const std::string Stm = MethodOf("StmF", StmFilter);
    const std::string Str = MethodOf("StrF", StrFilter);
    if (Stm.empty() || Str.empty()) return false;
    for (const std::string* M : {&Stm, &Str})
        if (*M != "None" && !Accepted(*M)) return false;
    if (Stm != "None" && Str != "None" && Stm != Str) return false;
    Out.StmIdentity = Stm == "None";
    Out.StrIdentity = Str == "None";

    const TPDFDictionary* Used = Stm != "None" ? StmFilter : Str != "None" ? StrFilter : nullptr;
    Out.Method = Stm != "None" ? Stm : Str;
    if (!Used) {
        // Nothing the text needs is encrypted; the password still decides, and its key is
        // that of the method the document's other filters use.
        const std::string Eff = MethodOf("EFF", EffFilter);
        if (Accepted(Eff)) {
            Used = EffFilter;
            Out.Method = Eff;
        } else {
            for (size_t I = 0; CF && !Used && I < CF->Entries.size(); ++I) {
                const auto* F = PDFCast<TPDFDictionary>(CF->Entries[I].Value);
                const std::string M =
                    F ? NameValue(F->FindValueByKeyName("CFM", false)) : std::string();
                if (Accepted(M)) {
                    Used = F;
                    Out.Method = M;
                }
            }
        }
        if (!Used) Out.Method = V == 4 ? "V2" : "AESV3";
    }
    if (Used) Out.Length = PDFCast<TPDFNumeric>(Used->FindValueByKeyName("Length", false));
    for (size_t I = 0; CF && I < CF->Entries.size(); ++I) {
        const auto* F = PDFCast<TPDFDictionary>(CF->Entries[I].Value);
        if (F && NameValue(F->FindValueByKeyName("CFM", false)) == Out.Method)
            Out.Names.push_back(CF->Entries[I].Key ? CF->Entries[I].Key->Value() : std::string());
    }
    return true;
}

TVedadIVICrypt::TVedadIVICrypt(const TVedadIVIEncryption& Parm, TVedadIVIEncrypted Encrypted,
                               std::string FileID)
    : FEncryption(Parm), FEncrypted(Encrypted), FFileID(std::move(FileID)), FPermKey(Parm.P) {
    UpdateEncryptionStrength();
    DecodePermissions();
}

TVedadIVICrypt::~TVedadIVICrypt() {
    PDFWipe(FEncryptionKey);
    PDFWipe(FIndObjEncKey);
    WipeWorkingValues();
}

// Key class: 40 bits is the classic 5-byte key; 41 to 127 bits a key of
// Length div 8 bytes; anything else (a missing Length among them) a 16-byte
// key. AES keys are 16 bytes, or 32 when the crypt filter says 32.
void TVedadIVICrypt::UpdateEncryptionStrength() {
    const int32_t L = FEncryption.Length;
    if (L == 40)
        FEncryptionStrength = ssStd;
    else if (L < 40 || L >= 128)
        FEncryptionStrength = ss128Bit;
    else
        FEncryptionStrength = ssVariable;
    if (FEncryption.Algorithm == eaAES) FEncryptionStrength = (L == 32) ? ssAES256Bit : ssAES128Bit;
}

size_t TVedadIVICrypt::KeyLength() const {
    switch (FEncryptionStrength) {
    case ssStd: return 5;
    case ssVariable: return static_cast<size_t>(FEncryption.Length / 8);
    case ssAES256Bit: return 32;
    default: return 16;
    }
}

void TVedadIVICrypt::DecodePermissions() {
    auto Bit = [this](int N) { return (FPermKey & (uint32_t(1) << (N - 1))) != 0; };
    FPermissions.Clear();
    FExtraPermissions.Clear();
    if (Bit(3)) FPermissions.Include(spCanPrint);
    if (Bit(4)) FPermissions.Include(spCanChange);
    if (Bit(5)) FPermissions.Include(spCanCopy);
    if (Bit(6)) FPermissions.Include(spCanAddNotes);
    if (Bit(9)) FExtraPermissions.Include(spCanFillFields);
    if (Bit(10)) FExtraPermissions.Include(spCanCopyAccess);
    if (Bit(11)) FExtraPermissions.Include(spCanAssemble);
    if (Bit(12)) FExtraPermissions.Include(spCanPrintFull);
}

void TVedadIVICrypt::WipeWorkingValues() {
    PDFWipe(FUserPassword);
    PDFWipe(FOwnerPassword);
    PDFWipe(OwnerKey);
    PDFWipe(UserKey);
}

// Common start of both tests. True when the answer is "refused" without any
// computation: a dictionary that was not accepted, or an unknown handler.
bool TVedadIVICrypt::Refuses() {
    UpdateEncryptionStrength();
    PDFWipe(FEncryptionKey);
    if (FEncrypted != spEncrypted) return true;
    return FEncryption.R < 2 || FEncryption.R > 6;
}

// Revisions 2 to 4: the owner value, the file key and the user value, in one
// routine. The owner value is only computed when OwnerKey is empty; with a
// non-empty UserKey at that point the owner RC4 key is what the caller wants
// and stays in EncryptionKey.
void TVedadIVICrypt::ComputeKeysAndValues() {
    PDFWipe(FEncryptionKey);
    const size_t N = KeyLength();
    const bool Hardened = FEncryptionStrength != ssStd || FEncryption.R >= 3;
    bool HaveKey = false;

    if (OwnerKey.empty()) {
        std::string Source = PadPassword(FOwnerPassword.empty() ? FUserPassword : FOwnerPassword);
        std::string Digest = PDFMD5(Source);
        PDFWipe(Source);
        if (Hardened)
            for (int i = 0; i < 50; ++i) Digest = PDFMD5(Digest);
        std::string Key = Digest.substr(0, N);
        TPDFWipeGuard WipeDigest(Digest), WipeKey(Key);
        if (!UserKey.empty()) {
            FEncryptionKey = Key;
            HaveKey = true;
        } else {
            UserKey = FUserPassword;
        }
        OwnerKey = RC4Forward(Key, PadPassword(UserKey), Hardened ? 19 : 0);
    }

    std::string Input = PadPassword(FUserPassword);
    Input.append(OwnerKey, 0, 32);
    Input += LittleEndian(FEncryption.P, 4);
    Input += FFileID;
    if (!FEncryption.EncryptMetadata) Input.append(4, '\xFF');
    std::string Digest = PDFMD5(Input);
    PDFWipe(Input);
    if (Hardened)
        for (int i = 0; i < 50; ++i) Digest = PDFMD5(std::string_view(Digest).substr(0, N));
    std::string FileKey = Digest.substr(0, N);
    TPDFWipeGuard WipeDigest(Digest), WipeFileKey(FileKey);
    if (!HaveKey) FEncryptionKey = FileKey;

    if (!Hardened) {
        UserKey = PDFRC4(FileKey, cPasswordPadding);
    } else {
        std::string Check = PDFMD5(std::string(cPasswordPadding) + FFileID);
        UserKey = RC4Forward(FileKey, std::move(Check), 19);
        UserKey.append(16, '\0');
    }
}

// 40-bit revision 2 values are compared whole; the later ones carry 16
// arbitrary bytes after the 16 that count.
bool TVedadIVICrypt::UserValueMatches() const {
    const size_t Count = (FEncryption.Length == 40 && FEncryption.R < 3) ? 32 : 16;
    const std::string& U = FEncryption.U;
    return UserKey.size() >= Count && U.size() >= Count &&
           UserKey.compare(0, Count, U, 0, Count) == 0;
}

// Revision 5: one SHA-256. Revision 6: the iterated hash, which alternates
// SHA-256/384/512 chosen by an AES-128 encryption of 64 copies of the input;
// it runs at least 64 rounds and at most 64 + 224 (the last byte of E, at
// most 255, has to fall to round - 32).
std::string TVedadIVICrypt::AES256Hash(std::string_view Password, std::string_view Salt,
                                       std::string_view UserData) const {
    std::string Input(Password);
    Input.append(Salt);
    Input.append(UserData);
    std::string K = PDFSHA256(Input);
    PDFWipe(Input);
    if (FEncryption.R == 5) return K;

    std::string Block, K1, E;
    TPDFWipeGuard WipeBlock(Block), WipeK1(K1), WipeE(E);
    for (int Round = 0;; ++Round) {
        Block.assign(Password);
        Block.append(K);
        Block.append(UserData);
        K1.clear();
        K1.reserve(Block.size() * 64);
        for (int i = 0; i < 64; ++i) K1.append(Block);
        E = PDFAESCBCEncrypt(std::string_view(K).substr(0, 16), std::string_view(K).substr(16, 16),
                             K1);
        unsigned Sum = 0;
        for (int i = 0; i < 16; ++i) Sum += static_cast<uint8_t>(E[static_cast<size_t>(i)]);
        std::string Next;
        switch (Sum % 3) {
        case 0: Next = PDFSHA256(E); break;
        case 1: Next = PDFSHA384(E); break;
        default: Next = PDFSHA512(E); break;
        }
        PDFWipe(K);
        K = std::move(Next);
        const int Last = static_cast<uint8_t>(E.back());
        if (Round + 1 >= 64 && Last <= Round + 1 - 32) break;
    }
    K.resize(32);
    return K;
}

bool TVedadIVICrypt::TestAES256(std::string_view Password, bool AsOwner) {
    if (FEncryption.R != 5 && FEncryption.R != 6) return false;
    // The password is text here: prepared as its writer should have prepared it, then cut.
    // Writers that hash the typed bytes unprepared are common (and the normalisation the
    // profile applies composes some Hangul jamo sequences that a current normaliser leaves
    // alone), so the bytes as given are tried as well when preparing changed them.
    std::string Prepared = PDFSASLprep(Password);
    TPDFWipeGuard WipePrepared(Prepared);
    if (TestAES256Candidate(std::string_view(Prepared).substr(0, cMaxAES256Password), AsOwner))
        return true;
    return Prepared != Password &&
           TestAES256Candidate(Password.substr(0, cMaxAES256Password), AsOwner);
}

bool TVedadIVICrypt::TestAES256Candidate(std::string_view Candidate, bool AsOwner) {
    const std::string U = AES256Value(FEncryption.U);
    const std::string Own = AES256Value(FEncryption.O);
    const std::string& Value = AsOwner ? Own : U;
    const std::string_view UserData = AsOwner ? std::string_view(U) : std::string_view();

    std::string Hash = AES256Hash(Candidate, std::string_view(Value).substr(32, 8), UserData);
    TPDFWipeGuard WipeHash(Hash);
    if (Hash.compare(0, 32, Value, 0, 32) != 0) return false;

    // The password is right; the file key is sealed in UE or OE. A sealed
    // key shorter than 32 bytes cannot yield a file key, and accepting the
    // password anyway would decrypt every object to noise, so it counts as
    // a refusal.
    const std::string& Sealed = AsOwner ? FEncryption.OE : FEncryption.UE;
    if (Sealed.size() < 32) return false;
    std::string Intermediate =
        AES256Hash(Candidate, std::string_view(Value).substr(40, 8), UserData);
    TPDFWipeGuard WipeIntermediate(Intermediate);
    FEncryptionKey = PDFAESCBCDecrypt(Intermediate, std::string(16, '\0'),
                                      std::string_view(Sealed).substr(0, 32));
    ReadSealedPermissions();
    return true;
}

// /Perms holds P again, sealed with the file key; "adb" at its tenth byte
// marks a value that decrypted properly.
void TVedadIVICrypt::ReadSealedPermissions() {
    const size_t Whole = FEncryption.Perms.size() / 16 * 16;
    if (Whole == 0) return;
    const std::string Plain =
        PDFAESCBCDecrypt(FEncryptionKey, std::string(16, '\0'),
                         std::string_view(FEncryption.Perms).substr(0, Whole));
    if (Plain.find("adb") != 9) return;
    FPermKey = 0;
    for (int i = 0; i < 4; ++i)
        FPermKey |= uint32_t(static_cast<uint8_t>(Plain[static_cast<size_t>(i)])) << (8 * i);
    DecodePermissions();
}

bool TVedadIVICrypt::IsUserPassword(std::string_view Password) {
    if (FEncrypted == spDecrypted) {
        PDFWipe(FEncryptionKey);
        return Password.empty();
    }
    if (Refuses()) return false;
    if (FEncryptionStrength == ssAES256Bit) return TestAES256(Password, false);

    FUserPassword.assign(Password);
    FOwnerPassword.clear();
    OwnerKey = FEncryption.O;
    UserKey.clear();
    ComputeKeysAndValues();
    const bool Accepted = UserValueMatches();
    WipeWorkingValues();
    return Accepted;
}

bool TVedadIVICrypt::IsOwnerPassword(std::string_view Password) {
    if (FEncrypted == spDecrypted) {
        PDFWipe(FEncryptionKey);
        return Password.empty();
    }
    if (Refuses()) return false;
    if (FEncryptionStrength == ssAES256Bit) return TestAES256(Password, true);

    // First pass: only the owner RC4 key is of use.
    FUserPassword.assign(Password);
    FOwnerPassword.assign(Password);
    OwnerKey.clear();
    UserKey = FEncryption.U;
    ComputeKeysAndValues();

    // The user password is O decrypted with that key.
    std::string Recovered = FEncryption.O;
    if (FEncryption.R == 2) {
        Recovered = PDFRC4(FEncryptionKey, Recovered);
    } else {
        for (int i = 19; i >= 0; --i) {
            std::string Step = XorKey(FEncryptionKey, i);
            Recovered = PDFRC4(Step, Recovered);
            PDFWipe(Step);
        }
    }

    // Second pass: the recovered user password must reproduce U.
    PDFWipe(FUserPassword);
    FUserPassword = std::move(Recovered);
    OwnerKey = FEncryption.O;
    UserKey.clear();
    ComputeKeysAndValues();
    const bool Accepted = UserValueMatches();
    WipeWorkingValues();
    return Accepted;
}

bool TVedadIVICrypt::SetPassword(std::string_view NewPassword) {
    const bool Accepted = IsUserPassword(NewPassword) || IsOwnerPassword(NewPassword);
    // Only the fact is kept, not the password: nothing on the reading side
    // needs it again once the file key is known.
    FPasswordAccepted = Accepted;
    if (Accepted) {
        PDFWipe(FIndObjEncKey);
        FIndObjEncKey = FEncryptionKey;
    }
    return Accepted;
}

// The file key of revisions 5 and 6 is used as it is. It is taken from
// IndObjEncKey (the last accepted password), not from EncryptionKey, which
// any later password test overwrites: asking "is this the owner password?"
// after opening must not turn every later decryption into noise.
std::string TVedadIVICrypt::GetObjectKey(int32_t ObjNum, int32_t GenNum) const {
    if (FEncryptionStrength == ssAES256Bit) return FIndObjEncKey;
    std::string Input = FIndObjEncKey;
    Input += LittleEndian(static_cast<uint32_t>(ObjNum), 3);
    Input += LittleEndian(static_cast<uint32_t>(GenNum), 2);
    if (FEncryption.Algorithm == eaAES) Input += "sAlT";
    std::string Digest = PDFMD5(Input);
    PDFWipe(Input);
    Digest.resize(std::min<size_t>(FIndObjEncKey.size() + 5, 16));
    return Digest;
}

std::string TVedadIVICrypt::DecryptData(std::string_view Key, std::string_view Data) const {
    if (FEncryption.Algorithm == eaRC4) {
        if (Key.empty() || Key.size() > 256) return {};
        return PDFRC4(Key, Data);
    }
    if (Key.size() != 16 && Key.size() != 32) return {};
    // The first block is the vector; what follows must be whole blocks that
    // end in a valid padding, else the value is unreadable and comes out empty.
    if (Data.size() < 32 || Data.size() % 16 != 0) return {};
    std::string Plain = PDFAESCBCDecrypt(Key, Data.substr(0, 16), Data.substr(16));
    if (Plain.empty()) return {};
    const uint8_t Pad = static_cast<uint8_t>(Plain.back());
    if (Pad < 1 || Pad > 16 || Pad > Plain.size()) return {};
    for (size_t i = Plain.size() - Pad; i < Plain.size(); ++i)
        if (static_cast<uint8_t>(Plain[i]) != Pad) return {};
    Plain.erase(Plain.end() - Pad, Plain.end());
    return Plain;
}

std::string TVedadIVICrypt::CryptData(std::string_view Key, std::string_view Data) const {
    if (FEncryption.Algorithm == eaRC4) {
        if (Key.empty() || Key.size() > 256) return {};
        return PDFRC4(Key, Data);
    }
    if (Key.size() != 16 && Key.size() != 32) return {};
    const std::string IV = PDFRandomBytes(16);
    std::string Padded(Data);
    const size_t Pad = 16 - Data.size() % 16;
    Padded.append(Pad, static_cast<char>(Pad));
    return IV + PDFAESCBCEncrypt(Key, IV, Padded);
}

// Cross-reference streams are never encrypted, and metadata stays in clear
// when the dictionary says so. Encryption honours the same rules as
// decryption, so that decrypting and encrypting again gives back the stored
// stream instead of encrypting one that was never encrypted.
bool TVedadIVICrypt::TransformsStream(const TPDFStream* Stream) const {
    const std::string Type = Stream->Dictionary() ? Stream->Dictionary()->DictType() : "";
    if (Type == "XRef") return false;
    if (Type == "Metadata" && !FEncryption.EncryptMetadata) return false;
    // A stream's own crypt filter overrides the document's stream filter.
    const std::string Own = StreamCryptFilter(Stream->Dictionary());
    if (!Own.empty()) {
        const std::vector<std::string>& Names = FEncryption.CryptFilterNames;
        return std::find(Names.begin(), Names.end(), Own) != Names.end();
    }
    return !FEncryption.StmIdentity;
}

void TVedadIVICrypt::Transform(std::string_view Key, TPDFObject* Obj, bool Decrypt,
                               TVedadIVICryptGuard* Keep) const {
    if (auto* S = PDFCast<TPDFString>(Obj)) {
        if (FEncryption.StrIdentity) return;
        std::string Out = Decrypt ? DecryptData(Key, S->AsString()) : CryptData(Key, S->AsString());
        if (Keep) Keep->FStrings.emplace_back(S, S->AsString());
        S->SetTo(std::move(Out));
    } else if (auto* D = PDFCast<TPDFDictionary>(Obj)) {
        for (const TPDFEntry& E : D->Entries)
            if (E.Value) Transform(Key, E.Value, Decrypt, Keep);
    } else if (auto* A = PDFCast<TPDFArray>(Obj)) {
        for (TPDFObject* Item : A->Items)
            if (Item) Transform(Key, Item, Decrypt, Keep);
    } else if (auto* Stm = PDFCast<TPDFStream>(Obj)) {
        if (!TransformsStream(Stm)) return;
        std::string Out = Decrypt ? DecryptData(Key, Stm->Stream()) : CryptData(Key, Stm->Stream());
        if (Keep) Keep->FStreams.emplace_back(Stm, std::move(Stm->RawStream()));
        Stm->SetRawStream(std::move(Out));
        if (Stm->Dictionary()) Transform(Key, Stm->Dictionary(), Decrypt, Keep);
    }
    // Numbers, names, Booleans, null and references carry nothing encrypted.
}

void TVedadIVICrypt::DecryptObject(std::string_view Key, TPDFObject* Obj) const {
    if (Obj) Transform(Key, Obj, true, nullptr);
}

void TVedadIVICrypt::CryptObject(std::string_view Key, TPDFObject* Obj) const {
    if (Obj) Transform(Key, Obj, false, nullptr);
}

TVedadIVICryptGuard::TVedadIVICryptGuard(const TVedadIVICrypt& Crypt, TPDFObject* Obj,
                                         int32_t ObjNum, int32_t GenNum) {
    if (!Obj) return;
    std::string Key = Crypt.GetObjectKey(ObjNum, GenNum);
    TPDFWipeGuard WipeKey(Key);
    try {
        Crypt.Transform(Key, Obj, true, this);
    } catch (...) {
        // No destructor runs for a guard that failed to construct: put the
        // stored bytes back here before the error goes on.
        Restore();
        throw;
    }
}

// Newest first, so an object met twice ends with the bytes seen first.
TVedadIVICryptGuard::~TVedadIVICryptGuard() {
    Restore();
}

void TVedadIVICryptGuard::Restore() {
    for (auto It = FStreams.rbegin(); It != FStreams.rend(); ++It)
        It->first->SetRawStream(std::move(It->second));
    for (auto It = FStrings.rbegin(); It != FStrings.rend(); ++It)
        It->first->SetTo(std::move(It->second));
    FStreams.clear();
    FStrings.clear();
}

} // namespace Orvane
