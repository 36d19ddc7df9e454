// The connection road on simulated boards through the network core: a design
// of two stations is bound automatically, connected, B follows the value A
// produces, and the disconnection releases both boards. Once with two boards
// simulated in this process, once with two boards that simboard serves over
// TCP from another process.
#include "SimboardProcess.h"
#include "fipbusarbitratordevice.h"
#include "networkconnection.h"
#include "qdxdevicesdetection.h"
#include "twostationdesign.h"

#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <QtTest>

#include <memory>

namespace {

// Milliseconds allowed to each QTRY wait below, for the bus to carry a value or a channel to come
// up.
constexpr int Bound = 30000;

// Returns an empty list when the bus kernel's device listing fails (nonzero status); otherwise
// pairs each listed device with LED colour 0. The count is a quint8, so at most 255 devices fit
// the array.
QList<FIP_ARBITERCONF> listBoards()
{
    FIP_DEVICECONF devices[255] = {};
    quint8 count = 0;
    if (buskern_get_devices_list(devices, &count) != 0)
        return {};
    QList<FIP_ARBITERCONF> boards;
    for (int i = 0; i < count; ++i)
        boards.append({devices[i], LED_RGB_COLOR(0)});
    return boards;
}

}  // namespace

class TestNetworkConnectionOnSimBoards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initDesignTestResources();
        FipBusArbitratorDevice::registerMetaTypes();
    }

    // The same road runs twice: false writes two in-process sim board lines, true serves the
    // boards from a separate simboard process over TCP.
    void bindConnectFollowRelease_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("sim boards") << false;
        QTest::newRow("tcp boards of simboard") << true;
    }
    void bindConnectFollowRelease()
    {
        QFETCH(bool, tcp);
        QTemporaryDir dir;
        testsupport::SimboardProcess simboard;
        // Both default boards share bus "conn" at speed 1, so a frame sent by one reaches the
        // other; with tcp these lines are replaced by the running simboard's own.
        QByteArray lines = "sim serial=connA speed=1 bus=conn\nsim serial=connB speed=1 bus=conn\n";
        if (tcp) {
            QVERIFY(simboard.start());
            lines = QByteArray::fromStdString(simboard.boardLines());
        }
        const QString boardFile = dir.path() + QStringLiteral("/boards");
        QFile file(boardFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();
        // The board file is named through QDX_BOARDS before listBoards runs, and the test expects
        // that listing to show exactly these two boards.
        qputenv("QDX_BOARDS", boardFile.toLocal8Bit());

        TwoStationDesign design(dir.path());
        const QList<FIP_ARBITERCONF> boards = listBoards();
        QCOMPARE(boards.size(), 2);
        for (const FIP_ARBITERCONF& board : boards)
            design.host.boards << NetworkConnection::designBoard(board);

        QMutex mutex;
        QWaitCondition barrier;
        NetworkConnection connection(&design.model, &design.host, &mutex, &barrier);
        // Auto-Bind must attach station a first, then b, and bind both.
        QVERIFY(connection.autoBind());
        QCOMPARE(connection.attachedStations(), (QList<QModelIndex>{design.a, design.b}));
        QCOMPARE(connection.boundStations().size(), 2);
        QList<QStringList> reports;
        // Every runner's reportMessage is collected into reports, so any message a runner reports
        // during the run fails the check after disconnection.
        QCOMPARE(connection.connectNetwork(dir.path(), dir.path() + QStringLiteral("/received"),
                                           [&reports](FipBusArbitratorDevice& runner) {
                                               QObject::connect(&runner, &FipBusArbitratorDevice::reportMessage,
                                                                [&reports](const QString& t, const QString& x) {
                                                                    reports << QStringList{t, x};
                                                                });
                                           }),
                 NetworkConnection::Road::Connected);
        QCOMPARE(connection.runnerCount(), 2);
        QVERIFY(connection.runner(0)->isDeviceCoStepPassed());
        QVERIFY(connection.runner(1)->isDeviceCoStepPassed());

        // Writing "12 34 " into column 95 of A's levelOut must make the same text appear in column
        // 95 of B's levelIn within Bound.
        design.model.setData(cell(design.levelOut, 95), QStringLiteral("12 34 "));
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.levelIn, 95).toString(), QStringLiteral("12 34 "), Bound);
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.a, 80), QVariant(true), Bound);
        // A healthy simulated bus has both channels: each station shows both
        // active (80, 81), without transmit (82, 83) or watchdog (84, 85) error.
        const QList<QVariant> healthyChannels{true, true, false, false, false, false};
        // Column 81 is awaited first because it comes up last; then columns 80 to 85 are compared
        // at index column - 80, e.g. column 82 reads index 2, false.
        for (const QModelIndex& station : {QModelIndex(design.a), QModelIndex(design.b)}) {
            QTRY_COMPARE_WITH_TIMEOUT(design.at(station, 81), QVariant(true), Bound);
            for (int column = 80; column <= 85; ++column)
                QCOMPARE(design.at(station, column), healthyChannels.at(column - 80));
        }

        QCOMPARE(connection.disconnectNetwork(), NetworkConnection::Road::Disconnected);
        // On failure the message shows the first report as "type: text".
        QVERIFY2(reports.isEmpty(), qPrintable(reports.isEmpty() ? QString() : reports.first().join(": ")));
        QCOMPARE(connection.runnerCount(), 0);
        // Both boards are free again.
        for (const FIP_ARBITERCONF& board : boards) {
            // Preset to 1, so an open that never writes the error still fails the comparison with
            // 0.
            QDX_ERROR_CODE error = 1;
            buskern_device_handle handle =
                buskern_device_open(board.device.device_type, board.device.device_index, &error);
            QCOMPARE(error, 0u);
            QCOMPARE(buskern_device_close(handle), 0u);
        }
    }

    // A board served over TCP stops and comes back on its port: the
    // detection lists it again, described, and Auto-Bind binds it.
    void aBoardThatComesBackIsBoundAgain()
    {
        // QSignalSpy must be able to store the devicesListUpdated argument, a
        // QList<FIP_ARBITERCONF>.
        qRegisterMetaType<QList<FIP_ARBITERCONF>>("QList<FIP_ARBITERCONF>");
        QTemporaryDir dir;
        testsupport::SimboardProcess simboard;
        QVERIFY(simboard.start(1));
        // Kept so the second simboard process can serve its board on the same port.
        const uint16_t port = simboard.ports[0];
        const QString boardFile = dir.path() + QStringLiteral("/boards");
        QFile file(boardFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(simboard.boardLines(1)));
        file.close();
        qputenv("QDX_BOARDS", boardFile.toLocal8Bit());

        QMutex mutex;
        QdxDevicesDetection detection(&mutex);
        QSignalSpy lists(&detection, &QdxDevicesDetection::devicesListUpdated);
        // Reads the first argument of the latest devicesListUpdated emission.
        const auto lastList = [&lists] { return lists.last().at(0).value<QList<FIP_ARBITERCONF>>(); };
        // Each onUpdate is expected to emit exactly one list, so the spy's count goes 1, 2, 3.
        detection.onUpdate();
        QCOMPARE(lists.count(), 1);
        QCOMPARE(lastList().size(), 1);
        QCOMPARE(lastList().at(0).device.fip_speed, 1u);

        TwoStationDesign design(dir.path());
        QWaitCondition barrier;
        NetworkConnection connection(&design.model, &design.host, &mutex, &barrier);
        // Rebuilds host.boards from the latest list every time, so a board that lost its
        // description is offered as it now stands; returns the count bound, or -1 when autoBind
        // fails.
        const auto autoBind = [&] {
            design.host.boards.clear();
            for (const FIP_ARBITERCONF& board : lastList())
                design.host.boards << NetworkConnection::designBoard(board);
            int bound = -1;
            return connection.autoBind(&bound) ? bound : -1;
        };

        // Gone: listed still, without its description, so nothing binds.
        simboard.stop();
        detection.onUpdate();
        QCOMPARE(lists.count(), 2);
        QCOMPARE(lastList().size(), 1);
        QCOMPARE(lastList().at(0).device.product_number, 0u);
        // Auto-Bind still succeeds, with zero boards bound, when the only board has product number
        // 0.
        QCOMPARE(autoBind(), 0);

        testsupport::SimboardProcess again;
        // The board is served again on the port the stopped process used, so the detection finds
        // it where it was.
        QVERIFY(again.start(1, 1, {port}));
        detection.onUpdate();
        QCOMPARE(lists.count(), 3);
        QCOMPARE(lastList().at(0).device.fip_speed, 1u);
        QCOMPARE(autoBind(), 1);
        // The single board binds only to station a.
        QCOMPARE(connection.attachedStations(), QList<QModelIndex>{design.a});
    }
};

QTEST_MAIN(TestNetworkConnectionOnSimBoards)
#include "tst_networkconnection_simboards.moc"
