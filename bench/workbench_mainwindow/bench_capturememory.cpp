// Resident memory of the main window's captures at two sizes of work, offscreen,
// each printed as it is taken ("... MiB at ..."):
//   CaptureMemory/Starts       quick UDP capture starts and stops with the
//       chart page loaded: after 10 and after 240 of them.
//   CaptureMemory/TraceRoad    the synthetic 5 Mbit/s capture (1,000,000
//       frames, fed 20 times) through the window's trace road: decoding,
//       trace lines written to the trace backup, rows handed to the trace
//       table shown in its view; after 1M and after 20M frames.
//   CaptureMemory/FastServer   a TCP server that sends the synthetic capture
//       again and again as fast as loopback carries it, faster than the
//       window decodes, no backup: after 1M and after 10M frames decoded.
// The trace road writes about 3 GB into the temporary folder, removed after.
#include "fscapturewindow.h"
#include "mainatmodel.h"
#include "residentmemory.h"
#include "syntheticcapture.h"

#include <QApplication>
#include <QPushButton>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace syntheticcapture;

namespace {

const int kBoundMs = 60000;

void printMemory(const char* what, double mib, quint64 work)
{
    std::fprintf(stderr, "%s: %.1f MiB at %llu\n", what, mib, static_cast<unsigned long long>(work));
}

const Capture& synthetic()
{
    static const Capture c = [] {
        SyntheticBus bus;
        return eventBlocks(bus, kFrames);
    }();
    return c;
}

bool startUdp(FS& fs)
{
    chooseRemote(fs, false, freeUdpPort());
    fs.ui->startStopCapturingButton->click();
    return fs.capturing;
}

bool stop(FS& fs)
{
    if (fs.capturing)
        fs.ui->startStopCapturingButton->click();
    return QTest::qWaitFor([&] { return !fs.capturing; }, kBoundMs);
}

void Starts(benchmark::State& state)
{
    for (auto _ : state) {
        CaptureWindow window;
        FS& fs = *window.fs;
        fs.ui->backupNo->setChecked(true);
        fs.show();
        // The chart page shown once, as a user who looked at the charts.
        fs.ui->webView1->load(QUrl(QStringLiteral("qrc:/html/mnemograph.html")));
        QWebFrame* chart = fs.ui->webView1->page()->mainFrame();
        if (!QTest::qWaitFor(
                [&] { return chart->evaluateJavaScript(QStringLiteral("!!window.myChart")).toBool(); }, kBoundMs)) {
            state.SkipWithError("the chart page did not load");
            return;
        }
        double after10 = 0;
        for (int start = 1; start <= 240; ++start) {
            if (!startUdp(fs) || !stop(fs)) {
                state.SkipWithError("a capture did not start or stop");
                return;
            }
            if (start == 10)
                printMemory("Starts", after10 = residentMiB(), 10);
        }
        const double after240 = residentMiB();
        printMemory("Starts", after240, 240);
        state.counters["RssAfter10MiB"] = after10;
        state.counters["RssAfter240MiB"] = after240;
    }
}

void TraceRoad(benchmark::State& state)
{
    const Capture& c = synthetic();
    for (auto _ : state) {
        QTemporaryDir repository;
        CaptureWindow window;
        FS& fs = *window.fs;
        fs.defaultBackupDirectory = repository.path();
        chooseBackup(fs, 1, 2);
        fs.show();
        if (!startUdp(fs)) {
            state.SkipWithError("the capture did not start");
            return;
        }
        double first = 0;
        for (int round = 1; round <= 20; ++round) {
            for (size_t b = 0; b < c.blocks.size(); ++b) {
                fs.onOrvigilDataReceived(1, c.blocks[b]);
                if (b % 256 == 0)
                    QCoreApplication::processEvents();
            }
            fs.traceWriter.flush();
            QCoreApplication::processEvents();
            if (round == 1)
                printMemory("TraceRoad", first = residentMiB(), fs.captureAnalyzer.state().frameCount);
        }
        const double last = residentMiB();
        printMemory("TraceRoad", last, fs.captureAnalyzer.state().frameCount);
        state.counters["RssAt1MFramesMiB"] = first;
        state.counters["RssAt20MFramesMiB"] = last;
        state.counters["TableRows"] = fs.mainATModel->rowCount();
        stop(fs);
    }
}

// Sends the synthetic capture again and again to the first client, as fast
// as the socket takes it, until told to stop or the client goes.
class FastServer
{
public:
    FastServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FastServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        QByteArray all;
        for (const QByteArray& block : synthetic().blocks)
            all += block;
        bool sent = ::send(client, "3", 1, MSG_NOSIGNAL) == 1;
        while (sent && !m_stop)
            sent = ::send(client, all.constData(), size_t(all.size()), MSG_NOSIGNAL) == all.size();
        ::close(client);
    }

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void FastServerCapture(benchmark::State& state)
{
    synthetic();
    for (auto _ : state) {
        FastServer server;
        CaptureWindow window;
        FS& fs = *window.fs;
        fs.ui->backupNo->setChecked(true);
        chooseRemote(fs, true, server.port());
        fs.ui->startStopCapturingButton->click();
        if (!fs.capturing) {
            state.SkipWithError("the capture did not start");
            return;
        }
        double at[2] = {0, 0};
        const quint64 marks[2] = {1000000, 10000000};
        for (int i = 0; i < 2; ++i) {
            if (!QTest::qWaitFor([&] { return fs.captureAnalyzer.state().frameCount >= marks[i]; }, 10 * kBoundMs)) {
                state.SkipWithError("the frames did not come");
                stop(fs);
                return;
            }
            printMemory("FastServer", at[i] = residentMiB(), fs.captureAnalyzer.state().frameCount);
        }
        state.counters["RssAt1MFramesMiB"] = at[0];
        state.counters["RssAt10MFramesMiB"] = at[1];
        stop(fs);
    }
}

} // namespace

BENCHMARK(Starts)->Name("CaptureMemory/Starts")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(TraceRoad)->Name("CaptureMemory/TraceRoad")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(FastServerCapture)->Name("CaptureMemory/FastServer")->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
