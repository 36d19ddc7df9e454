// Simulated boards: how fast a simulated 1 Mbit/s bus runs against the wall
// clock (bus seconds per wall second, one core), and how long a full
// configuration load of a 256-variable station takes on an in-process board.
#include <stdio.h>

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchBoards.h"
#include "SimBoards.h"

namespace {

using namespace benchboards;

// A: arbiter producing 40 variables, scanned every 20 ms; B consumes them.
// Set up once: the benchmark function runs several times.
std::shared_ptr<simfip::Bus> busOf40Variables()
{
    useBoards("sim serial=BA speed=1 bus=bench\nsim serial=BB speed=1 bus=bench\n");
    fake::Station a, b;
    a.arbiter = true;
    for (int i = 0; i < 40; ++i) {
        fake::Var v{static_cast<uint16_t>(0x0200 + i)};
        v.length = 8;
        v.refreshment_type = 1;
        v.refreshment_period = 100;
        a.variables.push_back(v);
        v.type = VAR_TYPE_CONSUMED;
        b.variables.push_back(v);
        char text[32];
        snprintf(text, sizeof text, "SEND_ID_DAT(0x%04X)", 0x0200 + i);
        a.macrocycle1.push_back(text);
    }
    a.macrocycle1.push_back("WAIT_TIME(20000)");
    a.macrocycle1.push_back("NEXT_MACRO()");
    buskern_device_handle sa = openSession(0), sb = openSession(1);
    quietly([&] {
        load(sa, a);
        load(sb, b);
    });
    std::shared_ptr<simfip::Bus> bus = hwx::simulatedBus("bench");
    bus->stop();  // driven on the benchmark's thread
    uint16_t m1 = 0, m2 = 0;
    GET_MACROCYCLE_ADDRESS(sa, &m1, &m2);
    if (FIP_START_BA(sa, m1) != 0)
        abort();
    return bus;
}

void busWith40Variables(benchmark::State& state)
{
    static const std::shared_ptr<simfip::Bus> bus = busOf40Variables();
    double bus_seconds = 0, wall_seconds = 0;
    for (auto _ : state) {
        const double t0 = bus->now();
        const auto w0 = std::chrono::steady_clock::now();
        bus->run(1.0);
        wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        bus_seconds += bus->now() - t0;
    }
    state.counters["bus_s_per_wall_s"] = bus_seconds / wall_seconds;
    // Frames the consuming station saw: two per variable exchange.
    state.counters["exchanges_per_bus_s"] = hwx::simulatedController("BB")->stats().frames_ok / 2.0 / bus->now();
}
BENCHMARK(busWith40Variables)->Unit(benchmark::kMillisecond);

// LOAD_CONF of a 256-variable station: reset, memory clear, microcode,
// install of every table, on an in-process board.
void loadOf256Variables(benchmark::State& state)
{
    static const bool boards = (useBoards("sim serial=LD speed=1 bus=load\n"), true);
    (void)boards;
    fake::Station s;
    for (int i = 0; i < 256; ++i) {
        fake::Var v{static_cast<uint16_t>(0x1000 + i)};
        v.length = 16;
        v.type = i % 2 == 0 ? VAR_TYPE_PRODUCED : VAR_TYPE_CONSUMED;
        s.variables.push_back(v);
    }
    static const buskern_device_handle session = openSession(0);
    quietly([&] {
        for (auto _ : state)
            load(session, s);
    });
}
BENCHMARK(loadOf256Variables)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
