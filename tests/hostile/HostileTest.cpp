// Files built to make a reader loop, recurse without end, over-allocate or over-read, each through
// the page-level reader and the whole-document loader. Whatever the file does, both must return:
// with the page's text where the damage leaves the page reachable, otherwise with a failure code
// and a reason. The files and the script that made them are in tests/fixtures/hostile.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "direct/PageText.h"
#include "facade/DocumentLoader.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

namespace {

std::string ReadFixture(const std::string& Name) {
    std::ifstream In(std::string(PDF_FIXTURES_DIR) + "/hostile/" + Name, std::ios::binary);
    EXPECT_TRUE(In.good()) << Name;
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

std::string Narrow(const std::u16string& Text) {
    std::string Out;
    for (char16_t C : Text) Out.push_back(C < 128 ? static_cast<char>(C) : '?');
    return Out;
}

enum TExpect {
    exText,    // page 1 reads, and its text holds "Hello"
    exAnyText, // page 1 reads or fails cleanly; text, when there is some, may be partial
    exFails,   // page 1 fails with a code and a reason
};

struct THostileCase {
    const char* File;
    TExpect Page1;
};

void PrintTo(const THostileCase& Case, std::ostream* Os) {
    *Os << Case.File;
}

class HostileFile : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileFile, PageReaderEndsWithTextOrAClearError) {
    const THostileCase& Case = GetParam();
    TBVDMemoryStream Stream(ReadFixture(Case.File));
    TVedadIVIPageText Result = ExtractDirectPageText(Stream, "", 1, 0);
    const std::string Text = Narrow(Result.Text);
    if (Result.Code != ptOkay) {
        EXPECT_FALSE(Result.Reason.empty()) << "a failure must say why";
        EXPECT_TRUE(Result.Text.empty());
    }
    switch (Case.Page1) {
    case exText:
        EXPECT_EQ(Result.Code, ptOkay) << Result.Reason;
        EXPECT_NE(Text.find("Hello"), std::string::npos) << Text.substr(0, 200);
        break;
    case exAnyText: break;
    case exFails: EXPECT_NE(Result.Code, ptOkay); break;
    }
    // Pages past the real one give nothing, however many the tree claims.
    for (int Page : {2, 1000, 2147483647}) {
        TVedadIVIPageText Other = ExtractDirectPageText(Stream, "", Page, 0);
        EXPECT_TRUE(Other.Text.empty()) << "page " << Page;
    }
}

TEST_P(HostileFile, LoaderLoadsAndCountsNoMorePagesThanObjects) {
    const THostileCase& Case = GetParam();
    TBVDMemoryStream Stream(ReadFixture(Case.File));
    TPDFDocument Document;
    // Every file has a readable page tree; the damage lies elsewhere or in what the tree says.
    ASSERT_EQ(Document.LoadFromStream(Stream, u""), lrOkay);
    EXPECT_GE(Document.PageCount(), 1);
    EXPECT_LE(Document.PageCount(), Document.IndObjCount());
}

// A root Count of 2^31 - 1 over one page in five objects: "All Pages" takes its range from this
// count, and one output file per claimed page would fill the disk.
TEST(HostileCount, PageCountIsLimitedToTheObjectsFound) {
    TBVDMemoryStream Stream(ReadFixture("count-huge.pdf"));
    TPDFDocument Document;
    ASSERT_EQ(Document.LoadFromStream(Stream, u""), lrOkay);
    EXPECT_EQ(Document.IndObjCount(), 5);
    EXPECT_EQ(Document.PageCount(), 5);
}

const THostileCase cHostileCases[] = {
    // 100,000 levels of arrays, dictionaries, unclosed arrays, and graphics states and operands
    {"nesting-array.pdf", exText},
    {"nesting-dict.pdf", exText},
    {"nesting-unclosed.pdf", exText},
    {"nesting-content.pdf", exText},
    // cross-reference chains that lead back to themselves
    {"prev-cycle.pdf", exText},
    {"prev-self.pdf", exText},
    {"xrefstm-cycle.pdf", exText},
    // page trees that loop; the looping Parent chain never reaches the resources
    {"kids-cycle.pdf", exText},
    {"parent-cycle.pdf", exFails},
    // the font is stored in an object stream that is itself listed as stored inside itself, so
    // neither can be fetched and the page's text has no font
    {"objstm-self.pdf", exAnyText},
    // an object stream whose first object, a kid of the page tree, has an offset of 25 digits
    // (which overflowed while the header was read) or of 2^63 - 1 (which overflowed when added
    // to /First); the font is the stream's second object
    {"objstm-header-overflow.pdf", exText},
    {"objstm-offset-huge.pdf", exText},
    // 257 MiB of content each: the text is read up to the decoding limit (the LZW bomb holds
    // only spaces)
    {"flate-bomb.pdf", exText},
    {"lzw-bomb.pdf", exAnyText},
    {"ascii85-bomb.pdf", exText},
    // Lengths near and past 2^63 and negative: the data runs to "endstream"
    {"length-huge.pdf", exText},
    {"length-near-huge.pdf", exText},
    {"length-over-huge.pdf", exText},
    {"length-negative.pdf", exText},
    // references to objects 2^31 - 2 and 2^31 - 1, Size 2^31
    {"objnum-huge.pdf", exText},
    {"count-huge.pdf", exText},
};

INSTANTIATE_TEST_SUITE_P(Hostile, HostileFile, ::testing::ValuesIn(cHostileCases),
                         [](const ::testing::TestParamInfo<THostileCase>& Info) {
                             std::string Name;
                             for (const char* P = Info.param.File; *P && *P != '.'; ++P)
                                 Name.push_back(*P == '-' ? '_' : *P);
                             return Name;
                         });

} // namespace
