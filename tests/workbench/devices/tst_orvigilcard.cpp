// The watcher source against real peers: a loopback TCP peer playing the
// watcher server, UDP datagrams on 127.0.0.1, and the simulated watcher board
// behind the card library's TCP transport. Each capture runs its read loop on
// a worker thread, as the main window and the watcher server run it.
#include <errno.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include "FreePort.h"
#include "CHostlink.h"
#include "RawPeer.h"
#include "SimBusFrames.h"
#include "SimCard.h"
#include "SimWatcher.h"
#include "orvigilcard.h"
#include "servernotice.h"

using simcard::Bytes;

namespace {

const int kBound = 10000; // ms: generous bound of every wait

QByteArray qbytes(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

Bytes concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Debug lines of the watcher source, counted by what they say.
class DebugLines
{
public:
    DebugLines()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    int count(const QString& part)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const QString& line : m_lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_self) {
            std::lock_guard<std::mutex> lock(s_self->m_mutex);
            s_self->m_lines << text;
        }
        if (type != QtDebugMsg && s_self && s_self->m_previous)
            s_self->m_previous(type, context, text);
    }

    static DebugLines* s_self;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    QStringList m_lines;
};

DebugLines* DebugLines::s_self = nullptr;

// One capture: the card on its worker thread, and what it reported, in the
// order it reported it.
class Capture : public QObject
{
    Q_OBJECT

public:
    explicit Capture(OrvigilCard* card)
        : m_card(card)
    {
        connect(card, &OrvigilCard::fipDataReceived, this, [this](int flow, QByteArray data) {
            m_flows << flow;
            m_data.append(data);
            m_blocks << data;
            m_events << QStringLiteral("block");
        });
        connect(card, &OrvigilCard::noTrafficDetected, this, [this] {
            if (m_events.isEmpty() || m_events.last() != QLatin1String("silence"))
                m_events << QStringLiteral("silence");
        });
        // Emitted on the worker thread, each reaches this object queued, on
        // the test's thread.
        connect(card, &OrvigilCard::scanStarted, this, [this] { m_started = true; });
        connect(card, &OrvigilCard::scanStopped, this, [this] { m_events << QStringLiteral("stopped"); });
        connect(card, &OrvigilCard::disconnected, this, [this] { ++m_disconnections; });
    }

    ~Capture() override
    {
        if (m_thread.isRunning()) {
            m_card->stopScan();
            if (!QTest::qWaitFor([this] { return stopped(); }, kBound))
                qWarning("capture did not stop");
            m_thread.quit();
            m_thread.wait();
        }
        // The loop has closed its socket and its thread has ended.
        delete m_card;
    }

    bool start()
    {
        launch();
        return QTest::qWaitFor([this] { return m_started; }, kBound);
    }
    // The loop's thread started, the loop not waited for.
    void launch()
    {
        m_card->attachThread(m_thread);
        m_card->moveToThread(&m_thread);
        m_thread.start();
    }

    OrvigilCard* card() { return m_card; }
    const QByteArray& data() const { return m_data; }
    const QList<QByteArray>& blocks() const { return m_blocks; }
    const QList<int>& flows() const { return m_flows; }
    const QStringList& events() const { return m_events; }
    // The events from the first block on. A loaded machine may take more than
    // the silence time between the loop's start and the peer's first bytes:
    // the silence it then reports comes before any traffic.
    QStringList eventsSinceTraffic() const
    {
        const int first = m_events.indexOf(QStringLiteral("block"));
        return first < 0 ? QStringList() : m_events.mid(first);
    }
    bool stopped() const { return m_events.contains(QStringLiteral("stopped")); }
    int disconnections() const { return m_disconnections; }

private:
    OrvigilCard* m_card;
    QThread m_thread;
    QByteArray m_data;
    QList<QByteArray> m_blocks;
    QList<int> m_flows;
    QStringList m_events;
    int m_disconnections = 0;
    bool m_started = false;
};

// A loopback peer that plays the watcher server from its own thread.
class ServerPeer
{
public:
    ~ServerPeer()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_peer.port(); }
    // Accepts the card, sends the bytes in chunks of 1 to max_chunk bytes, and
    // closes the link when asked.
    void serve(const QByteArray& bytes, int max_chunk, bool close_after)
    {
        m_thread = std::thread([this, bytes, max_chunk, close_after] {
            if (!m_peer.accept_client())
                return;
            std::mt19937 random(7);
            std::uniform_int_distribution<int> size(1, max_chunk);
            for (int at = 0; at < bytes.size();) {
                const int n = std::min(size(random), bytes.size() - at);
                m_peer.send(std::vector<uint8_t>(bytes.constData() + at, bytes.constData() + at + n));
                at += n;
            }
            if (close_after)
                m_peer.close_client();
        });
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    RawPeer m_peer;
    std::thread m_thread;
};

