// Reading a watcher server's TCP flow: a recorded stream of 1,000,000 frames
// (card event records of the simulated bus, 16 frames each) is sent over
// loopback TCP and read by the watcher source's TCP loop on its worker thread
// into blocks. Reported: frames per second (items_per_second). A 5 Mbit/s bus
// carries at most about 60,000 frames a second; the loop must keep up with
// 50 times that.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include "RawPeer.h"
#include "SimBusFrames.h"
#include "orvigilcard.h"

namespace {

const uint64_t kFrames = 1000000;
const unsigned kFramesPerEvent = 16;

const std::vector<uint8_t>& recordedStream()
{
    static const std::vector<uint8_t> stream = [] {
        simcard::SimBusFrames bus(3);
        std::vector<uint8_t> bytes{'3'};
        const simcard::RecordedStream records = simcard::record_event_stream(bus, kFrames, kFramesPerEvent, false);
        bytes.insert(bytes.end(), records.bytes.begin(), records.bytes.end());
        return bytes;
    }();
    return stream;
}

// One capture of the whole stream; returns the bytes handed out in blocks.
size_t captureOnce(const std::vector<uint8_t>& stream)
{
    RawPeer server;
    std::thread sender([&] {
        if (server.accept_client()) {
            server.send(stream);
            server.close_client(); // the loop then drains the socket and ends
        }
    });
    auto* card = new OrvigilCard;
    if (card->remotelyTcpOpen(QStringLiteral("127.0.0.1"), quint16(server.port())) != 0) {
        sender.join();
        delete card;
        return 0;
    }
    std::atomic<size_t> received{0};
    std::mutex mutex;
    std::condition_variable cond;
    bool stopped = false;
    QObject::connect(card, &OrvigilCard::fipDataReceived, card,
                     [&](int, const QByteArray& block) { received += size_t(block.size()); }, Qt::DirectConnection);
    QObject::connect(card, &OrvigilCard::scanStopped, card, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        cond.notify_all();
    }, Qt::DirectConnection);
    QThread thread;
    card->attachThread(thread);
    card->moveToThread(&thread);
    thread.start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return stopped; });
    }
    thread.quit();
    thread.wait();
    sender.join();
    delete card;
    return received;
}

// The loop processes its thread's events: Qt needs its application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_orvigil_tcp";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil.debug=false"));
}

void BM_TcpStreamIntoBlocks(benchmark::State& state)
{
    ensureApplication();
    const std::vector<uint8_t>& stream = recordedStream();
    for (auto _ : state) {
        const size_t received = captureOnce(stream);
        if (received != stream.size() - 1) {
            state.SkipWithError("the blocks do not hold the whole stream");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

} // namespace

BENCHMARK(BM_TcpStreamIntoBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
