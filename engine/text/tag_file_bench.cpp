#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "engine/text/input_encoding.h"
#include "engine/text/input_generator.h"
#include "engine/text/tag_file.h"

namespace halvic {
namespace {

const std::string& Input() {
    static const std::string input = bench::GenerateInput(1, 16 << 20);
    return input;
}

// Every pair of the realistic input, from memory: the reader's own cost, with no system calls.
void BM_ReadTags(benchmark::State& state) {
    const std::string& input = Input();
    auto blockSize = static_cast<std::size_t>(state.range(0));
    std::size_t pairs = 0;
    for (auto _ : state) {
        CMemorySource source(input);
        CTagFile reader(source, "bench", blockSize);
        std::string_view tag, content;
        while (reader.ReadTag(tag, content)) {
            benchmark::DoNotOptimize(content.data());
            ++pairs;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["pairs"] =
        benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadTags)->Arg(4 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

// Long contents full of line breaks: the run scanning, the space folding and the chunk flushes.
void BM_ReadLongContents(benchmark::State& state) {
    std::string input;
    while (input.size() < (8 << 20)) {
        input += "<l>";
        for (int line = 0; line < 40; ++line)
            input += "a carved oak screen with linen-\r\nfold panels, restored\r\n";
    }
    for (auto _ : state) {
        CMemorySource source(input);
        CTagFile reader(source, "bench");
        std::string_view tag, content;
        while (reader.ReadTag(tag, content))
            benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ReadLongContents)->Unit(benchmark::kMillisecond);

// The realistic input in UTF-16 (little-endian, or big-endian for a nonzero argument), decoded
// as a UTF-16 input is read: figures are of the UTF-16 bytes.
void BM_DecodeUtf16(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    const std::string& text = Input();
    std::string input;
    input.reserve(2 * text.size());
    for (char ch : text)
        AppendUtf16(input, FromWindows1252(static_cast<unsigned char>(ch)), big);
    constexpr std::size_t kBlock = std::size_t{1} << 18;
    std::unique_ptr<unsigned char[]> out(new unsigned char[kBlock + CInputDecoder::kSlack]);
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    for (auto _ : state) {
        CInputDecoder decoder(big ? EInputEncoding::kUtf16BE : EInputEncoding::kUtf16LE, nullptr);
        for (std::size_t at = 0; at < input.size(); at += kBlock) {
            std::size_t n = std::min(kBlock, input.size() - at);
            benchmark::DoNotOptimize(decoder.Decode(bytes + at, n, out.get()));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeUtf16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvic
