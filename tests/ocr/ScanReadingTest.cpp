// Scanned pages read through the facade: every way scans.pdf stores a picture of known text
// (see tests/fixtures/ocr/make_scans.py) must come back as that text, judged by word F1 so
// that a recogniser's harmless variations pass; the text layer of a page that has one stays as
// it is; the recognised words sit where the page shows them and are ordered by the reading and
// layout modes (columns.pdf) as a text layer's words are.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "facade/EngineFacade.h"
#include "ocr/PageRecognizer.h"
#include "text/ExtractionOptions.h"

using namespace Orvane;

namespace {

const std::u16string cScans = u"" PDF_FIXTURES_DIR "/ocr/scans.pdf";

const std::u16string cColumns = u"" PDF_FIXTURES_DIR "/ocr/columns.pdf";

std::vector<std::string> ExpectedPages(const char* File = PDF_FIXTURES_DIR "/ocr/scans.txt") {
    std::ifstream In(File, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    std::vector<std::string> Pages;
    std::string Page;
    std::stringstream All(S.str());
    while (std::getline(All, Page, '\f')) Pages.push_back(Page);
    return Pages;
}

std::vector<std::string> Words(const std::u16string& Text) {
    std::vector<std::string> Out;
    std::string W;
    for (char16_t C : Text + u' ') {
        if (C < 128 && std::isalnum(static_cast<unsigned char>(C))) {
            W.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(C))));
        } else if (!W.empty()) {
            Out.push_back(W);
            W.clear();
        }
    }
    return Out;
}

double WordF1(const std::u16string& Got, const std::string& Expected) {
    const std::vector<std::string> G = Words(Got),
                                   E = Words(std::u16string(Expected.begin(), Expected.end()));
    std::map<std::string, int> Count;
    for (const auto& W : E) ++Count[W];
    int Hit = 0;
    for (const auto& W : G)
        if (Count[W]-- > 0) ++Hit;
    if (G.empty() || E.empty()) return G.empty() && E.empty() ? 1.0 : 0.0;
    const double P = double(Hit) / double(G.size()), R = double(Hit) / double(E.size());
    return P + R > 0 ? 2 * P * R / (P + R) : 0.0;
}

// The share of the expected words that the text has in the expected order (the longest
// common subsequence of the two): columns or table rows read in another order score far
// lower than a few misread words.
double InOrder(const std::u16string& Got, const std::string& Expected) {
    const std::vector<std::string> G = Words(Got),
                                   E = Words(std::u16string(Expected.begin(), Expected.end()));
    std::vector<size_t> Row(E.size() + 1, 0), Prev;
    for (const std::string& W : G) {
        Prev = Row;
        for (size_t J = 0; J < E.size(); ++J)
            Row[J + 1] = W == E[J] ? Prev[J] + 1 : std::max(Prev[J + 1], Row[J]);
    }
    return E.empty() ? 1.0 : double(Row[E.size()]) / double(E.size());
}

std::vector<std::u16string> Split(const std::u16string& Text, std::u16string_view By) {
    std::vector<std::u16string> Out;
    size_t Start = 0;
    for (size_t End; (End = Text.find(By, Start)) != std::u16string::npos; Start = End + By.size())
        Out.push_back(Text.substr(Start, End - Start));
    if (Start < Text.size()) Out.push_back(Text.substr(Start));
    return Out;
}

struct TRead {
    std::u16string Text;
    TBVDPageOCR OCR;
    int Code = 0;
};

std::vector<TRead> ReadAll(int Mode, const std::string& Languages = "", int Options = 0) {
    TBrevadoc Doc;
    Doc.ExtractionOptions().OCR = Mode;
    Doc.ExtractionOptions().OCRLanguages = Languages;
    EXPECT_EQ(Doc.BeginFileExtraction(cScans, u""), 0);
    std::vector<TRead> Out;
    for (int Page = 1; Page <= 10; ++Page) {
        TRead R;
        R.Text = Doc.ExtractPageText(Page, Options);
        R.Code = Doc.LastErrorCode();
        R.OCR = Doc.LastPageOCR();
        Out.push_back(std::move(R));
    }
    Doc.EndFileExtraction();
    return Out;
}

const char* const cKinds[] = {"DCT gray",          "Flate RGB with predictor",
                              "CCITT G4",          "JBIG2",
                              "JPEG 2000",         "/Rotate 90",
                              "two strips",        "skewed 3 degrees",
                              "inline image mask", "text layer"};