// A capture of a remote card that `open` opened, its loop running; null when
// the opening failed.
template <typename Open>
std::unique_ptr<Capture> remoteCapture(Open open)
{
    auto* card = new OrvigilCard;
    if (open(*card) != 0) {
        delete card;
        return nullptr;
    }
    std::unique_ptr<Capture> capture(new Capture(card));
    if (!capture->start())
        return nullptr;
    return capture;
}

// A capture of a watcher server's TCP flow on 127.0.0.1:port.
std::unique_ptr<Capture> tcpCapture(int port)
{
    return remoteCapture(
        [port](OrvigilCard& card) { return card.remotelyTcpOpen(QStringLiteral("127.0.0.1"), quint16(port)); });
}

// Waits for `done` without running this thread's event loop, so that queued
// blocks stay queued; false when `ms` pass first.
bool waitWithoutEvents(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QSet<int> flowSet(const QList<int>& flows)
{
    return QSet<int>(flows.begin(), flows.end());
}

quint16 freeUdpPort()
{
    return testsupport::freePort();
}

Bytes packet(uint64_t counter, unsigned frames)
{
    simcard::SimBusFrames bus(3);
    std::vector<Bytes> records;
    for (unsigned i = 0; i < frames; ++i)
        records.push_back(simcard::packet_frame_record(bus.next(), 3));
    records.push_back(simcard::packet_statistics_record(20));
    return simcard::watcher_packet(counter, records);
}

// The blocks cut the stream only between records.
bool cutsOnlyBetweenRecords(const QList<QByteArray>& blocks, const std::vector<size_t>& record_ends)
{
    size_t offset = 0;
    for (const QByteArray& block : blocks) {
        offset += size_t(block.size());
        if (std::find(record_ends.begin(), record_ends.end(), offset) == record_ends.end())
            return false;
    }
    return true;
}

} // namespace

