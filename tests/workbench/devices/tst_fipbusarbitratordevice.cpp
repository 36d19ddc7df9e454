/*
 * Runs the bus-arbiter station runners against FakeBusKern, which records every board call in a
 * log, and checks that log and the cells the runners write into the design model. Each test builds
 * a two-station Design and sets up the fake: medium status, consumed values, failing results or
 * queued read events. It then starts runners through StationRunnerGroup or on a hand-made QThread,
 * all sharing one QMutex and QWaitCondition as the start barrier. Finally it waits on log lines,
 * poll counts or model cells, with Bound as the timeout. init resets the fake before each test, so
 * no state carries from one test to the next.
 */
#include "designfixture.h"
#include "fakebuskern.h"
#include "fipbusarbitratordevice.h"
#include "stationrunnergroup.h"

#include <QMessageBox>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

namespace {

// Timeout in milliseconds for the QTRY_*_WITH_TIMEOUT waits and for thread joins; the same number
// is passed to the fake's waitUntil.
constexpr int Bound = 30000;

// A design of two stations on one segment: station 1 holds a bus arbiter and
// produces 0x0100; station 2 consumes it and produces 0x0200 (the texts of
// the two identifiers as given).
struct Design {
    // Declared before model, so it is constructed first and destroyed after the model that is
    // given its address.
    FakeHost host;
    MainDTModel model{nullptr, &host};
    // Persistent indexes stay valid while the builder inserts later rows; produced1 and consumed2
    // get the same identifier text, so station 2 consumes what station 1 produces.
    QPersistentModelIndex station1, station2, produced1, consumed2, produced2;

    // The identifier texts are parameters so a test can give them in decimal, as
    // identifiersReadDecimalFirst does with 256 and 512.
    explicit Design(const QString& first = QStringLiteral("0x0100"), const QString& second = QStringLiteral("0x0200"))
    {
        DesignBuilder build(model);
        const QPersistentModelIndex network = build.network();
        const QPersistentModelIndex segment = build.segment(network, 1);
        station1 = build.station(segment, 1);
        // Only station 1 gets an arbiter, which is why the tests expect start_ba only on board 0.
        build.arbiter(station1, 1);
        produced1 = build.outputVariable(station1, first);
        station2 = build.station(segment, 2);
        consumed2 = build.inputVariable(station2, first);
        produced2 = build.outputVariable(station2, second);
        // Both stations are bound to USB boards: station 1 to index 0 with the arbiter flag,
        // station 2 to index 1, so board numbers in the log are 0 and 1.
        bind(station1, QStringLiteral("USB"), 0, true);
        bind(station2, QStringLiteral("USB"), 1, false);
    }
    // Writes through setDataWithoutControl into the station row: cell 72 takes the kind, 73 the
    // board index, 67 the arbiter flag and 79 a station file path built from the index; index 1
    // gives /tmp/Station1.xml.
    void bind(const QModelIndex& station, const QString& kind, int index, bool arbiter)
    {
        model.setDataWithoutControl(cell(station, 72), kind);
        model.setDataWithoutControl(cell(station, 73), index);
        model.setDataWithoutControl(cell(station, 67), arbiter);
        model.setDataWithoutControl(cell(station, 79), QStringLiteral("/tmp/Station%1.xml").arg(index));
    }
    // Shorthand for cell(item, column).data(); the tests read every runner result through it.
    QVariant at(const QModelIndex& item, int column) { return cell(item, column).data(); }
};

// Whole lines are compared, not prefixes, and only first occurrences count; the result is true
// only when both lines exist. With log {"b","a","b"}, before(log, "a", "b") is false, because "b"
// is first found at position 0 and "a" at 1.
bool before(const std::vector<std::string>& log, const std::string& first, const std::string& second)
{
    int a = -1, b = -1;
    for (int i = 0; i < int(log.size()); ++i) {
        if (a < 0 && log[i] == first)
            a = i;
        if (b < 0 && log[i] == second)
            b = i;
    }
    return a >= 0 && b >= 0 && a < b;
}

// Counts lines that begin with prefix; compare clamps a length past the end of a line, so shorter
// lines simply fail to match. For example, count(log, "start_ba") counts the line "start_ba 0 1".
int count(const std::vector<std::string>& log, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : log)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Position of the last line beginning with prefix, or -1 when none does, so a line that is absent
// compares below any line that is found.
int lastIndex(const std::vector<std::string>& log, const std::string& prefix)
{
    int last = -1;
    for (int i = 0; i < int(log.size()); ++i)
        if (log[i].compare(0, prefix.size(), prefix) == 0)
            last = i;
    return last;
}

// Reads a board's poll counter under the fake's mutex because runner threads update it. Tests take
// this value as a baseline and wait for it to rise by more than two, which shows that several more
// loop iterations ran.
int pollsOf(uint8_t board)
{
    FakeBusKern& fake = FakeBusKern::instance();
    std::lock_guard<std::mutex> lock(fake.mutex);
    return fake.polls[board];
}

// Waits up to bound for a log line beginning with prefix; a short bound such as 200 turns the call
// into a check that the line did not appear within that time.
bool logged(const std::string& prefix, int bound = Bound)
{
    FakeBusKern& fake = FakeBusKern::instance();
    return fake.waitUntil(
        [&]() {
            for (const std::string& line : fake.log)
                if (line.compare(0, prefix.size(), prefix) == 0)
                    return true;
            return false;
        },
        bound);
}

}  // namespace

