// Throughput of the content-stream interpreter over large synthetic pages:
// the extractor reads every byte of every page, so its speed per megabyte
// bounds the converter's.
#include "text/TextExtractor.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

using namespace Orvane;

namespace {

// Builds a Type1 font whose Widths array starts with 250 for code 32 and then adds 500 for each
// code from 33 to 126, so it holds 95 entries, one per code from FirstChar to LastChar.
std::string SimpleFont() {
    std::string Widths = "[250";
    for (int Code = 33; Code <= 126; ++Code) Widths += " 500";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /OrvBenchSans /FirstChar 32 /LastChar 126 "
           "/Widths " +
           Widths + "] >>";
}

// A page with one simple font (F1) and one two-byte font (F7).
struct TBenchPage {
    // Objects are keyed by object number, so references 5 0 R, 7 0 R and the descendant 8 0 R
    // resolve through Finder; F1 and F7 in Resources reach the fonts only that way.
    TBenchPage() {
        Objects[5] = S.Decode(SimpleFont());
        Objects[7] = S.Decode("<< /Type /Font /Subtype /Type0 /BaseFont /OrvBenchCID /Encoding "
                              "/Identity-H /DescendantFonts [8 0 R] >>");
        Objects[8] = S.Decode("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OrvBenchCID "
                              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                              "/Supplement 0 >> >>");
        Resources = PDFCast<TPDFDictionary>(S.Decode("<< /Font << /F1 5 0 R /F7 7 0 R >> >>"));
        Fonts.SetOnFindObject(Finder());
    }
    TPDFFindObjectEvent Finder() {
        // Matches on object number alone, ignoring generation; an unknown number gives nullptr.
        return [this](TPDFIndRef* Ref) -> TPDFObject* {
            auto It = Objects.find(Ref->ObjNum);
            return It == Objects.end() ? nullptr : It->second;
        };
    }
    TPDFStructure S;
    std::map<int, TPDFObject*> Objects;
    TPDFDictionary* Resources = nullptr;
    TPDFFontCollection Fonts;
};

// About Size bytes of typeset text the way producers write it: positioned
// lines, kerned arrays, graphics in between.
std::string LatinContent(size_t Size) {
    static const char* const Block =
        "q 0.5 0 0 rg 72 640 200 20 re f Q\n"
        "BT /F1 10 Tf 1 0 0 1 72 700 Tm (The quick brown fox jumps over the lazy dog.) Tj\n"
        "0 -12 Td [(Kerned) -20 (text) -300 (with) -250 (gaps) 120 (and) -310 (words)] TJ\n"
        "0 -12 TD (Another line \\(with escapes\\) and \\101 octal) Tj T* (Next) Tj\n"
        "0.2 Tc 0.5 Tw [(Letter) -400 (spacing)] TJ 0 Tc 0 Tw ET\n";
    std::string Content;
    // The loop stops at the first block that reaches Size, so Content ends up to one block past
    // it.
    Content.reserve(Size + 512);
    while (Content.size() < Size) Content += Block;
    return Content;
}

// Each four-digit hex group is one two-byte code, read through F7's Identity-H encoding.
std::string CIDContent(size_t Size) {
    static const char* const Block =
        "BT /F7 10 Tf 72 700 Td <0041004200430044004500460047004800490050> Tj\n"
        "0 -12 Td [<00410042> -300 <00430044> 20 <0045>] TJ ET\n";
    std::string Content;
    Content.reserve(Size + 256);
    while (Content.size() < Size) Content += Block;
    return Content;
}

// The page and fonts are built once, outside the timed loop; each iteration makes a fresh
// extractor, so no state from earlier runs carries over.
void Run(benchmark::State& State, const std::string& Content, int Options) {
    TBenchPage Page;
    for (auto _ : State) {
        TPDFExtractor Extractor(Page.Resources, &Page.Fonts);
        Extractor.SetOnFindObject(Page.Finder());
        benchmark::DoNotOptimize(Extractor.ExtractTextW(Content, Options));
    }
    // Bytes are iterations times content size, so the report gives throughput per megabyte.
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                            static_cast<int64_t>(Content.size()));
}

void BM_ExtractLatinText(benchmark::State& State) {
    // 10u << 20 is 10 × 1,048,576 = 10,485,760 bytes.
    Run(State, LatinContent(10u << 20), 0);
}
void BM_ExtractLatinRecords(benchmark::State& State) {
    // Same content with Options 2, which produces one record per shown string instead of plain
    // text.
    Run(State, LatinContent(10u << 20), 2);
}
void BM_ExtractTwoByteText(benchmark::State& State) {
    Run(State, CIDContent(10u << 20), 0);
}

} // namespace

BENCHMARK(BM_ExtractLatinText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractLatinRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractTwoByteText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
