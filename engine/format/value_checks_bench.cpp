// The checks run on every field of the input: in the common case, a value written plainly, they
// must cost no more than decoding it does (BM_ParseGridRef, BM_ParseWeight and BM_ParseDigits in
// decoders_bench.cpp).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/format/decoders.h"  // kGridLetters
#include "engine/format/value_checks.h"

namespace halvic {
namespace {

// Builds 1024 references that GridRefAsWritten accepts. The first letter comes from "HNOST", the
// second from kGridLetters at i*7%25 (below 25), and the six figures are 100000 + i*7919%900000,
// which always lies between 100000 and 999999. For example, i=1 gives 'N', kGridLetters[7] and
// "107919".
std::vector<std::string> PlainGridRefs() {
    std::vector<std::string> refs;
    for (int i = 0; i < 1024; ++i) {
        std::string ref;
        ref += "HNOST"[i % 5];
        ref += kGridLetters[static_cast<std::size_t>(i * 7 % 25)];
        ref += std::to_string(100000 + i * 7919 % 900000);
        refs.push_back(ref);
    }
    return refs;
}

// Each weight has three parts joined by one separator, with '-' twice as common as '/' or ':'. The
// parts stay within 0..39, 0..3 and 0..27, all under 255, so every weight is accepted. For
// example, i=5 gives "5-1-5".
std::vector<std::string> PlainWeights() {
    std::vector<std::string> weights;
    for (int i = 0; i < 1024; ++i) {
        const char separator = "--/:"[i % 4];
        weights.push_back(std::to_string(i % 40) + separator + std::to_string(i % 4) + separator +
                          std::to_string(i % 28));
    }
    return weights;
}

// i*61 reaches at most 62403 (i=1023), so every number is non-empty and at most 65535, and
// RecordNumberAsWritten accepts each.
std::vector<std::string> PlainNumbers() {
    std::vector<std::string> numbers;
    for (int i = 0; i < 1024; ++i)
        numbers.push_back(std::to_string(i * 61 % 65536));
    return numbers;
}

// The check is a template argument, so each benchmark gets its own loop with a constant callee.
// The items count is iterations times 1024, so the rate is per content.
template <bool (*kCheck)(std::string_view)>
void Check(benchmark::State& state, const std::vector<std::string>& contents) {
    for (auto _ : state) {
        for (const std::string& content : contents)
            benchmark::DoNotOptimize(kCheck(content));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * contents.size()));
}

void BM_GridRefAsWritten(benchmark::State& state) {
    // The contents are built as an argument before Check starts its timed loop.
    Check<GridRefAsWritten>(state, PlainGridRefs());
}
BENCHMARK(BM_GridRefAsWritten);

void BM_WeightAsWritten(benchmark::State& state) {
    Check<WeightAsWritten>(state, PlainWeights());
}
BENCHMARK(BM_WeightAsWritten);

void BM_RecordNumberAsWritten(benchmark::State& state) {
    Check<RecordNumberAsWritten>(state, PlainNumbers());
}
BENCHMARK(BM_RecordNumberAsWritten);

}  // namespace
}  // namespace halvic
