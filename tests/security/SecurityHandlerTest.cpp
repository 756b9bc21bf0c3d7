// The standard security handler against files that qpdf encrypted (see
// tests/fixtures/security/README.md): every revision must accept exactly its
// user and owner passwords and then give back the plain text of a string,
// the content stream and the metadata stream.
#include "security/SecurityHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "common/SecurityFixtures.h"

using namespace Orvane;

namespace {

const std::string cUser = "user-pw";
const std::string cOwner = SecurityFixtures::cOwnerPassword;
const std::string cContent = "BT /F1 24 Tf 72 700 Td (Hello, sealed world) Tj ET\n";
const std::string cTitle = "Sealed Title";
const std::string cMetadataStart = "<?xpacket begin=";

std::string ReadFixture(const std::string& Name) {
    std::ifstream In(std::string(PDF_FIXTURES_DIR) + "/security/" + Name, std::ios::binary);
    EXPECT_TRUE(In) << Name;
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// Just enough of a reader to feed the handler: objects are found by their
// "n 0 obj" header in the file text, references resolve through the owner's
// lookup event, and a stream's data is its /Length bytes after "stream".
// The fixtures are qpdf output with classic xref tables and no object
// streams, so nothing more is needed.
class TFixtureFile {
public:
    explicit TFixtureFile(const std::string& Name) : FText(ReadFixture(Name)) {
        FOwner.SetOnIndObjLookup(
            [this](TPDFObject*, int ObjNum, int, TPDFObject*& Obj) { Obj = Object(ObjNum); });
    }

    TPDFObject* Object(int Num) {
        if (auto It = FCache.find(Num); It != FCache.end()) return It->second;
        const std::string Header = std::to_string(Num) + " 0 obj";
        size_t At = FText.find("\n" + Header);
        if (At == std::string::npos) return nullptr;
        At += 1 + Header.size();
        int Used = 0;
        TPDFObject* Obj = FOwner.DecodeWithLength(std::string_view(FText).substr(At), Used);
        if (auto* Dict = PDFCast<TPDFDictionary>(Obj)) {
            size_t P = At + static_cast<size_t>(Used);
            while (P < FText.size() && (FText[P] == ' ' || FText[P] == '\r' || FText[P] == '\n'))
                ++P;
            if (FText.compare(P, 6, "stream") == 0) {
                P += 6;
                if (FText[P] == '\r') ++P;
                if (FText[P] == '\n') ++P;
                const int Length = Dict->IntValue("Length", 0);
                Obj = FOwner.NewStreamWithDict(FText.substr(P, static_cast<size_t>(Length)), Dict);
            }
        }
        Obj->Own(Num, 0);
        FCache[Num] = Obj;
        return Obj;
    }

    TPDFDictionary* Trailer() {
        const size_t At = FText.rfind("trailer");
        return PDFCast<TPDFDictionary>(FOwner.Decode(std::string_view(FText).substr(At + 7)));
    }

    TPDFDictionary* Dict(TPDFDictionary* From, const char* Key) {
        return PDFCast<TPDFDictionary>(From ? From->FindValueByKeyName(Key) : nullptr);
    }
    TPDFDictionary* Catalog() { return Dict(Trailer(), "Root"); }
    TPDFString* Title() {
        return PDFCast<TPDFString>(Dict(Trailer(), "Info")->FindValueByKeyName("Title"));
    }
    TPDFStream* Content() {
        auto* Kids = PDFCast<TPDFArray>(Dict(Catalog(), "Pages")->FindValueByKeyName("Kids"));
        auto* Page = PDFCast<TPDFDictionary>(PDFCast<TPDFIndRef>(Kids->GetItem(0))->Obj());
        return PDFCast<TPDFStream>(Page->FindValueByKeyName("Contents"));
    }
    TPDFStream* Metadata() {
        return PDFCast<TPDFStream>(Catalog()->FindValueByKeyName("Metadata"));
    }

    // The first /ID element, raw bytes.
    std::string FileID() {
        auto* ID = PDFCast<TPDFArray>(Trailer()->FindValueByKeyName("ID"));
        auto* First = ID ? PDFCast<TPDFString>(ID->GetItem(0)) : nullptr;
        return First ? First->AsString() : std::string();
    }

    // The accepted parameters, read the way the document information reader
    // will read them (standard handler only).
    TVedadIVIEncryption Parameters() {
        auto* E = Dict(Trailer(), "Encrypt");
        TVedadIVIEncryption P;
        auto Str = [E](const char* Key) {
            auto* S = PDFCast<TPDFString>(E->FindValueByKeyName(Key));
            return S ? S->AsString() : std::string();
        };
        P.V = E->IntValue("V", 0);
        P.R = E->IntValue("R", 0);
        P.O = Str("O");
        P.U = Str("U");
        P.OE = Str("OE");
        P.UE = Str("UE");
        P.Perms = Str("Perms");
        const double PValue = PDFCast<TPDFNumeric>(E->FindValueByKeyName("P"))->AsDouble();
        P.P = static_cast<uint32_t>(static_cast<int64_t>(PValue));
        P.Length = P.V == 1 ? 40 : E->IntValue("Length", 0);
        if (P.V >= 4) {
            auto* CF = Dict(Dict(E, "CF"), "StdCF");
            const std::string Method = CF->StringValue("CFM");
            P.Algorithm = Method == "V2" ? eaRC4 : eaAES;
            P.Length = CF->IntValue("Length", Method == "AESV2" ? 128 : Method == "V2" ? 40 : 32);
            if (P.Length == 256) P.Length = 32;
            if (auto* B = PDFCast<TPDFBoolean>(E->FindValueByKeyName("EncryptMetadata")))
                P.EncryptMetadata = B->AsBoolean();
        }
        return P;
    }

    std::unique_ptr<TVedadIVICrypt> MakeCrypt() {
        return std::make_unique<TVedadIVICrypt>(Parameters(), spEncrypted, FileID());
    }

    // Decrypts a copy of a string or stream of this file with the handler's
    // current key, leaving the cached object as stored.
    std::string Decrypted(const TVedadIVICrypt& Crypt, TPDFObject* Obj) {
        TVedadIVICryptGuard Guard(Crypt, Obj, Obj->IndObjNum(), Obj->IndGenNum());
        if (auto* S = PDFCast<TPDFString>(Obj)) return S->AsString();
        return PDFCast<TPDFStream>(Obj)->Stream();
    }
    std::string DecryptedTitle(const TVedadIVICrypt& Crypt) {
        // The title is a direct value of the information dictionary, so it
        // takes that dictionary's object key.
        auto* Info = Dict(Trailer(), "Info");
        TVedadIVICryptGuard Guard(Crypt, Info, Info->IndObjNum(), Info->IndGenNum());
        return Title()->AsString();
    }

private:
    std::string FText;
    TPDFStructure FOwner;
    std::map<int, TPDFObject*> FCache;
};

} // namespace

TEST(SecurityHandler, EveryRevisionOpensWithUserAndOwnerPasswordOnly) {
    for (const SecurityFixtures::TSecurityFixture& C : SecurityFixtures::All()) {
        SCOPED_TRACE(C.File);
        TFixtureFile F(C.File);
        auto Crypt = F.MakeCrypt();
        EXPECT_EQ(Crypt->EncryptionStrength(), C.Strength);

        EXPECT_TRUE(Crypt->IsUserPassword(C.UserPassword));
        EXPECT_EQ(Crypt->EncryptionKey().size(), C.KeySize);
        const std::string UserFileKey = Crypt->EncryptionKey();
        EXPECT_TRUE(Crypt->IsOwnerPassword(cOwner));
        // Either password leads to the one file key.
        EXPECT_EQ(Crypt->EncryptionKey(), UserFileKey);

        EXPECT_FALSE(Crypt->IsOwnerPassword(C.UserPassword));
        EXPECT_FALSE(Crypt->IsUserPassword(cOwner));
        for (const char* Wrong : {"wrong-pw", "user-pw ", "USER-PW", "owner-p"}) {
            if (Wrong == C.UserPassword) continue;
            EXPECT_FALSE(Crypt->IsUserPassword(Wrong)) << Wrong;
            EXPECT_FALSE(Crypt->IsOwnerPassword(Wrong)) << Wrong;
            EXPECT_FALSE(Crypt->SetPassword(Wrong)) << Wrong;
        }
        if (!C.UserPassword.empty()) {
            EXPECT_FALSE(Crypt->IsUserPassword(""));
            EXPECT_FALSE(Crypt->SetPassword(""));
        }

        for (const std::string& Password : {C.UserPassword, cOwner}) {
            SCOPED_TRACE(Password);
            auto Reader = F.MakeCrypt();
            ASSERT_TRUE(Reader->SetPassword(Password));
            EXPECT_TRUE(Reader->HasPassword());
            EXPECT_EQ(Reader->IndObjEncKey(), UserFileKey);
            EXPECT_EQ(F.Decrypted(*Reader, F.Content()), cContent);
            EXPECT_EQ(F.DecryptedTitle(*Reader), cTitle);
            if (C.EncryptedMetadata) {
                EXPECT_EQ(F.Decrypted(*Reader, F.Metadata()).rfind(cMetadataStart, 0), 0u);
            }
        }
    }
}

TEST(SecurityHandler, ObjectKeysOfA56BitFile) {
    TFixtureFile F("rc4-v2-56.pdf");
    auto Crypt = F.MakeCrypt();
    ASSERT_TRUE(Crypt->SetPassword(cUser));
    EXPECT_EQ(Crypt->IndObjEncKey().size(), 7u);
    // Key length + 5 bytes, below the 16-byte cap.
    EXPECT_EQ(Crypt->GetObjectKey(4, 0).size(), 12u);
    EXPECT_NE(Crypt->GetObjectKey(4, 0), Crypt->GetObjectKey(4, 1));
    EXPECT_NE(Crypt->GetObjectKey(4, 0), Crypt->GetObjectKey(5, 0));
    // 128-bit files cap the object key at 16 bytes.
    TFixtureFile F128("r3-rc4-128.pdf");
    auto Crypt128 = F128.MakeCrypt();
    ASSERT_TRUE(Crypt128->SetPassword(cUser));
    EXPECT_EQ(Crypt128->GetObjectKey(4, 0).size(), 16u);
}

TEST(SecurityHandler, LongPasswordsAreCut) {
    const std::string Long40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    std::string Long140;
    for (int i = 0; i < 140; ++i) Long140 += static_cast<char>('a' + i % 26);
    struct TCase {
        const char* File;
        std::string Password;
        size_t Counted; // bytes that count: 32 for revisions 2-4, 127 for 5-6
    };
    const TCase Cases[] = {
        {"r3-rc4-128-long-password.pdf", Long40, 32},
        {"r6-aes-256-long-password.pdf", Long140, 127},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.File);
        TFixtureFile F(C.File);
        auto Crypt = F.MakeCrypt();
        EXPECT_TRUE(Crypt->IsUserPassword(C.Password));
        EXPECT_TRUE(Crypt->IsUserPassword(C.Password.substr(0, C.Counted)));
        EXPECT_TRUE(Crypt->IsUserPassword(C.Password + "tail that does not count"));
        EXPECT_FALSE(Crypt->IsUserPassword(C.Password.substr(0, C.Counted - 1)));
        ASSERT_TRUE(Crypt->SetPassword(C.Password));
        EXPECT_EQ(F.Decrypted(*Crypt, F.Content()), cContent);
    }
}

