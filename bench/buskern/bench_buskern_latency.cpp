// Variable latency between two stations on the in-process simulated bus,
// through the flat interface: the time from a value written on the producer
// A to the same value read on the consumer B. Station A's arbiter scans the
// variable once per 10 ms cycle. The bus runs paced (argument: wall
// milliseconds per bus second; 1000 is real time) or, at 0, as fast as the
// machine goes.
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BusKern.h"
#include "FipCodeAccess.h"
#include "TwoStations.h"

namespace {

struct Pair {
    TempDir dir;
    twostations::Station a, b;
    uint16_t key_a = 0, key_b = 0;
    bool ready = false;
};

// One pair per pacing, set up once: the benchmark runs several times.
Pair& pairFor(int pace_ms)
{
    static std::map<int, std::unique_ptr<Pair>> pairs;
    std::unique_ptr<Pair>& slot = pairs[pace_ms];
    if (slot)
        return *slot;
    slot = std::make_unique<Pair>();
    Pair& p = *slot;
    const std::string bus = "latency" + std::to_string(pace_ms);
    setenv("QDX_SIM_PACE", std::to_string(pace_ms / 1000.0).c_str(), 1);
    setenv("QDX_BOARDS", p.dir.write("boards", twostations::inProcessBoards(bus)).c_str(), 1);
    if (p.a.open(PCI_PCIE_TYPE, 0) != 0 || p.b.open(PCI_PCIE_TYPE, 1) != 0 ||
        p.a.init(p.dir.write("a.xml", twostations::stationA())) != 0 ||
        p.b.init(p.dir.write("b.xml", twostations::stationB())) != 0 || buskern_start_network(p.a.h) != 0 ||
        buskern_start_network(p.b.h) != 0 || buskern_start_ba(p.a.h, 1) != 0 ||
        buskern_get_var_key_by_id(p.a.h, 0x0101, 0, &p.key_a) != 0 ||
        buskern_get_var_key_by_id(p.b.h, 0x0101, 1, &p.key_b) != 0)
        return p;
    p.ready = true;
    return p;
}

void BM_VariableWriteToRead(benchmark::State& state)
{
    Pair& p = pairFor(static_cast<int>(state.range(0)));
    if (!p.ready) {
        state.SkipWithError("the two stations did not start");
        return;
    }
    uint8_t value[126] = {};
    uint8_t data[FIP_VAR_BUFFER_SIZE] = {};
    uint8_t prompt = 0, refreshed = 0;
    uint32_t counter = 0;
    for (auto _ : state) {
        ++counter;
        memcpy(value, &counter, sizeof counter);
        const auto start = std::chrono::steady_clock::now();
        FIP_WRITE_VAR(p.a.h, p.key_a, value);
        do {
            FIP_READ_VAR(p.b.h, p.key_b, data, &prompt, &refreshed);
        } while (memcmp(data + 2, &counter, sizeof counter) != 0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_VariableWriteToRead)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
