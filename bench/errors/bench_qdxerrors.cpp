/*
 * Times get_qdx_error lookups, cycling the code through 0x30102000 to 0x3010204F, so the calls
 * cover 80 codes.
 */
#include <benchmark/benchmark.h>

#include "QdxErrors.h"

static void BM_get_qdx_error(benchmark::State& state)
{
    uint32_t code = 0x30102000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_qdx_error(code));
        code = code == 0x3010204F ? 0x30102000 : code + 1;
    }
}
BENCHMARK(BM_get_qdx_error);

BENCHMARK_MAIN();
