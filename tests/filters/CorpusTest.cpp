// Our decoders against qpdf's on the streams of real documents.
//
// qpdf rewrites each document twice in its QDF form (one object after the
// other, object streams dissolved, each object tagged with its original
// number): once with every stream as stored (but decrypted), once with the
// streams it can fully decode decoded. Every stream whose filters are all
// ours, and that qpdf decoded, must decode to the same bytes here.
// Skipped when the shared corpus or qpdf is not there.
#include "filters/Filters.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "FilterTestUtil.h"

using namespace Orvane;
using namespace Orvane::Test;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& APath) {
    std::ifstream F(APath, std::ios::binary);
    std::ostringstream S;
    S << F.rdbuf();
    return S.str();
}

bool HaveQpdf() {
    return std::system("qpdf --version > /dev/null 2>&1") == 0;
}

// qpdf exits 0, or 3 when it had warnings but wrote the file.
bool RunQpdf(const std::string& AArgs) {
    const int Rc = std::system(("qpdf " + AArgs + " > /dev/null 2>&1").c_str());
    return Rc != -1 && WIFEXITED(Rc) && (WEXITSTATUS(Rc) == 0 || WEXITSTATUS(Rc) == 3);
}

std::string Quote(const fs::path& APath) {
    return "'" + APath.string() + "'";
}

struct TQDFStream {
    TPDFDictionary* Dict = nullptr;
    std::string Data;
};

// The streams of a QDF file, by original object number and generation.
std::map<std::string, TQDFStream> QDFStreams(TPDFStructure& AStructure, const std::string& AQdf) {
    std::map<std::string, TQDFStream> Result;
    const std::string Tag = "%% Original object ID: ";
    for (size_t Pos = AQdf.find(Tag); Pos != std::string::npos; Pos = AQdf.find(Tag, Pos + 1)) {
        const size_t IdEnd = AQdf.find('\n', Pos);
        const size_t ObjLine = AQdf.find(" obj\n", IdEnd);
        if (IdEnd == std::string::npos || ObjLine == std::string::npos) break;
        const std::string Id = AQdf.substr(Pos + Tag.size(), IdEnd - Pos - Tag.size());
        const size_t Body = ObjLine + 5;
        int Length = 0;
        auto* Dict = PDFCast<TPDFDictionary>(
            AStructure.DecodeWithLength(std::string_view(AQdf).substr(Body), Length));
        const size_t After = Body + static_cast<size_t>(Length);
        if (!Dict || AQdf.compare(After, 8, "\nstream\n") != 0) continue;
        // Stream lengths are objects of their own, written after the stream.
        auto* LengthRef = PDFCast<TPDFIndRef>(Dict->FindValueByKeyName("Length", false));
        if (!LengthRef) continue;
        const std::string LengthTag = "\n" + std::to_string(LengthRef->ObjNum) + " 0 obj\n";
        const size_t LengthPos = AQdf.find(LengthTag, After);
        if (LengthPos == std::string::npos) continue;
        const size_t DataLength =
            std::strtoull(AQdf.c_str() + LengthPos + LengthTag.size(), nullptr, 10);
        if (After + 8 + DataLength > AQdf.size()) continue;
        Result[Id] = {Dict, AQdf.substr(After + 8, DataLength)};
    }
    return Result;
}

// True when every filter of the stream is one we decode and nothing in the
// chain is a reference that only a reader could resolve.
bool OnlyOurFilters(const TPDFDictionary* ADict) {
    static const std::set<std::string> Ours = {"FlateDecode",   "Fl",  "LZWDecode",
                                               "ASCII85Decode", "A85", "ASCIIHexDecode"};
    TPDFObject* Filter = ADict->FindValueByKeyName("Filter", false);
    std::vector<TPDFObject*> Items;
    if (auto* Arr = PDFCast<TPDFArray>(Filter))
        Items = Arr->Items;
    else
        Items.push_back(Filter);
    if (Items.empty()) return false;
    for (TPDFObject* Item : Items) {
        auto* Name = PDFCast<TPDFName>(Item);
        if (!Name || !Ours.count(Name->Value())) return false;
    }
    TPDFObject* Parms = ADict->FindValueByKeyName("DecodeParms", false);
    if (!Parms) Parms = ADict->FindValueByKeyName("DP", false);
    if (PDFIs<TPDFIndRef>(Parms)) return false;
    if (auto* Arr = PDFCast<TPDFArray>(Parms))
        for (TPDFObject* Item : Arr->Items)
            if (PDFIs<TPDFIndRef>(Item)) return false;
    return true;
}

