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
#include "capturebytes.h"

using namespace capturebytes;

namespace {

const size_t kFrames = 1000000;
const size_t kFramesPerRecord = 16;
const size_t kFramesPerPacket = 24;
const size_t kBlockThreshold = 999;

struct BusFrame
{
    Bytes bytes;
    uint16_t status = 0;
    uint32_t silence = 0; // ticks
    uint16_t fc = 0;      // ticks
};

// The bus of a small 5 Mbit/s network: 20 variables, a presence variable,
// one acknowledged message every cycle and three padding frames.
class SyntheticBus
{
public:
    explicit SyntheticBus(uint32_t identifiers = 20) : m_identifiers(identifiers) {}

    BusFrame next()
    {
        if (m_queue.empty())
            fillCycle();
        BusFrame f = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        return f;
    }

private:
    void push(Bytes bytes, uint32_t silence)
    {
        BusFrame f;
        f.bytes = std::move(bytes);
        f.silence = silence;
        f.fc = uint16_t((f.bytes.size() * 8 + 61) * 10); // preamble, delimiters, bits
        // About one frame in a hundred carries an error: glitches, or a
        // damaged FCS.
        if (++m_count % 100 == 0) {
            if (m_count % 200 == 0)
                f.status = 0x01;
            else
                f.bytes.back() ^= 0x5A;
        }
        m_queue.push_back(std::move(f));
    }

    void fillCycle()
    {
        for (uint32_t i = 0; i < m_identifiers; ++i, ++m_next) {
            const uint16_t id = uint16_t(m_next % m_identifiers + 0x0100 * (m_identifiers <= 0xFE00 ? 1 : 0));
            push(idDat(id), 80);
            const uint8_t v = uint8_t(m_cycle + i);
            push(rpDat({v, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, uint8_t(v / 16), 0x05}), 40);
        }
        push(idDat(uint16_t(0x1400 | (m_cycle & 0x3F))), 80);
        push(rpDat({0x50, 0x05}), 40);
        push(idDat(0x0300, 0x05), 80);
        push(frame({0x14, 0x03, 0x00, 0x10, 0x03, 0x00, 0x20, uint8_t(m_cycle), 0x42, 0x43, 0x44}), 40);
        push(frame({0x30}), 40);
        for (int p = 0; p < 3; ++p)
            push(idDat(0x01E0), 80);
        ++m_cycle;
    }

    uint32_t m_identifiers;
    uint32_t m_next = 0;
    uint32_t m_cycle = 0;
    uint64_t m_count = 0;
    std::vector<BusFrame> m_queue;
};

struct Capture
{
    std::vector<QByteArray> blocks;
    size_t frames = 0;
};

Capture eventBlocks(SyntheticBus& bus, size_t frames)
{
    Capture c;
    c.frames = frames;
    Bytes block;
    uint8_t cp = 0;
    for (size_t done = 0; done < frames;) {
        Bytes data;
        for (size_t i = 0; i < kFramesPerRecord && done < frames; ++i, ++done) {
            const BusFrame f = bus.next();
            Fields fields;
            fields.status = f.status;
            fields.aboveIfc = f.silence;
            fields.fc = f.fc;
            fields.glc = f.status ? 3 : 0;
            fields.jitter = 2;
            append(data, tlvRecord(f.bytes, fields));
        }
        append(block, eventRecord(cp++, data));
        if (block.size() > kBlockThreshold || done == frames) {
            c.blocks.push_back(qbytes(block));
            block.clear();
        }
    }
    return c;
}

Capture packetBlocks(SyntheticBus& bus, size_t frames)
{
    Capture c;
    c.frames = frames;
    uint64_t stamp = 1700000000000000ull;
    uint64_t counter = 1;
    for (size_t done = 0; done < frames;) {
        std::vector<Bytes> records;
        for (size_t i = 0; i < kFramesPerPacket && done < frames; ++i, ++done) {
            const BusFrame f = bus.next();
            PacketFields pf;
            pf.speedBits = 4; // 5 Mbit/s
            pf.status = f.status;
            pf.fc = uint32_t(f.fc) / 5; // ticks of 0.02 µs in tenths of a µs
            pf.silence = f.silence / 5;
            pf.stampUs = stamp;
            pf.glc = f.status ? 3 : 0;
            pf.jitter = 8;
            stamp += (f.fc + f.silence) / 50;
            records.push_back(packetRecord(f.bytes, pf));
        }
        c.blocks.push_back(qbytes(packet(counter++, records)));
    }
    return c;
}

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

long residentKb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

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
