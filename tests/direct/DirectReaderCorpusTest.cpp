// The direct-access reader against real-world files (read in place from the shared corpus;
// skipped when it is absent). Every file with intact cross-reference data must open, and
// where qpdf reads a file without complaint, the reader must find every object where qpdf
// finds it and fetch it.
#include "direct/DirectReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

using namespace Orvane;

namespace {

const std::string cCorpus = std::string(PDF_SHARED_DIR) + "/corpus";

struct TCorpusFile {
    std::string Id;
    std::string Encryption;
    std::string Features;
    bool BenchOnly;
};

std::vector<TCorpusFile> CorpusFiles() {
    std::vector<TCorpusFile> Files;
    std::ifstream M(cCorpus + "/manifest.tsv");
    std::string Line;
    std::getline(M, Line); // header
    while (std::getline(M, Line)) {
        std::vector<std::string> F;
        std::stringstream S(Line);
        for (std::string Cell; std::getline(S, Cell, '\t');) F.push_back(Cell);
        if (F.size() < 12) continue;
        Files.push_back({F[0], F[6], F[9], F[11] == "yes"});
    }
    return Files;
}

bool Tagged(const TCorpusFile& F, const std::string& Tag) {
    return ("," + F.Features + ",").find("," + Tag + ",") != std::string::npos;
}

// An entry as qpdf lists it: 'n' with offset and generation, or 'c' with stream and index.
struct TQpdfEntry {
    char T;
    int64_t N;
    int32_t G;
};

// qpdf's cross-reference listing; false when qpdf is missing or reported any problem.
bool QpdfXRef(const std::string& Path, std::map<int, TQpdfEntry>& Entries) {
    const std::string Cmd = "qpdf --show-xref '" + Path + "' 2>/dev/null";
    FILE* P = popen(Cmd.c_str(), "r");
    if (!P) return false;
    char Buf[512];
    while (std::fgets(Buf, sizeof Buf, P)) {
        int Num = 0, Gen = 0;
        long long A = 0, B = 0;
        if (std::sscanf(Buf, "%d/%d: uncompressed; offset = %lld", &Num, &Gen, &A) == 3)
            Entries[Num] = {'n', A, Gen};
        else if (std::sscanf(Buf, "%d/%d: compressed; stream = %lld, index = %lld", &Num, &Gen, &A,
                             &B) == 4)
            Entries[Num] = {'c', A, static_cast<int32_t>(B)};
    }
    const int Status = pclose(P);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

} // namespace

TEST(ReaderCorpus, OpensAndFindsEveryObject) {
    if (!std::filesystem::exists(cCorpus + "/manifest.tsv")) GTEST_SKIP() << "no corpus";
    int Compared = 0;
    for (const TCorpusFile& F : CorpusFiles()) {
        if (F.BenchOnly) continue;
        const std::string Path = cCorpus + "/files/" + F.Id + ".pdf";
        TBrevadocWideFileStream Stream(Path, fmOpenRead | fmShareDenyWrite);
        TVedadIVIReader R(&Stream);
        // Damaged cross-reference data is rebuilt: every file whose header is there opens,
        // but only intact tables are compared with qpdf's.
        const bool Damaged =
            Tagged(F, "damaged-or-missing-xref") || Tagged(F, "xref-offsets-relative-to-header");
        if (Damaged && (Tagged(F, "no-pdf-header") || Tagged(F, "pdftotext-fails"))) continue;
        EXPECT_EQ(R.ErrorCode(), ecNone) << F.Id;
        if (Damaged) continue;
        if (R.ErrorCode() != ecNone) continue;

        std::map<int, TQpdfEntry> Want;
        if (!QpdfXRef(Path, Want)) continue;
        ++Compared;
        int Missing = 0;
        for (const auto& [Num, E] : Want) {
            const bool Compact = R.IsCompact(Num);
            const TPDFXRefEntry Got = Num < static_cast<int>(R.XRefEntries.size())
                                          ? R.XRefEntries[size_t(Num)]
                                          : TPDFXRefEntry{};
            if (Got.T != E.T || Got.N != E.N || (E.T == 'n' && Got.G != E.G)) {
                ADD_FAILURE() << F.Id << ": object " << Num << " is '" << Got.T << "' " << Got.N
                              << " " << Got.G << ", qpdf says '" << E.T << "' " << E.N << " "
                              << E.G;
                break;
            }
            // Objects in the object streams of encrypted files need the security handler;
            // entries in use at offset 0 (a writer's fault) name no object.
            if ((Compact && F.Encryption != "none") || (E.T == 'n' && E.N == 0)) continue;
            if (!R.GetObject(Num, nullptr) && ++Missing <= 3)
                ADD_FAILURE() << F.Id << ": object " << Num << " not fetched";
        }
    }
    if (Compared == 0) GTEST_SKIP() << "qpdf not available";
}
