// The connection road against the recording stand-in of the network core:
// what refuses a connection, what a failing or stuck runner does to it, one
// road at a time, and the bindings of stations to boards.
#include "fakebuskern.h"
#include "fipbusarbitratordevice.h"
#include "networkconnection.h"
#include "twostationdesign.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWaitCondition>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

// Lets DesignBoard, and so QList<DesignBoard>, be held in a QVariant, which addColumn and QFETCH
// need for the autoBindTable rows.
Q_DECLARE_METATYPE(DesignBoard)

namespace {

// Timeout in milliseconds for QTRY waits; it is also passed to setBounds and waitUntil.
constexpr int Bound = 30000;

// The two stations bound to PCIe boards 0 and 1 through their binding texts.
struct Bench {
    QTemporaryDir dir;
    TwoStationDesign design{dir.path()};
    QMutex mutex;
    QWaitCondition barrier;
    // Members are built in declaration order: the directory before the design that is given its
    // path, and the mutex and wait condition before the connection that takes their addresses.
    // They are destroyed in reverse order, the connection first.
    NetworkConnection connection{&design.model, &design.host, &mutex, &barrier};
    QList<QStringList> reports;

    explicit Bench(bool bind = true)
    {
        // Two host boards with serials 0x10 and 0x11; the second is the one
        // boundBoardIsNotFreeUntilUnbound binds through its text 1 - PCIe - 1 Mbits/s -
        // 0x00000011.
        design.host.boards = {makeBoard(1, 0, 0x10), makeBoard(1, 1, 0x11)};
        // The first bound is the one the late-runner tests cut to 300 so that a held runner
        // becomes late.
        connection.setBounds(Bound, Bound, 0);
        // With bind false every station stays unbound, for the tests of a refused road and of
        // binding itself.
        if (bind)
            connection.autoBind();
    }
    // Station files go to the bench directory and receptions to received under it; each runner's
    // reportMessage is appended to reports, which the tests expect to stay empty.
    NetworkConnection::Road connect()
    {
        return connection.connectNetwork(dir.path(), dir.path() + QStringLiteral("/received"),
                                         [this](FipBusArbitratorDevice& runner) {
                                             QObject::connect(&runner, &FipBusArbitratorDevice::reportMessage,
                                                              [this](const QString& title, const QString& text) {
                                                                  reports << QStringList{title, text};
                                                              });
                                         });
    }
    // Column 0 of the station row, the name that failure and stuck lists are compared against.
    QString name(const QModelIndex& station) const { return design.at(station, 0).toString(); }
};

// rfind from position 0 can only match at the start, so this counts lines that begin with prefix.
int linesStarting(const std::vector<std::string>& log, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : log)
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace

class TestNetworkConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initDesignTestResources();
        FipBusArbitratorDevice::registerMetaTypes();
    }
    void init() { FakeBusKern::instance().reset(); }

    void noBoundStationStartsNothing()
    {
        Bench bench(false);
        QSignalSpy starting(&bench.connection, &NetworkConnection::runnersStarting);
        // The road ends at once with NoBoundStation, before runnersStarting, before any kernel
        // call and before any station file is written.
        QCOMPARE(bench.connect(), NetworkConnection::Road::NoBoundStation);
        QCOMPARE(starting.count(), 0);
        QVERIFY(FakeBusKern::instance().logCopy().empty());
        QVERIFY(!bench.connection.isConnected());
        QVERIFY(!QFile::exists(bench.dir.path() + QStringLiteral("/Station1.xml")));
    }

    // A failed write stops the connection before any board is opened; the
    // files go into the working directory.
    void unwritableDirectoryStartsNoRunner()
    {
        Bench bench;
        const QString blocked = blockedDirectory(bench.dir.path());
        // The test needs a directory the connection cannot write to; an empty path would prove
        // nothing.
        QVERIFY(!blocked.isEmpty());
        QSignalSpy failed(&bench.connection, &NetworkConnection::stationFilesNotWritten);
        // An empty hook, since no runner is expected to be made.
        QCOMPARE(bench.connection.connectNetwork(blocked, bench.dir.path(), {}),
                 NetworkConnection::Road::FilesNotWritten);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), blocked);
        QCOMPARE(bench.connection.runnerCount(), 0);
        QCOMPARE(linesStarting(FakeBusKern::instance().logCopy(), "open"), 0);
        QVERIFY(!bench.connection.isConnected());

        // Same bench with a writable directory: the failed road left nothing behind that blocks
        // the next one.
        QCOMPARE(bench.connect(), NetworkConnection::Road::Connected);
        QVERIFY(QFile::exists(bench.dir.path() + QStringLiteral("/Station1.xml")));
        QVERIFY(QFile::exists(bench.dir.path() + QStringLiteral("/Station2.xml")));
        QCOMPARE(bench.connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
    }

    // Stations whose start fails before the barrier are kept for the window
    // to name, in the order of the bound stations, and their runners tell
    // nothing. One started: connected; none: the runners are stopped again
    // and the road ends without a connection.
    void failedStartsAreKeptAndNoneStartedIsNotConnected_data()
    {
        QTest::addColumn<bool>("aFails");
        QTest::addColumn<bool>("bFails");
        QTest::addColumn<QString>("failure");
        QTest::newRow("B's board does not open") << false << true << "open";
        QTest::newRow("B's station is refused") << false << true << "init";
        QTest::newRow("no board opens") << true << true << "open";
        QTest::newRow("no network starts") << true << true << "start_network";
    }
    void failedStartsAreKeptAndNoneStartedIsNotConnected()
    {
        QFETCH(bool, aFails);
        QFETCH(bool, bFails);
        QFETCH(QString, failure);
        Bench bench;
        FakeBusKern& fake = FakeBusKern::instance();
        // An open failure gives 0x30000002 from the fake's open. Other failures set 0x30006002 as
        // the result of the named call, keyed by call and board; for example, the row B's station
        // is refused sets "init 1".
        const quint32 code = failure == QLatin1String("open") ? 0x30000002u : 0x30006002u;
        QList<int> failing;
        if (aFails)
            failing << 0;
        if (bFails)
            failing << 1;
        for (int board : failing) {
            if (failure == QLatin1String("open"))
                fake.unopenable[quint8(board)] = true;
            else
                fake.results[failure.toStdString() + " " + std::to_string(board)] = code;
        }
        // Connected once any station starts; a failed station's runner still counts, so
        // runnerCount is 2 in the mixed rows and 0 once the runners of a road where none started
        // are stopped.
        const bool noneStarts = aFails && bFails;
        QCOMPARE(bench.connect(),
                 noneStarts ? NetworkConnection::Road::NoStationStarted : NetworkConnection::Road::Connected);
        QCOMPARE(bench.connection.isConnected(), !noneStarts);
        QCOMPARE(bench.connection.runnerCount(), noneStarts ? 0 : 2);
        const QList<NetworkConnection::StartFailure> failures = bench.connection.startFailures();
        QCOMPARE(failures.size(), failing.size());
        const QList<QPersistentModelIndex> stations{bench.design.a, bench.design.b};
        QSet<QString> named;
        // Failures are compared as a set of names, which checks which stations failed but not
        // their order.
        for (const NetworkConnection::StartFailure& failed : failures) {
            named << bench.name(failed.station);
            QCOMPARE(failed.outcome.code, code);
            QCOMPARE(failed.outcome.deviceType, 1);  // bound to PCI boards
        }
        QSet<QString> expected;
        for (int board : failing)
            expected << bench.name(stations.at(board));
        QCOMPARE(named, expected);
        if (!noneStarts) {
            // In the rows where A runs, its arbiter must have started before the disconnect.
            QVERIFY(fake.waitUntil([&fake] { return linesStarting(fake.log, "start_ba 0") > 0; }, Bound));
            QCOMPARE(bench.connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
        }
        // Board 1 was touched in every row: an open failure logs open 1 1, and any other failure
        // logs close 1.
        QVERIFY(fake.firstLine(failure == QLatin1String("open") ? "open 1 1" : "close 1") >= 0);
        QCOMPARE(bench.connection.runnerCount(), 0);
        QCOMPARE(bench.reports, QList<QStringList>());
        // The next road starts with none.
        fake.reset();
        QCOMPARE(bench.connect(), NetworkConnection::Road::Connected);
        QVERIFY(bench.connection.startFailures().isEmpty());
        QCOMPARE(bench.connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
    }

    // A bus arbiter that does not start after the barrier, and a start that
    // does not end within the bound, are failed starts too: kept with their
    // reason in words, the runner tells nothing of its own, and where no
    // station started the road is not connected. Only A runs an arbiter.
    void arbiterAndLateStartsAreFailedStarts_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("reasons");  // A's, then B's; empty: started
        const QString noProgram = QStringLiteral("its bus arbiter did not start: the station has no arbiter "
                                                 "program for the macrocycle asked.");
        const QString noAnswer = QStringLiteral("its bus arbiter did not start: the board stopped answering.");
        const QString late = QStringLiteral("it did not finish its start in time (its board or its station file "
                                            "took longer than the connection waits) and was stopped.");
        const QString pciNotOpened = QStringLiteral("its PCI/PCIe board could not be opened (its driver is not "
                                                    "loaded, or another program holds the board).");
        // Each row gives the reason expected for A, then for B; the fault string chooses the fake
        // setup below.
        QTest::newRow("A's arbiter program unknown") << "ba" << QStringList{noProgram, QString()};
        QTest::newRow("A's board silent at its arbiter") << "baSilent" << QStringList{noAnswer, QString()};
        QTest::newRow("A's arbiter, B's board") << "baAndOpen" << QStringList{noProgram, pciNotOpened};
        QTest::newRow("B late") << "lateB" << QStringList{QString(), late};
    }
    void arbiterAndLateStartsAreFailedStarts()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, reasons);
        FakeBusKern& fake = FakeBusKern::instance();
        // The held board is let go however the test ends, before the bench
        // joins its runners (the guard below goes first).
        const auto letGo = [&fake] {
            {
                std::lock_guard<std::mutex> lock(fake.mutex);
                fake.heldAtReceptionDir.clear();
            }
            // notify_all is called after the lock is released, so waiters in the fake wake to find
            // heldAtReceptionDir empty.
            fake.changed.notify_all();
        };
        Bench bench;
        // Holds &fake only so that the deleter runs. It is declared after bench, so it is
        // destroyed first: letGo runs on every exit, a failed QCOMPARE included, before the
        // bench's destructor joins runner threads that a held board would keep waiting.
        const std::unique_ptr<void, std::function<void(void*)>> atEnd(&fake, [&letGo](void*) { letGo(); });
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            // Every row beginning with ba fails A's arbiter start, baSilent with 0x30100009 and
            // the others with 0x30003002; baAndOpen also makes B's board unopenable.
            if (fault.startsWith(QLatin1String("ba")))
                fake.results["start_ba 0"] = fault == QLatin1String("baSilent") ? 0x30100009u : 0x30003002u;
            if (fault == QLatin1String("baAndOpen"))
                fake.unopenable[1] = true;
            if (fault == QLatin1String("lateB"))
                fake.heldAtReceptionDir.insert(1);
        }
        if (fault == QLatin1String("lateB"))
            bench.connection.setBounds(300, Bound, 0);
        // A row with no empty reason is one where no station started.
        const bool noneStarts = !reasons.contains(QString());
        QCOMPARE(bench.connect(),
                 noneStarts ? NetworkConnection::Road::NoStationStarted : NetworkConnection::Road::Connected);
        QCOMPARE(bench.connection.isConnected(), !noneStarts);
        const QList<QPersistentModelIndex> stations{bench.design.a, bench.design.b};
        QStringList got;
        // Builds the reasons in station order by looking each station up in startFailures; a
        // station absent from the list gets an empty string.
        for (int i = 0; i < stations.size(); ++i) {
            QString reason;
            for (const NetworkConnection::StartFailure& failed : bench.connection.startFailures())
                if (failed.station == stations.at(i))
                    reason = failed.outcome.reason();
            got << reason;
        }
        QCOMPARE(got, reasons);
        // Released before the disconnect so the held runner can finish and be stopped.
        letGo();
        if (!noneStarts)
            QCOMPARE(bench.connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
        QCOMPARE(bench.connection.runnerCount(), 0);
        QCOMPARE(bench.reports, QList<QStringList>());
    }

    // A runner that does not pass its step within the bound is named; the
    // other is released; the late one starts nothing once it comes; the
    // window can disconnect.
    void stuckRunnerIsNamedAndTheOthersRun()
    {
        Bench bench;
        FakeBusKern& fake = FakeBusKern::instance();
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            fake.heldAtReceptionDir.insert(1);
        }
        // A 300 bound on the step, against B's start, which is held indefinitely.
        bench.connection.setBounds(300, Bound, 0);
        QSignalSpy stuck(&bench.connection, &NetworkConnection::stationsStuck);
        QElapsedTimer clock;
        clock.start();
        // connect returns Connected well before Bound even though B is held: the road stopped
        // waiting for B once the 300 bound ran out.
        QCOMPARE(bench.connect(), NetworkConnection::Road::Connected);
        QVERIFY(clock.elapsed() < Bound);
        QCOMPARE(stuck.count(), 1);
        QCOMPARE(stuck.at(0).at(0).toStringList(), QStringList{bench.name(bench.design.b)});
        // A runs its loop: it writes the variable it produces.
        QVERIFY(fake.waitUntil([&fake] { return fake.writes[0x0101] > 0; }, Bound));
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            // Releases B before the disconnect, so B finds the stop and ends without running its
            // loop.
            fake.heldAtReceptionDir.clear();
        }
        fake.changed.notify_all();
        QCOMPARE(bench.connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
        QCOMPARE(bench.connection.runnerCount(), 0);
        // The late runner ran no loop (wrote nothing) and let its board go.
        std::lock_guard<std::mutex> lock(fake.mutex);
        // Read under the fake's mutex, which stays held to the end of the test: there is no write
        // of 0x0102 and board 1 was closed.
        QCOMPARE(fake.writes[0x0102], 0);
        QVERIFY(std::find(fake.log.begin(), fake.log.end(), "close 1") != fake.log.end());
    }

    // While a road waits it serves events: a second request, a build and the
    // bind commands made then are refused and change nothing.
    void secondRequestDuringARoadIsRefused()
    {
        Bench bench;
        QList<NetworkConnection::Road> roads;
        QList<bool> binds;
        NetworkConnection::Build build = NetworkConnection::Build::Written;
        // The hook runs once per runner, so two single-shot timers are queued, each adding two
        // roads and two bind results: four of each once both have fired, whether during the road
        // or after it.
        QCOMPARE(bench.connection.connectNetwork(bench.dir.path(), bench.dir.path(),
                                                 [&](FipBusArbitratorDevice&) {
                                                     QTimer::singleShot(0, [&] {
                                                         roads << bench.connect()
                                                               << bench.connection.disconnectNetwork();
                                                         binds << bench.connection.unbindAll()
                                                               << bench.connection.autoBind();
                                                         // Only the last timer's build result remains; each
                                                         // timer's result must be Busy.
                                                         build = bench.connection.writeStationFiles(
                                                             bench.dir.path());
                                                     });
                                                 }),
                 NetworkConnection::Road::Connected);
        // Processes events until both timers have fired.
        QTRY_COMPARE(roads.size(), 4);
        for (NetworkConnection::Road road : roads)
            QCOMPARE(road, NetworkConnection::Road::Busy);
        QCOMPARE(binds, (QList<bool>{false, false, false, false}));
        QCOMPARE(build, NetworkConnection::Build::Busy);
        QCOMPARE(bench.connection.runnerCount(), 2);
        QCOMPARE(bench.connection.attachedStations().size(), 2);
        // Connected: the bind commands still do nothing, a second connect neither.
        QVERIFY(!bench.connection.unbindAll());
        QCOMPARE(bench.connect(), NetworkConnection::Road::Busy);
        QCOMPARE(bench.connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
    }

    // Disconnection stops every runner it made, whatever the bindings say
    // by then; the next connection uses the same threads.
    void disconnectionStopsEveryRunnerAndThreadsServeAgain()
    {
        Bench bench;
        QCOMPARE(bench.connect(), NetworkConnection::Road::Connected);
        // The connection owns the thread objects, indexed like its runners, and each runner lives
        // on its own thread.
        QThread* first = &bench.connection.thread(0);
        QCOMPARE(bench.connection.runner(0)->thread(), first);
        QCOMPARE(bench.connection.runner(1)->thread(), &bench.connection.thread(1));
        // Unbinds B during the connection by writing the unbound text into column 107;
        // boundStations now counts 1, yet the disconnect below still closes board 1.
        bench.design.model.setDataWithoutControl(cell(bench.design.b, 107), QStringLiteral("<Bind a device>"));
        QCOMPARE(bench.connection.boundStations().size(), 1);
        QCOMPARE(bench.connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
        FakeBusKern& fake = FakeBusKern::instance();
        QVERIFY(fake.firstLine("close 0") >= 0);
        QVERIFY(fake.firstLine("close 1") >= 0);
        QVERIFY(!first->isRunning());
        QCOMPARE(bench.connection.runnerCount(), 0);

        // Only A is bound now, so there is one runner, on the same thread object as runner 0 of
        // the first road.
        QCOMPARE(bench.connect(), NetworkConnection::Road::Connected);
        QCOMPARE(bench.connection.runnerCount(), 1);
        QCOMPARE(bench.connection.runner(0)->thread(), first);
        QCOMPARE(bench.connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
    }

    // Auto-bind: lowest addresses first, one free board of the design's
    // speed each, in the order of the board list.
    void autoBindTable_data()
    {
        QTest::addColumn<QList<DesignBoard>>("boards");
        // The expected texts follow the stations in creation order: addresses 5, 2, then 9.
        QTest::addColumn<QStringList>("expected");  // bindings of the stations at 5, 2 and 9
        const QString unbound = QStringLiteral("<Bind a device>");
        QTest::newRow("no board") << QList<DesignBoard>{} << QStringList{unbound, unbound, unbound};
        // Stations are served from the lowest address and boards in list order: the station at 2
        // takes USB board 3 (0x000000ab), the station at 5 takes PCIe board 0, and the station at
        // 9 finds no board left.
        QTest::newRow("two boards, three stations")
            << QList<DesignBoard>{makeBoard(2, 3, 0xAB), makeBoard(1, 0, 0x5301A)}
            << QStringList{QStringLiteral("0 - PCIe - 1 Mbits/s - 0x0005301a"), QStringLiteral("3 - USB - 1 Mbits/s - 0x000000ab"),
                           unbound};
        // In this row and the next, exactly one board can be bound, and it goes to the station at
        // 2; the other boards are never offered.
        QTest::newRow("other speed never bound")
            << QList<DesignBoard>{makeBoard(1, 0, 1, 2), makeBoard(1, 1, 2, 1, 2, 0x7901)}
            << QStringList{unbound, QStringLiteral("1 - cPCI Optical - 1 Mbits/s - 0x00000002"), unbound};
        QTest::newRow("unknown kind or speed")
            << QList<DesignBoard>{makeBoard(3, 0, 1), makeBoard(1, 1, 2, 7), makeBoard(1, 2, 3, 1, 2, 0x1234)}
            << QStringList{unbound, QStringLiteral("2 - Unknown - 1 Mbits/s - 0x00000003"), unbound};
    }
    void autoBindTable()
    {
        QFETCH(QList<DesignBoard>, boards);
        QFETCH(QStringList, expected);
        // A new model and host instead of a Bench, so that three stations at chosen addresses can
        // be built.
        FakeHost host;
        MainDTModel model(nullptr, &host);
        DesignBuilder build(model);
        const QPersistentModelIndex segment = build.segment(build.network(), 0);
        const QList<QPersistentModelIndex> stations = {build.station(segment, 5), build.station(segment, 2),
                                                       build.station(segment, 9)};
        host.boards = boards;
        QMutex mutex;
        QWaitCondition barrier;
        NetworkConnection connection(&model, &host, &mutex, &barrier);
        // autoBind returns true even when no board fits, as the no board row shows.
        QVERIFY(connection.autoBind());
        QStringList bindings;
        for (const QPersistentModelIndex& station : stations)
            bindings << cell(station, 107).data().toString();
        QCOMPARE(bindings, expected);
        // In every row, freeBoards of the same list is empty afterwards: bound boards are no
        // longer free, and boards that could not be bound are not offered either.
        QCOMPARE(connection.freeBoards(boards).isEmpty(), true);
    }

    // A bound board is not offered to another station; unbinding frees it;
    // attached and bound stations follow the binding text.
    void boundBoardIsNotFreeUntilUnbound()
    {
        Bench bench(false);
        const QList<DesignBoard> boards = bench.design.host.boards;
        // Both bench boards are free while nothing is bound.
        QCOMPARE(bench.connection.freeBoards(boards).size(), 2);
        // Binds B by writing the board's text directly into column 107.
        bench.design.model.setDataWithoutControl(cell(bench.design.b, 107),
                                                 QStringLiteral("1 - PCIe - 1 Mbits/s - 0x00000011"));
        QCOMPARE(bench.connection.freeBoards(boards).size(), 1);
        // The board left free is board 0.
        QCOMPARE(bench.connection.freeBoards(boards).first().deviceIndex, quint8(0));
        QCOMPARE(bench.connection.attachedStations(), QList<QModelIndex>{bench.design.b});
        QCOMPARE(bench.connection.boundStations(), QList<QModelIndex>{bench.design.b});
        QVERIFY(bench.connection.unbindAll());
        QCOMPARE(bench.connection.freeBoards(boards).size(), 2);
        QVERIFY(bench.connection.attachedStations().isEmpty());
        QVERIFY(bench.connection.boundStations().isEmpty());
    }

    void stationOrderReadsAddresses_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("less");
        QTest::newRow("lower") << QVariant(2) << QVariant(5) << true;
        QTest::newRow("equal") << QVariant(5) << QVariant(5) << false;
        QTest::newRow("higher") << QVariant(9) << QVariant(5) << false;
        // A non-number is never less.
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << QVariant(5) << false;
        // 257 is cut to 8 bits, 257 & 0xFF = 1, which is less than 2.
        QTest::newRow("compared on 8 bits") << QVariant(257) << QVariant(2) << true;
    }
    void stationOrderReadsAddresses()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, less);
        // Rows of two separate 14-column models: the address sits in column 13, while the function
        // is given column 0 of each row, so it reads the address from the row, across models.
        QStandardItemModel model(1, 14);
        model.setData(model.index(0, 13), a);
        QStandardItemModel other(1, 14);
        other.setData(other.index(0, 13), b);
        QCOMPARE(NetworkConnection::stationLessThan(model.index(0, 0), other.index(0, 0)), less);
    }

    // The build command: asks before deleting every ".xml" file of the
    // directory; No keeps them all; no station writes nothing.
    void stationFileBuildTable()
    {
        Bench bench(false);
        // An unrelated .xml file that the build may delete only when allowed.
        const QString old = bench.dir.path() + QStringLiteral("/other.xml");
        QVERIFY(QFile(old).open(QIODevice::WriteOnly));
        QStringList asked;
        // Records the directory it is asked about, then refuses.
        const auto no = [&asked](const QString& directory) { asked << directory; return false; };
        QCOMPARE(bench.connection.writeStationFiles(bench.dir.path(), no), NetworkConnection::Build::Declined);
        QCOMPARE(asked, QStringList{bench.dir.path()});
        QVERIFY(QFile::exists(old));
        QVERIFY(!QFile::exists(bench.dir.path() + QStringLiteral("/Station1.xml")));

        const auto yes = [](const QString&) { return true; };
        QCOMPARE(bench.connection.writeStationFiles(bench.dir.path(), yes), NetworkConnection::Build::Written);
        QVERIFY(!QFile::exists(old));
        QVERIFY(QFile::exists(bench.dir.path() + QStringLiteral("/Station2.xml")));

        QTemporaryDir empty;
        asked.clear();
        // A directory with no .xml file has nothing to delete, so the build writes without asking.
        QCOMPARE(bench.connection.writeStationFiles(empty.path(), no), NetworkConnection::Build::Written);
        QVERIFY(asked.isEmpty());

        FakeHost host;
        MainDTModel model(nullptr, &host);
        DesignBuilder(model).network();
        QMutex mutex;
        QWaitCondition barrier;
        NetworkConnection none(&model, &host, &mutex, &barrier);
        // A model with a network and no station gives NoStation even when deletion is allowed.
        QCOMPARE(none.writeStationFiles(empty.path(), yes), NetworkConnection::Build::NoStation);
    }
};

// Runs every slot of the test object under the application object that QTEST_MAIN creates.
QTEST_MAIN(TestNetworkConnection)
#include "tst_networkconnection.moc"
