// Decoding a synthetic 5 Mbit/s capture of 1,000,000 frames on one core,
// without trace: ID_DAT/RP_DAT pairs whose variables carry a status byte,
// acknowledged messages, presence and padding identifiers, and about 1 % of
// frames with an error. The capture is decoded as card event blocks (16
// frames a record, blocks of just over 999 bytes, as the watcher source
// emits them) and as watcher packets (one packet a block).
//
// Reported: frames per second (items_per_second). A 5 Mbit/s bus carries at
// most about 60,000 frames a second.
//
// BM_StateMemory feeds 1M and then 10M frames, and a capture that uses all
// 65,536 identifiers, and reports the resident and peak memory after each:
// the state is bounded by the identifier space, not the capture's length.
//
// With CAPTURE_BENCH_PCAP=<file> the watcher packets are also written as a
// pcap file of UDP datagrams, to compare with a generic packet walker.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

#include <QLoggingCategory>

#include "captureanalyzer.h"
#include "syntheticcapture.h"

using namespace syntheticcapture;

namespace {

const Capture& events()
{
    static const Capture c = [] {
        SyntheticBus bus;
        return eventBlocks(bus, kFrames);
    }();
    return c;
}

const Capture& packets()
{
    static const Capture c = [] {
        SyntheticBus bus;
        return packetBlocks(bus, kFrames);
    }();
    return c;
}

void prepare(CaptureAnalyzer& a)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quendrix.capture.debug=false"));
    CaptureAnalyzer::Options o;
    o.paddingIdentifier = QStringLiteral("1E0");
    a.setOptions(o);
    a.setSourceSpeed(3);
    a.initAnalysisContext();
    for (uint16_t id = 0x0100; id < 0x0100 + 20; ++id)
        a.setStatusByteId(id, true);
}

void decode(benchmark::State& state, const Capture& capture, int flow)
{
    CaptureAnalyzer analyzer;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(analyzer);
        state.ResumeTiming();
        for (const QByteArray& block : capture.blocks)
            analyzer.feedBlock(flow, block);
        benchmark::DoNotOptimize(analyzer.state().frameCount);
    }
    const CaptureState& s = analyzer.state();
    if (s.frameCount != capture.frames)
        state.SkipWithError("not every frame was decoded");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(capture.frames));
    const quint64 errors = s.fcsErrorCount + s.glitchErrorCount + s.overflowErrorCount;
    state.counters["error_frames_pct"] = 100.0 * double(errors) / double(capture.frames);
    state.counters["block_bytes_per_frame"] = [&] {
        double bytes = 0;
        for (const QByteArray& b : capture.blocks)
            bytes += b.size();
        return bytes / double(capture.frames);
    }();
}

void BM_CardEventBlocks(benchmark::State& state)
{
    decode(state, events(), CaptureAnalyzer::FlowEventRecords);
}
BENCHMARK(BM_CardEventBlocks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_WatcherPackets(benchmark::State& state)
{
    decode(state, packets(), CaptureAnalyzer::FlowWatcherPackets);
}
BENCHMARK(BM_WatcherPackets)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_StateMemory(benchmark::State& state)
{
    const Capture& capture = events();
    // The 65,536-identifier capture: every identifier answered once, twice.
    static const Capture everyId = [] {
        SyntheticBus bus(65536);
        return eventBlocks(bus, 2 * 2 * 65536 + 64);
    }();
    for (auto _ : state) {
        CaptureAnalyzer analyzer;
        prepare(analyzer);
        const long before = residentKb();
        for (const QByteArray& block : capture.blocks)
            analyzer.feedBlock(1, block);
        state.counters["rss_1M_kB"] = double(residentKb());
        state.counters["peak_1M_kB"] = double(peakKb());
        state.counters["tx_1M"] = double(analyzer.state().transactions.size());
        // Nine more passes over the same blocks: 10M frames in all.
        for (int pass = 0; pass < 9; ++pass)
            for (const QByteArray& block : capture.blocks)
                analyzer.feedBlock(1, block);
        state.counters["rss_10M_kB"] = double(residentKb());
        state.counters["peak_10M_kB"] = double(peakKb());
        state.counters["tx_10M"] = double(analyzer.state().transactions.size());
        state.counters["state_growth_1M_kB"] = double(state.counters["rss_1M_kB"] - before);

        CaptureAnalyzer wide;
        prepare(wide);
        const long wideBefore = residentKb();
        for (const QByteArray& block : everyId.blocks)
            wide.feedBlock(1, block);
        state.counters["tx_65536ids"] = double(wide.state().transactions.size());
        state.counters["state_growth_65536ids_kB"] = double(residentKb() - wideBefore);
        state.counters["peak_65536ids_kB"] = double(peakKb());
    }
}
BENCHMARK(BM_StateMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The watcher packets as UDP datagrams in a pcap file (classic format,
// Ethernet, IPv4, port 1234 to 5000), for a generic packet walker.
void writePcap(const char* path)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    u32(0xa1b2c3d4); u16(2); u16(4); u32(0); u32(0); u32(65535); u32(1);
    uint32_t seconds = 1700000000;
    for (const QByteArray& p : packets().blocks) {
        Bytes frame(12, 0);
        frame[5] = frame[11] = 1;
        put(frame, 0x0800, 2);
        const size_t udp = 8 + size_t(p.size());
        put(frame, 0x4500, 2); put(frame, 20 + udp, 2); put(frame, 0, 4);
        put(frame, 0x4011, 2); put(frame, 0, 2); put(frame, 0x7F000001, 4); put(frame, 0x7F000001, 4);
        put(frame, 1234, 2); put(frame, 5000, 2); put(frame, udp, 2); put(frame, 0, 2);
        frame.insert(frame.end(), p.begin(), p.end());
        u32(seconds++); u32(0); u32(uint32_t(frame.size())); u32(uint32_t(frame.size()));
        out.write(reinterpret_cast<const char*>(frame.data()), long(frame.size()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (const char* pcap = std::getenv("CAPTURE_BENCH_PCAP"))
        writePcap(pcap);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