TEST(ScanReading, EveryStorageOfAScanReadsAsItsText) {
    const std::vector<std::string> Expected = ExpectedPages();
    ASSERT_EQ(Expected.size(), 10u);
    const std::vector<TRead> Auto = ReadAll(ocrAuto);
    for (size_t I = 0; I < 10; ++I) {
        SCOPED_TRACE(cKinds[I]);
        EXPECT_EQ(Auto[I].Code, 0);
        EXPECT_TRUE(Auto[I].OCR.Problem.empty()) << Auto[I].OCR.Problem;
        // The last page has a text layer: auto leaves it to the layer.
        EXPECT_EQ(Auto[I].OCR.Read, I < 9);
        EXPECT_GE(WordF1(Auto[I].Text, Expected[I]), 0.9)
            << std::string(Auto[I].Text.begin(), Auto[I].Text.end());
    }
}

TEST(ScanReading, OffReadsTextLayersOnlyAndForceReadsEveryScan) {
    const std::vector<TRead> Off = ReadAll(ocrOff);
    for (size_t I = 0; I < 9; ++I) {
        EXPECT_TRUE(Off[I].Text.empty()) << cKinds[I];
        EXPECT_FALSE(Off[I].OCR.Read) << cKinds[I];
    }
    TBrevadoc Plain;
    ASSERT_EQ(Plain.BeginFileExtraction(cScans, u""), 0);
    EXPECT_EQ(Off[9].Text, Plain.ExtractPageText(10, 0));

    // A page without images keeps its layer even when forced; a scan is read either way.
    TBrevadoc Doc;
    Doc.ExtractionOptions().OCR = ocrForce;
    ASSERT_EQ(Doc.BeginFileExtraction(cScans, u""), 0);
    EXPECT_EQ(Doc.ExtractPageText(10, 0), Off[9].Text);
    EXPECT_FALSE(Doc.LastPageOCR().Read);
    EXPECT_GE(WordF1(Doc.ExtractPageText(1, 0), ExpectedPages()[0]), 0.9);
    EXPECT_TRUE(Doc.LastPageOCR().Read);
}

TEST(ScanReading, WordsSitWhereThePageShowsThem) {
    TBrevadoc Doc;
    Doc.ExtractionOptions().OCR = ocrAuto;
    ASSERT_EQ(Doc.BeginFileExtraction(cScans, u""), 0);
    // Page 1 is 360 by 180 points, its text in three lines from the top; page 6 is 180 by
    // 360 and shown turned a quarter clockwise, so its lines run down the page and follow one
    // another towards the right.
    for (int Page : {1, 6}) {
        SCOPED_TRACE(Page);
        Doc.ExtractPageText(Page, 0);
        ASSERT_TRUE(Doc.LastPageOCR().Page);
        const auto& W = Doc.LastPageOCR().Page->Words;
        ASSERT_GE(W.size(), 15u);
        const double Width = Page == 1 ? 360 : 180, Height = Page == 1 ? 180 : 360;
        for (const TPDFOCRWord& Word : W) {
            EXPECT_TRUE(Word.X0 >= 0 && Word.X1 <= Width && Word.X0 < Word.X1);
            EXPECT_TRUE(Word.Y0 >= 0 && Word.Y1 <= Height && Word.Y0 < Word.Y1);
        }
        const TPDFOCRWord& First = W.front();
        const TPDFOCRWord& Last = W.back();
        EXPECT_EQ(First.Text, u"The");
        EXPECT_LT(First.Line, Last.Line);
        if (Page == 1) {
            // The first line is higher on the page, and a word is wider than tall.
            EXPECT_GT(First.Y0, Last.Y1);
            EXPECT_GT(First.X1 - First.X0, First.Y1 - First.Y0);
        } else {
            EXPECT_LT(First.X1, Last.X0);
            EXPECT_GT(First.Y1 - First.Y0, First.X1 - First.X0);
            // The shown page's top left is the page's lower left corner.
            EXPECT_LT(First.Y0, Height * 0.25);
        }
    }
    // Word boxes list the recognised words in their order, each box from the page's top left
    // corner (before /Rotate, as a text layer's) and a size from the height of its line,
    // near the scan's 14 points.
    for (int Page : {1, 6}) {
        SCOPED_TRACE(Page);
        const double Width = Page == 1 ? 360 : 180, Height = Page == 1 ? 180 : 360;
        const std::vector<std::u16string> Lines =
            Split(Doc.ExtractPageText(Page, cWordBoxesTSV), u"\r\n");
        ASSERT_TRUE(Doc.LastPageOCR().Page);
        const auto& W = Doc.LastPageOCR().Page->Words;
        ASSERT_EQ(Lines.size(), W.size());
        for (size_t I = 0; I < W.size(); ++I) {
            const std::vector<std::u16string> Field = Split(Lines[I], u"\t");
            ASSERT_EQ(Field.size(), 7u);
            std::vector<double> V;
            for (size_t F = 0; F < 6; ++F)
                V.push_back(std::stod(std::string(Field[F].begin(), Field[F].end())));
            EXPECT_EQ(V[0], Page);
            EXPECT_TRUE(V[1] >= 0 && V[1] < V[3] && V[3] <= Width) << I;
            EXPECT_TRUE(V[2] >= 0 && V[2] < V[4] && V[4] <= Height) << I;
            EXPECT_NEAR(V[5], 14, 3) << I;
            EXPECT_EQ(Field[6], W[I].Text);
        }
    }
    EXPECT_EQ(Doc.ExtractPageText(1, cWordBoxesJSON).rfind(u"{\"page\":1,\"x0\":", 0), 0u);
    // Records place each word.
    const std::u16string Records = Doc.ExtractPageText(1, 2);
    EXPECT_NE(Records.find(u",#000000,"), std::u16string::npos);
    EXPECT_NE(Records.find(u"\"OCR\",\"quarterly\"\r\n"), std::u16string::npos);
}

