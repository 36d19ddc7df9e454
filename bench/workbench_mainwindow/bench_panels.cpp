// The GUI thread's latency while twenty stations run on simulated boards of
// one bus and a station page is open: every runner writes its live columns
// at its loop rate, and each write reaches the open panel through the live
// refresh. A 5 ms timer measures how late the event loop serves it.
//   ms_late_max, ms_late_p99   lateness of the timer over the measured span
//   refreshes_per_s            live-column changes the panel slot received
#include "FS.h"
#include "designfixture.h"
#include "fipbusarbitratordevice.h"
#include "mainctmodel.h"
#include "maindtmodel.h"
#include "networkconnection.h"
#include "simboardswindow.h"
#include "ui_FS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The count of stations the design builds, of simulated boards written in main and of runners the
// connection must report; all three must agree or the benchmark is skipped.
constexpr int Stations = 20;
// Period of the precise timer whose lateness is measured; each iteration measures for SpanMs.
constexpr int TickMs = 5;
constexpr int SpanMs = 5000;

// One network with segment 0 holding twenty stations numbered 1 to 20, each with one output
// variable, all sent by one scan table.
struct Window : SimBoardsWindow {
    QPersistentModelIndex first;

    Window()
    {
        DesignBuilder build(*fs->mainDTModel);
        const QPersistentModelIndex segment = build.segment(build.network(), 0);
        QPersistentModelIndex table;
        for (int n = 1; n <= Stations; ++n) {
            const QPersistentModelIndex station = build.station(segment, n);
            // Only station 1 gets the bus arbiter and its scan table, so the table exists before
            // any instruction is added to it.
            if (n == 1) {
                first = station;
                table = build.scanTable(build.arbiter(station, 0), 1);
            }
            // The identifier is 0x0100 plus the station number in four hex digits: station 1 gives
            // 0x0101, station 20 gives 0x0114.
            const QString id = QStringLiteral("0x%1").arg(0x0100 + n, 4, 16, QLatin1Char('0'));
            build.instruction(table, QStringLiteral("SEND_ID_DAT"), id);
            build.outputVariable(station, id);
        }
        // Added after the loop, so it follows all twenty SEND_ID_DAT instructions.
        build.instruction(table, QStringLiteral("NEXT_MACRO"));
    }
};

void BM_PanelLatencyTwentyStations(benchmark::State& state)
{
    Window window;
    FS& fs = *window.fs;
    fs.onAutoBindDevicesClicked();
    fs.ui->coDecoNetworkButton->click();
    if (!fs.networkConnected || fs.networkConnection->runnerCount() != Stations) {
        state.SkipWithError("the twenty stations did not connect");
        return;
    }
    // The view shows the proxy model, so the station's source index is mapped before it is made
    // current.
    fs.ui->mainCTView->setCurrentIndex(fs.mainCTModel->mapFromSource(window.first));
    long refreshes = 0;
    QObject::connect(fs.mainCTModel, &QAbstractItemModel::dataChanged, &fs, [&refreshes] { ++refreshes; });
    std::vector<double> late;
    for (auto _ : state) {
        late.clear();
        refreshes = 0;
        QElapsedTimer clock;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        // Each timeout's lateness is its time past the expected one, clamped at zero; the next is
        // expected a tick after the actual firing, so one delay is not counted again. Example:
        // firing at 7.2 ms against 5 ms gives 2.2 ms late, and 12.2 ms is expected next.
        qint64 expected = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            late.push_back(std::max<qint64>(0, now - expected) / 1e6);
            expected = now + TickMs * 1000000LL;
        });
        clock.start();
        expected = TickMs * 1000000LL;
        tick.start(TickMs);
        while (clock.elapsed() < SpanMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        tick.stop();
    }
    std::sort(late.begin(), late.end());
    state.counters["ms_late_max"] = late.empty() ? 0 : late.back();
    // With 1000 samples the 99th percentile is the sorted sample at index 990.
    state.counters["ms_late_p99"] = late.empty() ? 0 : late[late.size() * 99 / 100];
    // Refreshes are reset each iteration, so this rate is the last span's count over SpanMs.
    state.counters["refreshes_per_s"] = refreshes * 1000.0 / SpanMs;
    fs.ui->coDecoNetworkButton->click();
}
BENCHMARK(BM_PanelLatencyTwentyStations)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The temporary home lives until main returns, so the boards file and settings stay for the
    // whole run.
    QTemporaryDir home;
    QByteArray boards;
    for (int n = 1; n <= Stations; ++n)
        boards += "sim serial=PANELS" + QByteArray::number(n) + " speed=1 bus=panels\n";
    QFile file(home.filePath(QStringLiteral("boards")));
    if (!file.open(QIODevice::WriteOnly) || file.write(boards) != boards.size())
        return 1;
    file.close();
    // The environment is set before QApplication is built.
    qputenv("QDX_BOARDS", file.fileName().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    FipBusArbitratorDevice::registerMetaTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
