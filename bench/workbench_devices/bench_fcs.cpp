// Frame check sequence throughput of both generators, on whole frames as the
// capture decoder checks them and on a long buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "FipCalculator.h"

namespace {

void BM_FCS(benchmark::State& state)
{
    const bool fipType = state.range(0) != 0;
    std::vector<uint8_t> frame(size_t(state.range(1)));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 37 + 11);
    const FipCalculator calc;
    uint32_t sum = 0;
    for (auto _ : state)
        sum += calc.FCSCalcul(fipType, frame.data(), frame.size());
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_FCS)->ArgNames({"fip", "bytes"})->ArgsProduct({{1, 0}, {131, 265, 65536}});

// The capture decoder's call: a copy of the frame, FCS removed and compared.
void BM_IsValidFCS(benchmark::State& state)
{
    std::vector<uint8_t> frame(size_t(state.range(0)), 0x5A);
    const FipCalculator calc;
    const uint16_t fcs = calc.FCSCalcul(true, frame.data(), frame.size() - 2);
    frame[frame.size() - 2] = uint8_t(fcs >> 8);
    frame[frame.size() - 1] = uint8_t(fcs);
    uint16_t received = 0, computed = 0;
    int valid = 0;
    for (auto _ : state)
        valid += calc.isValidFCS(true, frame, &received, &computed);
    benchmark::DoNotOptimize(valid);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_IsValidFCS)->Arg(8)->Arg(131)->ArgName("bytes");

} // namespace

BENCHMARK_MAIN();