// The reading and layout modes order recognised words as they order a text layer's: two
// columns of prose are read one after the other, a scan turned by /Rotate is read upright,
// and a table keeps each row on a line of its own.
TEST(ScanReading, ReadingAndLayoutModesOrderRecognisedWords) {
    const std::vector<std::string> Columns = ExpectedPages(PDF_FIXTURES_DIR "/ocr/columns.txt"),
                                   Scans = ExpectedPages();
    ASSERT_EQ(Columns.size(), 2u);
    const struct {
        const std::u16string& File;
        int Page;
        TBVDTextMode Mode;
        const std::string& Expected;
    } Cases[] = {{cColumns, 1, tmReading, Columns[0]},
                 {cScans, 6, tmReading, Scans[5]},
                 {cColumns, 2, tmLayout, Columns[1]}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Page) + " in mode " + std::to_string(C.Mode));
        TBrevadoc Doc;
        Doc.ExtractionOptions().OCR = ocrAuto;
        Doc.ExtractionOptions().TextMode = C.Mode;
        ASSERT_EQ(Doc.BeginFileExtraction(C.File, u""), 0);
        const std::u16string Text = Doc.ExtractPageText(C.Page, 0);
        EXPECT_TRUE(Doc.LastPageOCR().Read);
        EXPECT_GE(InOrder(Text, C.Expected), 0.85) << std::string(Text.begin(), Text.end());
        if (C.Mode != tmLayout) continue;
        // Each row has its cells on one line (one row may be misread).
        const std::vector<std::u16string> Lines = Split(Text, u"\r\n");
        size_t Kept = 0, Rows = 0;
        for (const std::u16string& Row :
             Split(std::u16string(C.Expected.begin(), C.Expected.end()), u"\n")) {
            ++Rows;
            const std::vector<std::string> Cells = Words(Row);
            Kept += std::any_of(Lines.begin(), Lines.end(), [&](const std::u16string& L) {
                const std::vector<std::string> Got = Words(L);
                return std::all_of(Cells.begin(), Cells.end(), [&](const std::string& Cell) {
                    return std::find(Got.begin(), Got.end(), Cell) != Got.end();
                });
            });
        }
        EXPECT_EQ(Rows, 6u);
        EXPECT_GE(Kept, Rows - 1) << std::string(Text.begin(), Text.end());
    }
}

TEST(ScanReading, AMissingLanguageModelIsAClearMessageAndThePageGoesOn) {
    const std::vector<TRead> Reads = ReadAll(ocrAuto, "zzq");
    EXPECT_EQ(Reads[0].Code, 0);
    EXPECT_FALSE(Reads[0].OCR.Read);
    EXPECT_NE(Reads[0].OCR.Problem.find("\"zzq\" is not installed"), std::string::npos)
        << Reads[0].OCR.Problem;
    EXPECT_NE(Reads[0].OCR.Problem.find("tesseract-ocr-zzq"), std::string::npos);
    EXPECT_TRUE(Reads[0].Text.empty());
    // The page with a text layer needs no model.
    EXPECT_TRUE(Reads[9].OCR.Problem.empty());
    EXPECT_FALSE(Reads[9].Text.empty());
}

} // namespace
