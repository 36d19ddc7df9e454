// Mnemonic tracking on a capture whose Mnemonics all change in every
// response: two variables of 100 Mnemonics each (8, 16 and 32-bit integers,
// Bool and Float), answered in turn, between padding frames, at 5 Mbit/s.
//
// BM_MnemonicFrames: frames per second through the capture engine and the
// tracker (items_per_second), 1,000,000 frames.
// BM_MnemonicMemory: resident and peak memory after 1M and 10M frames; the
// tracker keeps a bounded ring of samples, so 10M costs no more than 1M.
// BM_ChartRefresh: one chart refresh (option and script text) of the 200
// series after an hour of samples, one a second.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QStringListModel>

#include "captureanalyzer.h"
#include "chartscript.h"
#include "mnemochartoption.h"
#include "mnemonictracker.h"
#include "syntheticcapture.h"

using namespace syntheticcapture;

namespace {

const int kVariables = 2;
const int kPerVariable = 100;
const int kDataBytes = 120;

class TrackerHooks : public CaptureHooks
{
public:
    CaptureAnalyzer* analyzer = nullptr;
    MnemonicTracker* tracker = nullptr;
    void beginFrame() override { tracker->beginFrame(); }
    void treatMnemos(bool changed, const CapturedFrame& frame) override
    {
        tracker->treatMnemos(changed, frame, analyzer->state());
    }
};

// Mnemonic k of a variable: types in turn, packed one after the other.
MnemoField fieldOf(int k, int* bit)
{
    static const MnemoType types[] = {MnemoType::UInt8, MnemoType::UInt16, MnemoType::Bool, MnemoType::Int32,
                                      MnemoType::Float};
    static const int widths[] = {8, 16, 1, 32, 32};
    MnemoField f;
    f.type = types[k % 5];
    f.startBit = quint16(*bit);
    f.stopBit = quint16(*bit + widths[k % 5] - 1);
    *bit += widths[k % 5];
    if (*bit > kDataBytes * 8 - 32)
        *bit = 0;
    return f;
}

Capture changingBlocks(size_t frames)
{
    Capture c;
    c.frames = frames;
    Bytes block;
    Bytes data;
    uint8_t cp = 0;
    uint32_t counter = 0;
    size_t inRecord = 0;
    auto add = [&](const Bytes& frame, uint32_t silence) {
        Fields fields;
        fields.aboveIfc = silence;
        fields.fc = uint16_t((frame.size() * 8 + 61) * 10);
        append(data, tlvRecord(frame, fields));
        if (++inRecord == kFramesPerRecord) {
            append(block, eventRecord(cp++, data));
            data.clear();
            inRecord = 0;
            if (block.size() > kBlockThreshold) {
                c.blocks.push_back(qbytes(block));
                block.clear();
            }
        }
    };
    for (size_t done = 0; done < frames;) {
        for (int v = 0; v < kVariables && done < frames; ++v) {
            add(idDat(uint16_t(0x0100 + v)), 80);
            // Every byte changes (and every bit of the Bool fields) each time.
            ++counter;
            Bytes value(kDataBytes);
            for (int i = 0; i < kDataBytes; ++i)
                value[size_t(i)] = uint8_t(counter * 0x9E3779B1u >> (i % 24));
            add(rpDat(value), 40);
            done += 2;
        }
        add(idDat(0x01E0), 80); // padding
        ++done;
    }
    if (!data.empty())
        append(block, eventRecord(cp++, data));
    if (!block.empty())
        c.blocks.push_back(qbytes(block));
    return c;
}

const Capture& capture()
{
    static const Capture c = changingBlocks(kFrames);
    return c;
}

struct Rig
{
    QStringListModel design;
    TrackerHooks hooks;
    CaptureAnalyzer analyzer;
    MnemonicTracker tracker;

    Rig()
    {
        QStringList rows;
        for (int i = 0; i < kVariables * kPerVariable; ++i)
            rows << QString::number(i);
        design.setStringList(rows);
        hooks.analyzer = &analyzer;
        hooks.tracker = &tracker;
        analyzer.setHooks(&hooks);
        CaptureAnalyzer::Options o;
        o.paddingIdentifier = QStringLiteral("1E0");
        analyzer.setOptions(o);
        analyzer.setSourceSpeed(3);
        analyzer.initAnalysisContext();
        tracker.clear();
        for (int v = 0; v < kVariables; ++v) {
            int bit = 0;
            for (int k = 0; k < kPerVariable; ++k)
                tracker.addVariableMnemonic(quint16(0x0100 + v), design.index(v * kPerVariable + k),
                                            fieldOf(k, &bit));
        }
    }
    void feed()
    {
        for (const QByteArray& block : capture().blocks)
            analyzer.feedBlock(1, block);
    }
};

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_MnemonicFrames(benchmark::State& state)
{
    capture();
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        state.ResumeTiming();
        rig.feed();
        benchmark::DoNotOptimize(rig.tracker.sampleTotal());
        state.counters["samples"] = double(rig.tracker.sampleTotal());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(capture().frames));
}
BENCHMARK(BM_MnemonicFrames)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MnemonicMemory(benchmark::State& state)
{
    capture();
    for (auto _ : state) {
        const long before = residentKb();
        Rig rig;
        rig.feed();
        state.counters["rss_1M_kB"] = double(residentKb());
        state.counters["growth_1M_kB"] = double(residentKb() - before);
        for (int pass = 0; pass < 9; ++pass)
            rig.feed();
        state.counters["rss_10M_kB"] = double(residentKb());
        state.counters["growth_10M_kB"] = double(residentKb() - before);
        state.counters["peak_kB"] = double(peakKb());
        state.counters["samples_kept"] = double(rig.tracker.sampleCount());
    }
}
BENCHMARK(BM_MnemonicMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChartRefresh(benchmark::State& state)
{
    // As many samples as an hour gives at one a second: 3,600 responses,
    // every one a change and so a sample.
    Rig rig;
    const Capture hour = changingBlocks(3600 / kVariables * (kVariables * 2 + 1));
    for (const QByteArray& block : hour.blocks)
        rig.analyzer.feedBlock(1, block);
    QStringList times;
    for (int i = 0; i < rig.tracker.sampleCount(); ++i)
        times << rig.tracker.sampleTimeText(i);
    for (auto _ : state) {
        QList<MnemoChartOption::Series> series;
        for (int slot = 0; slot < rig.tracker.count(); ++slot)
            series.append({QString::number(slot), QStringLiteral("bench"), rig.tracker.series(slot)});
        const QString script =
            ChartScript::call(QStringLiteral("myChart.setOption(%1,true);"), MnemoChartOption::build(series, times));
        benchmark::DoNotOptimize(script.size());
        state.counters["script_kB"] = double(script.size()) * 2 / 1024;
    }
    state.counters["samples"] = double(rig.tracker.sampleCount());
}
BENCHMARK(BM_ChartRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
