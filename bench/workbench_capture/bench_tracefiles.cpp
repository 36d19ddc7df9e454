// The trace writer and the backup files on the synthetic 5 Mbit/s capture
// of 1,000,000 frames, on one core:
// - BM_CaptureWithRawBackup: the capture decoded block by block while its
//   raw backup is written to a real file;
// - BM_ConvertRawBackup: the conversion of that raw backup into a trace
//   file with a line a frame (depth 2, errors and padding traced), the line
//   offsets handed to a sparse line index as the trace table keeps it;
// - BM_ConversionMemory: the conversion of the 1M-frame file and of a
//   10M-frame file (the same records ten times), resident memory sampled
//   while each runs: memory stays flat whatever the file's length;
// - BM_OpenHugeTrace: a trace of 10^8 lines (QDX_BENCH_TRACE_LINES to
//   change it) written by the bench and opened by the trace table, against a
//   plain read of the same file; skipped with a message where the disk lacks
//   room. Reports the index bytes a line.
//
// Reported: frames (or lines) per second as items_per_second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "backupfile.h"
#include "captureanalyzer.h"
#include "capturefilehooks.h"
#include "syntheticcapture.h"
#include "traceconversion.h"
#include "tracelineindex.h"
#include "tracewriter.h"
#ifdef QUENDRIX_BENCH_TRACE_TABLE
#include "mainatmodel.h"
#endif

using namespace syntheticcapture;

namespace {

const qint64 kClockMs = 1700000000000;

void prepare(CaptureAnalyzer& a, bool rawBackup)
{
    CaptureAnalyzer::Options o;
    o.paddingIdentifier = QStringLiteral("1E0");
    o.rawBackup = rawBackup;
    a.setOptions(o);
    a.setClock([] { return kClockMs; });
    a.setSourceSpeed(3);
    a.initAnalysisContext();
    for (uint16_t id = 0x0100; id < 0x0100 + 20; ++id)
        a.setStatusByteId(id, true);
}

const Capture& events()
{
    static const Capture c = [] {
        SyntheticBus bus;
        return eventBlocks(bus, kFrames);
    }();
    return c;
}

QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_tracefiles-XXXXXX"));
    return dir;
}

// QDX_BENCH_RAW names a raw backup kept from an earlier run (written there
// when missing), so that a profile of the conversion holds nothing else.
QString rawPath()
{
    const QString kept = qEnvironmentVariable("QDX_BENCH_RAW");
    return kept.isEmpty() ? scratch().path() + QStringLiteral("/fip.praw") : kept;
}

// Writes the capture's raw backup; true when every write succeeded.
bool capture(const Capture& c, const QString& path, CaptureAnalyzer& analyzer, CaptureFileHooks& hooks)
{
    BackupFile file;
    if (!file.lock(path) || !file.create())
        return false;
    hooks.rawBackup = &file;
    for (const QByteArray& block : c.blocks)
        analyzer.feedBlock(CaptureAnalyzer::FlowEventRecords, block);
    hooks.rawBackup = nullptr;
    return file.close();
}