// Each private slot is one test; QTEST_MAIN runs initTestCase once and init before every slot.
class TestFipBusArbitratorDevice : public QObject
{
    Q_OBJECT

    QString m_reception;
    // Removed together with the test object; its received subdirectory is the reception path that
    // every runner of every test is given.
    QTemporaryDir m_dir;

    // Starts the runners with their end reports received on this thread, as
    // the main window receives them.
    void startReporting(StationRunnerGroup& group, const QList<QModelIndex>& stations, QList<QStringList>& reports)
    {
        // Connects with this as the context object, so the lambda runs on the test's thread,
        // queued when the signal is emitted elsewhere. Reports therefore arrive only while this
        // thread processes events, as the QTRY waits do, and reports must outlive the group.
        group.start(stations, m_reception, [this, &reports](FipBusArbitratorDevice& runner) {
            connect(&runner, &FipBusArbitratorDevice::reportMessage, this,
                    [&reports](const QString& title, const QString& text) { reports << QStringList{title, text}; });
        });
    }

private slots:
    void initTestCase()
    {
        initDesignTestResources();
        FipBusArbitratorDevice::registerMetaTypes();
        // Only the path is formed here, and it is shared by all runners.
        m_reception = m_dir.path() + QStringLiteral("/received");
    }
    void init() { FakeBusKern::instance().reset(); }

