// The watcher server's engine against real peers: the simulated watcher board
// through the card library's TCP transport, loopback TCP clients, and the
// workbench's own watcher source in remote TCP mode.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <errno.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "orvigilcard.h"
#include "orvigilserver.h"
#include "serverfixture.h"
#include "serversettings.h"
#include "suitesettings.h"

namespace {

// A loopback client that reads everything it is sent, in the test's thread.
class Client : public QObject
{
public:
    explicit Client(int port, const QHostAddress& from = QHostAddress())
    {
        // Each readyRead appends everything buffered, so `data` holds the whole stream in arrival
        // order. It grows only while the test's event loop runs, which the QTRY_ waits provide.
        connect(&socket, &QTcpSocket::readyRead, this, [this] { data.append(socket.readAll()); });
        // Set once the server ends the connection. The tests that expect a refusal wait on this
        // flag and then check that `data` stayed empty.
        connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        if (!from.isNull())
            socket.bind(from);
        // The connect is asynchronous: the server has accepted the client only after a later wait,
        // which is why the tests wait on the view's rows before counting clients.
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    }
    QTcpSocket socket;
    QByteArray data;
    bool closed = false;
};

// A client that never reads, with a small receive window: it cannot keep up.
class StuckClient
{
public:
    // A plain socket outside Qt, so no event loop ever reads it, and the server's bytes for it
    // pile up once its small window is full.
    explicit StuckClient(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The receive buffer is set before the connect, so the small window holds from the
        // handshake on.
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(quint16(port));
        // A blocking connect on loopback completes through the listening socket's backlog, before
        // the server's event loop has accepted anything; `connected` is true only when it returned
        // 0.
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~StuckClient() { ::close(fd); }
    // Reads what is left until the server's end of the connection (true), or
    // until the bound passes without it (false).
    bool drainsToTheEnd(int bound_ms)
    {
        QElapsedTimer timer;
        timer.start();
        char buffer[65536];
        // The bound is checked on each turn, and the 100 ms poll below keeps the turns at most
        // that far apart while nothing comes.
        while (timer.elapsed() < bound_ms) {
            pollfd p{fd, POLLIN, 0};
            // Nothing readable within 100 ms: loop again until the bound passes.
            if (poll(&p, 1, 100) != 1)
                continue;
            // Data that is still queued is read and thrown away, until the read shows the end.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // 0 is the server's orderly close; a failed read, such as after a reset, also counts
            // as the end of the connection.
            if (n <= 0)
                return true;
        }
        // The bound passed with the connection still open.
        return false;
    }
    int fd = -1;
    bool connected = false;
};

// Offsets at which the board's events begin in their concatenation.
QList<int> eventStarts(const std::vector<simcard::Bytes>& events)
{
    // For events of sizes 3, 5 and 2 the starts are 0, 3 and 8. The end offset (10) is not
    // included, so a tail that is empty never matches.
    QList<int> starts;
    int at = 0;
    for (const simcard::Bytes& e : events) {
        starts << at;
        at += int(e.size());
    }
    return starts;
}

} // namespace

// The private slots run in the order they are declared, with initTestCase first. Every test builds
// its own board, view and server, so one test's clients never reach another's.
class TestOrvigilServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<OrvigilServer> makeServer(FakeView& view, const OrvigilBoard& board, int port)
    {
        // The view is the parent, as the window is; the test deletes the
        // server before its view goes.
        return std::unique_ptr<OrvigilServer>(new OrvigilServer(QStringLiteral("127.0.0.1"), port, &view, board));
    }
    // Lives for the whole run and is deleted with the object, so settings written by one test are
    // seen by the next unless that test clears them.
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        // Turns off the server's debug category so the test output stays readable under fast
        // streams.
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil.debug=false"));
        // The settings of this run live in a folder of their own.
        QVERIFY(m_config.isValid());
        // Must be set before the first settings load, because settings on Linux are found under
        // XDG_CONFIG_HOME; later tests write Quendrix/OrvigilServer.conf inside this folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    // --- Settings ---