void BM_CaptureWithRawBackup(benchmark::State& state)
{
    const Capture& c = events();
    CaptureFileHooks hooks;
    CaptureAnalyzer analyzer(&hooks);
    bool ok = true;
    long before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(analyzer, true);
        before = residentKb();
        state.ResumeTiming();
        ok = capture(c, rawPath(), analyzer, hooks) && ok;
    }
    if (!ok || analyzer.state().frameCount != c.frames)
        state.SkipWithError("the raw backup was not written whole");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.frames));
    state.counters["raw_MB"] = double(QFile(rawPath()).size()) / 1e6;
    state.counters["rss_growth_kB"] = double(residentKb() - before);
}
BENCHMARK(BM_CaptureWithRawBackup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Converts `source`; the largest resident size seen while it ran, in kB.
struct ConversionRun
{
    TraceConversion::Status status = TraceConversion::Failed;
    quint64 lines = 0;
    long maxResidentKb = 0;
    qint64 indexBytes = 0;
    int maxPendingKb = 0;
};

ConversionRun convert(const QString& source, const QString& destination)
{
    CaptureFileHooks hooks;
    CaptureAnalyzer analyzer(&hooks);
    prepare(analyzer, false);
    TraceWriter writer(analyzer);
    hooks.traceWriter = &writer;
    TraceWriter::Options o;
    o.logErrors = true;
    writer.setOptions(o);
    TraceLineIndex index;
    ConversionRun run;
    writer.setRowSink([&](const QList<qint64>& offsets) {
        for (qint64 offset : offsets)
            index.append(offset);
        run.maxResidentKb = std::max(run.maxResidentKb, residentKb());
    });
    TraceConversion conversion(analyzer, writer);
    TraceConversion::Callbacks callbacks;
    callbacks.resetContext = [&] { prepare(analyzer, false); };
    callbacks.confirmReplace = [] { return true; };
    conversion.setCallbacks(callbacks);
    run.status = conversion.run(source, destination, 2, nullptr);
    run.lines = quint64(index.lineCount());
    index.squeeze();
    run.indexBytes = index.memoryBytes();
    return run;
}

bool ensureRawBackup()
{
    if (QFile::exists(rawPath()))
        return true;
    CaptureFileHooks hooks;
    CaptureAnalyzer analyzer(&hooks);
    prepare(analyzer, true);
    return capture(events(), rawPath(), analyzer, hooks);
}

void BM_ConvertRawBackup(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quendrix.capture.debug=false"));
    if (!ensureRawBackup()) {
        state.SkipWithError("no raw backup");
        return;
    }
    const QString destination = scratch().path() + QStringLiteral("/fip.vtrc");
    ConversionRun run;
    for (auto _ : state)
        run = convert(rawPath(), destination);
    if (run.status != TraceConversion::Done || run.lines != kFrames)
        state.SkipWithError("the conversion did not write a line a frame");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
    state.counters["trace_MB"] = double(QFile(destination).size()) / 1e6;
    state.counters["index_bytes_per_line"] = double(run.indexBytes) / double(run.lines);
}
BENCHMARK(BM_ConvertRawBackup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ConversionMemory(benchmark::State& state)
{
    if (!ensureRawBackup()) {
        state.SkipWithError("no raw backup");
        return;
    }
    // Ten times the records of the 1M-frame file behind its header.
    const QString tenfold = scratch().path() + QStringLiteral("/tenfold.praw");
    {
        QFile in(rawPath());
        QFile out(tenfold);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the 10M-frame file");
            return;
        }
        const QByteArray bytes = in.readAll();
        out.write(bytes);
        for (int i = 1; i < 10; ++i)
            out.write(bytes.constData() + 2, bytes.size() - 2);
    }
    const QString destination = scratch().path() + QStringLiteral("/memory.vtrc");
    for (auto _ : state) {
        const long start = residentKb();
        const ConversionRun one = convert(rawPath(), destination);
        const ConversionRun ten = convert(tenfold, destination);
        state.counters["rss_start_kB"] = double(start);
        state.counters["rss_max_1M_kB"] = double(one.maxResidentKb);
        state.counters["rss_max_10M_kB"] = double(ten.maxResidentKb);
        state.counters["lines_10M"] = double(ten.lines);
        state.counters["index_kB_10M"] = double(ten.indexBytes) / 1024.0;
    }
    QFile::remove(tenfold);
    QFile::remove(destination);
}
BENCHMARK(BM_ConversionMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

#ifdef QUENDRIX_BENCH_TRACE_TABLE
// One line as a conversion writes it.
const char kLine[] = "\t1\t\t\t[2023-11-14] 22:13:20.000010\t1700000000000010\t16.00 us\t9.60 us\tRP_DAT\t0x0101"
                     "\tMPS\t9\t\t00 01 02 03 04 05 06 00 05 \t\t\t\t\ttrue\ttrue\ttrue\t0x1a2b\n";

void BM_OpenHugeTrace(benchmark::State& state)
{
    const char* asked = std::getenv("QDX_BENCH_TRACE_LINES");
    const qint64 lineCount = asked ? std::atoll(asked) : 100000000;
    const qint64 lineBytes = qint64(sizeof kLine) - 1;
    const qint64 bytes = lineCount * lineBytes;
    struct statvfs fs {};
    const QString path = scratch().path() + QStringLiteral("/huge.vtrc");
    // Room for the file and 4 GB to spare for the others on this disk.
    if (statvfs(scratch().path().toLocal8Bit().constData(), &fs) != 0
        || qint64(fs.f_bavail) * qint64(fs.f_frsize) < bytes + (qint64(4) << 30)) {
        state.SkipWithError(QStringLiteral("not enough free disk for a %1-byte trace").arg(bytes).toLatin1().constData());
        return;
    }
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the trace");
            return;
        }
        QByteArray block;
        const int perBlock = 65536;
        for (int i = 0; i < perBlock; ++i)
            block.append(kLine, int(lineBytes));
        qint64 left = lineCount;
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, perBlock);
            if (out.write(block.constData(), n * lineBytes) != n * lineBytes) {
                state.SkipWithError("cannot write the trace");
                return;
            }
            left -= n;
        }
    }
    double plainSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A plain read of the file, the disk's speed for this file.
        QElapsedTimer timer;
        timer.start();
        QFile in(path);
        in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QByteArray buffer(8 << 20, Qt::Uninitialized);
        while (in.read(buffer.data(), buffer.size()) > 0) {
        }
        plainSeconds = double(timer.nsecsElapsed()) / 1e9;
        state.ResumeTiming();

        MainATModel model;
        model.setFilePath(path);
        state.PauseTiming();
        if (model.rowCount() != lineCount)
            state.SkipWithError("the table does not show every line");
        state.counters["index_bytes_per_line"] = double(model.indexMemoryBytes()) / double(lineCount);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * lineCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["plain_read_MB_per_s"] = double(bytes) / 1e6 / plainSeconds;
    state.counters["trace_GB"] = double(bytes) / 1e9;
    QFile::remove(path);
}
BENCHMARK(BM_OpenHugeTrace)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quendrix.capture.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