TEST(SecurityHandler, AES256PasswordsArePreparedWithSASLprep) {
    // The file's user password is "IX"; SASLprep folds what the user may type into it.
    TFixtureFile F("r6-aes-256-saslprep.pdf");
    struct TCase {
        const char* Name;
        std::string Typed;
        bool Opens;
    };
    const TCase Cases[] = {
        {"the prepared form", "IX", true},
        {"ROMAN NUMERAL NINE (NFKC)", "\xE2\x85\xA8", true},
        {"a soft hyphen inside (mapped to nothing)", "I\xC2\xADX", true},
        {"another password", "ix", false},
        // Not UTF-8: taken as the bytes they are.
        {"Latin-1 bytes", "I\xADX", false},
        // A prohibited character: the profile refuses it, the bytes stay and do not match.
        {"a control character", "I\x07X", false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Crypt = F.MakeCrypt();
        EXPECT_EQ(Crypt->IsUserPassword(C.Typed), C.Opens);
        if (!C.Opens) continue;
        ASSERT_TRUE(Crypt->SetPassword(C.Typed));
        EXPECT_EQ(F.Decrypted(*Crypt, F.Content()), cContent);
    }
}

TEST(SecurityHandler, ClearTextMetadata) {
    TFixtureFile F("r4-aes-128-clear-metadata.pdf");
    TVedadIVIEncryption P = F.Parameters();
    ASSERT_FALSE(P.EncryptMetadata);

    // The file key covers the four FF bytes: without them the password fails.
    TVedadIVIEncryption Wrong = P;
    Wrong.EncryptMetadata = true;
    TVedadIVICrypt Misread(Wrong, spEncrypted, F.FileID());
    EXPECT_FALSE(Misread.IsUserPassword(cUser));

    TVedadIVICrypt Crypt(P, spEncrypted, F.FileID());
    ASSERT_TRUE(Crypt.SetPassword(cUser));
    EXPECT_EQ(F.Decrypted(Crypt, F.Content()), cContent);

    // The metadata stream is stored in clear and neither direction touches it.
    TPDFStream* Metadata = F.Metadata();
    const std::string Stored = Metadata->Stream();
    ASSERT_EQ(Stored.rfind(cMetadataStart, 0), 0u);
    const std::string Key = Crypt.GetObjectKey(Metadata->IndObjNum(), 0);
    Crypt.DecryptObject(Key, Metadata);
    EXPECT_EQ(Metadata->Stream(), Stored);
    Crypt.CryptObject(Key, Metadata);
    EXPECT_EQ(Metadata->Stream(), Stored);
}

TEST(SecurityHandler, UserValueComparisonLength) {
    // Revision 2 compares all 32 bytes of U; later revisions only the first
    // 16 (the rest is arbitrary), so a change in byte 20 refuses only R2.
    struct TCase {
        const char* File;
        size_t Byte;
        bool StillOpens;
    };
    const TCase Cases[] = {
        {"r2-rc4-40.pdf", 20, false}, {"r2-rc4-40.pdf", 3, false},  {"r3-rc4-128.pdf", 20, true},
        {"r3-rc4-128.pdf", 3, false}, {"r4-aes-128.pdf", 20, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.File) + " byte " + std::to_string(C.Byte));
        TFixtureFile F(C.File);
        TVedadIVIEncryption P = F.Parameters();
        P.U[C.Byte] = static_cast<char>(P.U[C.Byte] ^ 0x5A);
        TVedadIVICrypt Crypt(P, spEncrypted, F.FileID());
        EXPECT_EQ(Crypt.IsUserPassword(cUser), C.StillOpens);
        EXPECT_EQ(Crypt.IsOwnerPassword(cOwner), C.StillOpens);
    }
}

