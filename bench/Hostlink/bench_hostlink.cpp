// Request/reply round trips of the card client over loopback TCP against the
// simulated card. Every controller command of a USB board is one such round
// trip, so the median latency must stay well under a millisecond.
//
// The card client prints one "header: " line per write on standard output;
// run as `bench_hostlink | grep -v '^header'` for a readable report.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "CHostlink.h"
#include "SimCard.h"

namespace {

void round_trips(benchmark::State& state, bool exec)
{
    simcard::SimCard card;
    if (!card.start(0)) {
        state.SkipWithError("simulated card cannot listen");
        return;
    }
    CHostlink client(4);
    if (client.connect("127.0.0.1", card.port()) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::vector<uint8_t> input(static_cast<size_t>(state.range(0)), 0x5A);
    std::vector<uint8_t> reply(input.size() + 16);
    uint16_t length = 0;
    std::vector<double> latencies_us;
    latencies_us.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QDX_ERROR_CODE rc =
            exec ? client.rq_exec_by_id(1, 0x20, static_cast<uint16_t>(input.size()), input.data(), &length,
                                        reply.data(), static_cast<uint32_t>(reply.size()), false)
                 : client.rq_read_sn(1, false);
        latencies_us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (rc != 0) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (!latencies_us.empty()) {
        std::sort(latencies_us.begin(), latencies_us.end());
        state.counters["median_us"] = latencies_us[latencies_us.size() / 2];
        state.counters["p99_us"] = latencies_us[latencies_us.size() * 99 / 100];
    }
    client.disconnect();
}

void BM_ReadSnRoundTrip(benchmark::State& state)
{
    round_trips(state, false);
}

void BM_ExecByIdRoundTrip(benchmark::State& state)
{
    round_trips(state, true);
}

} // namespace

BENCHMARK(BM_ReadSnRoundTrip)->Arg(0)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ExecByIdRoundTrip)->Arg(16)->Arg(512)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
