#pragma once

// What the benchmarks of station runners on simulated boards share: the
// program's entry (an offscreen application with the runners' queued types
// registered) and the two times they report, averaged over the iterations.
#include "designfixture.h"
#include "fipbusarbitratordevice.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace RunnerBench {

// `startedMs` and `releasedMs` are sums over the iterations: the time until
// the runners work (reported under `started`) and until every board is free.
inline void reportTimes(benchmark::State& state, const char* started, double startedMs, double releasedMs)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters[started] = benchmark::Counter(startedMs / iterations);
    state.counters["ms_to_all_released"] = benchmark::Counter(releasedMs / iterations);
}

inline int run(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initDesignTestResources();
    FipBusArbitratorDevice::registerMetaTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace RunnerBench
