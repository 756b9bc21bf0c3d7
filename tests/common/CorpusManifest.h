// The shared corpus's manifest (../shared/corpus/manifest.tsv), read for the suites that run
// over its files. Empty where the corpus is absent.
#pragma once

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace CorpusManifest {

inline const std::string cDir = std::string(PDF_SHARED_DIR) + "/corpus";

struct TRow {
    std::string Id;
    std::string Pages;
    std::string Encryption;
    std::string UserPassword;  // "?" when not known
    std::string OwnerPassword; // "?" when not known
    std::string Features;
    std::string Path() const { return cDir + "/files/" + Id + ".pdf"; }
};

// Test names and failure messages show a row by its id.
inline void PrintTo(const TRow& Row, std::ostream* Out) {
    *Out << Row.Id;
}

// Every row but those of files kept for the benchmarks (bench_only).
inline std::vector<TRow> Rows() {
    std::vector<TRow> Out;
    std::ifstream In(cDir + "/manifest.tsv");
    std::string Line;
    std::getline(In, Line); // column names
    while (std::getline(In, Line)) {
        std::vector<std::string> F;
        std::stringstream SS(Line);
        std::string Field;
        while (std::getline(SS, Field, '\t')) F.push_back(Field);
        while (F.size() < 12) F.emplace_back();
        if (F[11] == "yes") continue;
        Out.push_back({F[0], F[5], F[6], F[7], F[8], F[9]});
    }
    return Out;
}

} // namespace CorpusManifest
