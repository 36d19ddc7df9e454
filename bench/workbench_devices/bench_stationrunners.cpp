// Twenty station runners, the most boards a listing holds, on simulated
// boards of one bus through the network core: the time from the connection
// until every runner loops, and from the disconnection until every board is
// released.
#include "runnerbench.h"
#include "simstationfiles.h"
#include "stationrunnergroup.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>

#include <atomic>

namespace {

// The number of boards requested, stations built and `processingStarted` signals awaited per
// iteration.
constexpr int Stations = 20;

struct Network {
    QTemporaryDir dir;
    FakeHost host;
    MainDTModel model{nullptr, &host};
    QList<QModelIndex> stations;
    bool ready = false;

    Network()
    {
        // An empty list means no simulated boards are available; `ready` stays false and the
        // benchmark skips.
        const QList<quint8> indexes = SimStationFiles::useSimulatedBoards(dir.path(), Stations, "bench");
        if (indexes.isEmpty())
            return;
        DesignBuilder build(model);
        const QPersistentModelIndex segment = build.segment(build.network(), 0);
        for (int n = 1; n <= Stations; ++n) {
            const QPersistentModelIndex station = build.station(segment, n);
            if (n == 1)
                build.arbiter(station, 0);
            build.outputVariable(station, QString::number(0x0100 + n));
            const QString path = dir.path() + QStringLiteral("/Station%1.xml").arg(n);
            SimStationFiles::writeFile(path, SimStationFiles::stationXml(n, Stations));
            // Each station gets its own station file, and the nth station takes the nth listed
            // board index. Column 67 is true only for station 1, the one holding the arbiter.
            model.setDataWithoutControl(cell(station, 72), QStringLiteral("PCIe"));
            model.setDataWithoutControl(cell(station, 73), indexes.at(n - 1));
            model.setDataWithoutControl(cell(station, 67), n == 1);
            model.setDataWithoutControl(cell(station, 79), path);
            stations << station;
        }
        ready = true;
    }
};

void BM_TwentyRunners(benchmark::State& state)
{
    Network network;
    if (!network.ready) {
        state.SkipWithError("simulated boards not listed");
        return;
    }
    QMutex mutex;
    QWaitCondition barrier;
    double running = 0;
    double released = 0;
    for (auto _ : state) {
        // A new group is built in each iteration, so no runner state carries over between
        // measurements.
        StationRunnerGroup group(&network.model, &mutex, &barrier);
        std::atomic<int> looping{0};
        QElapsedTimer clock;
        clock.start();
        group.start(network.stations, network.dir.path() + QStringLiteral("/received"),
                    [&looping](FipBusArbitratorDevice& runner) {
                        QObject::connect(&runner, &FipBusArbitratorDevice::processingStarted, &runner,
                                         [&looping]() { ++looping; }, Qt::DirectConnection);
                    });
        // Events are processed in 1 ms slices until all twenty runners have signalled. There is no
        // timeout, so a runner that never starts blocks here.
        while (looping < Stations)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        running += clock.nsecsElapsed() / 1e6;
        clock.restart();
        // Stopping the group is timed as the release of every board.
        group.stop();
        released += clock.nsecsElapsed() / 1e6;
    }
    RunnerBench::reportTimes(state, "ms_to_all_running", running, released);
}
// Three fixed iterations, each one a full start and stop of twenty runners.
BENCHMARK(BM_TwentyRunners)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return RunnerBench::run(argc, argv);
}