TEST(SecurityHandler, SealedPermissionsReplaceP) {
    for (const char* File : {"r5-aes-256.pdf", "r6-aes-256.pdf"}) {
        SCOPED_TRACE(File);
        TFixtureFile F(File);
        TVedadIVIEncryption P = F.Parameters();
        const uint32_t Stored = P.P;
        P.P = 0;
        TVedadIVICrypt Crypt(P, spEncrypted, F.FileID());
        EXPECT_EQ(Crypt.PermKey(), 0u);
        EXPECT_TRUE(Crypt.Permissions().Empty());
        ASSERT_TRUE(Crypt.SetPassword(cUser));
        EXPECT_EQ(Crypt.PermKey(), Stored);
        EXPECT_TRUE(Crypt.Permissions().Contains(spCanPrint));
    }
}

TEST(SecurityHandler, PermissionsDecodedFromP) {
    struct TCase {
        uint32_t P;
        TVedadIVIPermissions Permissions;
        TVedadIVIExtraPermissions Extra;
    };
    auto Perm = [](std::initializer_list<TVedadIVIPermission> L) {
        TVedadIVIPermissions S;
        for (auto E : L) S.Include(E);
        return S;
    };
    auto Extra = [](std::initializer_list<TVedadIVIExtraPermission> L) {
        TVedadIVIExtraPermissions S;
        for (auto E : L) S.Include(E);
        return S;
    };
    const TCase Cases[] = {
        {0xFFFFF0C0u, Perm({}), Extra({})}, // -3904: nothing allowed
        {0xFFFFFFFCu, Perm({spCanPrint, spCanChange, spCanCopy, spCanAddNotes}),
         Extra({spCanFillFields, spCanCopyAccess, spCanAssemble, spCanPrintFull})},
        {1u << 2, Perm({spCanPrint}), Extra({})},
        {1u << 3, Perm({spCanChange}), Extra({})},
        {1u << 4, Perm({spCanCopy}), Extra({})},
        {1u << 5, Perm({spCanAddNotes}), Extra({})},
        {1u << 8, Perm({}), Extra({spCanFillFields})},
        {1u << 9, Perm({}), Extra({spCanCopyAccess})},
        {1u << 10, Perm({}), Extra({spCanAssemble})},
        {1u << 11, Perm({}), Extra({spCanPrintFull})},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.P);
        TVedadIVIEncryption P;
        P.P = C.P;
        TVedadIVICrypt Crypt(P, spEncrypted, "");
        EXPECT_EQ(Crypt.Permissions(), C.Permissions);
        EXPECT_EQ(Crypt.ExtraPermissions(), C.Extra);
    }
}