    void theSettingsDefaultToEveryInterfaceAndUsbPortZero()
    {
        // Reads the empty folder, so every field shows its default. This holds only while no
        // earlier test has left values behind.
        const ServerSettings settings = ServerSettings::load();
        QCOMPARE(settings.bindAddress, QStringLiteral("0.0.0.0"));
        QVERIFY(settings.allowedClients.isEmpty());
        QVERIFY(!settings.board.byAddress());
        QCOMPARE(int(settings.board.index), 0);
        QCOMPARE(settings.port, 1234);
        QVERIFY(!settings.startAtLaunch);
        QVERIFY(!settings.scanAtLaunch);
    }

    void theSettingsAreRead()
    {
        {
            // The store lives in its own scope so that it has ended before load() reads the
            // settings back.
            SuiteSettings store(SuiteSettings::OrvigilServer);
            store.setValue(QStringLiteral("server/bindAddress"), QStringLiteral("127.0.0.1"));
            // The spaces around the second entry must be trimmed: the expected list holds a plain
            // ::1.
            store.setValue(QStringLiteral("server/allowedClients"), QStringList({"10.0.0.7", " ::1 "}));
            store.setValue(QStringLiteral("board/gateway"), QStringLiteral("127.0.0.1:7171"));
            // The port is stored as text and must still come back as the number 4321.
            store.setValue(QStringLiteral("server/port"), QStringLiteral("4321"));
            store.setValue(QStringLiteral("server/startAtLaunch"), QStringLiteral("true"));
            store.setValue(QStringLiteral("board/scanAtLaunch"), QStringLiteral("true"));
        }
        const ServerSettings settings = ServerSettings::load();
        // The store is cleared before any compare, because a failed QCOMPARE returns at once and
        // would otherwise leave these values for the later tests.
        SuiteSettings(SuiteSettings::OrvigilServer).clear();
        QCOMPARE(settings.bindAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(settings.allowedClients,
                 QList<QHostAddress>({QHostAddress(QStringLiteral("10.0.0.7")), QHostAddress(QStringLiteral("::1"))}));
        QVERIFY(settings.board.byAddress());
        QCOMPARE(settings.board.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(int(settings.board.port), 7171);
        QCOMPARE(settings.port, 4321);
        QVERIFY(settings.startAtLaunch);
        QVERIFY(settings.scanAtLaunch);
    }

    // A settings file written by hand in UTF-8, as editors write it, or one
    // written with the escapes of the earlier server: the texts are read as
    // written, and a refused value is reported as written.
    void aHandWrittenFileIsReadAsWritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The same two values in two spellings: raw UTF-8 bytes, and backslash escapes of the code
        // points. Both rows must give the same texts.
        QTest::newRow("UTF-8") << QByteArray("[server]\nport=12 \xc3\xa9t\xc3\xa9\n"
                                             "[board]\ngateway=capteur-\xc3\xa9t\xc3\xa9-\xe2\x9c\x93.local:7171\n");
        QTest::newRow("escaped") << QByteArray("[server]\nport=12 \\xe9t\\xe9\n"
                                               "[board]\ngateway=capteur-\\xe9t\\xe9-\\x2713.local:7171\n");
    }
    void aHandWrittenFileIsReadAsWritten()
    {
        QFETCH(QByteArray, file);
        // The file is written by hand where the settings are looked up, inside the temporary
        // config home set up in initTestCase.
        const QString path = m_config.filePath(QStringLiteral("Quendrix/OrvigilServer.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Removes the file on every exit, including an early return from a failed QVERIFY, so
        // later tests start from defaults.
        const auto removeFile = qScopeGuard([&] { QFile::remove(path); });
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();
        // Must be registered before load(), which emits the warning; an unexpected or differently
        // worded message fails the test.
        QTest::ignoreMessage(QtWarningMsg, "[OVS] Ignored server port \"12 \u00e9t\u00e9\" : expected a number from 1 to 65535");
        const ServerSettings settings = ServerSettings::load();
        QVERIFY(settings.portRefused);
        QCOMPARE(settings.refusedPort, QStringLiteral("12 \u00e9t\u00e9"));
        QVERIFY(settings.board.byAddress());
        QCOMPARE(settings.board.host, QStringLiteral("capteur-\u00e9t\u00e9-\u2713.local"));
        QCOMPARE(int(settings.board.port), 7171);
    }

    // A mistyped entry matches nobody; it never opens the list to everyone.
    void aBadAllowedEntryServesNobody()
    {
        // One of the two entries survives. An empty list serves every peer, as the tests without
        // setAllowedClients show, so the size of one shows that the list was not left empty.
        const QList<QHostAddress> allowed = ServerSettings::parseAllowedClients({"192.168.1.300", ""});
        QCOMPARE(allowed.size(), 1);
        SimBoard sim(1);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        server->setAllowedClients(allowed);
        // startServer returns 0 on success; the listen-failure test shows the nonzero codes.
        QCOMPARE(server->startServer(), 0u);
        Client c(server->serverPort());
        // The refused client is closed before even the speed text is sent, and it gets no row in
        // the view.
        QTRY_VERIFY_WITH_TIMEOUT(c.closed, kBound);
        QCOMPARE(c.data, QByteArray());
        QCOMPARE(view.added, 0);
    }

    void aGatewayIsHostColonPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("address and port") << "127.0.0.1:7171" << true;
        QTest::newRow("name and port") << "board.local:1" << true;
        QTest::newRow("no port") << "127.0.0.1" << false;
        QTest::newRow("no host") << ":7171" << false;
        QTest::newRow("port 0") << "127.0.0.1:0" << false;
        QTest::newRow("port 65536") << "127.0.0.1:65536" << false;
        QTest::newRow("port not a number") << "127.0.0.1:x" << false;
    }

    void aGatewayIsHostColonPort()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Default-constructed, so byAddress() is false unless parseGateway succeeds. The second
        // compare checks that a refused text leaves the board untouched.
        OrvigilBoard board;
        QCOMPARE(ServerSettings::parseGateway(text, board), valid);
        QCOMPARE(board.byAddress(), valid);
    }

    // The ends of the port range are ports; nothing else is brought into it.
    void aServerPortIsANumberFrom1To65535_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // 0: refused
        QTest::newRow("first port") << "1" << 1;
        QTest::newRow("last port") << "65535" << 65535;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("65536") << "65536" << 0;
        // 4294967297 is 2^32 + 1, which would wrap to port 1 if it were cut to 32 bits, so this
        // row catches a port read through too narrow a type.
        QTest::newRow("past 32 bits") << "4294967297" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("a word") << "abc" << 0;
        QTest::newRow("a number and more") << "80x" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void aServerPortIsANumberFrom1To65535()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        // Preset to a value that is not in the rows, so a refused text shows that it left the
        // value unchanged.
        int read = 4321;
        QCOMPARE(ServerSettings::parsePort(text, read), port != 0);
        QCOMPARE(read, port != 0 ? port : 4321);
    }

