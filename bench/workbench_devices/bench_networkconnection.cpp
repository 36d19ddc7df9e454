// The connection road of twenty stations on simulated boards of one bus,
// through the network core: station files written from the design, runners
// started and released together; then the disconnection. Measured: the time
// until the road reports "Connected", and until every board is released.
#include "networkconnection.h"
#include "runnerbench.h"
#include "simstationfiles.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>

namespace {

// The number of simulated boards requested, and the count that both the listed boards and the
// bound stations must reach before anything is timed.
constexpr int Stations = 20;

// Members are built in declaration order, so `host` exists before `model` takes its address, and
// `dir` is destroyed last. `ready` is set only once all twenty boards are listed and the design is
// built.
struct Network {
    QTemporaryDir dir;
    FakeHost host;
    MainDTModel model{nullptr, &host};
    bool ready = false;

    Network()
    {
        host.configurationPath = dir.path();
        for (const FIP_DEVICECONF& board : SimStationFiles::listSimulatedBoards(dir.path(), Stations, "connbench"))
            host.boards << NetworkConnection::designBoard({board, LED_RGB_COLOR(0)});
        // With fewer boards than stations, `ready` stays false and the benchmark skips instead of
        // timing a partial bus.
        if (host.boards.size() != Stations)
            return;
        DesignBuilder build(model);
        const QPersistentModelIndex segment = build.segment(build.network(), 0);
        QPersistentModelIndex table;
        for (int n = 1; n <= Stations; ++n) {
            const QPersistentModelIndex station = build.station(segment, n);
            // Only the first station gets the arbiter and its scan table; the later stations'
            // sends go into that same table.
            if (n == 1)
                table = build.scanTable(build.arbiter(station, 0), 1);
            // For n = 1..20 this gives 0x0101 to 0x0114. Each station produces one variable, and
            // the table sends it once.
            const QString identifier = QString::asprintf("0x%04x", 0x0100 + n);
            build.outputVariable(station, identifier);
            build.instruction(table, QStringLiteral("SEND_ID_DAT"), identifier);
        }
        // Appended after all twenty SEND_ID_DAT instructions, so it closes the table.
        build.instruction(table, QStringLiteral("NEXT_MACRO"));
        ready = true;
    }
};

void BM_ConnectTwentyStations(benchmark::State& state)
{
    Network network;
    if (!network.ready) {
        state.SkipWithError("simulated boards not listed");
        return;
    }
    QMutex mutex;
    QWaitCondition barrier;
    NetworkConnection connection(&network.model, &network.host, &mutex, &barrier);
    // Every station must be bound to a board, or connecting would time a smaller network.
    if (!connection.autoBind() || connection.boundStations().size() != Stations) {
        state.SkipWithError("stations not bound");
        return;
    }
    double connected = 0;
    double released = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The timed span covers the whole call, from the design's directory to the road it
        // returns; received data goes under `received` in the same directory.
        const auto road = connection.connectNetwork(network.dir.path(), network.dir.path() + "/received", {});
        connected += clock.nsecsElapsed() / 1e6;
        if (road != NetworkConnection::Road::Connected) {
            state.SkipWithError("not connected");
            return;
        }
        clock.restart();
        connection.disconnectNetwork();
        released += clock.nsecsElapsed() / 1e6;
    }
    // Both sums are divided by the iteration count, so the counters are per-connection averages.
    RunnerBench::reportTimes(state, "ms_to_connected", connected, released);
}
BENCHMARK(BM_ConnectTwentyStations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return RunnerBench::run(argc, argv);
}
