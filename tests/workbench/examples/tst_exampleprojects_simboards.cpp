// The two-station example project bound to two simulated boards of one bus
// and run by the station runners through the network core: the tank level
// written on sta0 reaches sta1's consumed copy.
#include "designfixture.h"
#include "fipbusarbitratordevice.h"
#include "simstationfiles.h"
#include "stationrunnergroup.h"
#include "tovrenfile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <QtTest>

namespace {
// Timeout in milliseconds for QTRY_COMPARE_WITH_TIMEOUT. The comparison is retried while events
// are processed, until it matches or this much time has passed.
constexpr int Bound = 30000;
}

class TestExampleOnSimBoards : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the test function, so the design resources and the device meta types are
    // set up before any model or runner exists.
    void initTestCase()
    {
        initDesignTestResources();
        FipBusArbitratorDevice::registerMetaTypes();
    }

    void twoStationsRunOnSimulatedBoards()
    {
        QTemporaryDir dir;
        // The returned board indexes are written into column 73 of the stations in the loop below,
        // one per station, so there must be exactly two.
        const QList<quint8> indexes = SimStationFiles::useSimulatedBoards(dir.path(), 2, "example");
        QCOMPARE(indexes.size(), 2);

        FakeHost host;
        MainDTModel model(nullptr, &host);
        TovrenFile project(&model);
        QVERIFY(project.load(QDir(QStringLiteral(FERROSCOPE_EXAMPLES_DIR)).filePath(QStringLiteral("2sta_worldfip_1M.tovren"))));
        // The loop below points each station at dir/StationN.xml, where N is read from the
        // station's column 13. Those files are generated here.
        QVERIFY(model.generateStationXML(dir.path()));
        const QList<QModelIndex> stations = model.getStationIndexes();
        QCOMPARE(stations.size(), 2);
        // Persistent indexes stay valid if the model's rows change while the runners work.
        QList<QPersistentModelIndex> running;
        for (int i = 0; i < 2; ++i) {
            const QModelIndex station = stations.at(i);
            model.setDataWithoutControl(cell(station, 72), QStringLiteral("PCIe"));
            model.setDataWithoutControl(cell(station, 73), indexes.at(i));
            model.setDataWithoutControl(cell(station, 67), model.hasArbiter(station));
            const QString file = QStringLiteral("Station%1.xml").arg(cell(station, 13).data().toUInt());
            model.setDataWithoutControl(cell(station, 79), dir.filePath(file));
            running << QPersistentModelIndex(station);
        }
        // value(0) gives an invalid index when no variable matches, so the isValid check below
        // fails the test instead of using an empty index.
        const QModelIndex levelOut = model.getVariableIndexes(0x0100, MainDTModel::OutputVariable).value(0);
        const QModelIndex levelIn = model.getVariableIndexes(0x0100, MainDTModel::InputVariable).value(0);
        QVERIFY(levelOut.isValid() && levelIn.isValid());

        // Declared before the group so that they are destroyed after it.
        QMutex mutex;
        QWaitCondition barrier;
        QStringList reports;
        StationRunnerGroup group(&model, &mutex, &barrier);
        // The callback runs for each runner and appends every reportMessage as "title: text" to
        // reports. This object is the connection's context.
        group.start({running.at(0), running.at(1)}, dir.filePath(QStringLiteral("received")),
                    [this, &reports](FipBusArbitratorDevice& runner) {
                        connect(&runner, &FipBusArbitratorDevice::reportMessage, this,
                                [&reports](const QString& title, const QString& text) { reports << title + ": " + text; });
                    });
        model.setData(cell(levelOut, 95), QStringLiteral("2A 01 "));
        QTRY_COMPARE_WITH_TIMEOUT(cell(levelIn, 95).data().toString(), QStringLiteral("2A 01 "), Bound);
        group.stop();
        // Any report fails the test, and the joined messages become the failure text.
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
    }
};

QTEST_MAIN(TestExampleOnSimBoards)
#include "tst_exampleprojects_simboards.moc"
