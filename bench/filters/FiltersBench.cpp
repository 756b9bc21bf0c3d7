// Decoder throughput. The goal: inflating a 50 MB content stream through
// FlateDecode (and through a stream's GetDecodedStream) stays within 1.5x
// of a bare zlib inflate loop over the same data. Two yardsticks:
//  BM_BareZlibInflate      inflates into one exactly sized buffer, which it
//                          keeps, as any decoder that returns the data must;
//  BM_BareZlibInflateDiscard  reuses one small buffer and keeps nothing: a
//                          lower bound no decoder can reach, since the first
//                          touch of 50 MB of fresh memory costs real time
//                          (on some virtual machines as much as inflating).
// Compare their real times with BM_FlateDecode and BM_GetDecodedStream.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench -j2 --target bench_filters
//   build-bench/bench/bench_filters
#include <cstdint>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "filters/Ascii85.h"
#include "filters/Filters.h"
#include "filters/LZW.h"
#include "syntax/Objects.h"

using namespace Orvane;

namespace {

constexpr size_t cContentSize = 50'000'000;

// Text shaped like a page's content stream: operators, coordinates, strings.
std::string ContentText(size_t ASize) {
    std::mt19937 Rng(42);
    std::string S;
    S.reserve(ASize + 128);
    while (S.size() < ASize) {
        S += "BT /F" + std::to_string(Rng() % 8) + " " + std::to_string(8 + Rng() % 6) + " Tf ";
        S += std::to_string(Rng() % 600) + "." + std::to_string(Rng() % 100) + " " +
             std::to_string(Rng() % 800) + " Td [(";
        for (int K = 0, N = 5 + static_cast<int>(Rng() % 40); K < N; ++K)
            S.push_back("etaoin shrdlucmfwyp"[Rng() % 19]);
        S += ") " + std::to_string(Rng() % 300) + " (x)] TJ ET\n";
    }
    S.resize(ASize);
    return S;
}

std::string Compress(const std::string& AData) {
    uLongf Len = compressBound(static_cast<uLong>(AData.size()));
    std::string Out(Len, '\0');
    compress2(reinterpret_cast<Bytef*>(Out.data()), &Len,
              reinterpret_cast<const Bytef*>(AData.data()), static_cast<uLong>(AData.size()), 6);
    Out.resize(Len);
    return Out;
}

const std::string& Packed() {
    static const std::string Data = Compress(ContentText(cContentSize));
    return Data;
}

// The yardstick: zlib inflating into a buffer of the known decoded size.
void BM_BareZlibInflate(benchmark::State& AState) {
    const std::string& In = Packed();
    for (auto _ : AState) {
        std::string Out(cContentSize, '\0');
        z_stream Z{};
        inflateInit(&Z);
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
        Z.avail_in = static_cast<uInt>(In.size());
        Z.next_out = reinterpret_cast<Bytef*>(Out.data());
        Z.avail_out = static_cast<uInt>(Out.size());
        inflate(&Z, Z_FINISH);
        inflateEnd(&Z);
        benchmark::DoNotOptimize(Out.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(cContentSize));
}
BENCHMARK(BM_BareZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lower bound: zlib inflating into one reused buffer, nothing kept.
void BM_BareZlibInflateDiscard(benchmark::State& AState) {
    const std::string& In = Packed();
    std::string Buf(1 << 18, '\0');
    for (auto _ : AState) {
        z_stream Z{};
        inflateInit(&Z);
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
        Z.avail_in = static_cast<uInt>(In.size());
        size_t Total = 0;
        int Rc;
        do {
            Z.next_out = reinterpret_cast<Bytef*>(Buf.data());
            Z.avail_out = static_cast<uInt>(Buf.size());
            Rc = inflate(&Z, Z_NO_FLUSH);
            Total += Buf.size() - Z.avail_out;
        } while (Rc == Z_OK);
        inflateEnd(&Z);
        benchmark::DoNotOptimize(Total);
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(cContentSize));
}
BENCHMARK(BM_BareZlibInflateDiscard)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlateDecode(benchmark::State& AState) {
    const std::string& In = Packed();
    for (auto _ : AState) {
        std::string Out = FlateDecode(In);
        benchmark::DoNotOptimize(Out.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(cContentSize));
}
BENCHMARK(BM_FlateDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetDecodedStream(benchmark::State& AState) {
    TPDFStructure S;
    auto* Dict = S.NewDictionary();
    Dict->Add("Filter", S.NewName("FlateDecode"));
    TPDFStream* Stream = S.NewStreamWithDict(Packed(), Dict);
    for (auto _ : AState) {
        std::string Out = Stream->GetDecodedStream();
        benchmark::DoNotOptimize(Out.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(cContentSize));
}
BENCHMARK(BM_GetDecodedStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PNGUpPredictor(benchmark::State& AState) {
    // A cross-reference stream's shape: rows of 1 + 5 bytes under PNG Up.
    std::string Rows;
    for (int R = 0; R < 2'000'000; ++R) Rows += std::string("\x02\x01\x00\x10\x00\x00", 6);
    TPDFFlateParms P;
    P.Predictor = 12;
    P.Columns = 5;
    for (auto _ : AState) {
        std::string Out = PDFApplyPredictor(Rows, P);
        benchmark::DoNotOptimize(Out.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Rows.size()));
}
BENCHMARK(BM_PNGUpPredictor)->Unit(benchmark::kMillisecond);

void BM_ASCIIHexDecode(benchmark::State& AState) {
    std::string Hex;
    const std::string Text = ContentText(5'000'000);
    static const char* Digits = "0123456789ABCDEF";
    for (char C : Text) {
        Hex.push_back(Digits[static_cast<uint8_t>(C) >> 4]);
        Hex.push_back(Digits[static_cast<uint8_t>(C) & 15]);
    }
    for (auto _ : AState) {
        std::string Out = ASCIIHexDecode(Hex);
        benchmark::DoNotOptimize(Out.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Hex.size()));
}
BENCHMARK(BM_ASCIIHexDecode)->Unit(benchmark::kMillisecond);

void BM_ASCII85Decode(benchmark::State& AState) {
    // Random digits in groups of five with a line break now and then.
    std::mt19937 Rng(7);
    std::string Text;
    while (Text.size() < 6'000'000) {
        for (int K = 0; K < 5; ++K) Text.push_back(static_cast<char>('!' + Rng() % 80));
        if (Rng() % 14 == 0) Text += "\r\n";
    }
    Text += "~>";
    for (auto _ : AState) {
        std::string Out = ASCII85Decode(Text);
        benchmark::DoNotOptimize(Out.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Text.size()));
}
BENCHMARK(BM_ASCII85Decode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
