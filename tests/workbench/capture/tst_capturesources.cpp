// The capture analyzer behind the real watcher source, on its three roads:
// the simulated watcher board behind the card library, a watcher server's TCP
// flow and UDP watcher packets. Blocks reach the analyzer by queued signal,
// as in the main window; its counters must equal what the simulated bus
// generated.
#include <algorithm>
#include <memory>
#include <thread>

#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include "FreePort.h"
#include "RawPeer.h"
#include "SimBusFrames.h"
#include "SimCard.h"
#include "SimWatcher.h"
#include "captureanalyzer.h"
#include "orvigilboard.h"
#include "orvigilcard.h"

using simcard::Bytes;

namespace {

const int kBound = 20000; // ms: generous bound of every wait
const uint64_t kFrames = 640; // 320 ID_DAT/RP_DAT pairs, 40 for each of 8 identifiers

QByteArray qbytes(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// What the simulated bus generates for the first kFrames frames, paced at a
// frame rate (0: unpaced) as the simulated watcher board paces it.
struct Generated
{
    quint64 busTicks = 0;
    quint64 glcSum = 0;
};

Generated generated(uint8_t speed, uint32_t rate)
{
    simcard::SimBusFrames bus(speed, 0, rate);
    Generated g;
    for (uint64_t i = 0; i < kFrames; ++i) {
        const simcard::BusFrame f = bus.next();
        g.busTicks += f.fc + f.above_ifc;
        g.glcSum += f.glc;
    }
    return g;
}

// A running capture of an opened card: its read loop on a worker thread,
// blocks queued to the analyzer on this thread.
class SourceCapture
{
public:
    explicit SourceCapture(OrvigilCard* card) : m_card(card)
    {
        QObject::connect(card, &OrvigilCard::fipDataReceived, &m_receiver,
                         [this](int flow, const QByteArray& block) { analyzer.feedBlock(flow, block); });
        // Emitted on the worker thread, they reach this thread queued.
        QObject::connect(card, &OrvigilCard::scanStarted, &m_receiver, [this] { m_started = true; });
        QObject::connect(card, &OrvigilCard::scanStopped, &m_receiver, [this] { m_stopped = true; });
    }
    ~SourceCapture()
    {
        if (m_thread.isRunning()) {
            m_card->stopScan();
            if (!QTest::qWaitFor([this] { return m_stopped; }, kBound))
                qWarning("capture did not stop");
            m_thread.quit();
            m_thread.wait();
        }
        delete m_card;
    }
    bool start()
    {
        OrvigilCard* card = m_card;
        analyzer.setSourceSpeed([card] { return quint8(card->speed()); });
        m_card->attachThread(m_thread);
        m_card->moveToThread(&m_thread);
        m_thread.start();
        return QTest::qWaitFor([this] { return m_started; }, kBound);
    }
    bool waitForFrames(quint64 frames)
    {
        return QTest::qWaitFor([&] { return analyzer.state().frameCount >= frames; }, kBound);
    }
    OrvigilCard* card() { return m_card; }

    CaptureAnalyzer analyzer;

private:
    OrvigilCard* m_card;
    QObject m_receiver;
    QThread m_thread;
    bool m_started = false;
    bool m_stopped = false;
};

// A card opened on the simulated watcher board behind the card library's
// TCP transport; null when it cannot be opened.
OrvigilCard* openedOnTheBoard(simcard::SimCard& sim)
{
    auto* card = new OrvigilCard(OrvigilCard::CoType(OrvigilBoard::PORT_TCP));
    if (card->locallyOpen(OrvigilBoard::tcpGateway(QStringLiteral("127.0.0.1"), sim.port())) == 0)
        return card;
    delete card;
    return nullptr;
}

} // namespace

class TestCaptureSources : public QObject
{
    Q_OBJECT

private:
    // Counters of the simulated bus: 8 identifiers each polled and answered
    // 40 times, no error, no lost block.
    void compareWithTheBus(const CaptureState& s, bool ticks, uint8_t speed, uint32_t rate = 0)
    {
        QCOMPARE(s.frameCount, kFrames);
        QCOMPARE(s.frameTypeCounters[CaptureAnalyzer::frameTypeIndex(0x03)], kFrames / 2);
        QCOMPARE(s.frameTypeCounters[CaptureAnalyzer::frameTypeIndex(0x02)], kFrames / 2);
        const quint64 errors = s.overflowErrorCount + s.noFedErrorCount + s.fsdErrorCount + s.glitchErrorCount
                               + s.controlErrorCount + s.sizeErrorCount + s.fcsErrorCount;
        QCOMPARE(errors, quint64(0));
        QCOMPARE(s.unansweredIdCount, quint64(0));
        QCOMPARE(int(s.transactions.size()), 16);
        const Generated g = generated(speed, rate);
        quint64 glc = 0;
        for (quint16 id = 0x0100; id < 0x0108; ++id) {
            const TransactionRecord* poll = s.findTransaction(id, 0x03);
            QVERIFY(poll);
            QCOMPARE(int(poll->state), 0x83);
            QCOMPARE(poll->frameCount, quint64(40));
            QCOMPARE(poll->valueChangeCount, quint64(40)); // the data changes at every reply
            glc += poll->glcSum + s.findTransaction(id, 0x02)->glcSum;
            QVERIFY(s.identifiers[id].answered);
        }
        QCOMPARE(glc, g.glcSum);
        if (ticks)
            QCOMPARE(s.variableBusTicks, g.busTicks);
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil.debug=false\nquendrix.capture.debug=false"));
    }