class TestOrvigilCard : public QObject
{
    Q_OBJECT

private:
    // A simulated watcher board and a card opened on it through the seam.
    struct LocalBoard {
        simcard::SimCard sim;
        OrvigilCard* card = new OrvigilCard(OrvigilCard::CoType(OrvigilBoard::PORT_TCP));
        ~LocalBoard() { delete card; }
        // Hands the card to a capture, which deletes it.
        OrvigilCard* release()
        {
            OrvigilCard* released = card;
            card = nullptr;
            return released;
        }
        QDX_ERROR_CODE open()
        {
            if (!sim.start(0))
                return 0xFFFFFFFFu;
            return card->locallyOpen(OrvigilBoard::tcpGateway(QStringLiteral("127.0.0.1"), sim.port()));
        }
    };

private slots:
    void initTestCase()
    {
        // The source's debug lines stay out of the log unless a test collects them.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtDebugMsg && qstrcmp(context.category, "quendrix.orvigil") == 0)
                return;
            fprintf(stderr, "%s\n", qPrintable(text));
        });
    }

    // --- Opening, closing, registers ---

    void aCardWithoutClientCannotOpenLocally()
    {
        OrvigilCard card;
        QCOMPARE(card.locallyOpen(0), OVC_ERR_INVALID_OBJECT);
        QCOMPARE(card.coTypeStr(), QStringLiteral("Unknown"));
        QCOMPARE(card.speedStr(), QStringLiteral("Unknown"));
        QVERIFY(!card.isConnected());

        OrvigilCard cypress(OrvigilCard::CypressFx3);
        QCOMPARE(cypress.coTypeStr(), QStringLiteral("Cypress FX3"));
        QCOMPARE(cypress.locallyOpen(0), 0x30100001u); // the card library has no transport for it
        QCOMPARE(OrvigilCard(OrvigilCard::FtdiD2xx).coTypeStr(), QStringLiteral("Ftdi D2xx"));
    }

    void theSpeedRegisterGivesTheSpeed_data()
    {
        QTest::addColumn<int>("registerByte");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 Mbit/s") << 0x02 << 1 << "1 Mbits/s";
        QTest::newRow("5 Mbit/s") << 0x04 << 3 << "5 Mbits/s";
        QTest::newRow("code 0") << 0x00 << 255 << "Unknown";
        QTest::newRow("code 5") << 0x05 << 255 << "Unknown";
        QTest::newRow("high bits ignored") << 0x0B << 2 << "2.5 Mbits/s";
    }

    void theSpeedRegisterGivesTheSpeed()
    {
        QFETCH(int, registerByte);
        QFETCH(int, speed);
        QFETCH(QString, text);
        LocalBoard board;
        board.sim.set_id_value(OrvigilCard::REG_SPEED, Bytes{uint8_t(registerByte), 0x77});
        QSignalSpy connected(board.card, &OrvigilCard::connected);
        QCOMPARE(board.open(), 0u);
        QCOMPARE(int(board.card->speed()), speed);
        QCOMPARE(board.card->speedStr(), text);
        QCOMPARE(connected.count(), 1);
    }

    void aFailedSpeedReadKeepsTheCardOpenWithoutSignal()
    {
        LocalBoard board; // a card that never had its speed register written answers "no such id"
        QSignalSpy connected(board.card, &OrvigilCard::connected);
        QVERIFY(board.open() != 0u);
        QVERIFY(board.card->isConnected());
        QCOMPARE(connected.count(), 0);
    }

    void remoteOpeningIsRefusedOnAnOpenCard()
    {
        LocalBoard board;
        simcard::SimWatcher watcher(board.sim);
        QCOMPARE(board.open(), 0u);
        const quint16 port = freeUdpPort();
        QCOMPARE(board.card->remotelyUdpOpen(port), OVC_ERR_ALREADY_LOCAL);
        QCOMPARE(board.card->remotelyTcpOpen(QStringLiteral("127.0.0.1"), 1), OVC_ERR_ALREADY_LOCAL);
        QUdpSocket other; // no socket was bound by the refused open
        QVERIFY(other.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress));

        OrvigilCard udp;
        QCOMPARE(udp.remotelyUdpOpen(freeUdpPort()), 0u);
        QVERIFY(udp.isConnected());
        QCOMPARE(udp.remotelyUdpOpen(freeUdpPort()), OVC_ERR_ALREADY_LOCAL);
        QCOMPARE(udp.locallyOpen(0), OVC_ERR_ALREADY_REMOTE);
    }

    void aUdpPortInUseIsReported()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::Any), 0, QAbstractSocket::DontShareAddress));
        OrvigilCard card;
        QSignalSpy connected(&card, &OrvigilCard::connected);
        QCOMPARE(card.remotelyUdpOpen(holder.localPort()), 0x80000000u | EADDRINUSE);
        QVERIFY(!card.isConnected());
        QCOMPARE(connected.count(), 0);
        const quint16 port = holder.localPort();
        holder.close();
        QCOMPARE(card.remotelyUdpOpen(port), 0u); // the failed socket is gone
    }

    void aTcpServerThatIsNotThereTimesOut()
    {
        const quint16 port = testsupport::freePort();
        QVERIFY(port != 0);
        OrvigilCard card;
        QCOMPARE(card.remotelyTcpOpen(QStringLiteral("127.0.0.1"), port), OVC_ERR_CONNECTION_TIMEOUT);
        QVERIFY(!card.isConnected());
        QCOMPARE(card.remotelyTcpOpen(QStringLiteral("127.0.0.1"), port), OVC_ERR_INVALID_OBJECT);
    }

    void theTriggerRegisterRoundTrips()
    {
        LocalBoard board;
        simcard::SimWatcher watcher(board.sim);
        QCOMPARE(board.open(), 0u);
        QCOMPARE(board.card->setHardTrigger(0x03, 0x1234, 0x0010), 0u);
        Bytes stored;
        QVERIFY(board.sim.id_value(OrvigilCard::REG_TRIGGER, stored));
        QCOMPARE(qbytes(stored), QByteArray("\x03\x12\x34\x00\x10", 5));
        quint8 control = 0;
        quint16 identifier = 0, delay = 0;
        QCOMPARE(board.card->getHardTrigger(&control, &identifier, &delay), 0u);
        QCOMPARE(int(control), 0x03);
        QCOMPARE(int(identifier), 0x1234);
        QCOMPARE(int(delay), 0x0010);

        board.sim.set_id_value(OrvigilCard::REG_TRIGGER, Bytes{1, 2, 3});
        QCOMPARE(board.card->getHardTrigger(&control, &identifier, &delay), OVC_ERR_REPLY_SIZE);
        QCOMPARE(int(control) + identifier + delay, 0);
    }

    void theTriggerNeedsAnOpenLocalCard()
    {
        OrvigilCard remote;
        QCOMPARE(remote.remotelyUdpOpen(freeUdpPort()), 0u);
        QCOMPARE(remote.getHardTrigger(nullptr, nullptr, nullptr), OVC_ERR_REMOTE_UNSUPPORTED);
        QCOMPARE(remote.setHardTrigger(1, 2, 3), OVC_ERR_REMOTE_UNSUPPORTED);

        OrvigilCard closed(OrvigilCard::FtdiD2xx);
        quint8 control = 9;
        quint16 identifier = 9, delay = 9;
        QCOMPARE(closed.getHardTrigger(&control, nullptr, &delay), OVC_ERR_INVALID_PARAMETER);
        QCOMPARE(closed.getHardTrigger(&control, &identifier, &delay), OVC_ERR_NOT_OPENED);
        QCOMPARE(int(control) + identifier + delay, 0);
        QCOMPARE(closed.setHardTrigger(1, 2, 3), OVC_ERR_NOT_OPENED);
    }

    void scanStartAndStopDriveTheScanRegister()
    {
        LocalBoard board;
        simcard::SimWatcher watcher(board.sim);
        QCOMPARE(board.open(), 0u);
        const size_t before = board.sim.requests().size();
        QCOMPARE(board.card->startScan(), 0u);
        QVERIFY(watcher.wait_for_scanning(true, std::chrono::milliseconds(kBound)));
        QCOMPARE(board.card->stopScan(), 0u);
        QVERIFY(watcher.wait_for_scanning(false, std::chrono::milliseconds(kBound)));
        QVERIFY(!board.card->isScanning());
        const std::vector<simcard::RequestRecord> log = board.sim.requests();
        QCOMPARE(log.size(), before + 4);
        const auto at = [&](size_t i) { return log[before + i]; };
        QCOMPARE(int(at(0).ctl), 0x30); // reset, function
        QCOMPARE(int(at(0).p1), 1);
        QCOMPARE(int(at(1).ctl), 0x21); // scan register: start
        QCOMPARE(int(at(1).p1), 3);
        QCOMPARE(qbytes(at(1).data), QByteArray(1, 4));
        QCOMPARE(int(at(2).ctl), 0x21); // scan register: stop
        QCOMPARE(qbytes(at(2).data), QByteArray(1, 0));
        QCOMPARE(int(at(3).ctl), 0x30);

        QSignalSpy disconnected(board.card, &OrvigilCard::disconnected);
        QCOMPARE(board.card->close(), 0u);
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!board.card->isConnected());
    }

    // --- Reading: the watcher server's TCP flow ---

    void tcpRecordsInRandomChunksComeOutAsWholeRecords_data()
    {
        QTest::addColumn<QByteArray>("speedText");
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("crc");
        QTest::newRow("2") << QByteArray("2") << 2 << false;
        QTest::newRow("255, CRC") << QByteArray("255") << 255 << true;
    }

    void tcpRecordsInRandomChunksComeOutAsWholeRecords()
    {
        QFETCH(QByteArray, speedText);
        QFETCH(int, speed);
        QFETCH(bool, crc);
        simcard::SimBusFrames bus(1);
        const simcard::RecordedStream stream = simcard::record_event_stream(bus, 3000, 9, crc);
        ServerPeer server;
        server.serve(speedText + qbytes(stream.bytes), 700, false);
        const std::unique_ptr<Capture> capture = tcpCapture(server.port());
        QVERIFY(capture);
        OrvigilCard* card = capture->card();
        QTRY_COMPARE_WITH_TIMEOUT(capture->data().size(), int(stream.bytes.size()), kBound);
        QCOMPARE(capture->data(), qbytes(stream.bytes));
        QVERIFY(cutsOnlyBetweenRecords(capture->blocks(), stream.record_ends));
        QVERIFY(!capture->flows().contains(2));
        QCOMPARE(int(card->speed()), speed);
        card->stopScan();
        QTRY_VERIFY_WITH_TIMEOUT(capture->stopped(), kBound);
        QCOMPARE(card->getLastError(), 0u);
        QVERIFY(!card->isScanning());
    }

    void aServerThatClosesEndsTheCaptureWithItsBytes()
    {
        simcard::SimBusFrames bus(2);
        const simcard::RecordedStream stream = simcard::record_event_stream(bus, 6, 2, false);
        QVERIFY(stream.bytes.size() < 999); // only the end of the loop hands them out
        ServerPeer server;
        server.serve("3" + qbytes(stream.bytes), 5, true);
        const std::unique_ptr<Capture> capture = tcpCapture(server.port());
        QVERIFY(capture);
        OrvigilCard* card = capture->card();
        QTRY_VERIFY_WITH_TIMEOUT(capture->stopped(), kBound);
        QCOMPARE(card->getLastError(), OVC_ERR_CONNECTION_LOST);
        QCOMPARE(capture->data(), qbytes(stream.bytes));
        QCOMPARE(capture->events().last(), QStringLiteral("stopped"));
        QCOMPARE(capture->disconnections(), 1);
        QVERIFY(!card->isConnected());
        QCOMPARE(int(card->speed()), 3);
    }

    // The server says why and closes; a stop given as the close is seen (the
    // window's, at the same moment) finds a loop that had already ended by
    // the server's doing: the capture keeps the server's reason, whichever
    // of the two the loop sees first.
    void aStopGivenAsTheServerClosesKeepsTheServersReason()
    {
        simcard::SimBusFrames bus(1);
        const simcard::RecordedStream stream = simcard::record_event_stream(bus, 2, 2, false);
        RawPeer peer;
        const std::unique_ptr<Capture> capture = tcpCapture(peer.port());
        QVERIFY(capture);
        OrvigilCard* card = capture->card();
        // Runs on the loop's thread, inside the close's notification.
        QObject::connect(card, &OrvigilCard::disconnected, card, [card] { card->stopScan(); },
                         Qt::DirectConnection);
        QVERIFY(peer.accept_client());
        const QByteArray notice = ServerNotice::text(ServerNotice::BoardLost);
        peer.send(std::vector<uint8_t>{'1'});
        peer.send(stream.bytes);
        peer.send(std::vector<uint8_t>(notice.constData(), notice.constData() + notice.size()));
        peer.close_client();
        QTRY_VERIFY_WITH_TIMEOUT(capture->stopped(), kBound);
        QCOMPARE(capture->data(), qbytes(stream.bytes));
        QCOMPARE(card->getLastError(), OVC_ERR_SERVER_BOARD_LOST);
    }

    void stopHandsOutThePendingBlockFirst()
    {
        simcard::SimBusFrames bus(1);
        const simcard::RecordedStream stream = simcard::record_event_stream(bus, 2, 2, false);
        RawPeer peer;
        const std::unique_ptr<Capture> capture = tcpCapture(peer.port());
        QVERIFY(capture);
        QVERIFY(peer.accept_client());
        OrvigilCard* card = capture->card();
        peer.send(std::vector<uint8_t>{'1'});
        peer.send(stream.bytes);
        card->stopScan();
        QTRY_VERIFY_WITH_TIMEOUT(capture->stopped(), kBound);
        QCOMPARE(capture->eventsSinceTraffic(), QStringList({"block", "stopped"}));
        QCOMPARE(capture->data(), qbytes(stream.bytes));
        QCOMPARE(card->getLastError(), 0u);
    }

    void watcherPacketsOverTcpAreFlowType2()
    {
        const QByteArray packets = qbytes(packet(1, 20)) + qbytes(packet(2, 3)) + qbytes(packet(3, 1));
        ServerPeer server;
        server.serve(packets, 50, false);
        const std::unique_ptr<Capture> capture = tcpCapture(server.port());
        QVERIFY(capture);
        OrvigilCard* card = capture->card();
        QTRY_COMPARE_WITH_TIMEOUT(capture->data(), packets, kBound);
        QCOMPARE(flowSet(capture->flows()), QSet<int>({2}));
        QCOMPARE(int(card->speed()), 255); // no speed text before packets
    }

    void silenceHandsOutTheBlockAndDisarmsTheSequenceCheck()
    {
        DebugLines lines;
        simcard::SimBusFrames bus(1);
        const simcard::RecordedStream first = simcard::record_event_stream(bus, 3, 3, false, 10);
        const simcard::RecordedStream after = simcard::record_event_stream(bus, 3, 3, false, 99);
        RawPeer peer;
        const std::unique_ptr<Capture> capture = tcpCapture(peer.port());
        QVERIFY(capture);
        QVERIFY(peer.accept_client());
        peer.send(std::vector<uint8_t>{'1'});
        peer.send(first.bytes);
        QTRY_VERIFY_WITH_TIMEOUT(capture->eventsSinceTraffic().contains("silence"), kBound);
        QCOMPARE(capture->eventsSinceTraffic(), QStringList({"block", "silence"}));
        QCOMPARE(capture->data(), qbytes(first.bytes));
        peer.send(after.bytes); // CP 99 after CP 10: not a gap after a silence
        QTRY_VERIFY_WITH_TIMEOUT(capture->eventsSinceTraffic().count("silence") == 2, kBound);
        QCOMPARE(capture->eventsSinceTraffic(), QStringList({"block", "silence", "block", "silence"}));
        QCOMPARE(capture->data(), qbytes(first.bytes) + qbytes(after.bytes));
        QCOMPARE(lines.count("Counter error"), 0);
    }

    void malformedTcpStreamsEndInBoundedTime_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        std::mt19937 random(11);
        QByteArray noise(300000, '\0');
        for (char& c : noise)
            c = char(random());
        QTest::newRow("noise") << noise;
        QTest::newRow("record that never ends") << QByteArray("1\x40\x01\x00\xA0\x00\xFF\xFF", 8) + QByteArray(1000, 'x');
        QTest::newRow("endless digits") << QByteArray(100000, '7');
        QTest::newRow("packet of four billion records")
            << QByteArray("OV\0\0\0\0\0\0\0\0\0\1\xFF\xFF\xFF\xFF", 16) + QByteArray(70000, '\xC1');
        QTest::newRow("records of length zero") << QByteArray("OV\0\0\0\0\0\0\0\0\0\1\0\0\0\x09", 16) +
                                                       QByteArray(20000, '\0');
    }

    void malformedTcpStreamsEndInBoundedTime()
    {
        QFETCH(QByteArray, bytes);
        ServerPeer server;
        server.serve(bytes, 4096, false);
        const std::unique_ptr<Capture> capture = tcpCapture(server.port());
        QVERIFY(capture);
        OrvigilCard* card = capture->card();
        server.join();
        QVERIFY(capture->data().size() <= bytes.size());
        card->stopScan();
        QTRY_VERIFY_WITH_TIMEOUT(capture->stopped(), kBound);
        QCOMPARE(card->getLastError(), 0u);
    }

    // A server that sends as fast as it can to a receiver that takes nothing
    // for a while: the loop stops reading once the receiver's backlog is full,
    // and once blocks are taken every byte still arrives, in order.
    void aFastServerIsHeldBackAtTheReceiversBacklog()
    {
        simcard::SimBusFrames bus(3);
        const QByteArray unit = qbytes(simcard::record_event_stream(bus, 4000, 16, false).bytes);
        QByteArray stream;
        while (stream.size() < 3 * OrvigilCard::WINDOW_BACKLOG)
            stream += unit;
        RawPeer peer;
        std::thread sender([&peer, stream] {
            if (!peer.accept_client())
                return;
            peer.send(std::vector<uint8_t>{'3'});
            for (int at = 0; at < stream.size(); at += 65536) {
                const int n = std::min(65536, stream.size() - at);
                peer.send(std::vector<uint8_t>(stream.constData() + at, stream.constData() + at + n));
            }
        });
        auto joinSender = qScopeGuard([&sender] { sender.join(); });
        // Until this test's thread runs its loop, every block handed out waits.
        // The receiver is connected before the loop starts: a block handed out
        // before it would never be reported taken, and would hold the backlog
        // full for good.
        std::atomic<qint64> mostWaiting{0};
        std::unique_ptr<Capture> capture = remoteCapture([&](OrvigilCard& card) {
            card.holdBackAbove(OrvigilCard::WINDOW_BACKLOG);
            connect(&card, &OrvigilCard::fipDataReceived, this, [&mostWaiting, &card](int, QByteArray) {
                mostWaiting = std::max<qint64>(mostWaiting, card.backlog().waiting());
            }, Qt::DirectConnection);
            connect(&card, &OrvigilCard::fipDataReceived, this, [&card](int, QByteArray block) {
                card.blockTaken(block.size());
            });
            return card.remotelyTcpOpen(QStringLiteral("127.0.0.1"), quint16(peer.port()));
        });
        QVERIFY(capture);
        auto stopFirst = qScopeGuard([&capture] { capture.reset(); });
        OrvigilCard* card = capture->card();

        // A block holds one read's records and the record that the read
        // before it cut (a card event record: 7 header bytes, up to 65,535
        // data bytes and a CRC).
        const qint64 longestRecord = 7 + 0xFFFF + 2;
        const qint64 bound = OrvigilCard::WINDOW_BACKLOG + OrvigilCard::TCP_READ_CHUNK + longestRecord;
        QVERIFY(waitWithoutEvents(
            [&] { return card->backlog().holds() > 0 || card->backlog().waiting() == stream.size(); }, kBound));
        QVERIFY2(card->backlog().waiting() <= bound,
                 qPrintable(QStringLiteral("%1 bytes wait for the receiver").arg(card->backlog().waiting())));

        // Every byte arrives. The wait ends only when no byte has come for a
        // whole bound: a loaded machine moves 25 MB slowly, a stalled loop
        // not at all.
        bool coming = true;
        while (coming && capture->data().size() < stream.size()) {
            const int had = capture->data().size();
            coming = QTest::qWaitFor([&] { return capture->data().size() > had; }, kBound);
        }
        QCOMPARE(capture->data().size(), stream.size());
        QVERIFY(capture->data() == stream);
        QVERIFY2(mostWaiting <= bound, qPrintable(QStringLiteral("%1 bytes waited at most").arg(qint64(mostWaiting))));
        card->stopScan();
        QTRY_VERIFY_WITH_TIMEOUT(capture->stopped(), kBound);
        QCOMPARE(card->getLastError(), 0u);
    }

    // close() from the GUI thread while the loop runs leaves the socket to the
    // loop, which closes it on its own thread.
    void closingDuringACaptureLeavesTheSocketToTheLoop()
    {
        DebugLines lines;
        RawPeer peer;
        const std::unique_ptr<Capture> capture = tcpCapture(peer.port());
        QVERIFY(capture);
        QVERIFY(peer.accept_client());
        OrvigilCard* card = capture->card();
        QCOMPARE(card->close(), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(capture->stopped(), kBound);
        QCOMPARE(card->getLastError(), 0u);
        QTRY_COMPARE_WITH_TIMEOUT(capture->disconnections(), 1, kBound);
        QVERIFY(!card->isConnected());
        QCOMPARE(lines.count("another thread"), 0);
        QVERIFY(peer.read_exactly(1, 2000).empty()); // the link was closed
    }

    // --- Reading: UDP watcher packets ---

    void udpPacketsAreFramedOneDatagramAtATime_data()
    {
        QTest::addColumn<QList<int>>("counters");
        QTest::addColumn<int>("truncated"); // index of a datagram cut short, or -1
        QTest::addColumn<int>("gaps");
        QTest::newRow("in order") << QList<int>{1, 2, 3, 4} << -1 << 0;
        QTest::newRow("one lost") << QList<int>{1, 2, 4, 5} << -1 << 1;
        QTest::newRow("one twice") << QList<int>{1, 2, 2, 3} << -1 << 1;
        QTest::newRow("one truncated") << QList<int>{1, 2, 3, 4} << 1 << 1;
    }

    void udpPacketsAreFramedOneDatagramAtATime()
    {
        QFETCH(QList<int>, counters);
        QFETCH(int, truncated);
        QFETCH(int, gaps);
        DebugLines lines;
        const quint16 port = freeUdpPort();
        const std::unique_ptr<Capture> capture =
            remoteCapture([port](OrvigilCard& card) { return card.remotelyUdpOpen(port); });
        QVERIFY(capture);
        OrvigilCard* card = capture->card();
        QUdpSocket sender;
        QByteArray expected;
        for (int i = 0; i < counters.size(); ++i) {
            QByteArray datagram = qbytes(packet(quint64(counters[i]), 2 + unsigned(i)));
            if (i == truncated)
                datagram.chop(7);
            else
                expected += datagram;
            QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, port), qint64(datagram.size()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(capture->data(), expected, kBound);
        QCOMPARE(flowSet(capture->flows()), QSet<int>({2}));
        QCOMPARE(lines.count("Counter error"), gaps);
        QCOMPARE(lines.count("Incomplete datagram dropped"), truncated >= 0 ? 1 : 0);
        card->stopScan();
        QTRY_VERIFY_WITH_TIMEOUT(capture->stopped(), kBound);
        QCOMPARE(card->getLastError(), 0u);
        QVERIFY(!card->isConnected()); // the loop closed its socket
    }

    void udpReadsOnlyTheExpectedSourceWhenOneIsSet()
    {
        const quint16 port = freeUdpPort();
        const std::unique_ptr<Capture> capture = remoteCapture([port](OrvigilCard& card) {
            card.setExpectedSource(QHostAddress(QStringLiteral("127.0.0.1")));
            return card.remotelyUdpOpen(port);
        });
        QVERIFY(capture);
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        stranger.writeDatagram(qbytes(packet(1, 1)), QHostAddress::LocalHost, port);
        QUdpSocket expected;
        QVERIFY(expected.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const QByteArray wanted = qbytes(packet(2, 1));
        expected.writeDatagram(wanted, QHostAddress::LocalHost, port);
        QTRY_COMPARE_WITH_TIMEOUT(capture->data(), wanted, kBound);
    }

    void udpGarbageIsDroppedAndTheCaptureGoesOn()
    {
        const quint16 port = freeUdpPort();
        const std::unique_ptr<Capture> capture =
            remoteCapture([port](OrvigilCard& card) { return card.remotelyUdpOpen(port); });
        QVERIFY(capture);
        const QByteArray good = qbytes(packet(5, 3));
        const QList<QByteArray> datagrams = {
            QByteArray("hello"), QByteArray("OV"),
            QByteArray("OV\0\0\0\0\0\0\0\0\0\1\0\0\0\2\xC1\0\0", 19),         // a record of length 0
            QByteArray("OV\0\0\0\0\0\0\0\0\0\2\xFF\xFF\xFF\xFF", 16) + good, // four billion records
            good};
        QUdpSocket sender;
        for (const QByteArray& datagram : datagrams)
            sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
        QTRY_COMPARE_WITH_TIMEOUT(capture->data(), good + good, kBound);
    }

    void udpCardEventRecordsAreFlowType1()
    {
        const quint16 port = freeUdpPort();
        const std::unique_ptr<Capture> capture =
            remoteCapture([port](OrvigilCard& card) { return card.remotelyUdpOpen(port); });
        QVERIFY(capture);
        simcard::SimBusFrames bus(1);
        const QByteArray records = qbytes(simcard::record_event_stream(bus, 12, 4, true).bytes);
        QUdpSocket sender;
        sender.writeDatagram(records, QHostAddress::LocalHost, port);
        QTRY_COMPARE_WITH_TIMEOUT(capture->data(), records, kBound);
        QCOMPARE(flowSet(capture->flows()), QSet<int>({1}));
        QCOMPARE(int(capture->card()->speed()), 1);
    }

    // --- Stopping ---

    void aStopRightAfterTheStartEndsTheLoop_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("local board") << true;
        QTest::newRow("watcher server") << false;
    }

    // The stop is given as soon as the scan is started, before the loop has
    // (most often) begun: the loop ends all the same, round after round.
    void aStopRightAfterTheStartEndsTheLoop()
    {
        QFETCH(bool, local);
        for (int round = 0; round < 20; ++round) {
            RawPeer server;
            LocalBoard board;
            simcard::SimWatcher watcher(board.sim);
            if (local)
                QCOMPARE(board.open(), 0u);
            else
                QCOMPARE(board.card->remotelyTcpOpen(QStringLiteral("127.0.0.1"), quint16(server.port())), 0u);
            OrvigilCard* card = board.release();
            Capture capture(card);
            capture.launch();
            QCOMPARE(card->startScan(), 0u);
            QCOMPARE(card->stopScan(), 0u);
            QVERIFY2(QTest::qWaitFor([&] { return capture.stopped(); }, kBound), qPrintable(QString::number(round)));
            QCOMPARE(card->getLastError(), 0u);
            QVERIFY(!card->isScanning());
        }
    }

    // --- Reading: the local board ---

    void theLocalRoadCarriesTheBoardsEvents_data()
    {
        QTest::addColumn<bool>("crc");
        QTest::newRow("without CRC") << false;
        QTest::newRow("with CRC") << true;
    }

    void theLocalRoadCarriesTheBoardsEvents()
    {
        QFETCH(bool, crc);
        DebugLines lines;
        LocalBoard board;
        board.sim.set_crc_replies(crc);
        simcard::SimWatcher watcher(board.sim, 3);
        watcher.set_rate(20000);
        watcher.set_frames_per_event(6);
        watcher.set_frame_limit(600);
        QCOMPARE(board.open(), 0u);
        QCOMPARE(int(board.card->speed()), 3);
        OrvigilCard* card = board.release();
        Capture capture(card);
        QVERIFY(capture.start());
        QCOMPARE(card->startScan(), 0u);
        QVERIFY(watcher.wait_for_frames(600, std::chrono::milliseconds(kBound)));
        const QByteArray sent = qbytes(concat(watcher.events_sent()));
        QTRY_COMPARE_WITH_TIMEOUT(capture.data().size(), sent.size(), kBound);
        QCOMPARE(capture.data(), sent);
        QVERIFY(!capture.flows().contains(2));
        QCOMPARE(lines.count("Counter error"), 0);
        // The board fell silent at its frame limit: a notice, and no empty block.
        QTRY_VERIFY_WITH_TIMEOUT(capture.events().contains("silence"), kBound);
        for (const QByteArray& block : capture.blocks())
            QVERIFY(!block.isEmpty());
        QCOMPARE(card->stopScan(), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(capture.stopped(), kBound);
        QCOMPARE(card->getLastError(), 0u);
    }

    void theLocalRoadSurvivesTheBoardsFaults()
    {
        DebugLines lines;
        LocalBoard board;
        simcard::SimWatcher watcher(board.sim, 1);
        watcher.set_rate(5000);
        QCOMPARE(board.open(), 0u);
        OrvigilCard* card = board.release();
        Capture capture(card);
        QVERIFY(capture.start());
        QCOMPARE(card->startScan(), 0u);
        watcher.overflow_next_event();
        QTRY_VERIFY_WITH_TIMEOUT(lines.count("FIFO overflow") == 1, kBound);
        watcher.send_cut_event(9);
        watcher.send_garbage(Bytes{0x13, 0x37, 0x40});
        const size_t beforeFaults = watcher.events_sent().size();
        // Events keep coming through after the faults: once the card library
        // has found an event start again, the blocks begin with events the
        // board sent after them, whole. (How long that search takes depends
        // on the bytes of the stream: a false start inside a record is read
        // as an event of the length its bytes say.)
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (capture.blocks().isEmpty())
                    return false;
                const QByteArray last = capture.blocks().last();
                const std::vector<Bytes> events = watcher.events_sent();
                for (size_t i = events.size(); i-- > beforeFaults;)
                    if (last.startsWith(qbytes(events[i])))
                        return true;
                return false;
            },
            3 * kBound));
        QVERIFY(capture.data().contains(qbytes(watcher.events_sent().front())));

        watcher.drop_connection();
        card->stopScan();
        QTRY_VERIFY_WITH_TIMEOUT(capture.stopped(), kBound);
    }

    // The board goes away in the middle of a capture (its link ends): after
    // the silence the loop ends by itself with the code of a watcher that no
    // longer sends, the event time-out's.
    void theLocalRoadEndsWhenTheBoardIsGone()
    {
        LocalBoard board;
        simcard::SimWatcher watcher(board.sim, 1);
        watcher.set_rate(5000);
        QCOMPARE(board.open(), 0u);
        OrvigilCard* card = board.release();
        Capture capture(card);
        QVERIFY(capture.start());
        QCOMPARE(card->startScan(), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(!capture.data().isEmpty(), kBound);
        board.sim.stop();
        QTRY_VERIFY_WITH_TIMEOUT(capture.stopped(), kBound);
        QCOMPARE(card->getLastError(), 0x30100012u); // the event time-out's, whatever the link's reason
        QVERIFY(!card->isScanning());
        QCOMPARE(capture.events().last(), QStringLiteral("stopped"));
    }
};

QTEST_GUILESS_MAIN(TestOrvigilCard)
#include "tst_orvigilcard.moc"