TEST(SecurityHandler, KeyClassFromLengthAndAlgorithm) {
    struct TCase {
        int32_t Length;
        TVedadIVIEncryptionAlgorithm Algorithm;
        TVedadIVIEncryptionStrength Strength;
    };
    const TCase Cases[] = {
        {40, eaRC4, ssStd},        {0, eaRC4, ss128Bit},     {16, eaRC4, ss128Bit},
        {128, eaRC4, ss128Bit},    {56, eaRC4, ssVariable},  {127, eaRC4, ssVariable},
        {128, eaAES, ssAES128Bit}, {16, eaAES, ssAES128Bit}, {32, eaAES, ssAES256Bit},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Length);
        TVedadIVIEncryption P;
        P.Length = C.Length;
        P.Algorithm = C.Algorithm;
        EXPECT_EQ(TVedadIVICrypt(P, spEncrypted, "").EncryptionStrength(), C.Strength);
    }
}

TEST(SecurityHandler, DocumentsThatNoPasswordOpens) {
    TFixtureFile F("r4-aes-128.pdf");
    TVedadIVIEncryption NotAccepted = F.Parameters();
    NotAccepted.R = 0;
    TVedadIVICrypt Refusing(NotAccepted, spEncrypted, F.FileID());
    TVedadIVICrypt Unknown(F.Parameters(), spUnknownEncryption, F.FileID());
    for (TVedadIVICrypt* Crypt : {&Refusing, &Unknown}) {
        for (const std::string& Password : {std::string(), cUser, cOwner}) {
            EXPECT_FALSE(Crypt->IsUserPassword(Password));
            EXPECT_FALSE(Crypt->IsOwnerPassword(Password));
            EXPECT_FALSE(Crypt->SetPassword(Password));
            EXPECT_FALSE(Crypt->HasPassword());
        }
    }

    // Without encryption only the empty password "matches".
    TVedadIVICrypt Plain(TVedadIVIEncryption{}, spDecrypted, "");
    EXPECT_TRUE(Plain.IsUserPassword(""));
    EXPECT_TRUE(Plain.IsOwnerPassword(""));
    EXPECT_FALSE(Plain.IsUserPassword("x"));
    EXPECT_TRUE(Plain.SetPassword(""));
}