    // --- Clients ---

    void clientNumbersCountUpAndAreNeverGivenTwice()
    {
        FakeView view;
        // The server listens from construction on, before startServer opens the board, so clients
        // are numbered even then.
        OrvigilServer server(QStringLiteral("127.0.0.1"), freePort(), &view, OrvigilBoard::usbPort(0));
        QVERIFY(server.isListening());
        auto c1 = std::make_unique<Client>(server.serverPort());
        auto c2 = std::make_unique<Client>(server.serverPort());
        // The exact list shows that numbers follow the order of the connects, starting at 1.
        QTRY_COMPARE_WITH_TIMEOUT(view.rows, QStringList({"1 127.0.0.1", "2 127.0.0.1"}), kBound);
        c1.reset();
        c2.reset();
        QTRY_VERIFY_WITH_TIMEOUT(view.rows.isEmpty(), kBound);
        Client c3(server.serverPort());
        // Both earlier clients have left, yet the next one gets 3, not 1 or 2: numbers only count
        // up.
        QTRY_COMPARE_WITH_TIMEOUT(view.rows, QStringList({"3 127.0.0.1"}), kBound);
    }

    void theSpeedTextWaitsForAKnownSpeed_data()
    {
        QTest::addColumn<int>("speed");
        // The speed codes 0 to 3 are what the server sends as text; the row names only label them.
        QTest::newRow("31.25 kbit/s") << 0;
        QTest::newRow("1 Mbit/s") << 1;
        QTest::newRow("2.5 Mbit/s") << 2;
        QTest::newRow("5 Mbit/s") << 3;
    }

