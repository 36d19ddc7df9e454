// Fan-out of the watcher server: 20 loopback clients, each reading on its own
// thread, receive a recorded stream of 200,000 frames (card event records of
// the simulated bus, 16 frames each, cut into blocks past 999 bytes as the
// card cuts them) that the server forwards block by block on its GUI thread.
// Reported per client: bytes per second (bytes_per_second) and frames per
// second (items_per_second); every client must get the whole stream.
//
// 50 times a 5 Mbit/s bus is 250 Mbit/s, 31.25 MB/s, of bus bits; the stream
// carries each frame with its record overhead, so its bytes are more than the
// bus bits, and about 60,000 frames a second (the most a 5 Mbit/s bus
// carries) times 50 is 3,000,000 frames a second per client.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTcpServer>

#include "SimBusFrames.h"
#include "SimCard.h"
#include "SimWatcher.h"
#include "orvigilserver.h"

namespace {

const uint64_t kFrames = 200000;
const unsigned kFramesPerEvent = 16;
const int kClients = 20;
const int kBlockThreshold = 999;
// The bench keeps each client's backlog under this, well inside the server's cut.
const qint64 kWindow = 2 * 1024 * 1024;

struct Stream {
    std::vector<QByteArray> blocks;
    qint64 bytes = 0;
};

const Stream& recordedStream()
{
    static const Stream stream = [] {
        simcard::SimBusFrames bus(3);
        const simcard::RecordedStream records = simcard::record_event_stream(bus, kFrames, kFramesPerEvent, false);
        Stream s;
        size_t begin = 0;
        for (size_t end : records.record_ends) {
            if (end - begin > size_t(kBlockThreshold) || end == records.bytes.size()) {
                s.blocks.emplace_back(reinterpret_cast<const char*>(records.bytes.data() + begin), int(end - begin));
                s.bytes += qint64(end - begin);
                begin = end;
            }
        }
        return s;
    }();
    return stream;
}

// A client on its own thread that counts what it reads until the end.
class Reader
{
public:
    explicit Reader(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            m_thread = std::thread([this] { run(); });
    }
    ~Reader()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    qint64 received() const { return m_received; }

private:
    void run()
    {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return;
            m_received += n;
        }
    }
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<qint64> m_received{0};
};

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_server_fanout";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil*.debug=false\nquendrix.orvigil*.info=false"));
}

qint64 slowest(const std::vector<std::unique_ptr<Reader>>& readers)
{
    qint64 least = -1;
    for (const auto& r : readers)
        least = least < 0 ? r->received() : std::min(least, r->received());
    return least;
}

// Spins the server's event loop until every client holds `bytes`.
void deliverUpTo(const std::vector<std::unique_ptr<Reader>>& readers, qint64 bytes)
{
    while (slowest(readers) < bytes)
        QCoreApplication::processEvents();
}

void BM_FanOutToTwentyClients(benchmark::State& state)
{
    ensureApplication();
    const Stream& stream = recordedStream();
    simcard::SimCard card;
    simcard::SimWatcher watcher(card, 3);
    if (!card.start(0)) {
        state.SkipWithError("the simulated board does not start");
        return;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    OrvigilServer server(QStringLiteral("127.0.0.1"), port, nullptr,
                         OrvigilBoard::tcpGateway(QStringLiteral("127.0.0.1"), card.port()));
    if (server.startServer() != 0) {
        state.SkipWithError("the server does not start");
        return;
    }
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < kClients; ++i)
        readers.emplace_back(new Reader(quint16(port)));
    qint64 sent = 1; // the speed text
    deliverUpTo(readers, sent);

    for (auto _ : state) {
        for (const QByteArray& block : stream.blocks) {
            server.onFipDataReceived(1, block);
            sent += block.size();
            if (sent - slowest(readers) > kWindow)
                deliverUpTo(readers, sent - kWindow / 2);
        }
        deliverUpTo(readers, sent);
    }
    for (const auto& r : readers) {
        if (r->received() != sent) {
            state.SkipWithError("a client missed bytes");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.bytes));
    state.counters["clients"] = kClients;
}

} // namespace

BENCHMARK(BM_FanOutToTwentyClients)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
