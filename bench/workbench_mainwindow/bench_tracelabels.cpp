// The conversion of the synthetic 5 Mbit/s capture (1,000,000 frames, as a
// UDP raw backup) from the main window, offscreen, with a design whose 20
// variables carry 10 Mnemonics each (two of them change at every response,
// eight never after the first):
//   BM_ConvertFromTheWindow/2   a line a frame (depth 2), the baseline
//   BM_ConvertFromTheWindow/4   label lines (depth 4): one line per changed
//                               Mnemonic, through the window's label source
// Reported: frames per second (items_per_second), lines written, and the
// resident memory's growth over the conversion.
#include "designfixture.h"
#include "fscapturewindow.h"
#include "mainatmodel.h"
#include "maindtmodel.h"
#include "syntheticcapture.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace syntheticcapture;

namespace {

constexpr int kVariables = 20;

// Byte 0 (UInt8) and bytes 0-1 (UInt16) change every cycle; eight Bools of
// bytes 1 and 2 keep their first value.
void buildDesign(MainDTModel& model)
{
    DesignBuilder build(model);
    const auto station = build.station(build.segment(build.network(), 0), 1);
    for (int v = 0; v < kVariables; ++v) {
        const QString id = QStringLiteral("0x%1").arg(0x0100 + v, 4, 16, QLatin1Char('0'));
        const auto variable = build.outputVariable(station, id);
        const auto rendering = build.add(variable, MainDTModel::DataRendering, "Data Rendering");
        const QString name = QStringLiteral("V%1_").arg(v);
        build.add(rendering, MainDTModel::Mnemonic, name + "Count", {{59, "UInt8"}, {63, 0}, {64, 7}});
        build.add(rendering, MainDTModel::Mnemonic, name + "Word",
                  {{59, "UInt16"}, {60, "Little-Endian"}, {63, 0}, {64, 15}});
        for (int b = 0; b < 8; ++b)
            build.add(rendering, MainDTModel::Mnemonic, name + QString::number(b),
                      {{59, "Bool"}, {63, 8 + 2 * b}, {64, 8 + 2 * b}});
    }
}

// The raw backup a UDP capture of the synthetic bus writes: version 2, then
// every packet's records.
QString writeRawBackup(const QString& directory)
{
    SyntheticBus bus;
    const Capture c = packetBlocks(bus, kFrames);
    QByteArray raw(1, char(2));
    for (const QByteArray& packet : c.blocks)
        raw += packet.mid(16);
    const QString path = directory + QStringLiteral("/fip.praw");
    return writeWholeFile(path, raw) ? path : QString();
}

void BM_ConvertFromTheWindow(benchmark::State& state)
{
    const quint8 depth = quint8(state.range(0));
    CaptureWindow window;
    buildDesign(*window.fs->mainDTModel);
    const QString raw = writeRawBackup(window.backups.path());
    const QString trace = window.backups.filePath(QStringLiteral("fip.vtrc"));
    if (raw.isEmpty()) {
        state.SkipWithError("the raw backup could not be written");
        return;
    }
    long growth = 0;
    for (auto _ : state) {
        const long before = residentKb();
        window.dialogs.answers << QMessageBox::Yes << QMessageBox::Yes; // replace the table and the file
        window.fs->generateVtrcFile(raw, trace, depth);
        growth = residentKb() - before;
    }
    const int lines = window.fs->mainATModel->rowCount();
    if (lines == 0 || window.fs->captureAnalyzer.state().frameCount != kFrames)
        state.SkipWithError("the conversion did not read every frame");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
    state.counters["lines"] = lines;
    state.counters["trace_MB"] = double(QFile(trace).size()) / 1e6;
    state.counters["rss_growth_kB"] = double(growth);
}
BENCHMARK(BM_ConvertFromTheWindow)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    isolateCaptureTestHome(home);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
