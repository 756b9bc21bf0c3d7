// Document information of the direct-access reader: which encryption dictionaries are
// accepted and with what parameters, where the file identifier comes from, password checks
// on real encrypted files of every revision, and the document basics.
#include "direct/DirectInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "common/PDFBuilder.h"
#include "common/SecurityFixtures.h"

using namespace Orvane;
using PDFBuilder::TBuilder;

namespace {

const std::string cPages = std::string(PDF_FIXTURES_DIR) + "/pages/";

std::string ReadFile(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

// Reader and information object over bytes held in memory.
struct TOpened {
    explicit TOpened(std::string Data, const std::string& Password = "")
        : Stream(std::move(Data)), Reader(&Stream), Info(&Reader, Password, false) {}
    TBVDMemoryStream Stream;
    TVedadIVIReader Reader;
    TVedadIVIInfo Info;
};

// A one-page document whose trailer carries TrailerExtra (an /Encrypt dictionary, an /ID).
std::string DocumentWith(const std::string& TrailerExtra) {
    TBuilder B;
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    B.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    return B.Tail(B.Table(4, "/Root 1 0 R " + TrailerExtra)).Data();
}

const std::string cStdCF = "/StrF /StdCF /StmF /StdCF ";

} // namespace

TEST(Info, AcceptsOnlyTheSupportedEncryptionDictionaries) {
    struct TCase {
        const char* Name;
        std::string Encrypt; // body of the trailer's /Encrypt dictionary; empty: none
        TVedadIVIEncrypted State;
        int32_t R, V, Length;
        TVedadIVIEncryptionAlgorithm Algorithm;
        bool EncryptMetadata;
    };
    const TCase Cases[] = {
        {"no dictionary", "", spDecrypted, 0, 0, 0, eaRC4, true},
        {"no V", "/Filter /Standard /R 3", spUnknownEncryption, 0, 0, 0, eaRC4, true},
        {"V 0", "/Filter /Standard /V 0 /R 3", spUnknownEncryption, 0, 0, 0, eaRC4, true},
        {"V not a number", "/Filter /Standard /V /Two /R 3", spUnknownEncryption, 0, 0, 0, eaRC4,
         true},
        {"V 1 R 2 keeps 40 bits", "/Filter /Standard /V 1 /R 2 /Length 128", spEncrypted, 2, 1, 40,
         eaRC4, true},
        {"V 1 R 3 takes Length", "/Filter /Standard /V 1 /R 3 /Length 56", spEncrypted, 3, 1, 56,
         eaRC4, true},
        {"V 2 R 3 128 bits", "/Filter /Standard /V 2 /R 3 /Length 128", spEncrypted, 3, 2, 128,
         eaRC4, true},
        // The format's default when Length is left out; 0 would make the handler use 128 bits.
        {"V 2 R 3 without Length", "/Filter /Standard /V 2 /R 3", spEncrypted, 3, 2, 40, eaRC4,
         true},
        {"AESV2 with filter Length",
         "/Filter /Standard /V 4 /R 4 " + cStdCF + "/CF << /StdCF << /CFM /AESV2 /Length 16 >> >>",
         spEncrypted, 4, 4, 16, eaAES, true},
        {"AESV2 without filter Length",
         "/Filter /Standard /V 4 /R 4 /Length 128 " + cStdCF + "/CF << /StdCF << /CFM /AESV2 >> >>",
         spEncrypted, 4, 4, 128, eaAES, true},
        {"crypt filter V2",
         "/Filter /Standard /V 4 /R 4 " + cStdCF +
             "/CF << /StdCF << /CFM /V2 >> >> /EncryptMetadata false",
         spEncrypted, 4, 4, 40, eaRC4, false},
        {"AESV3 Length 256 is 32 bytes",
         "/Filter /Standard /V 5 /R 6 " + cStdCF + "/CF << /StdCF << /CFM /AESV3 /Length 256 >> >>",
         spEncrypted, 6, 5, 32, eaAES, true},
        {"AESV3 R 5",
         "/Filter /Standard /V 5 /R 5 " + cStdCF + "/CF << /StdCF << /CFM /AESV3 >> >>",
         spEncrypted, 5, 5, 32, eaAES, true},
        // Refused dictionaries are encrypted with R 0, which no password opens;
        // EncryptMetadata of V 4 R 4 is read all the same.
        {"public-key handler",
         "/Filter /Adobe.PubSec /V 4 /R 4 " + cStdCF +
             "/CF << /StdCF << /CFM /AESV2 >> >> /EncryptMetadata false",
         spEncrypted, 0, 0, 0, eaRC4, false},
        // Identity filters and filters of other names are read (the crypt-filter test below
        // says what they decrypt); two filters with different methods are not.
        {"identity string filter",
         "/Filter /Standard /V 4 /R 4 /StrF /Identity /StmF /StdCF /CF << /StdCF << /CFM /AESV2 "
         ">> >>",
         spEncrypted, 4, 4, 128, eaAES, true},
        {"other crypt filter name",
         "/Filter /Standard /V 4 /R 4 /StrF /Mine /StmF /Mine /CF << /Mine << /CFM /AESV2 >> >>",
         spEncrypted, 4, 4, 128, eaAES, true},
        {"two methods",
         "/Filter /Standard /V 4 /R 4 /StrF /A /StmF /B /CF << /A << /CFM /AESV2 >> /B << /CFM "
         "/V2 >> >>",
         spEncrypted, 0, 0, 0, eaRC4, true},
        {"a filter that is not there",
         "/Filter /Standard /V 4 /R 4 /StrF /StdCF /StmF /StdCF /CF << /Other << /CFM /V2 >> >>",
         spEncrypted, 0, 0, 0, eaRC4, true},
        {"AESV3 under V 4",
         "/Filter /Standard /V 4 /R 4 " + cStdCF + "/CF << /StdCF << /CFM /AESV3 >> >>",
         spEncrypted, 0, 0, 0, eaRC4, true},
        {"V 3", "/Filter /Standard /V 3 /R 3 /Length 40", spEncrypted, 0, 0, 0, eaRC4, true},
        {"V 2 R 4", "/Filter /Standard /V 2 /R 4 /Length 128", spEncrypted, 0, 0, 0, eaRC4, true},
    };
    for (const TCase& C : Cases) {
        const std::string Extra = C.Encrypt.empty() ? "" : "/Encrypt << " + C.Encrypt + " >>";
        TOpened O(DocumentWith(Extra));
        const TVedadIVIEncryption& E = O.Info.Encryption();
        EXPECT_EQ(O.Info.Encrypted(), C.State) << C.Name;
        EXPECT_EQ(E.R, C.R) << C.Name;
        EXPECT_EQ(E.V, C.V) << C.Name;
        EXPECT_EQ(E.Length, C.Length) << C.Name;
        EXPECT_EQ(E.Algorithm, C.Algorithm) << C.Name;
        EXPECT_EQ(E.EncryptMetadata, C.EncryptMetadata) << C.Name;
        EXPECT_EQ(O.Info.Crypt()->Encrypted(), C.State) << C.Name;
        // Only the plain document opens, and only with the empty password.
        EXPECT_EQ(O.Info.CheckPassword(""), C.State == spDecrypted) << C.Name;
    }
}

TEST(Info, ReadsPermissionsAndValuesAsStored) {
    const std::string O(32, 'o'), U(32, 'u');
    for (const char* P : {"-3904", "4294963392"}) {
        TOpened Doc(DocumentWith("/Encrypt << /Filter /Standard /V 2 /R 3 /Length 128 /P " +
                                 std::string(P) + " /O (" + O + ") /U (" + U + ") >>"));
        EXPECT_EQ(Doc.Info.Encryption().P, 0xFFFFF0C0u) << P;
        EXPECT_EQ(Doc.Info.Encryption().O, O);
        EXPECT_EQ(Doc.Info.Encryption().U, U);
    }
}

TEST(Info, TakesTheIdentifierFromTheNewestTrailerOnly) {
    // An older trailer with /ID and /Encrypt, a newer one with neither: the dictionary is
    // still found, the identifier is not, and the reader's own flag looks only at the newest.
    TBuilder B;
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    B.Obj(3, "<< /Filter /Standard /V 2 /R 3 /Length 128 >>");
    const int64_t First = B.Table(4, "/Root 1 0 R /Encrypt 3 0 R /ID [<AABB> <CCDD>]");
    B.Obj(4, "(new)");
    const int64_t Second = B.Table(5, "/Root 1 0 R /Prev " + std::to_string(First));
    TOpened Updated(B.Tail(Second).Data());
    EXPECT_FALSE(Updated.Reader.IsEncrypted());
    EXPECT_EQ(Updated.Info.Encrypted(), spEncrypted);
    EXPECT_EQ(Updated.Info.Encryption().Length, 128);
    EXPECT_EQ(Updated.Info.Crypt()->FileID(), "");

    TOpened Plain(DocumentWith("/ID [<0102FF> <0304>]"));
    EXPECT_EQ(Plain.Info.Crypt()->FileID(), "\x01\x02\xFF");
}

TEST(Info, ChecksPasswordsOfEveryRevision) {
    for (const SecurityFixtures::TSecurityFixture& C : SecurityFixtures::All()) {
        TOpened O(ReadFile(SecurityFixtures::cFolder + C.File));
        ASSERT_EQ(O.Reader.ErrorCode(), ecNone) << C.File;
        EXPECT_EQ(O.Info.Encrypted(), spEncrypted) << C.File;
        EXPECT_TRUE(O.Info.CheckPassword(C.UserPassword)) << C.File;
        EXPECT_TRUE(O.Info.CheckPassword(SecurityFixtures::cOwnerPassword)) << C.File;
        EXPECT_FALSE(O.Info.CheckPassword("wrong")) << C.File;
        if (!C.UserPassword.empty()) {
            EXPECT_FALSE(O.Info.CheckPassword("")) << C.File;
        }

        O.Info.SetPassword(SecurityFixtures::cOwnerPassword);
        EXPECT_TRUE(O.Info.IsOwnerPassword()) << C.File;
        EXPECT_TRUE(O.Info.Crypt()->HasPassword()) << C.File;
        O.Info.SetPassword(C.UserPassword);
        EXPECT_FALSE(O.Info.IsOwnerPassword()) << C.File;
        EXPECT_TRUE(O.Info.Crypt()->HasPassword()) << C.File;
        O.Info.GetBasic();
        EXPECT_EQ(O.Info.PageCount(), 1) << C.File;
        // Strings of shared objects are read through a scoped decryption.
        ASSERT_NE(O.Info.InfoDict(), nullptr) << C.File;
        {
            TVedadIVICryptGuard Guard(*O.Info.Crypt(), O.Info.InfoDict(), O.Info.InfoRef()->ObjNum,
                                      O.Info.InfoRef()->GenNum);
            EXPECT_EQ(O.Info.InfoDict()->StringValue("Title"), "Sealed Title") << C.File;
        }
        EXPECT_NE(O.Info.InfoDict()->StringValue("Title"), "Sealed Title") << C.File;
    }
}

TEST(Info, DecryptsObjectStreamsOnceThePasswordIsSet) {
    // Catalog, page tree and fonts lie in an AES-256 encrypted object stream: they come out
    // only through the object-stream hook, with the file key of the accepted password.
    TOpened O(ReadFile(cPages + "tounicode-r6-objstm.pdf"));
    ASSERT_EQ(O.Reader.ErrorCode(), ecNone);
    ASSERT_TRUE(O.Info.CheckPassword("user-pw"));
    O.Info.SetPassword("user-pw");
    O.Info.GetBasic();
    EXPECT_EQ(O.Info.PageCount(), 2);
    ASSERT_NE(O.Info.PagesDict(), nullptr);
    EXPECT_EQ(O.Info.PagesDict()->DictType(), "Pages");
}

TEST(Info, ReadsTheDocumentBasics) {
    {
        // Count behind a reference; a form whose Fields array is behind one too.
        TBuilder B;
        B.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>");
        B.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 4 0 R >>");
        B.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
        B.Obj(4, "7");
        B.Obj(5, "<< /Fields 6 0 R >>");
        B.Obj(6, "[1 0 R 2 0 R 3 0 R]");
        B.Obj(7, "<< /Title (T) >>");
        TOpened O(B.Tail(B.Table(8, "/Root 1 0 R /Info 7 0 R")).Data());
        EXPECT_EQ(O.Info.PageCount(), 0); // nothing read before SetPassword
        O.Info.SetPassword("");
        EXPECT_EQ(O.Info.PageCount(), 7);
        EXPECT_EQ(O.Info.FormFieldCount(), 0); // the form belongs to GetBasic
        O.Info.GetBasic();
        EXPECT_EQ(O.Info.FormFieldCount(), 3);
        ASSERT_NE(O.Info.PagesRef(), nullptr);
        EXPECT_EQ(O.Info.PagesRef()->ObjNum, 2);
        ASSERT_NE(O.Info.InfoDict(), nullptr);
        EXPECT_EQ(O.Info.InfoDict()->StringValue("Title"), "T");
        EXPECT_EQ(O.Info.Version(), "1.5");
    }
    {
        // A page-tree root written straight into the catalog; a root of the wrong type.
        TBuilder B;
        B.Obj(1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 3 >> >>");
        B.Obj(2, "<< /Type /Catalog /Pages 3 0 R >>");
        B.Obj(3, "<< /Type /Page /Count 3 >>");
        TOpened Direct(B.Tail(B.Table(4, "/Root 1 0 R")).Data());
        Direct.Info.GetBasic();
        EXPECT_EQ(Direct.Info.PagesRef(), nullptr);
        EXPECT_EQ(Direct.Info.PageCount(), 3);

        TBuilder C;
        C.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        C.Obj(2, "<< /Type /Page /Count 3 >>");
        TOpened Wrong(C.Tail(C.Table(3, "/Root 1 0 R")).Data());
        Wrong.Info.GetBasic();
        EXPECT_NE(Wrong.Info.PagesDict(), nullptr);
        EXPECT_EQ(Wrong.Info.PageCount(), 0);
    }
    {
        // No catalog at all: nothing found, nothing raised.
        TBuilder B;
        B.Obj(1, "<< /Type /Pages /Kids [] /Count 3 >>");
        TOpened O(B.Tail(B.Table(2, "")).Data());
        O.Info.GetBasic();
        EXPECT_EQ(O.Info.RootDict(), nullptr);
        EXPECT_EQ(O.Info.PagesDict(), nullptr);
        EXPECT_EQ(O.Info.PageCount(), 0);
        EXPECT_EQ(O.Info.FormFieldCount(), 0);
    }
}

TEST(Info, HandsTheReaderEventsBackWhenFreed) {
    TBVDMemoryStream Stream(DocumentWith(""));
    TVedadIVIReader Reader(&Stream);
    {
        TVedadIVIInfo Info(&Reader, "", false);
        EXPECT_TRUE(Reader.OnObjStreamDecrypt());
        EXPECT_TRUE(Reader.OnIDChange());
    }
    EXPECT_FALSE(Reader.OnObjStreamDecrypt());
    EXPECT_FALSE(Reader.OnIDChange());
}
