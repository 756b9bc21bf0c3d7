// The engine as the core sees it: the probe of a file (opens, pages,
// encrypted) and the adapter over the application wrapper.
#include <gtest/gtest.h>

#include "CoreTestUtil.h"
#include "facade/AppLibrary.h"

using namespace Orvane;
using namespace CoreTest;

namespace {

// The probe is compared with the fake engine's table for each file and password. Every file but
// "none.pdf" is created in the scratch folder, so only that one must report Exists false, while
// "junk.pdf" exists yet is marked unreadable.
TEST(ProbeDocument, TellsOpensPagesAndEncryption) {
    TScratchDir Scratch;
    TFakeEngine Engine;
    const std::u16string Plain = Scratch.Touch("plain.pdf");
    const std::u16string Locked = Scratch.Touch("locked.pdf");
    const std::u16string OwnerOnly = Scratch.Touch("owner-only.pdf");
    const std::u16string Junk = Scratch.Touch("junk.pdf");
    Engine.Docs[Plain].Pages = NumberedPages(3);
    // Locked opens only with "secret"; OwnerOnly is encrypted but has an empty user password, so
    // an empty password opens it.
    Engine.Docs[Locked] = {NumberedPages(2), true, u"secret"};
    Engine.Docs[OwnerOnly] = {NumberedPages(1), true, u""};
    Engine.Docs[Junk].Unreadable = true;

    // One expected probe result per file and password pair.
    struct TCase {
        std::u16string File, Password;
        bool Exists, Opens;
        int Pages;
        TDocumentInfo::TEncryptedState Encrypted;
        int Code;
    } Cases[] = {
        {Plain, u"", true, true, 3, TDocumentInfo::esNo, cCodeNone},
        {Plain, u"anything", true, true, 3, TDocumentInfo::esNo, cCodeNone},
        {Locked, u"", true, false, 0, TDocumentInfo::esYes, cCodePassword},
        {Locked, u"secret", true, true, 2, TDocumentInfo::esYes, cCodeNone},
        // An empty user password opens it, but it is encrypted all the same.
        {OwnerOnly, u"", true, true, 1, TDocumentInfo::esYes, cCodeNone},
        {Junk, u"", true, false, 0, TDocumentInfo::esUnknown, cCodeUnreadable},
        {Scratch.U16("none.pdf"), u"", false, false, 0, TDocumentInfo::esUnknown, cCodeUnreadable},
    };
    for (const TCase& C : Cases) {
        const TDocumentInfo I = ProbeDocument(Engine, C.File, C.Password);
        const std::string What = UTF16ToUTF8(C.File) + " / " + UTF16ToUTF8(C.Password);
        EXPECT_EQ(I.Exists, C.Exists) << What;
        EXPECT_EQ(I.Opens, C.Opens) << What;
        // The page count is checked only where the file opens; a probe that fails is instead
        // required to carry a message.
        if (C.Opens) {
            EXPECT_EQ(I.PageCount, C.Pages) << What;
        }
        EXPECT_EQ(I.Encrypted, C.Encrypted) << What;
        EXPECT_EQ(I.Code, C.Code) << What;
        if (!C.Opens) {
            EXPECT_FALSE(I.Message.empty()) << What;
        }
    }
}

// The adapter over the real wrapper. While the engine cannot load documents
// yet (it says "not implemented"), only the tests that do not need it run.
class LibraryEngineTest : public ::testing::Test {
protected:
    // Members are initialized in declaration order, so Library exists before the adapter that is
    // built over it.
    TPDFLibrary Library;
    TPDFLibraryEngine Engine{Library};
    const std::u16string Plain = UTF8ToUTF16(PDF_FIXTURES_DIR "/cli/three-pages.pdf");
    const std::u16string Locked = UTF8ToUTF16(PDF_FIXTURES_DIR "/cli/encrypted.pdf");
};

TEST_F(LibraryEngineTest, WhatIsNoDocumentSaysWhyWhateverCameBefore) {
    const struct {
        const char* Path;
        const char* Message;
    } Cases[] = {
        {PDF_FIXTURES_DIR "/cli/none.pdf", "no such file"},
        {PDF_FIXTURES_DIR "/cli", "a folder, not a file"},
        {PDF_FIXTURES_DIR "/cli/not-a-pdf.pdf", "not a PDF file"},
    };
    // The encrypted fixture is loaded first with no password so that a password failure is
    // pending. Each expected message then shows that the adapter reports the current path's
    // problem and not the earlier one.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        // The wrapper itself would repeat the previous operation's code for a missing file.
        Engine.LoadDocument(Locked, u"");
        const TLoadResult R = Engine.LoadDocument(UTF8ToUTF16(C.Path), u"");
        EXPECT_EQ(R.Code, cCodeUnreadable);
        EXPECT_EQ(R.Message, C.Message);
        // The probe must give the same code and message as a direct load.
        const TDocumentInfo I = ProbeDocument(Engine, UTF8ToUTF16(C.Path), u"");
        EXPECT_FALSE(I.Opens);
        EXPECT_EQ(I.Code, cCodeUnreadable);
        EXPECT_EQ(I.Message, C.Message);
    }
}