TEST(SecurityHandler, RefusedPasswordKeepsTheAcceptedKey) {
    // Revision 6 included: its object key is the file key itself, and a
    // later test (here "is it the owner password?") must not replace it.
    for (const char* File : {"r4-rc4-128.pdf", "r6-aes-256.pdf"}) {
        SCOPED_TRACE(File);
        TFixtureFile F(File);
        auto Crypt = F.MakeCrypt();
        ASSERT_TRUE(Crypt->SetPassword(cUser));
        const std::string FileKey = Crypt->IndObjEncKey();

        EXPECT_FALSE(Crypt->IsOwnerPassword(cUser));
        EXPECT_FALSE(Crypt->SetPassword("wrong-pw"));
        EXPECT_FALSE(Crypt->HasPassword());
        EXPECT_EQ(Crypt->IndObjEncKey(), FileKey);
        EXPECT_EQ(F.Decrypted(*Crypt, F.Content()), cContent);
    }
}

namespace {

TVedadIVICrypt AESCrypt(TVedadIVIEncryption P = {}) {
    P.Algorithm = eaAES;
    P.Length = 128;
    return TVedadIVICrypt(P, spEncrypted, "");
}

} // namespace

TEST(SecurityHandler, AESValuesAndTheirPadding) {
    TVedadIVICrypt Crypt = AESCrypt();
    for (const std::string& Key : {std::string(16, 'k'), std::string(32, 'K')}) {
        SCOPED_TRACE(Key.size());
        for (size_t Size : {0, 1, 15, 16, 17, 32, 100}) {
            const std::string Plain(Size, 'p');
            const std::string Cipher = Crypt.CryptData(Key, Plain);
            // Vector in front, then at least one byte of padding.
            EXPECT_EQ(Cipher.size(), 16 + (Size / 16 + 1) * 16) << Size;
            EXPECT_EQ(Crypt.DecryptData(Key, Cipher), Plain) << Size;
        }
        // Fresh vectors: the same text never encrypts twice alike.
        EXPECT_NE(Crypt.CryptData(Key, "same"), Crypt.CryptData(Key, "same"));

        const std::string Good = Crypt.CryptData(Key, "0123456789");
        std::string BadPad = Good;
        BadPad.back() = static_cast<char>(BadPad.back() ^ 1); // spoils the last block
        const std::string Cases[] = {
            std::string(16, 'v'), // the vector alone: nothing encrypted
            Good.substr(0, 15),   // less than a vector
            Good + "x",           // a cut block
            Good.substr(0, 31),   // a cut block
            BadPad,
        };
        for (const std::string& Bad : Cases) EXPECT_EQ(Crypt.DecryptData(Key, Bad), "");
    }
    // Keys the cipher cannot take give nothing rather than a fault.
    EXPECT_EQ(Crypt.DecryptData("", std::string(32, 'x')), "");
    EXPECT_EQ(Crypt.CryptData(std::string(24, 'k'), "x"), "");
}