// Row length of the predictor applied to a stream, 0 when it has none.
size_t PredictorRowLength(const TPDFDictionary* ADict) {
    TPDFObject* Parms = ADict->FindValueByKeyName("DecodeParms", false);
    if (!Parms) Parms = ADict->FindValueByKeyName("DP", false);
    const TPDFDictionary* P = PDFCast<TPDFDictionary>(Parms);
    if (auto* Arr = PDFCast<TPDFArray>(Parms))
        for (TPDFObject* Item : Arr->Items)
            if (auto* D = PDFCast<TPDFDictionary>(Item)) P = D;
    if (!P || P->IntValue("Predictor", 1) < 2) return 0;
    const int64_t Bits = int64_t(P->IntValue("Colors", 1)) * P->IntValue("BitsPerComponent", 8) *
                         P->IntValue("Columns", 1);
    return Bits > 0 ? static_cast<size_t>((Bits + 7) / 8) : 0;
}

// Corpus documents that carry the less common filters and predictors.
std::vector<std::string> CorpusFiles(const fs::path& ACorpus) {
    static const char* Tags[] = {"filter-lzw",    "filter-ascii85", "filter-asciihex",
                                 "predictor-png", "predictor-tiff", "flate-predictor",
                                 "filter-chain"};
    std::vector<std::string> Files;
    std::ifstream Manifest(ACorpus / "manifest.tsv");
    std::string Line;
    std::getline(Manifest, Line); // header
    while (std::getline(Manifest, Line)) {
        std::vector<std::string> Cols;
        std::stringstream S(Line);
        for (std::string Col; std::getline(S, Col, '\t');) Cols.push_back(Col);
        if (Cols.size() < 12 || Cols[11] == "yes") continue; // keep the run short
        for (const char* Tag : Tags)
            if (("," + Cols[9] + ",").find(std::string(",") + Tag + ",") != std::string::npos) {
                Files.push_back(Cols[0]);
                break;
            }
    }
    return Files;
}

TEST(CorpusStreams, DecodeLikeQpdf) {
    const fs::path Corpus = fs::path(PDF_SHARED_DIR) / "corpus";
    if (!fs::exists(Corpus / "manifest.tsv")) GTEST_SKIP() << "no corpus at " << Corpus;
    if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    const fs::path Work =
        fs::path(testing::TempDir()) / ("filters-corpus-" + std::to_string(getpid()));
    fs::create_directories(Work);

    size_t Compared = 0;
    std::map<std::string, size_t> ComparedByFilter;
    for (const std::string& Id : CorpusFiles(Corpus)) {
        const fs::path Pdf = Corpus / "files" / (Id + ".pdf");
        const fs::path Raw = Work / (Id + "-raw.pdf"), Dec = Work / (Id + "-dec.pdf");
        const std::string Common = "--qdf --object-streams=disable --normalize-content=n ";
        if (!RunQpdf(Common + "--decode-level=none --stream-data=preserve " + Quote(Pdf) + " " +
                     Quote(Raw)) ||
            !RunQpdf(Common + "--decode-level=generalized --stream-data=uncompress " + Quote(Pdf) +
                     " " + Quote(Dec)))
            continue; // qpdf cannot open it (a password, say): nothing to compare with
        TPDFStructure S;
        const auto RawStreams = QDFStreams(S, ReadAll(Raw));
        const auto DecStreams = QDFStreams(S, ReadAll(Dec));
        for (const auto& [ObjId, Stored] : RawStreams) {
            if (!OnlyOurFilters(Stored.Dict)) continue;
            const auto It = DecStreams.find(ObjId);
            if (It == DecStreams.end() || It->second.Dict->FindValueByKeyName("Filter", false))
                continue; // qpdf did not decode it either
            TPDFStream* Stream = S.NewStreamWithDict(Stored.Data, Stored.Dict);
            const std::string Ours = Stream->GetDecodedStream();
            const std::string& Theirs = It->second.Data;
            // A damaged stream whose predictor rows end in a partial row:
            // we drop that row, qpdf keeps what there is of it.
            const size_t Row = PredictorRowLength(Stored.Dict);
            const bool PartialRowDropped = Row > 0 && Ours.size() < Theirs.size() &&
                                           Theirs.size() - Ours.size() <= Row &&
                                           Theirs.compare(0, Ours.size(), Ours) == 0;
            if (Ours != Theirs && !PartialRowDropped) {
                size_t At = 0;
                while (At < Ours.size() && At < Theirs.size() && Ours[At] == Theirs[At]) ++At;
                ADD_FAILURE() << Id << " object " << ObjId << " "
                              << Stored.Dict->FindValueByKeyName("Filter", false)->Output() << ": "
                              << Ours.size() << " bytes here, " << Theirs.size()
                              << " from qpdf, first difference at " << At;
            }
            ++Compared;
            ++ComparedByFilter[Stored.Dict->FindValueByKeyName("Filter", false)->Output()];
        }
        fs::remove(Raw);
        fs::remove(Dec);
    }
    fs::remove_all(Work);
    std::string Summary;
    for (const auto& [Filter, Count] : ComparedByFilter)
        Summary += "  " + Filter + ": " + std::to_string(Count) + "\n";
    std::printf("compared %zu streams:\n%s", Compared, Summary.c_str());
    EXPECT_GT(Compared, 0u);
}

} // namespace
