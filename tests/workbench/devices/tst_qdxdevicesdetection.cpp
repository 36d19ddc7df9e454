#include "fakebuskern.h"
#include "qdxdevicesdetection.h"

#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <time.h>

namespace {

FIP_DEVICECONF board(int32_t type, uint8_t index, uint32_t product)
{
    FIP_DEVICECONF conf;
    std::memset(&conf, 0, sizeof conf);
    conf.device_type = type;
    conf.device_index = index;
    conf.product_number = product;
    conf.fip_speed = 1;
    return conf;
}

QList<FIP_ARBITERCONF> listOf(const QSignalSpy& spy, int emission)
{
    return spy.at(emission).at(0).value<QList<FIP_ARBITERCONF>>();
}

// A worker moved to its own thread; stopped and joined however the test ends.
struct WorkerOnThread {
    QMutex mutex;
    QThread thread;
    QdxDevicesDetection* detection = new QdxDevicesDetection(&mutex);
    // onStart runs on the new thread before the worker's loop begins.
    explicit WorkerOnThread(const std::function<void()>& onStart = {})
    {
        if (onStart)
            QObject::connect(&thread, &QThread::started, onStart);
        detection->attachThread(thread);
        detection->moveToThread(&thread);
    }
    ~WorkerOnThread()
    {
        detection->stopProcessing();
        thread.quit();
        thread.wait();
        delete detection;
    }
};

}  // namespace