TEST(SecurityHandler, ObjectWalkAndWhatItLeavesAlone) {
    for (const TVedadIVIEncryptionAlgorithm Algorithm : {eaRC4, eaAES}) {
        SCOPED_TRACE(Algorithm);
        TVedadIVIEncryption P;
        P.Algorithm = Algorithm;
        P.Length = 128;
        P.EncryptMetadata = false;
        TVedadIVICrypt Crypt(P, spEncrypted, "");
        const std::string Key(16, 'k');

        TPDFStructure S;
        auto* Inner = S.NewDictionary();
        Inner->Add("Deep", S.NewString("deep text", smLiteral));
        auto* Array = S.NewArray({S.NewString("one", smLiteral), S.NewNumeric(2), Inner});
        auto* StreamDict = S.NewDictionary();
        StreamDict->Add("Note", S.NewString("in a stream dictionary", smLiteral));
        auto* Data = S.NewStreamWithDict("stream data", StreamDict);
        auto* XRefDict = S.NewDictionary();
        XRefDict->Add("Type", S.NewName("XRef"));
        XRefDict->Add("Note", S.NewString("xref note", smLiteral));
        auto* XRef = S.NewStreamWithDict("xref data", XRefDict);
        auto* MetaDict = S.NewDictionary();
        MetaDict->Add("Type", S.NewName("Metadata"));
        auto* Meta = S.NewStreamWithDict("<xmp/>", MetaDict);
        auto* Root = S.NewDictionary();
        Root->Add("Title", S.NewString("title", smLiteral));
        Root->Add("Kids", Array);
        Root->Add("Data", Data);
        Root->Add("XRef", XRef);
        Root->Add("Meta", Meta);
        Root->Add("Ref", S.NewIndirectRef(7, 0));
        Root->Add("Name", S.NewName("Plain"));
        const std::string Before = Root->Output();

        Crypt.CryptObject(Key, Root);
        auto StringAt = [](TPDFDictionary* D, const char* K) {
            return PDFCast<TPDFString>(D->FindValueByKeyName(K, false))->AsString();
        };
        EXPECT_NE(StringAt(Root, "Title"), "title");
        EXPECT_NE(StringAt(Inner, "Deep"), "deep text");
        EXPECT_NE(Data->Stream(), "stream data");
        EXPECT_NE(StringAt(StreamDict, "Note"), "in a stream dictionary");
        // Cross-reference streams are never encrypted, dictionary included,
        // and this file keeps its metadata in clear.
        EXPECT_EQ(XRef->Stream(), "xref data");
        EXPECT_EQ(StringAt(XRefDict, "Note"), "xref note");
        EXPECT_EQ(Meta->Stream(), "<xmp/>");

        Crypt.DecryptObject(Key, Root);
        EXPECT_EQ(Root->Output(), Before);
    }
}

