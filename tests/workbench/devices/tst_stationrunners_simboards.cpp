// Two station runners on two simulated boards of one bus, through the real
// network core: the values each station produces reach the other, the design
// model's live columns show them, and the stop releases both boards.
#include "designfixture.h"
#include "fipbusarbitratordevice.h"
#include "simstationfiles.h"
#include "stationrunnergroup.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <QtTest>

namespace {

// The wait, in milliseconds, that each QTRY_COMPARE_WITH_TIMEOUT below allows for a value to cross
// the simulated bus between the two stations.
constexpr int Bound = 30000;

// The station files: A holds the bus arbiter and produces 0x0101; B
// produces 0x0102; each consumes the other's; B also consumes 0x0103, which
// nobody produces.
const QString kStationA = QStringLiteral(QUENDRIX_TEST_DATA_DIR "/workbench/devices/data/runners_station_a.xml");
const QString kStationB = QStringLiteral(QUENDRIX_TEST_DATA_DIR "/workbench/devices/data/runners_station_b.xml");

}  // namespace

class TestStationRunnersOnSimBoards : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The simulated boards' indexes, in the order the stations are bound: the first goes to A, the
    // second to B.
    QList<quint8> m_indexes;

private slots:
    void initTestCase()
    {
        initDesignTestResources();
        FipBusArbitratorDevice::registerMetaTypes();
        // The temporary directory holds both simulated boards' files, so it must live as long as
        // the test object. The count check stops the run before m_indexes.at(1) is read from a
        // short list.
        m_indexes = SimStationFiles::useSimulatedBoards(m_dir.path(), 2, "runners");
        QCOMPARE(m_indexes.size(), 2);
    }

    void twoStationsExchangeAndRelease()
    {
        FakeHost host;
        MainDTModel model(nullptr, &host);
        DesignBuilder build(model);
        const QPersistentModelIndex segment = build.segment(build.network(), 0);
        const QPersistentModelIndex a = build.station(segment, 1);
        build.arbiter(a, 0);
        const QPersistentModelIndex levelOut = build.outputVariable(a, QStringLiteral("0x0101"));
        const QPersistentModelIndex answerIn = build.inputVariable(a, QStringLiteral("0x0102"));
        const QPersistentModelIndex b = build.station(segment, 2);
        const QPersistentModelIndex levelIn = build.inputVariable(b, QStringLiteral("0x0101"));
        const QPersistentModelIndex answerOut = build.outputVariable(b, QStringLiteral("0x0102"));
        const QPersistentModelIndex orphanIn = build.inputVariable(b, QStringLiteral("0x0103"));
        model.setDataWithoutControl(cell(levelOut, 34), 2);
        const QList<QPair<QModelIndex, QString>> bindings = {{a, kStationA}, {b, kStationB}};
        // Binds each station to its board through the live columns: type 72, index 73, and station
        // file 79. The flag in column 67 is set for A alone.
        for (int i = 0; i < 2; ++i) {
            const QModelIndex station = bindings.at(i).first;
            model.setDataWithoutControl(cell(station, 72), QStringLiteral("PCIe"));
            model.setDataWithoutControl(cell(station, 73), m_indexes.at(i));
            model.setDataWithoutControl(cell(station, 67), i == 0);
            model.setDataWithoutControl(cell(station, 79), bindings.at(i).second);
        }

        QMutex mutex;
        QWaitCondition barrier;
        QList<QStringList> reports;
        StationRunnerGroup group(&model, &mutex, &barrier);
        // Every runner's reportMessage is collected here, so any report raised while the stations
        // run makes the check after the stop fail and print the first title and text.
        group.start({a, b}, m_dir.path() + QStringLiteral("/received"), [this, &reports](FipBusArbitratorDevice& r) {
            connect(&r, &FipBusArbitratorDevice::reportMessage, this,
                    [&reports](const QString& title, const QString& text) { reports << QStringList{title, text}; });
        });

        // The values are written as spaced hex bytes into the producers' column 95. Each must
        // appear unchanged in the matching consumer's column 95 on the other station.
        model.setData(cell(levelOut, 95), QStringLiteral("12 34 "));
        model.setData(cell(answerOut, 95), QStringLiteral("AB "));
        QTRY_COMPARE_WITH_TIMEOUT(cell(levelIn, 95).data().toString(), QStringLiteral("12 34 "), Bound);
        QTRY_COMPARE_WITH_TIMEOUT(cell(answerIn, 95).data().toString(), QStringLiteral("AB "), Bound);
        QCOMPARE(cell(levelIn, 96).data().toString(), QStringLiteral("0x00000000"));
        // Nobody produces 0x0103, so its status column takes a code other than levelIn's zero and
        // its value stays empty.
        QTRY_COMPARE_WITH_TIMEOUT(cell(orphanIn, 96).data().toString(), QStringLiteral("0x60000000"), Bound);
        QCOMPARE(cell(orphanIn, 95).data().toString(), QString());
        // A's arbiter runs and its channel shows active.
        QTRY_COMPARE_WITH_TIMEOUT(cell(a, 80).data(), QVariant(true), Bound);

        // After the stop, columns 80 to 85 of both stations must read false and the received value
        // must be cleared.
        group.stop();
        QVERIFY2(reports.isEmpty(), qPrintable(reports.isEmpty() ? QString() : reports.first().join(": ")));
        for (const QModelIndex& station : {QModelIndex(a), QModelIndex(b)})
            for (int column = 80; column <= 85; ++column)
                QCOMPARE(cell(station, column).data(), QVariant(false));
        QCOMPARE(cell(levelIn, 95).data(), QVariant());
        // Both boards are free again.
        for (quint8 index : m_indexes) {
            // The error starts nonzero, so an open that never writes it cannot pass. A clean open
            // and close of each index proves the runners released both boards.
            QDX_ERROR_CODE error = 1;
            buskern_device_handle handle = buskern_device_open(1, index, &error);
            QCOMPARE(error, 0u);
            QCOMPARE(buskern_device_close(handle), 0u);
        }
    }
};

QTEST_MAIN(TestStationRunnersOnSimBoards)
#include "tst_stationrunners_simboards.moc"
