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

constexpr int Bound = 30000;

// A holds the bus arbiter and produces 0x0101; B produces 0x0102; each
// consumes the other's.
const char StationA[] = R"(<?xml version="1.0" encoding="utf-8"?>
<StationConfiguration version="1.1">
 <SubscriberName>A</SubscriberName><SubscriberNumber>1</SubscriberNumber>
 <Speed>1</Speed><TSlot>0</TSlot><Silence>30</Silence><TurnAround>45</TurnAround>
 <FrameType>WorldFIP</FrameType>
 <BusArbiter enabled="true">
  <BAMaxSubscriberNumber>0x20</BAMaxSubscriberNumber><BAPriority>0</BAPriority>
  <BAMaxPriority>0</BAMaxPriority><BAOptimization>OPTIMIZATION_0</BAOptimization>
  <BAScanTable number="1">
   <SEND_ID_DAT>0x0101</SEND_ID_DAT><SEND_ID_DAT>0x0102</SEND_ID_DAT>
   <WAIT_TIME>10000</WAIT_TIME><NEXT_MACRO/>
  </BAScanTable>
 </BusArbiter>
 <Variables>
  <Variable><Name>Level</Name><ID>0x0101</ID><PDU>0x40</PDU><Length>2</Length><Type>0</Type></Variable>
  <Variable><Name>Answer</Name><ID>0x0102</ID><PDU>0x40</PDU><Length>1</Length><Type>1</Type></Variable>
 </Variables>
</StationConfiguration>
)";

const char StationB[] = R"(<?xml version="1.0" encoding="utf-8"?>
<StationConfiguration version="1.1">
 <SubscriberName>B</SubscriberName><SubscriberNumber>2</SubscriberNumber>
 <Speed>1</Speed><TSlot>0</TSlot><Silence>30</Silence><TurnAround>45</TurnAround>
 <FrameType>WorldFIP</FrameType>
 <BusArbiter enabled="false"/>
 <Variables>
  <Variable><Name>Level</Name><ID>0x0101</ID><PDU>0x40</PDU><Length>2</Length><Type>1</Type></Variable>
  <Variable><Name>Answer</Name><ID>0x0102</ID><PDU>0x40</PDU><Length>1</Length><Type>0</Type></Variable>
 </Variables>
</StationConfiguration>
)";

QString writeFile(const QString& path, const char* text)
{
    return SimStationFiles::writeFile(path, text) ? path : QString();
}

}  // namespace

class TestStationRunnersOnSimBoards : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<quint8> m_indexes;

private slots:
    void initTestCase()
    {
        initDesignTestResources();
        FipBusArbitratorDevice::registerMetaTypes();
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
        model.setDataWithoutControl(cell(levelOut, 34), 2);
        const QString pathA = writeFile(m_dir.path() + QStringLiteral("/Station1.xml"), StationA);
        const QString pathB = writeFile(m_dir.path() + QStringLiteral("/Station2.xml"), StationB);
        const QList<QPair<QModelIndex, QString>> bindings = {{a, pathA}, {b, pathB}};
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
        group.start({a, b}, m_dir.path() + QStringLiteral("/received"), [this, &reports](FipBusArbitratorDevice& r) {
            connect(&r, &FipBusArbitratorDevice::reportMessage, this,
                    [&reports](const QString& title, const QString& text) { reports << QStringList{title, text}; });
        });

        model.setData(cell(levelOut, 95), QStringLiteral("12 34 "));
        model.setData(cell(answerOut, 95), QStringLiteral("AB "));
        QTRY_COMPARE_WITH_TIMEOUT(cell(levelIn, 95).data().toString(), QStringLiteral("12 34 "), Bound);
        QTRY_COMPARE_WITH_TIMEOUT(cell(answerIn, 95).data().toString(), QStringLiteral("AB "), Bound);
        QCOMPARE(cell(levelIn, 96).data().toString(), QStringLiteral("0x00000000"));
        // A's arbiter runs and its channel shows active.
        QTRY_COMPARE_WITH_TIMEOUT(cell(a, 80).data(), QVariant(true), Bound);

        group.stop();
        QVERIFY2(reports.isEmpty(), qPrintable(reports.isEmpty() ? QString() : reports.first().join(": ")));
        for (const QModelIndex& station : {QModelIndex(a), QModelIndex(b)})
            for (int column = 80; column <= 85; ++column)
                QCOMPARE(cell(station, column).data(), QVariant(false));
        QCOMPARE(cell(levelIn, 95).data(), QVariant());
        // Both boards are free again.
        for (quint8 index : m_indexes) {
            QDX_ERROR_CODE error = 1;
            buskern_device_handle handle = buskern_device_open(1, index, &error);
            QCOMPARE(error, 0u);
            QCOMPARE(buskern_device_close(handle), 0u);
        }
    }
};

QTEST_MAIN(TestStationRunnersOnSimBoards)
#include "tst_stationrunners_simboards.moc"