TEST(SecurityHandler, GuardPutsBackTheStoredBytes) {
    TFixtureFile F("r6-aes-256.pdf");
    auto Crypt = F.MakeCrypt();
    ASSERT_TRUE(Crypt->SetPassword(cUser));
    TPDFStream* Content = F.Content();
    const std::string Stored = Content->Stream();
    {
        TVedadIVICryptGuard Guard(*Crypt, Content, Content->IndObjNum(), 0);
        EXPECT_EQ(Content->Stream(), cContent);
    }
    // Byte for byte as stored, not merely something that decrypts alike.
    EXPECT_EQ(Content->Stream(), Stored);

    // A value that cannot be decrypted reads as empty but is not lost.
    TPDFStructure S;
    auto* Dict = S.NewDictionary();
    const std::string Broken(40, 'b');
    Dict->Add("Broken", S.NewString(Broken, smHex));
    {
        TVedadIVICryptGuard Guard(*Crypt, Dict, 9, 0);
        EXPECT_EQ(PDFCast<TPDFString>(Dict->FindValueByKeyName("Broken"))->AsString(), "");
    }
    EXPECT_EQ(PDFCast<TPDFString>(Dict->FindValueByKeyName("Broken"))->AsString(), Broken);
}

TEST(SecurityHandler, DamagedEntriesAreRefusedNotOverrun) {
    // Each case damages one entry of a good dictionary; under the sanitizers
    // this also proves that short values are never read past their end.
    struct TCase {
        const char* File;
        const char* Damage;
        void (*Apply)(TVedadIVIEncryption&);
        bool UserOpens;
        bool OwnerOpens;
    };
    const TCase Cases[] = {
        // A sealed file key shorter than 32 bytes cannot give the file key:
        // refused, instead of accepted with a key that decrypts to noise.
        {"r6-aes-256.pdf", "UE cut to 16", [](TVedadIVIEncryption& P) { P.UE.resize(16); }, false,
         true},
        {"r6-aes-256.pdf", "OE empty", [](TVedadIVIEncryption& P) { P.OE.clear(); }, true, false},
        {"r6-aes-256.pdf", "U cut to 20", [](TVedadIVIEncryption& P) { P.U.resize(20); }, false,
         false},
        {"r5-aes-256.pdf", "O cut to 36", [](TVedadIVIEncryption& P) { P.O.resize(36); }, true,
         false},
        // Perms too short to hold a block: P simply stays.
        {"r6-aes-256.pdf", "Perms cut to 7", [](TVedadIVIEncryption& P) { P.Perms.resize(7); },
         true, true},
        {"r4-aes-128.pdf", "U cut to 10", [](TVedadIVIEncryption& P) { P.U.resize(10); }, false,
         false},
        {"r3-rc4-128.pdf", "O empty", [](TVedadIVIEncryption& P) { P.O.clear(); }, false, false},
        {"r2-rc4-40.pdf", "U and O empty",
         [](TVedadIVIEncryption& P) {
             P.U.clear();
             P.O.clear();
         },
         false, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.File) + ": " + C.Damage);
        TFixtureFile F(C.File);
        TVedadIVIEncryption P = F.Parameters();
        C.Apply(P);
        TVedadIVICrypt Crypt(P, spEncrypted, F.FileID());
        EXPECT_EQ(Crypt.IsUserPassword(cUser), C.UserOpens);
        EXPECT_EQ(Crypt.IsOwnerPassword(cOwner), C.OwnerOpens);
        if (Crypt.SetPassword(C.UserOpens ? cUser : cOwner)) {
            EXPECT_EQ(F.Decrypted(Crypt, F.Content()), cContent);
        }
    }
}