    void theSimulatedWatcherBoard()
    {
        simcard::SimCard sim;
        simcard::SimWatcher watcher(sim, 3);
        watcher.set_rate(20000);
        watcher.set_frames_per_event(8);
        watcher.set_frame_limit(kFrames);
        QVERIFY(sim.start(0));
        OrvigilCard* card = openedOnTheBoard(sim);
        QVERIFY(card);
        SourceCapture capture(card);
        QVERIFY(capture.start());
        QCOMPARE(card->startScan(), 0u);
        QVERIFY(capture.waitForFrames(kFrames));
        QCOMPARE(capture.analyzer.state().captureSpeedText, QStringLiteral("5 Mbits/s"));
        compareWithTheBus(capture.analyzer.state(), true, 3, 20000);
    }

    // The simulated watcher board at its own rate (1000 frames a second, as
    // the run command's demo runs it) shows a healthy bus whose frames lie as
    // far apart as the wall clock they are sent on: the last of 300 frames
    // 299 ms after the first (plus the first frame's 20 µs of silence after
    // the anchor), where the bare bus time of the frames is 42 ms. No glitch
    // is counted.
    void theSimulatedWatcherBoardLooksLikeAHealthyBusOnTheWallClock()
    {
        const uint64_t frames = 300;
        simcard::SimCard sim;
        simcard::SimWatcher watcher(sim, 1);
        watcher.set_frame_limit(frames);
        QVERIFY(sim.start(0));
        OrvigilCard* card = openedOnTheBoard(sim);
        QVERIFY(card);
        SourceCapture capture(card);
        QVERIFY(capture.start());
        QCOMPARE(card->startScan(), 0u);
        QVERIFY(capture.waitForFrames(frames));
        const CaptureState& s = capture.analyzer.state();
        QCOMPARE(s.frameTimeUs - s.captureAnchorUs, quint64(299020));
        quint64 glc = 0;
        for (const auto& t : s.transactions)
            glc += t.second.glcSum;
        QCOMPARE(glc, quint64(0));
        QCOMPARE(s.glitchErrorCount, quint64(0));
    }

    void aWatcherServersTcpFlow()
    {
        simcard::SimBusFrames bus(2);
        const simcard::RecordedStream stream = simcard::record_event_stream(bus, kFrames, 16, true, 250);
        // The speed digit, then the records.
        Bytes bytes(1 + stream.bytes.size());
        bytes[0] = '2';
        std::copy(stream.bytes.begin(), stream.bytes.end(), bytes.begin() + 1);
        RawPeer server;
        std::thread sender([&] {
            if (server.accept_client())
                server.send(bytes);
        });
        auto* card = new OrvigilCard;
        const QDX_ERROR_CODE opened = card->remotelyTcpOpen(QStringLiteral("127.0.0.1"), quint16(server.port()));
        if (opened != 0)
            sender.join();
        QCOMPARE(opened, 0u);
        SourceCapture capture(card);
        QVERIFY(capture.start());
        const bool all = capture.waitForFrames(kFrames);
        sender.join();
        QVERIFY(all);
        compareWithTheBus(capture.analyzer.state(), true, 2);
        QCOMPARE(capture.analyzer.state().captureSpeed, quint8(2));
    }

    void udpWatcherPackets()
    {
        const quint16 port = testsupport::freePort();
        auto* card = new OrvigilCard;
        QCOMPARE(card->remotelyUdpOpen(port), 0u);
        SourceCapture capture(card);
        QVERIFY(capture.start());
        simcard::SimBusFrames bus(1);
        QUdpSocket sender;
        for (uint64_t p = 0; p < kFrames / 16; ++p) {
            std::vector<Bytes> records;
            for (int i = 0; i < 16; ++i)
                records.push_back(simcard::packet_frame_record(bus.next(), 1));
            records.push_back(simcard::packet_statistics_record(20));
            sender.writeDatagram(qbytes(simcard::watcher_packet(p + 1, records)), QHostAddress::LocalHost, port);
            // Each datagram waits for the one before to be decoded: the
            // capture loop reads one a pass and must not miss any.
            QVERIFY(capture.waitForFrames((p + 1) * 16));
        }
        compareWithTheBus(capture.analyzer.state(), false, 1);
        QCOMPARE(capture.analyzer.state().captureSpeedText, QStringLiteral("1 Mbits/s"));
        QCOMPARE(capture.analyzer.state().lastSequenceNumber, kFrames / 16);
    }
};

QTEST_GUILESS_MAIN(TestCaptureSources)
#include "tst_capturesources.moc"