TEST_F(LibraryEngineTest, WorkersReadFormsAsTheirEngineDoes) {
    // The wrapper starts with page content only; the engine switches it, and a worker made
    // afterwards follows.
    EXPECT_FALSE(Library.ReadForms());
    // Switching on and then off checks both directions. A worker created after each switch must
    // carry the setting in its own library.
    for (bool Read : {true, false}) {
        Engine.SetReadForms(Read);
        EXPECT_EQ(Library.ReadForms(), Read);
        const std::unique_ptr<TConvertEngine> Worker = Engine.CreateWorker();
        // The worker must be this adapter type so that its library can be queried.
        auto* LibraryWorker = dynamic_cast<TPDFLibraryEngine*>(Worker.get());
        ASSERT_NE(LibraryWorker, nullptr);
        EXPECT_EQ(LibraryWorker->Library().ReadForms(), Read);
    }
}

// The tests that need an engine that reads documents.
class LoadedEngineTest : public LibraryEngineTest {
protected:
    // One trial load decides the fixture: a "not implemented" message skips each test here instead
    // of failing it.
    void SetUp() override {
        const TLoadResult R = Engine.LoadDocument(Plain, u"");
        if (R.Message.find("not implemented") != std::string::npos)
            GTEST_SKIP() << "the engine cannot load documents yet";
    }
};

TEST_F(LoadedEngineTest, LoadsAndKeepsNothingLoaded) {
    const int Before = Library.DocumentCount();
    // Three loads of the same file must leave the library's document count unchanged, so no loaded
    // document stays behind after a load.
    for (int I = 0; I < 3; ++I) {
        const TLoadResult R = Engine.LoadDocument(Plain, u"");
        EXPECT_EQ(R.Code, cCodeNone) << R.Message;
        EXPECT_EQ(R.PageCount, 3);
    }
    EXPECT_EQ(Library.DocumentCount(), Before);

    const TLoadResult Refused = Engine.LoadDocument(Locked, u"");
    EXPECT_EQ(Refused.Code, cCodePassword);
    EXPECT_FALSE(Refused.Message.empty());
    // "user-pw" is the user password of the encrypted fixture.
    EXPECT_EQ(Engine.LoadDocument(Locked, u"user-pw").Code, cCodeNone);
}

TEST_F(LoadedEngineTest, ExtractsPagesWithTheirCodes) {
    // Page numbers count from 1; page 2 of the three-page fixture holds the words "Second page".
    const TPageResult Two = Engine.ExtractPage(Plain, u"", 2, 0);
    EXPECT_EQ(Two.Code, cCodeNone) << Two.Message;
    EXPECT_NE(UTF16ToUTF8(Two.Text).find("Second page"), std::string::npos);
    const TPageResult Wrong = Engine.ExtractPage(Locked, u"nope", 1, 0);
    EXPECT_EQ(Wrong.Code, cCodePassword);
    EXPECT_TRUE(Wrong.Text.empty());
    EXPECT_FALSE(Wrong.Message.empty());
    // The refused password must not appear in the message.
    EXPECT_EQ(Wrong.Message.find("nope"), std::string::npos);
}

// A file without encryption reports esNo; the encrypted one reports esYes once it opens with the
// right password.
TEST_F(LoadedEngineTest, ProbeSeesEncryption) {
    EXPECT_EQ(ProbeDocument(Engine, Plain, u"").Encrypted, TDocumentInfo::esNo);
    const TDocumentInfo I = ProbeDocument(Engine, Locked, u"user-pw");
    EXPECT_TRUE(I.Opens);
    EXPECT_EQ(I.Encrypted, TDocumentInfo::esYes);
}

} // namespace
