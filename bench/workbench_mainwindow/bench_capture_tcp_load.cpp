// A 5 Mbit/s bus at full load captured by the main window through a watcher
// server over TCP, offscreen:
//   TcpLoad/Capture  the window captures from watcherpeer (the watcher
//       server's engine on the simulated watcher board, in its own process)
//       for FERROSCOPE_BENCH_LOAD_SECONDS seconds (600 by default). A 10 ms
//       timer in the window's event loop measures how late the loop runs it
//       (maximum and 99th percentile); resident memory is sampled every 10 s.
//       Counters: frames a second decoded, the lateness, resident memory
//       after the first minute and at the end.
//       To tell a stall of ours from the machine's, every event the loop
//       delivers is timed on the wall clock and on the GUI thread's own CPU
//       clock: LongestTurnMs is the longest delivery, LongestTurnCpuMs the CPU
//       the thread spent in it (near zero when the thread was only waiting for
//       a core), MostCpuTurnMs the most CPU any delivery took.
//       FERROSCOPE_BENCH_SLOW_TURN_MS prints every delivery longer than that
//       many milliseconds with its receiver and event type.
//       The capture starts a second after the window is shown, as a user's
//       click would: its first paint is not part of the capture.
#include "FS.h"
#include "residentmemory.h"

#include "ui_FS.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const int kTickMs = 10;
const quint32 kFramesPerSecond = 60000; // a 5 Mbit/s bus at full load

int loadSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("FERROSCOPE_BENCH_LOAD_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 600;
}

// The peer's port, from the line it prints among the card library's own.
quint16 peerPort(QProcess& peer)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        while (peer.canReadLine()) {
            const QByteArray line = peer.readLine().trimmed();
            if (line.startsWith("port "))
                return quint16(line.mid(5).toUInt());
        }
        if (!peer.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    return 0;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Times each outermost event delivery of the GUI thread.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth > 0 || !timing)
            return QApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = threadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        const double wallMs = wall.nsecsElapsed() / 1e6;
        const double cpuMs = threadCpuMs() - cpuBefore;
        --depth;
        if (wallMs > longestTurnMs) {
            longestTurnMs = wallMs;
            longestTurnCpuMs = cpuMs;
        }
        mostCpuTurnMs = std::max(mostCpuTurnMs, cpuMs);
        if (reportAboveMs > 0 && wallMs > reportAboveMs)
            report(receiver, event, wallMs, cpuMs);
        return result;
    }

    void report(QObject* receiver, QEvent* event, double wallMs, double cpuMs) const
    {
        const QObject* parent = receiver->parent();
        std::fprintf(stderr, "slow turn at %.1f s: %.1f ms wall, %.1f ms cpu, %s \"%s\" (parent %s), event %d\n",
                     sinceStart.elapsed() / 1e3, wallMs, cpuMs, receiver->metaObject()->className(),
                     qPrintable(receiver->objectName()), parent ? parent->metaObject()->className() : "-",
                     int(event->type()));
    }

    QElapsedTimer sinceStart;
    bool timing = false;
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;
    double mostCpuTurnMs = 0;
    int reportAboveMs = qEnvironmentVariableIntValue("FERROSCOPE_BENCH_SLOW_TURN_MS");

private:
    int depth = 0;
};

TimedApplication* timedApplication()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

void Capture(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    for (auto _ : state) {
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral(WATCHERPEER_PROGRAM),
                   {QStringLiteral("3"), QString::number(kFramesPerSecond), QStringLiteral("16"), QStringLiteral("0")});
        const quint16 port = peerPort(peer);
        if (port == 0) {
            state.SkipWithError("the watcher peer did not start");
            return;
        }
        FSSeams seams;
        seams.boardDetection = false;
        FS window(nullptr, seams);
        window.ui->backupNo->setChecked(true);
        window.ui->serverLocation->setChecked(true);
        window.ui->tcpRemote->setChecked(true);
        window.ui->ovIPAddress->setText(QStringLiteral("127.0.0.1"));
        window.ui->ovPortNumber->setValue(port);
        window.show();
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();

        std::vector<qint64> lateness;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            lateness.push_back(qMax<qint64>(0, sinceTick.nsecsElapsed() / 1000 - kTickMs * 1000));
            sinceTick.restart();
        });
        double firstMinuteMiB = 0;
        double peakMiB = 0;
        QElapsedTimer run;
        QTimer memory;
        QObject::connect(&memory, &QTimer::timeout, [&] {
            const double now = residentMiB();
            peakMiB = std::max(peakMiB, now);
            if (firstMinuteMiB == 0 && run.elapsed() >= 60000)
                firstMinuteMiB = now;
        });

        window.ui->startStopCapturingButton->click();
        if (!window.capturing) {
            state.SkipWithError("the capture did not start");
            return;
        }
        run.start();
        sinceTick.start();
        ticker.start(kTickMs);
        memory.start(10000);
        QEventLoop loop;
        QTimer::singleShot(loadSeconds() * 1000, &loop, &QEventLoop::quit);
        timedApplication()->sinceStart.start();
        timedApplication()->timing = true;
        loop.exec();
        timedApplication()->timing = false;
        ticker.stop();
        memory.stop();
        const double seconds = run.elapsed() / 1000.0;
        const double frames = double(window.captureAnalyzer.state().frameCount);
        const double endMiB = residentMiB();
        window.ui->startStopCapturingButton->click();
        QDeadlineTimer end(20000);
        while (window.capturing && !end.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        peer.closeWriteChannel();
        peer.waitForFinished(20000);

        std::sort(lateness.begin(), lateness.end());
        const double maxMs = lateness.empty() ? 0 : lateness.back() / 1000.0;
        const double p99Ms = lateness.empty() ? 0 : lateness[lateness.size() * 99 / 100] / 1000.0;
        state.counters["FramesPerSecond"] = frames / seconds;
        state.counters["LatenessMaxMs"] = maxMs;
        state.counters["LatenessP99Ms"] = p99Ms;
        state.counters["RssAfter1MinMiB"] = firstMinuteMiB;
        state.counters["RssEndMiB"] = endMiB;
        state.counters["RssPeakMiB"] = peakMiB;
        state.counters["LongestTurnMs"] = timedApplication()->longestTurnMs;
        state.counters["LongestTurnCpuMs"] = timedApplication()->longestTurnCpuMs;
        state.counters["MostCpuTurnMs"] = timedApplication()->mostCpuTurnMs;
    }
}

} // namespace

BENCHMARK(Capture)->Name("TcpLoad/Capture")->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