    // Every station is opened, loaded and started before any arbiter starts;
    // the stop releases arbiter, network and board in that order; the
    // channel columns end false; every model write happens on its thread.
    void startsTogetherAndReleasesInOrder()
    {
        Design design;
        FakeBusKern& fake = FakeBusKern::instance();
        fake.medium[0].FIELDUAL_Status = 0x03;
        fake.medium[1].FIELDUAL_Status = 0x03;
        QSet<QThread*> writers;
        // DirectConnection makes the lambda run in whichever thread emits dataChanged, so writers
        // collects the thread of every model write; the last check requires that set to be the
        // test's thread alone.
        connect(&design.model, &QAbstractItemModel::dataChanged, this,
                [&writers]() { writers.insert(QThread::currentThread()); }, Qt::DirectConnection);
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        // Both stations start together and share one mutex and one wait condition, which form the
        // barrier.
        group.start({design.station1, design.station2}, m_reception);

        // Three waits come before the stop: start_ba 0 1 is logged, both boards are polled more
        // than once, and column 80 of station 1 turns true. Stopping earlier would test a run that
        // never reached its loop.
        QVERIFY(logged("start_ba 0 1"));
        QVERIFY(fake.waitUntil([&]() { return fake.polls[0] > 1 && fake.polls[1] > 1; }));
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.station1, 80).toBool(), true, Bound);
        group.stop();

        const std::vector<std::string> log = fake.logCopy();
        // s is the station's board index. For station 2 the lines checked are open 2 1, init 1 0
        // /tmp/Station1.xml, start_network 1 and close 1; the 2 after open is the USB device type.
        for (const char* station : {"0", "1"}) {
            const std::string s(station);
            QVERIFY(before(log, "open 2 " + s, "init " + s + " 0 /tmp/Station" + s + ".xml"));
            QVERIFY(before(log, "init " + s + " 0 /tmp/Station" + s + ".xml", "start_network " + s));
            QVERIFY(before(log, "start_network " + s, "start_ba 0 1"));
            QVERIFY(before(log, "stop_network " + s, "close " + s));
        }
        // Only board 0 carries an arbiter, so only its arbiter stop is ordered against a network
        // stop.
        QVERIFY(before(log, "stop_ba 0", "stop_network 0"));
        // Only the station that holds an arbiter starts and stops one.
        QCOMPARE(count(log, "start_ba"), 1);
        QCOMPARE(count(log, "stop_ba"), 1);
        // After the stop, columns 80 to 85 of both stations must read false.
        for (int column = 80; column <= 85; ++column) {
            QCOMPARE(design.at(design.station1, column), QVariant(false));
            QCOMPARE(design.at(design.station2, column), QVariant(false));
        }
        QCOMPARE(writers, QSet<QThread*>{QThread::currentThread()});
    }

    // The barrier holds against a wake that is not a release and passes a
    // release given the moment the runner shows it has passed its step.
    void barrierCountsReleases()
    {
        // Ten rounds, each with a reset fake, a new design and a new thread, repeat a release that
        // depends on timing.
        for (int round = 0; round < 10; ++round) {
            FakeBusKern::instance().reset();
            Design design;
            QMutex mutex;
            QWaitCondition barrier;
            // A bare runner rather than a group, so the test alone decides when the barrier is
            // woken; it is deleted by hand once its thread has ended.
            auto* runner = new FipBusArbitratorDevice(&design.model, design.station1, m_reception, &mutex, &barrier);
            QThread thread;
            runner->attachThread(thread);
            runner->moveToThread(&thread);
            // The thread starts only after the runner has been attached to it and moved onto it.
            thread.start();
            QTRY_VERIFY_WITH_TIMEOUT(runner->isDeviceCoStepPassed(), Bound);
            // Only in the first round: a plain wakeAll under the mutex, which is not a counted
            // release, must leave start_ba unlogged for a bound of 200.
            if (round == 0) {
                {
                    QMutexLocker lock(&mutex);
                    barrier.wakeAll();
                }
                QVERIFY(!logged("start_ba", 200));
            }
            // wakeAllStations, given the same mutex and condition, is the counted release; after
            // it, start_ba 0 1 must appear.
            FipBusArbitratorDevice::wakeAllStations(&mutex, &barrier);
            QVERIFY(logged("start_ba 0 1"));
            // Stop, quit the event loop, then join with a bound before delete, so the runner is
            // never deleted while its thread may still run.
            runner->stopProcessing();
            thread.quit();
            QVERIFY(thread.wait(Bound));
            delete runner;
        }
    }

    // A stop asked before the runner's thread got going (a connection undone
    // at once) is not lost: the runner starts no arbiter, polls nothing and
    // releases its board.
    void stopBeforeTheRunBeganRunsNoLoop()
    {
        Design design;
        QMutex mutex;
        QWaitCondition barrier;
        auto* runner = new FipBusArbitratorDevice(&design.model, design.station1, m_reception, &mutex, &barrier);
        QThread thread;
        runner->attachThread(thread);
        runner->moveToThread(&thread);
        // stopProcessing is called before thread.start, so the stop request exists before anything
        // runs on the thread.
        runner->stopProcessing();
        thread.start();
        // quit follows start at once, so the event loop ends immediately; a loop that ignored the
        // early stop would keep the thread alive, and wait(Bound) would return false.
        thread.quit();
        const bool finished = thread.wait(Bound);
        if (!finished) {
            // A loop that ran anyway is stopped again, so that the failure is
            // reported rather than a crash.
            runner->stopProcessing();
            thread.wait();
        }
        // Checked only after the second stop and join, so a failing run still leaves no thread
        // running when the runner is deleted.
        QVERIFY(finished);
        delete runner;
        const std::vector<std::string> log = FakeBusKern::instance().logCopy();
        // No arbiter start and no poll of board 0, yet the network stop and the close are both
        // logged, in that order.
        QCOMPARE(count(log, "start_ba"), 0);
        QCOMPARE(pollsOf(0), 0);
        QVERIFY(before(log, "stop_network 0", "close 0"));
    }

    // A board that does not open: the failure is kept for the connection
    // road, which names the station with its board; the runner tells
    // nothing itself and runs no loop.
    void openFailureIsKeptForTheRoadAndRunsNoLoop()
    {
        Design design;
        FakeBusKern& fake = FakeBusKern::instance();
        // Board 0 refuses to open.
        fake.unopenable[0] = true;
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        QList<QStringList> reports;
        // startReporting rather than a plain start, so any reportMessage would land in reports;
        // the list must stay empty.
        startReporting(group, {design.station1}, reports);
        // Asserted without waiting: the test expects the runner to have passed its step by the
        // time start returns, even though its open failed.
        QVERIFY(group.runners().at(0)->isDeviceCoStepPassed());
        const StartOutcome outcome = group.runners().at(0)->startOutcome();
        // The fake's open result for an unopenable board, compared as an unsigned value;
        // tst_networkconnection expects the same code for open failures.
        QCOMPARE(outcome.code, 0x30000002u);
        QCOMPARE(outcome.deviceType, 2);  // bound to a USB board
        QCOMPARE(outcome.fileLine, 0u);
        group.stop();
        QCOMPARE(reports, QList<QStringList>());
        // The whole log is the single open call: no init, no network start or stop, no close, and
        // no variable written.
        QCOMPARE(fake.logCopy(), std::vector<std::string>{"open 2 0"});
        QVERIFY(fake.writes.empty());
    }

    // Maps the kind text to the device type in the open line. Matching is exact, so lowercase usb
    // falls to type 3, while PCIe and cPCI Optical both give type 1.
    void deviceTypeFromTheBoardKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("open");
        QTest::newRow("PCIe") << "PCIe" << "open 1 0";
        QTest::newRow("cPCI Optical") << "cPCI Optical" << "open 1 0";
        QTest::newRow("USB") << "USB" << "open 2 0";
        QTest::newRow("other") << "usb" << "open 3 0";
    }
    void deviceTypeFromTheBoardKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, open);
        Design design;
        // Rebinds station 1 to board 0 with the row's kind; only front() is compared, which is the
        // open.
        design.bind(design.station1, kind, 0, true);
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        group.start({design.station1}, m_reception);
        group.stop();
        QCOMPARE(FakeBusKern::instance().logCopy().front(), open.toStdString());
    }

    // Identifiers held as decimal texts are the numbers they read as in the
    // design, the same as their hexadecimal texts: the produced and the
    // consumed value, the consumer's refreshment (shown because its
    // producer's is enabled), a sent message's destination, and the message
    // that a received file's end names.
    void identifiersReadDecimalFirst_data()
    {
        QTest::addColumn<QString>("first");   // 0x0100
        QTest::addColumn<QString>("second");  // 0x0200
        QTest::addColumn<QString>("third");   // 0x0300
        QTest::newRow("hexadecimal") << "0x0100" << "0x0200" << "0x0300";
        // 256, 512 and 768 are 0x100, 0x200 and 0x300, so both rows must drive the fake
        // identically.
        QTest::newRow("decimal") << "256" << "512" << "768";
    }
    void identifiersReadDecimalFirst()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, third);
        Design design(first, second);
        DesignBuilder build(design.model);
        // An outgoing message on produced1 whose last identifier is second; the send below must
        // log it as dst 200 in both rows.
        const QPersistentModelIndex sent = build.message(design.produced1, true, 1, first, 1, second);
        // An incoming message on station 2 naming third and second; the file completion queued
        // below has to find it through these identifiers read as numbers.
        const QPersistentModelIndex received = build.message(design.produced2, false, 1, third, 1, second);
        FakeBusKern& fake = FakeBusKern::instance();
        // The value's bytes are a first byte, the length 1 and then 0x2A, so the consumer's data
        // cell must read "2A ".
        fake.consumed[0x0100] = {0, {0x40, 1, 0x2A}, 0, 1};
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            // Pushed under the fake's mutex because runner threads consume inReadEvent; board 1 is
            // station 2's, and the callback gives the identifiers 0x0200 and 0x0300 as numbers.
            fake.inReadEvent[1].push_back([](buskern_device_handle handle, const FIP_CALLBACKS& block) {
                char path[] = "/tmp/in/file.bin";
                block.cb_file_completion(handle, 0, 0x0200, 1, 0x0300, 1, 0, 1.5, path, block.user_data);
            });
        }
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        group.start({design.station1, design.station2}, m_reception);

        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.consumed2, 95).toString(), QStringLiteral("2A "), Bound);
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.consumed2, 94), QVariant(true), Bound);
        // setData, the controlled write, on produced1's data cell: "07" becomes the eight-byte
        // value 7 followed by seven zeros.
        design.model.setData(cell(design.produced1, 95), QStringLiteral("07"));
        QVERIFY(fake.waitUntil([&]() { return fake.produced[0x0100] == std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0}; }));
        // Queued, so the slot runs on the runner's own thread.
        QMetaObject::invokeMethod(group.runners().at(0), "onSendMsgCmdClicked", Qt::QueuedConnection,
                                  Q_ARG(QModelIndex, QModelIndex(design.station1)), Q_ARG(QModelIndex, QModelIndex(sent)));
        QVERIFY(logged("write_msg 0"));
        const std::vector<std::string> log = fake.logCopy();
        // firstLine gives the index of the first write_msg 0 line; the destination prints as 200
        // with no prefix, and the decimal row must print the same.
        QVERIFY(log.at(size_t(fake.firstLine("write_msg 0"))).find(" dst 200 ") != std::string::npos);
        // Column 102 of the incoming message reaches 2 once the completion has been matched to it.
        QTRY_COMPARE_WITH_TIMEOUT(cell(received, 102).data().toUInt(), 2u, Bound);
        group.stop();
    }

    // Produced bytes from the data text; consumed bytes into it, the length
    // byte of the board kept to the buffer; a value never received.
    void exchangesVariables()
    {
        Design design;
        FakeBusKern& fake = FakeBusKern::instance();
        // Bytes: a first byte, the length 3, then 0A 1B FF; each data byte shows as two hex digits
        // and a space.
        fake.consumed[0x0100] = {0, {0x40, 3, 0x0A, 0x1B, 0xFF}, 0, 0};
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        group.start({design.station1, design.station2}, m_reception);
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.consumed2, 95).toString(), QStringLiteral("0A 1B FF "), Bound);
        // While values arrive, the consumer's column 96 reads 0x00000000.
        QCOMPARE(design.at(design.consumed2, 96).toString(), QStringLiteral("0x00000000"));

        // Tokens are read as hex bytes: 01 and 2 give 1 and 2, zz gives no byte, and the rest of
        // the eight-byte value stays zero.
        design.model.setData(cell(design.produced1, 95), QStringLiteral("01 2 zz"));
        QVERIFY(fake.waitUntil([&]() {
            return fake.produced[0x0100] == std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 0};
        }));

        // A length byte past the buffer shows the buffer's bytes only.
        std::vector<uint8_t> wide(131, 0x5A);
        // 131 bytes with 250 in the length position: only the 129 bytes after the first two are
        // shown, so the text is 129 × 3 = 387 characters.
        wide[1] = 250;
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            fake.consumed[0x0100] = {0, wide, 0, 0};
        }
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.consumed2, 95).toString().size(), 129 * 3, Bound);
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            // With the value removed, the consumer shows 0x60000000 in column 96 and an empty data
            // text.
            fake.consumed.erase(0x0100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.consumed2, 96).toString(), QStringLiteral("0x60000000"), Bound);
        QCOMPARE(design.at(design.consumed2, 95).toString(), QString());
        group.stop();
        // The data cells are emptied at the end.
        QCOMPARE(design.at(design.consumed2, 95), QVariant());
    }

    void failedWriteEndsTheRunWithItsReport()
    {
        Design design;
        FakeBusKern& fake = FakeBusKern::instance();
        // Every write_var on board 0 returns this code.
        fake.results["write_var 0"] = 0x30008009;
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        QList<QStringList> reports;
        startReporting(group, {design.station1}, reports);
        // The run ends by itself: close 0 is logged before the test asks for any stop.
        QVERIFY(logged("close 0"));
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, Bound);
        // The report's text is Error followed by the code, printed the way it is written here.
        QCOMPARE(reports.at(0).at(1), QStringLiteral("Error 0x30008009"));
        group.stop();
        const std::vector<std::string> log = fake.logCopy();
        // The run that ended by itself still releases the arbiter, the network and the board in
        // the same order as a requested stop.
        QVERIFY(before(log, "stop_ba 0", "stop_network 0"));
        QVERIFY(before(log, "stop_network 0", "close 0"));
    }

    // Counters keep counting over the wraps of the board's words; both
    // channels lost is reported once.
    void superviseTheMedium()
    {
        Design design;
        FakeBusKern& fake = FakeBusKern::instance();
        // Board 0 starts with a channel 1 error-free count of 10, which station 1's column 86
        // shows unchanged.
        fake.medium[0].No_Error_Channel1 = 10;
        fake.medium[0].FIELDUAL_Status = 0x03;
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        int isolations = 0;
        group.start({design.station1}, m_reception, [this, &isolations](FipBusArbitratorDevice& runner) {
            connect(&runner, &FipBusArbitratorDevice::stationIsolationEvent, this, [&isolations]() { ++isolations; });
        });
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.station1, 86).toString(), QStringLiteral("10"), Bound);
        // The test sets no temperature, yet column 106 must read 40.0 followed by the UTF-8 degree
        // sign and C.
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.station1, 106).toString(), QString::fromUtf8("40.0 \xC2\xB0""C"),
                                  Bound);
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            // The board's counter drops from 10 to 3, which is read as one wrap of a 16-bit word:
            // the shown count becomes 65536 + 3 = 65539.
            fake.medium[0].No_Error_Channel1 = 3;
        }
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.station1, 86).toString(), QStringLiteral("65539"), Bound);
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            // A second drop, to 2, adds another wrap: 2 × 65536 + 2 = 131074.
            fake.medium[0].No_Error_Channel1 = 2;
            fake.medium[0].FIELDUAL_Status = 0x01 | 0x08;  // channel 2 active but failing
        }
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.station1, 86).toString(), QStringLiteral("131074"), Bound);
        // A single failing channel raises no isolation.
        QCOMPARE(isolations, 0);
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            // All four status bits set, the state the test treats as both channels lost.
            fake.medium[0].FIELDUAL_Status = 0x01 | 0x02 | 0x04 | 0x08;
        }
        QTRY_COMPARE_WITH_TIMEOUT(isolations, 1, Bound);
        const int polls = pollsOf(0);
        // The status stays unchanged for more than two further polls, and processEvents then
        // delivers any queued signal; the count is still one, so the report is not repeated each
        // iteration.
        QVERIFY(fake.waitUntil([&]() { return fake.polls[0] > polls + 2; }));
        QCoreApplication::processEvents();
        QCOMPARE(isolations, 1);
        // While both channels are lost, column 83 of station 1 reads true.
        QCOMPARE(design.at(design.station1, 83), QVariant(true));
        group.stop();
    }

    // Arbiter commands, each carried out in the iteration after it came; a
    // stop and a start by command are followed by the end of the run; a
    // station without an arbiter drops them.
    void arbiterCommands()
    {
        Design design;
        FakeBusKern& fake = FakeBusKern::instance();
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        group.start({design.station1, design.station2}, m_reception);
        QVERIFY(logged("start_ba 0 1"));
        // runners() keeps the order of the stations given to start: index 0 is station 1 with the
        // arbiter, index 1 is station 2 without one.
        FipBusArbitratorDevice* withArbiter = group.runners().at(0);
        FipBusArbitratorDevice* without = group.runners().at(1);
        // Queues a call of the command slot by name with the target station and the command type,
        // so it runs on the runner's thread.
        auto command = [](FipBusArbitratorDevice* runner, const QModelIndex& station, int type) {
            QMetaObject::invokeMethod(runner, "onBaCmdClicked", Qt::QueuedConnection,
                                      Q_ARG(QModelIndex, station), Q_ARG(int, type));
        };
        // Waits until exactly n log lines begin with prefix; no bound is passed, so waitUntil's
        // default argument applies.
        auto logCount = [&fake](const std::string& prefix, int n) {
            return fake.waitUntil([&]() { return count(fake.log, prefix) == n; });
        };
        // Commands naming the other station are not this runner's.
        command(withArbiter, design.station2, 3);
        // Sent to the runner without an arbiter for its own station; it is dropped, so start_ba 1
        // never appears.
        command(without, design.station2, 0);
        // Colour 4 for station 2 on the runner without an arbiter; set_led 1 must never follow.
        QMetaObject::invokeMethod(without, "onRgbColorCmdChanged", Qt::QueuedConnection,
                                  Q_ARG(QModelIndex, QModelIndex(design.station2)), Q_ARG(LED_RGB_COLOR, LED_RGB_COLOR(4)));
        // Type 3 on the arbiter's own station is followed by stop_ba 0.
        command(withArbiter, design.station1, 3);
        QVERIFY(logCount("stop_ba 0", 1));
        // Two type 2 commands give change_macrocycle 0 2 and then 0 1; each is waited for before
        // the next is sent, which is what makes the order checked at the end hold.
        command(withArbiter, design.station1, 2);
        QVERIFY(logCount("change_macrocycle 0 2", 1));
        command(withArbiter, design.station1, 2);
        QVERIFY(logCount("change_macrocycle 0 1", 1));
        // Types 4 and 0, sent back to back, together lead to the second start_ba 0 1.
        command(withArbiter, design.station1, 4);
        command(withArbiter, design.station1, 0);
        QVERIFY(logCount("start_ba 0 1", 2));
        // Colour 6 gives set_led 0 6, and column 78 then shows " Yellow" with its leading space.
        QMetaObject::invokeMethod(withArbiter, "onRgbColorCmdChanged", Qt::QueuedConnection,
                                  Q_ARG(QModelIndex, QModelIndex(design.station1)), Q_ARG(LED_RGB_COLOR, LED_RGB_COLOR(6)));
        QVERIFY(logCount("set_led 0 6", 1));
        QTRY_COMPARE_WITH_TIMEOUT(design.at(design.station1, 78).toString(), QStringLiteral(" Yellow"), Bound);
        group.stop();
        const std::vector<std::string> log = fake.logCopy();
        QVERIFY(before(log, "change_macrocycle 0 2", "change_macrocycle 0 1"));
        // Started again by command: stopped again at the end, before the network.
        QCOMPARE(count(log, "stop_ba 0"), 2);
        // The last arbiter start comes before the last arbiter stop, which comes before the last
        // network stop.
        QVERIFY(lastIndex(log, "start_ba 0") < lastIndex(log, "stop_ba 0"));
        QVERIFY(lastIndex(log, "stop_ba 0") < lastIndex(log, "stop_network 0"));
        QCOMPARE(count(log, "start_ba 1"), 0);
        QCOMPARE(count(log, "stop_ba 1"), 0);
        QCOMPARE(count(log, "set_led 1"), 0);
    }

    // An abort for a message whose file is not being sent is dropped, not
    // kept for a later emission.
    void abortOfAnotherEmissionIsDropped()
    {
        Design design;
        const QPersistentModelIndex message = DesignBuilder(design.model)
                                                  .message(design.produced1, true, 1, QStringLiteral("0x0100"), 1,
                                                           QStringLiteral("0x0200"));
        // A file path in column 101 of the message, written without control before the run, for
        // the send-file command below.
        design.model.setDataWithoutControl(cell(message, 101), QStringLiteral("/tmp/file.bin"));
        FakeBusKern& fake = FakeBusKern::instance();
        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        group.start({design.station1}, m_reception);
        FipBusArbitratorDevice* runner = group.runners().at(0);
        const QModelIndex station = design.station1;
        // Queued calls to one receiver run in the order they were queued: the abort runs first,
        // while no file is being sent, then the message send.
        QMetaObject::invokeMethod(runner, "onAbortFileCmdClicked", Qt::QueuedConnection, Q_ARG(QModelIndex, station),
                                  Q_ARG(QModelIndex, QModelIndex(message)));
        QMetaObject::invokeMethod(runner, "onSendMsgCmdClicked", Qt::QueuedConnection, Q_ARG(QModelIndex, station),
                                  Q_ARG(QModelIndex, QModelIndex(message)));
        QVERIFY(logged("write_msg 0"));
        QMetaObject::invokeMethod(runner, "onSendFileCmdClicked", Qt::QueuedConnection, Q_ARG(QModelIndex, station),
                                  Q_ARG(QModelIndex, QModelIndex(message)));
        QVERIFY(logged("send_file 0"));
        // Column 96 of the message must read "-" once send_file has been logged.
        QTRY_COMPARE_WITH_TIMEOUT(cell(message, 96).data().toString(), QStringLiteral("-"), Bound);
        // A few iterations later still nothing aborted.
        const int polls = pollsOf(0);
        QVERIFY(fake.waitUntil([&]() { return fake.polls[0] > polls + 2; }));
        // firstLine returns -1 when no line begins with abort_file.
        QCOMPARE(fake.firstLine("abort_file"), -1);
        // An abort of the emission in progress goes through.
        QMetaObject::invokeMethod(runner, "onAbortFileCmdClicked", Qt::QueuedConnection, Q_ARG(QModelIndex, station),
                                  Q_ARG(QModelIndex, QModelIndex(message)));
        QVERIFY(logged("abort_file 0"));
        group.stop();
    }

    // A received message is recorded in every input message of its header;
    // its history is read back by position; a file reception that ends well
    // shows done, tells the status bar and empties the history.
    void receivesMessagesAndFiles()
    {
        Design design;
        DesignBuilder build(design.model);
        const QString source = QStringLiteral("0x0300");
        const QString destination = QStringLiteral("0x0200");
        // Two input messages, on station 2's consumed and produced variables, with the same source
        // 0x0300, destination 0x0200 and segments 1; one received message must fill both.
        const QPersistentModelIndex first = build.message(design.consumed2, false, 1, source, 1, destination);
        const QPersistentModelIndex second = build.message(design.produced2, false, 1, source, 1, destination);
        FakeBusKern& fake = FakeBusKern::instance();
        // Zero-initialized, then given a header that matches both messages and the three data
        // bytes 01 02 AB; it goes into board 1's queue, which is station 2's board.
        FIP_MSG message = {};
        message.length = 3;
        message.destination_identifier[0] = 0x02;
        message.source_identifier[0] = 0x03;
        message.destination_segment = 1;
        message.source_segment = 1;
        message.data[0] = 1;
        message.data[1] = 2;
        message.data[2] = 0xAB;
        fake.messages[1].push_back(message);
        fake.events[1].push_back({0x240, 0});
        QStringList status;
        // Collects the status-bar texts the model emits.
        connect(&design.model, &MainDTModel::statusBarMessage, this,
                [&status](quint8, const QString& text) { status << text; });

        QMutex mutex;
        QWaitCondition barrier;
        StationRunnerGroup group(&design.model, &mutex, &barrier);
        QList<QVariantList> historic;
        // Records each history answer as its position and its bytes.
        group.start({design.station2}, m_reception, [this, &historic](FipBusArbitratorDevice& runner) {
            connect(&runner, &FipBusArbitratorDevice::msgHistoric, this,
                    [&historic](const QModelIndex&, quint16 position, QList<quint8> bytes) {
                        historic << QVariantList{position, QVariant::fromValue(bytes)};
                    });
        });
        // Both items get the same data text; columns 99 and 98 read 1, and column 100 reads the
        // length 3.
        for (const QPersistentModelIndex& item : {first, second}) {
            QTRY_COMPARE_WITH_TIMEOUT(cell(item, 95).data().toString(), QStringLiteral("01 02 AB "), Bound);
            QCOMPARE(cell(item, 99).data().toUInt(), 1u);
            QCOMPARE(cell(item, 98).data().toUInt(), 1u);
            QCOMPARE(cell(item, 100).data().toUInt(), 3u);
        }
        // The message was read from the board once, even though it fills two items.
        QCOMPARE(count(fake.logCopy(), "read_msg 1"), 1);

        FipBusArbitratorDevice* runner = group.runners().at(0);
        // Positions are asked in the order 1, 0, 2: two answers come back in that order, and
        // position 2 gets none.
        for (int position : {1, 0, 2})
            QMetaObject::invokeMethod(runner, "onMsgHistoricCmdClicked", Qt::QueuedConnection,
                                      Q_ARG(QModelIndex, QModelIndex(design.station2)),
                                      Q_ARG(QModelIndex, QModelIndex(first)), Q_ARG(quint16, quint16(position)));
        QTRY_COMPARE_WITH_TIMEOUT(historic.size(), 2, Bound);
        QCOMPARE(historic.at(0).at(0).toUInt(), 1u);
        QCOMPARE(historic.at(0).at(1).value<QList<quint8>>(), (QList<quint8>{1, 2, 0xAB}));
        QCOMPARE(historic.at(1).at(0).toUInt(), 0u);
        // Position 0 answers, with no bytes.
        QVERIFY(historic.at(1).at(1).value<QList<quint8>>().isEmpty());

        // Both items get the reception directory in column 101 through the controlled setData.
        design.model.setData(cell(first, 101), QStringLiteral("/tmp/in/"));
        design.model.setData(cell(second, 101), QStringLiteral("/tmp/in/"));
        {
            std::lock_guard<std::mutex> lock(fake.mutex);
            fake.inReadEvent[1].push_back([](buskern_device_handle handle, const FIP_CALLBACKS& block) {
                char path[] = "/tmp/in/file.bin";
                block.cb_file_completion(handle, 0, 0x0200, 1, 0x0300, 1, 0, 1.5, path, block.user_data);
            });
        }
        // The end of a transfer goes to the first item of the header, in the
        // order of the station's messages.
        QTRY_VERIFY_WITH_TIMEOUT(cell(first, 102).data().toUInt() == 2 || cell(second, 102).data().toUInt() == 2,
                                 Bound);
        // Whichever item took the end, the other's column 102 must stay 0, and the ended item's
        // column 96 reads 0x00000000.
        const QPersistentModelIndex ended = cell(first, 102).data().toUInt() == 2 ? first : second;
        const QPersistentModelIndex other = ended == first ? second : first;
        QCOMPARE(cell(other, 102).data().toUInt(), 0u);
        QCOMPARE(cell(ended, 96).data().toString(), QStringLiteral("0x00000000"));
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, Bound);
        QCOMPARE(status.at(0), QStringLiteral("A file has been received in the following directory: /tmp/in/"));
        // After the reception, position 0 still answers but position 1 no longer does: the history
        // has been emptied.
        historic.clear();
        QMetaObject::invokeMethod(runner, "onMsgHistoricCmdClicked", Qt::QueuedConnection,
                                  Q_ARG(QModelIndex, QModelIndex(design.station2)),
                                  Q_ARG(QModelIndex, QModelIndex(ended)), Q_ARG(quint16, quint16(0)));
        QTRY_COMPARE_WITH_TIMEOUT(historic.size(), 1, Bound);
        QMetaObject::invokeMethod(runner, "onMsgHistoricCmdClicked", Qt::QueuedConnection,
                                  Q_ARG(QModelIndex, QModelIndex(design.station2)),
                                  Q_ARG(QModelIndex, QModelIndex(ended)), Q_ARG(quint16, quint16(1)));
        const int polls = pollsOf(1);
        // More than two further polls and processEvents give a late answer every chance to arrive;
        // there is still only one.
        QVERIFY(fake.waitUntil([&]() { return fake.polls[1] > polls + 2; }));
        QCoreApplication::processEvents();
        QCOMPARE(historic.size(), 1);
        group.stop();
    }
};

// Creates the application object that the queued calls and QTRY waits need, then runs each slot.
QTEST_MAIN(TestFipBusArbitratorDevice)
#include "tst_fipbusarbitratordevice.moc"