class TestQdxDevicesDetection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QList<FIP_ARBITERCONF>>("QList<FIP_ARBITERCONF>"); }
    void init() { FakeBusKern::instance().reset(); }

    void emitsWhenTheSetOfBoardsChanges()
    {
        FakeBusKern& fake = FakeBusKern::instance();
        fake.boards = {board(2, 0, 0x100), board(1, 3, 0x200)};
        fake.leds = {{0, LED_RGB_COLOR(2)}, {3, LED_RGB_COLOR(5)}};
        QMutex mutex;
        QdxDevicesDetection detection(&mutex);
        QSignalSpy spy(&detection, &QdxDevicesDetection::devicesListUpdated);

        detection.onUpdate();
        QCOMPARE(spy.count(), 1);
        const QList<FIP_ARBITERCONF> boards = listOf(spy, 0);
        QCOMPARE(boards.size(), 2);
        QCOMPARE(boards.at(0).device.device_type, 2);
        QCOMPARE(boards.at(0).device.product_number, 0x100u);
        QCOMPARE(unsigned(boards.at(0).led), 2u);
        QCOMPARE(boards.at(1).device.device_index, quint8(3));
        QCOMPARE(unsigned(boards.at(1).led), 5u);
        // Each board was opened briefly and closed again.
        QCOMPARE(fake.logCopy(), (std::vector<std::string>{"list", "open 2 0", "get_led 0", "close 0",
                                                           "open 1 3", "get_led 3", "close 3"}));

        detection.onUpdate();
        detection.onUpdate();
        QCOMPARE(spy.count(), 1);

        // A third board plugged in.
        fake.boards.push_back(board(2, 1, 0x300));
        detection.onUpdate();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(listOf(spy, 1).size(), 3);

        // One unplugged: the list comes without it.
        fake.boards.erase(fake.boards.begin());
        detection.onUpdate();
        QCOMPARE(spy.count(), 3);
        QCOMPARE(listOf(spy, 2).size(), 2);
        QCOMPARE(listOf(spy, 2).at(0).device.device_index, quint8(3));

        // The same number of boards, another set: one replaced by another
        // of the same kind and number.
        fake.boards.back() = board(2, 1, 0x400);
        detection.onUpdate();
        QCOMPARE(spy.count(), 4);
        QCOMPARE(listOf(spy, 3).at(1).device.product_number, 0x400u);
    }

    // A board of the board file whose link is down stays listed, undescribed;
    // when its link comes back, it is described again and listed anew.
    void aBoardWhoseLinkComesBackIsListedAgain()
    {
        FakeBusKern& fake = FakeBusKern::instance();
        FIP_DEVICECONF unreachable = board(2, 1, 0);
        unreachable.fip_speed = 0;
        fake.boards = {board(2, 0, 0x100), unreachable};
        QMutex mutex;
        QdxDevicesDetection detection(&mutex);
        QSignalSpy spy(&detection, &QdxDevicesDetection::devicesListUpdated);
        detection.onUpdate();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(listOf(spy, 0).at(1).device.product_number, 0u);

        fake.boards.back() = board(2, 1, 0x200);
        detection.onUpdate();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(listOf(spy, 1).at(1).device.product_number, 0x200u);
        QCOMPARE(listOf(spy, 1).at(1).device.fip_speed, 1u);

        // Its use by a station is no change of the set.
        fake.boards.back().device_is_used = 1;
        fake.boards.back().device_handle = 7;
        detection.onUpdate();
        QCOMPARE(spy.count(), 2);
    }

    void noBoardsNoList()
    {
        QMutex mutex;
        QdxDevicesDetection detection(&mutex);
        QSignalSpy spy(&detection, &QdxDevicesDetection::devicesListUpdated);
        detection.onUpdate();
        QCOMPARE(spy.count(), 0);
        // A listing asked for comes even with no board.
        detection.setScanning(true);
        detection.onUpdate();
        QCOMPARE(spy.count(), 1);
        QVERIFY(listOf(spy, 0).isEmpty());
    }

    void pausedDetectionTouchesNothingAndResumesWithAList()
    {
        FakeBusKern& fake = FakeBusKern::instance();
        fake.boards = {board(2, 0, 1), board(2, 1, 2)};
        QMutex mutex;
        QdxDevicesDetection detection(&mutex);
        QSignalSpy spy(&detection, &QdxDevicesDetection::devicesListUpdated);
        detection.onUpdate();
        QCOMPARE(spy.count(), 1);

        fake.log.clear();
        detection.setScanning(false);
        detection.onUpdate();
        QVERIFY(fake.logCopy().empty());
        QCOMPARE(spy.count(), 1);

        detection.setScanning(true);
        detection.onUpdate();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(listOf(spy, 1).size(), 2);
        // Forced once only.
        detection.onUpdate();
        QCOMPARE(spy.count(), 2);
    }

    void boardThatDoesNotOpenIsListedWithColourZero()
    {
        FakeBusKern& fake = FakeBusKern::instance();
        fake.boards = {board(2, 0, 1), board(2, 1, 2), board(2, 2, 3)};
        fake.leds = {{0, LED_RGB_COLOR(7)}, {1, LED_RGB_COLOR(7)}, {2, LED_RGB_COLOR(7)}};
        fake.unopenable[1] = true;                 // held by a running station
        fake.results["get_led 2"] = 0x30000005;    // LED read refused
        QMutex mutex;
        QdxDevicesDetection detection(&mutex);
        QSignalSpy spy(&detection, &QdxDevicesDetection::devicesListUpdated);
        detection.onUpdate();
        QCOMPARE(spy.count(), 1);
        const QList<FIP_ARBITERCONF> boards = listOf(spy, 0);
        QCOMPARE(boards.size(), 3);
        QCOMPARE(unsigned(boards.at(0).led), 7u);
        QCOMPARE(unsigned(boards.at(1).led), 0u);
        QCOMPARE(unsigned(boards.at(2).led), 0u);
        // No close for the board that did not open.
        QCOMPARE(fake.firstLine("close 1"), -1);
        QVERIFY(fake.firstLine("close 2") >= 0);
    }

    // A listing sends at most 50 boards, the first 50 the network core
    // lists, and opens no other. The core here lists 300 boards, all its
    // one-byte count can name: the detection's own bound stops the list.
    void listingStopsAtItsCapacity()
    {
        FakeBusKern& fake = FakeBusKern::instance();
        for (int i = 0; i < 300; ++i)
            fake.boards.push_back(board(2, uint8_t(i), uint32_t(i)));
        QMutex mutex;
        QdxDevicesDetection detection(&mutex);
        QSignalSpy spy(&detection, &QdxDevicesDetection::devicesListUpdated);
        detection.onUpdate();
        QCOMPARE(spy.count(), 1);
        const QList<FIP_ARBITERCONF> boards = listOf(spy, 0);
        QCOMPARE(boards.size(), 50);
        for (int i = 0; i < boards.size(); ++i)
            QCOMPARE(boards.at(i).device.product_number, uint32_t(i));
        QVERIFY(fake.firstLine("close 49") >= 0);
        QCOMPARE(fake.firstLine("open 2 50"), -1);
    }

    // The worker on its own thread: passes run there and the list crosses
    // back by queued signal; stopProcessing ends the loop.
    void runsOnItsThread()
    {
        FakeBusKern& fake = FakeBusKern::instance();
        fake.boards = {board(2, 0, 1)};
        QMutex mutex;
        auto* detection = new QdxDevicesDetection(&mutex);
        QThread thread;
        detection->attachThread(thread);
        detection->moveToThread(&thread);
        // The pass's thread is taken where the signal is emitted; the list
        // is received on this thread, as the main window receives it.
        std::atomic<QThread*> passThread{nullptr};
        connect(detection, &QdxDevicesDetection::devicesListUpdated, detection,
                [&passThread]() { passThread = QThread::currentThread(); }, Qt::DirectConnection);
        QList<QList<FIP_ARBITERCONF>> received;
        connect(detection, &QdxDevicesDetection::devicesListUpdated, this,
                [&received](const QList<FIP_ARBITERCONF>& boards) { received << boards; });
        thread.start();
        QMetaObject::invokeMethod(detection, "onUpdate", Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        QCOMPARE(passThread.load(), &thread);
        QCOMPARE(received.at(0).size(), 1);

        detection->stopProcessing();
        thread.quit();
        QVERIFY(thread.wait(10000));
        delete detection;
    }

    // A window closed right after it was made asks the stop before its
    // detection thread reached the loop: the loop must not start anyway.
    void stopAskedBeforeTheLoopBeganEndsIt()
    {
        QMutex mutex;
        auto* detection = new QdxDevicesDetection(&mutex);
        QThread thread;
        detection->attachThread(thread);
        detection->moveToThread(&thread);
        detection->stopProcessing();
        thread.start();
        thread.quit();
        const bool finished = thread.wait(10000);
        if (!finished) {
            // A loop that started anyway is stopped again, so that the
            // failure is reported rather than a crash.
            detection->stopProcessing();
            thread.wait();
        }
        QVERIFY(finished);
        delete detection;
    }

    // Between the timer's ticks the loop sleeps: its thread uses next to no
    // processor time, and a stop wakes it at once instead of at the next tick.
    void idleLoopSleepsAndWakesForTheStop()
    {
        std::atomic<clockid_t> clock{0};
        std::atomic<bool> clockTaken{false};
        WorkerOnThread worker([&clock, &clockTaken] {
            clockid_t id;
            if (pthread_getcpuclockid(pthread_self(), &id) == 0)
                clock = id;
            clockTaken = true;
        });
        worker.thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(clockTaken.load(), 10000);
        QVERIFY(clock.load() != 0);

        const auto cpuNs = [&clock] {
            timespec now{};
            clock_gettime(clock.load(), &now);
            return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        };
        const qint64 before = cpuNs();
        QElapsedTimer idle;
        idle.start();
        QThread::msleep(500);  // the measured idle time, not a wait for a result
        const qint64 used = cpuNs() - before;
        // A loop that polled every millisecond would use several milliseconds here.
        QVERIFY2(used < 2000000, qPrintable(QStringLiteral("%1 ns in %2 ms").arg(used).arg(idle.elapsed())));

        QElapsedTimer stop;
        stop.start();
        worker.detection->stopProcessing();
        worker.thread.quit();
        QVERIFY(worker.thread.wait(10000));
        QVERIFY2(stop.elapsed() < QdxDevicesDetection::IntervalMs / 2, qPrintable(QString::number(stop.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestQdxDevicesDetection)
#include "tst_qdxdevicesdetection.moc"
