// Shared pieces of the conversion-core tests: a scratch folder that cleans up
// after itself, a scripted engine, and small file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ConvertEngine.h"
#include "core/OutputEncoding.h"

namespace CoreTest {

namespace fs = std::filesystem;

class TScratchDir {
public:
    TScratchDir() {
        std::string Pattern = (fs::temp_directory_path() / "pdf2text-core-XXXXXX").string();
        if (!::mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
        FPath = Pattern;
    }
    ~TScratchDir() {
        std::error_code Ec;
        fs::remove_all(FPath, Ec);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const fs::path& Path() const { return FPath; }
    std::u16string U16(const std::string& Rel = {}) const {
        return Orvane::UTF8ToUTF16(Rel.empty() ? FPath.string() : (FPath / Rel).string());
    }
    // A file whose bytes do not matter (the scripted engine never reads it).
    std::u16string Touch(const std::string& Rel) const {
        fs::create_directories((FPath / Rel).parent_path());
        std::ofstream(FPath / Rel) << "%PDF-1.4\n";
        return U16(Rel);
    }

private:
    fs::path FPath;
};

inline std::string ReadBytes(const fs::path& P) {
    std::ifstream In(P, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Names of the entries of a folder, sorted.
inline std::set<std::string> Entries(const fs::path& Dir) {
    std::set<std::string> Names;
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(Dir, Ec))
        Names.insert(E.path().filename().string());
    return Names;
}

// Everything under a folder, path by path (relative to it): a file's bytes, "<dir>" for a
// folder; empty when the folder does not exist.
inline std::map<std::string, std::string> Tree(const fs::path& Root) {
    std::map<std::string, std::string> Files;
    std::error_code Ec;
    for (const auto& E : fs::recursive_directory_iterator(Root, Ec))
        Files[fs::relative(E.path(), Root).string()] =
            E.is_regular_file() ? ReadBytes(E.path()) : "<dir>";
    return Files;
}

struct TFakeDoc {
    std::vector<std::u16string> Pages;
    bool Encrypted = false;
    std::u16string UserPassword;
    std::u16string OwnerPassword = u"owner";
    bool Unreadable = false;
    // What the document's forms and annotations add to each of its pages: given only by an
    // engine told to read them.
    std::u16string FormText{};
};

// An engine that knows documents by file name and answers as the real one
// does: 404 for a refused password, 401 for an unreadable file, empty text
// without a code for a page the document does not have.
class TFakeEngine : public Orvane::TConvertEngine {
public:
    std::map<std::u16string, TFakeDoc> Docs;
    std::vector<std::pair<std::u16string, int>> Extracted; // (file, page) in call order
    std::vector<int> OptionsSeen;
    // Give a page the document does not have a reason (still code 0).
    bool ExplainMissingPages = false;
    // Pages whose extraction raises, as running out of memory would.
    std::set<std::pair<std::u16string, int>> Raising;
    // CreateWorker makes copies of this engine (knowing the same documents) when set.
    bool MakesWorkers = false;
    // Off at first, as in the facade. Workers do not inherit it: whoever makes one says.
    bool ReadForms = false;
    // Content order at first; any other order marks each page's text with its number.
    int TextMode = 0;

    Orvane::TLoadResult LoadDocument(const std::u16string& FileName,
                                     const std::u16string& Password) override {
        Orvane::TLoadResult R;
        const TFakeDoc* D = Find(FileName);
        if (!D || D->Unreadable) {
            R.Code = Orvane::cCodeUnreadable;
            R.Message = "not a PDF";
        } else if (!Accepts(*D, Password)) {
            R.Code = Orvane::cCodePassword;
            R.Message = "wrong password";
        } else {
            R.PageCount = static_cast<int>(D->Pages.size());
        }
        return R;
    }

    Orvane::TPageResult ExtractPage(const std::u16string& FileName, const std::u16string& Password,
                                    int Page, int Options) override {
        Extracted.emplace_back(FileName, Page);
        OptionsSeen.push_back(Options);
        if (Raising.count({FileName, Page})) throw std::runtime_error("engine out of memory");
        Orvane::TPageResult R;
        const TFakeDoc* D = Find(FileName);
        if (!D || D->Unreadable) {
            R.Code = Orvane::cCodeUnreadable;
            R.Message = "not a PDF";
        } else if (!Accepts(*D, Password)) {
            R.Code = Orvane::cCodePassword;
            R.Message = "wrong password";
        } else if (Page >= 1 && Page <= static_cast<int>(D->Pages.size())) {
            R.Text = D->Pages[static_cast<size_t>(Page - 1)];
            if (ReadForms) R.Text += D->FormText;
            if (TextMode != 0) R.Text += u" (order " + std::u16string(1, u'0' + TextMode) + u")";
        } else if (ExplainMissingPages) {
            R.Message = "page " + std::to_string(Page) + " is not in the page tree";
        }
        return R;
    }

    void SetReadForms(bool Value) override { ReadForms = Value; }
    void SetTextMode(int Value) override { TextMode = Value; }

    std::unique_ptr<Orvane::TConvertEngine> CreateWorker() override {
        if (!MakesWorkers) return nullptr;
        auto Worker = std::make_unique<TFakeEngine>();
        Worker->Docs = Docs;
        Worker->ExplainMissingPages = ExplainMissingPages;
        Worker->Raising = Raising;
        return Worker;
    }

private:
    const TFakeDoc* Find(const std::u16string& FileName) const {
        auto It = Docs.find(FileName);
        return It == Docs.end() ? nullptr : &It->second;
    }
    static bool Accepts(const TFakeDoc& D, const std::u16string& Password) {
        return !D.Encrypted || Password == D.UserPassword || Password == D.OwnerPassword;
    }
};

// Pages "Page 1" .. "Page N".
inline std::vector<std::u16string> NumberedPages(int N) {
    std::vector<std::u16string> Pages;
    for (int I = 1; I <= N; ++I) Pages.push_back(u"Page " + Orvane::UTF8ToUTF16(std::to_string(I)));
    return Pages;
}

} // namespace CoreTest