    // A client accepted before the board is open gets nothing (never "255"),
    // then the speed text alone once the board has told its speed.
    void theSpeedTextWaitsForAKnownSpeed()
    {
        QFETCH(int, speed);
        SimBoard sim{uint8_t(speed)};
        QVERIFY(sim.started);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        Client early(server->serverPort());
        // The early client is counted in the view but has not been sent anything, since the
        // board's speed is not known yet.
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 1, kBound);
        QSignalSpy connected(server.get(), &OrvigilServer::connected);
        QCOMPARE(server->startServer(), 0u);
        // connected is emitted inside startServer: the count is already 1 when it returns, with no
        // wait.
        QCOMPARE(connected.count(), 1);
        // The speed text is the decimal code alone, with no line end: speed 2 is the single byte
        // "2".
        const QByteArray text = QByteArray::number(speed);
        QTRY_COMPARE_WITH_TIMEOUT(early.data, text, kBound);
        Client late(server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(late.data, text, kBound);
        // Checked after the late client is served: the early client got nothing more, because no
        // scan runs.
        QCOMPARE(early.data, text); // no scan: nothing after the text
    }

    void everyClientReceivesTheBoardsStream()
    {
        // Speed 1, 4000 frames a second, 8 frames to an event, ending after 4000 frames: 500
        // events in about a second.
        SimBoard sim(1, 4000, 8, 4000);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        Client a(server->serverPort());
        Client b(server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 2, kBound);
        QCOMPARE(server->startServer(), 0u);
        // Created after startServer and before startScan, so it counts only the scan's start.
        QSignalSpy started(server.get(), &OrvigilServer::scanStarted);
        QCOMPARE(server->startScan(), 0u);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kBound);
        QVERIFY(server->isScanning());
        // A third client joins in the middle of the scan.
        QVERIFY(sim.watcher.wait_for_frames(1000, std::chrono::milliseconds(kBound)));
        Client joiner(server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 3, kBound);
        QVERIFY(sim.watcher.wait_for_frames(4000, std::chrono::milliseconds(kBound)));
        const std::vector<simcard::Bytes> events = sim.watcher.events_sent();
        // Clients present from the start get the speed text "1" and then every event, byte for
        // byte.
        const QByteArray expected = "1" + concatEvents(events);
        QTRY_COMPARE_WITH_TIMEOUT(a.data.size(), expected.size(), kBound);
        QTRY_COMPARE_WITH_TIMEOUT(b.data.size(), expected.size(), kBound);
        QCOMPARE(a.data, expected);
        QCOMPARE(b.data, expected);
        // The joiner: the speed text, then the stream from an event's start
        // to its end.
        QTRY_VERIFY_WITH_TIMEOUT(joiner.data.size() > 1 && expected.endsWith(joiner.data.mid(1)), kBound);
        QVERIFY(joiner.data.startsWith("1"));
        const QByteArray tail = joiner.data.mid(1);
        // With the full stream of 1 + N bytes and a tail of T bytes, the tail begins N - T bytes
        // into the events, an offset that must be one of the event starts.
        const int from = expected.size() - 1 - tail.size();
        QVERIFY(eventStarts(events).contains(from));
        QCOMPARE(tail, expected.mid(1 + from));

