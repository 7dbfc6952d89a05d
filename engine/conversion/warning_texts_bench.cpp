// A warning's text is made only for a content stored otherwise than written: the slow path beside
// the checks of format/value_checks_bench.cpp, which every field takes.
#include <benchmark/benchmark.h>

#include "engine/conversion/warning_texts.h"

namespace halvic {
namespace {

void BM_GridRefWarning(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(GridRefWarning("SU 123 456"));
}
BENCHMARK(BM_GridRefWarning);

}  // namespace
}  // namespace halvic