        QSignalSpy stopped(server.get(), &OrvigilServer::scanStopped);
        QCOMPARE(server->stopScan(), 0u);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kBound);
        QCOMPARE(server->getLastOrvigilError(), 0u);
        // A stop with no scan running also returns 0.
        QCOMPARE(server->stopScan(), 0u); // nothing runs any more
    }

    void blocksOfAnyFlowTypeAreForwardedUnchanged()
    {
        SimBoard sim(2);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QCOMPARE(server->startServer(), 0u);
        Client a(server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(a.data, QByteArray("2"), kBound);
        // Fed straight into the server with three flow types. All blocks are forwarded as they
        // are, in order, and the empty block adds nothing: "2" + 4 bytes + 2 bytes gives 7 bytes.
        server->onFipDataReceived(2, QByteArray("OV\x01\x02", 4));
        server->onFipDataReceived(1, QByteArray("\x40\x01", 2));
        server->onFipDataReceived(7, QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(a.data, QByteArray("2OV\x01\x02\x40\x01", 7), kBound);
    }

    // The workbench's watcher source, in remote TCP mode, reads the server.
    void theWorkbenchsRemoteSourceReadsTheBoardsStream()
    {
        // Speed 3, 20000 frames a second, 6 frames to an event, ending after 3000 frames: 500
        // events.
        SimBoard sim(3, 20000, 6, 3000);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QCOMPARE(server->startServer(), 0u);

        // Allocated by hand so it can be moved to its thread; it is deleted below only after that
        // thread has ended.
        auto* remote = new OrvigilCard;
        QCOMPARE(remote->remotelyTcpOpen(QStringLiteral("127.0.0.1"), server->serverPort()), 0u);
        QByteArray received;
        bool remoteStopped = false;
        // With `this` as context these lambdas run in the test's thread even once the source lives
        // in another, so `received` is touched only here.
        connect(remote, &OrvigilCard::fipDataReceived, this, [&](int, QByteArray block) { received += block; });
        connect(remote, &OrvigilCard::scanStopped, this, [&] { remoteStopped = true; });
        QThread thread;
        remote->attachThread(thread);
        remote->moveToThread(&thread);
        // The thread starts only after the object has been moved, so the source does its work in
        // that thread.
        thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 1, kBound);

        QCOMPARE(server->startScan(), 0u);
        QVERIFY(sim.watcher.wait_for_frames(3000, std::chrono::milliseconds(kBound)));
        // No speed text here: the remote source hands on only event bytes, and its speed is
        // checked through speed() below.
        const QByteArray expected = concatEvents(sim.watcher.events_sent());
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), expected.size(), kBound);
        QCOMPARE(received, expected);
        QCOMPARE(int(remote->speed()), 3);

        // Stopped and waited for before the thread quits, so the source is not deleted while its
        // thread runs; deleting it ends its connection, and its row leaves the view.
        remote->stopScan();
        QTRY_VERIFY_WITH_TIMEOUT(remoteStopped, kBound);
        thread.quit();
        thread.wait();
        delete remote;
        QTRY_VERIFY_WITH_TIMEOUT(view.rows.isEmpty(), kBound);
    }

    // With 20 clients the 21st is closed without a byte and takes no number;
    // once one leaves, the next is served.
    void theTwentyFirstClientGetsNothing()
    {
        SimBoard sim(1);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QCOMPARE(server->startServer(), 0u);
        std::vector<std::unique_ptr<Client>> clients;
        // Twenty clients fill the server.
        for (int i = 0; i < 20; ++i)
            clients.emplace_back(new Client(server->serverPort()));
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 20, kBound);
        // The 21st is closed without a byte, and the view gets a notice rather than a row.
        Client extra(server->serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(extra.closed, kBound);
        QCOMPARE(extra.data, QByteArray());
        QCOMPARE(view.notices, QStringList({"Client 127.0.0.1 refused: the server is full"}));
        QCOMPARE(view.rows.size(), 20);
        QCOMPARE(view.added, 20);
        // Each served client has only the speed text, since no scan runs; none of them was closed
        // by the refusal.
        for (const auto& c : clients)
            QTRY_COMPARE_WITH_TIMEOUT(c->data, QByteArray("1"), kBound);
        for (const auto& c : clients)
            QVERIFY(!c->closed);

        // Destroying the first client closes its connection, and the server drops its row.
        clients.front().reset();
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 19, kBound);
        Client next(server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(next.data, QByteArray("1"), kBound);
        // 21, not 1: twenty numbers were given, and the refused client took none.
        QCOMPARE(view.rows.last(), QStringLiteral("21 127.0.0.1"));
    }

    void aClientThatCannotKeepUpIsCutAlone()
    {
        // 50000 frames a second in events of 16 frames, with no end, so the stream outruns the
        // stuck client's small window.
        SimBoard sim(1, 50000, 16);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        // 1 MiB of bytes waiting for one client is the cut-off in this test.
        server->setClientBacklogLimit(1024 * 1024);
        QCOMPARE(server->startServer(), 0u);
        Client reader(server->serverPort());
        StuckClient stuck(server->serverPort());
        QVERIFY(stuck.connected);
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 2, kBound);
        QCOMPARE(server->startScan(), 0u);
        // The stuck client's row goes; the reader's stays.
        QTRY_COMPARE_WITH_TIMEOUT(view.rows, QStringList({"1 127.0.0.1"}), 3 * kBound);
        QCOMPARE(view.notices.size(), 1);
        QVERIFY2(view.notices[0].startsWith("Client 2 (127.0.0.1) cut: it does not keep up, "),
                 qPrintable(view.notices[0]));
        // After the cut the stuck client reads what the kernel still holds and then sees the
        // server's close.
        QVERIFY(stuck.drainsToTheEnd(kBound));
        const int atCut = reader.data.size();
        // More than 100000 further bytes show that the reader is still served after the cut.
        QTRY_VERIFY_WITH_TIMEOUT(reader.data.size() > atCut + 100000, kBound);
        QVERIFY(!reader.closed);
        QSignalSpy stopped(server.get(), &OrvigilServer::scanStopped);
        server->stopScan();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kBound);
        // The stop drops events the card had not taken yet: what the reader
        // got is the board's stream up to there, unharmed.
        const QByteArray expected = "1" + concatEvents(sim.watcher.events_sent());
        // The reader's bytes must be a prefix of the board's full stream: nothing lost, doubled or
        // reordered.
        QCOMPARE(reader.data, expected.left(reader.data.size()));
    }

    // A client that sends (1 GiB would do it) costs the server no memory:
    // its bytes are read and dropped as they come, and it is still served.
    // Each pass of the event loop here takes 10 ms more, as on a loaded
    // machine: the server still reads as fast as the client sends (32 MiB
    // read 16 KiB a pass would take over 40 s).
    void whatAClientSendsIsReadAndDropped()
    {
        SimBoard sim(1);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QCOMPARE(server->startServer(), 0u);
        StuckClient talker(server->serverPort());
        QVERIFY(talker.connected);
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 1, kBound);
        // 32 MiB, that is 33554432 bytes.
        const size_t total = 32u << 20;
        QTimer slowPasses;
        // A zero-interval timer fires on each pass of the event loop, so each pass sleeps 10 ms.
        QObject::connect(&slowPasses, &QTimer::timeout, [] { QTest::qSleep(10); });
        slowPasses.start(0);
        std::atomic<size_t> sent{0};
        // Sends from another thread, since the test's thread must keep the event loop turning.
        // MSG_NOSIGNAL turns a closed connection into a failed send rather than SIGPIPE.
        std::thread sender([&] {
            std::vector<char> chunk(65536, 'x');
            while (sent < total) {
                const ssize_t n = ::send(talker.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += size_t(n);
            }
        });
        // qWaitFor spins the event loop, so the server reads while the sender writes; it gives up
        // after 30 s.
        const bool all = QTest::qWaitFor([&] { return sent >= total; }, 3 * kBound);
        ::shutdown(talker.fd, SHUT_WR);
        sender.join();
        QVERIFY2(all, qPrintable(QString::number(sent)));
        // The server's client sockets are its children, and the one found is the talker's.
        const QList<QTcpSocket*> sockets = server->findChildren<QTcpSocket*>();
        QCOMPARE(sockets.size(), 1);
        // What waits unread in the socket stays within the server's read buffer, so the sent bytes
        // were dropped rather than kept.
        QVERIFY2(sockets.first()->bytesAvailable() <= OrvigilServer::CLIENT_READ_BUFFER,
                 qPrintable(QString::number(sockets.first()->bytesAvailable())));
        QCOMPARE(view.rows.size(), 1);
    }

    // The board goes away during a scan: the loop ends with the code of a
    // watcher that no longer sends, and every client sees its connection end
    // after the bytes it was sent and the notice that the board was lost.
    void aBoardThatIsGoneEndsTheClientsConnections()
    {
        SimBoard sim(1, 5000);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QCOMPARE(server->startServer(), 0u);
        Client a(server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 1, kBound);
        QSignalSpy stopped(server.get(), &OrvigilServer::scanStopped);
        QCOMPARE(server->startScan(), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(a.data.size() > 1000, kBound);
        // The simulated card stops mid-scan, so the board is gone under a running read loop.
        sim.card.stop();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kBound);
        QCOMPARE(server->getLastOrvigilError(), 0x30100012u); // the event time-out's, whatever the link's reason
        QVERIFY(!server->isScanning());
        QTRY_VERIFY_WITH_TIMEOUT(a.closed, kBound);
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 0, kBound);
        const QByteArray notice = "!board lost\n";
        // On failure, shows the last 20 bytes in hex.
        QVERIFY2(a.data.endsWith(notice), a.data.right(20).toHex().constData());
        // What came before the notice must be a prefix of the board's stream.
        const QByteArray stream = a.data.left(a.data.size() - notice.size());
        const QByteArray expected = "1" + concatEvents(sim.watcher.events_sent());
        QCOMPARE(stream, expected.left(stream.size()));
    }

    // The board is killed behind a running server and comes back on its
    // port. Meanwhile a client is told that the board was lost and closed,
    // without a number; then a scan start opens the board's link again and
    // the clients get the stream.
    void aBoardLostAndBackIsScannedAgainAndClientsMeanwhileHearWhy()
    {
        SimBoard sim(1, 5000);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QCOMPARE(server->startServer(), 0u);
        QSignalSpy stopped(server.get(), &OrvigilServer::scanStopped);
        QSignalSpy disconnected(server.get(), &OrvigilServer::disconnected);
        QCOMPARE(server->startScan(), 0u);
        QVERIFY(sim.watcher.wait_for_frames(100, std::chrono::milliseconds(kBound)));
        // Kept so the card can come back on the same port, which the server's gateway still names.
        const quint16 boardPort = sim.card.port();
        sim.card.stop();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kBound);

        // Two late clients: each is told that the board was lost and is closed. The first pass
        // also tries a scan start while the board is away, and the second shows that this failed
        // start changed nothing.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Client late(server->serverPort());
            QTRY_VERIFY_WITH_TIMEOUT(late.closed, kBound);
            QCOMPARE(late.data, QByteArray("!board lost\n"));
            // While the board is still away, a start fails and changes nothing.
            if (attempt == 0)
                QVERIFY(server->startScan() != 0u);
        }
        // No late client took a row or a number.
        QCOMPARE(view.added, 0);
        QCOMPARE(view.notices, QStringList({"Client 127.0.0.1 refused: the server's board was lost",
                                            "Client 127.0.0.1 refused: the server's board was lost"}));

        // The card listens again on its old port, so the next scan start can reopen the link.
        QVERIFY(sim.card.start(boardPort));
        QSignalSpy started(server.get(), &OrvigilServer::scanStarted);
        QCOMPARE(server->startScan(), 0u);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kBound);
        QCOMPARE(disconnected.count(), 0); // the server stayed started throughout
        QVERIFY(server->isConnected());
        Client fresh(server->serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(fresh.data.size() > 1000, kBound);
        QVERIFY(fresh.data.startsWith("1"));
        QVERIFY(!fresh.closed);
        // The fresh client is number 1, since the clients refused while the board was lost took no
        // number.
        QCOMPARE(view.rows, QStringList({"1 127.0.0.1"}));
        QCOMPARE(server->stopScan(), 0u);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, kBound);
        QCOMPARE(server->getLastOrvigilError(), 0u);
    }

    void anAllowListRefusesOtherPeers()
    {
        SimBoard sim(1);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        server->setAllowedClients({QHostAddress(QStringLiteral("127.0.0.1"))});
        QCOMPARE(server->startServer(), 0u);
        Client stranger(server->serverPort(), QHostAddress(QStringLiteral("127.0.0.2")));
        QTRY_VERIFY_WITH_TIMEOUT(stranger.closed, kBound);
        QCOMPARE(stranger.data, QByteArray());
        QCOMPARE(view.added, 0);
        QCOMPARE(view.notices, QStringList({"Client 127.0.0.2 refused: not in the allowed clients"}));
        Client friendly(server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(friendly.data, QByteArray("1"), kBound);
        // The stranger was refused first, yet the friendly client still gets number 1.
        QCOMPARE(view.rows, QStringList({"1 127.0.0.1"})); // the refusal took no number
    }

    // --- Listening ---

    void aServerThatCannotListenReportsItAndLeavesTheBoardAlone_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("error");
        // -1 asks the test to occupy a free port first, so the listen finds it taken.
        QTest::newRow("port in use") << "127.0.0.1" << -1 << EADDRINUSE;
        QTest::newRow("port 0") << "127.0.0.1" << 0 << EINVAL;
        QTest::newRow("port 65536") << "127.0.0.1" << 65536 << EINVAL;
        QTest::newRow("not an address") << "watcher.example" << 1234 << EINVAL;
    }

    void aServerThatCannotListenReportsItAndLeavesTheBoardAlone()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(int, error);
        QTcpServer occupant;
        // The occupant listens on a port of the system's choosing, and that port is given to the
        // server.
        if (port < 0) {
            QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
            port = occupant.serverPort();
        }
        SimBoard sim(1);
        FakeView view;
        // Built with no view as parent and deleted by hand at the end.
        auto* server = new OrvigilServer(address, port, nullptr, sim.board());
        QVERIFY(!server->isListening());
        QSignalSpy connected(server, &OrvigilServer::connected);
        // A listen failure comes back as its errno value with the top bit set.
        QCOMPARE(server->startServer(), 0x80000000u | quint32(error));
        QCOMPARE(connected.count(), 0);
        QVERIFY(!server->isConnected());
        // The failed listen never dialed the board.
        QCOMPARE(sim.card.connections(), size_t(0));
        delete server;
    }

    // --- Opening and closing ---

    void aBoardThatIsNotThereFailsTheStart()
    {
        FakeView view;
        // A free port with nobody listening, so the board's connect is refused.
        const int nobody = freePort();
        auto server = makeServer(view, OrvigilBoard::tcpGateway(QStringLiteral("127.0.0.1"), quint16(nobody)),
                                 freePort());
        QSignalSpy connected(server.get(), &OrvigilServer::connected);
        QVERIFY(server->startServer() != 0u);
        QCOMPARE(connected.count(), 0);
        QVERIFY(!server->isConnected());
    }

    void startAndStopSayConnectedAndDisconnectedOnce()
    {
        SimBoard sim(1);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QSignalSpy connected(server.get(), &OrvigilServer::connected);
        QSignalSpy disconnected(server.get(), &OrvigilServer::disconnected);
        QCOMPARE(server->startServer(), 0u);
        // A second start on an open server returns 0 and emits connected a second time.
        QCOMPARE(server->startServer(), 0u); // already open: told again, nothing attached again
        QCOMPARE(connected.count(), 2);
        QVERIFY(server->isConnected());
        // A stop with no scan returns 0 here as well.
        QCOMPARE(server->stopScan(), 0u);
        QCOMPARE(server->startScan(), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(server->isScanning(), kBound);
        QSignalSpy stopped(server.get(), &OrvigilServer::scanStopped);
        // Stopping the server during a scan emits scanStopped and then disconnected, both before
        // it returns, once each.
        QCOMPARE(server->stopServer(), 0u);
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(!server->isConnected());
        // The board itself is told to stop scanning.
        QVERIFY(sim.watcher.wait_for_scanning(false, std::chrono::milliseconds(kBound)));

        FakeView idleView;
        // A server that never started still emits disconnected once when stopped.
        auto idle = makeServer(idleView, sim.board(), freePort());
        QSignalSpy idleDisconnected(idle.get(), &OrvigilServer::disconnected);
        QCOMPARE(idle->stopServer(), 0u);
        QCOMPARE(idleDisconnected.count(), 1);
    }

    // The read loop may begin only after the stop has looked at it.
    void aStopRightAfterTheScanStartStillEndsTheLoop()
    {
        SimBoard sim(1, 5000);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QCOMPARE(server->startServer(), 0u);
        QCOMPARE(server->startScan(), 0u);
        QCOMPARE(server->stopServer(), 0u);
        // Checked right after the stop returns, with no wait: the loop has ended.
        QVERIFY(!server->isConnected());
        QVERIFY(!server->isScanning());
    }

    void releasingTheServerClosesEveryClientAndRow()
    {
        SimBoard sim(1, 5000);
        FakeView view;
        auto server = makeServer(view, sim.board(), freePort());
        QCOMPARE(server->startServer(), 0u);
        Client a(server->serverPort());
        Client b(server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 2, kBound);
        QCOMPARE(server->startScan(), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(a.data.size() > 1000, kBound);
        // Deleting the server removes both rows before reset() returns, so there is no QTRY; the
        // clients see their connections end only later.
        server.reset();
        QVERIFY(view.rows.isEmpty());
        QCOMPARE(view.removed, 2);
        QTRY_VERIFY_WITH_TIMEOUT(a.closed && b.closed, kBound);
        // Releasing the server also stops the board's scan.
        QVERIFY(sim.watcher.wait_for_scanning(false, std::chrono::milliseconds(kBound)));
    }
};

// A main with a QCoreApplication and no GUI; the moc include below is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestOrvigilServer)
#include "tst_orvigilserver.moc"
