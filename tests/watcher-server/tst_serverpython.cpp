// The watcher server on the simulated watcher board, read by a Python client
// (Debian's python3) that shares no code with it: the bytes it receives, the
// 21st connection, a client cut for not reading, and an allow-list refusal.
#include <memory>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "orvigilserver.h"
#include "serverfixture.h"

namespace {

// The Python client in one mode against the port.
class PythonClient
{
public:
    PythonClient(const QString& mode, int port, const QStringList& more = {})
    {
        m_process.start(QStringLiteral(QUENDRIX_PYTHON3),
                        QStringList{QStringLiteral(WATCHER_CLIENT_SCRIPT), mode, QString::number(port)} + more);
    }
    ~PythonClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kBound);
        }
    }
    void write(const QByteArray& line) { m_process.write(line); }
    // The next line the client prints, while the server's event loop goes
    // on; empty when it ends or the bound passes first.
    QByteArray readLine()
    {
        const bool ready = QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 4 * kBound);
        return ready && m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }
    // Waits for the end while the server's event loop goes on: its exit
    // status, and what it said on standard error.
    int finish()
    {
        if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 4 * kBound))
            return -1;
        errors = QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString errors;

private:
    QProcess m_process;
};

} // namespace

class TestServerPython : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil.debug=false"));
        QVERIFY2(QFileInfo(QStringLiteral(QUENDRIX_PYTHON3)).isExecutable(), "python3 is missing");
    }

    void theClientReceivesTheBoardsStream()
    {
        SimBoard sim(2, 20000, 8, 4000);
        FakeView view;
        OrvigilServer server(QStringLiteral("127.0.0.1"), freePort(), &view, sim.board());
        QCOMPARE(server.startServer(), 0u);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("stream.bin"));
        PythonClient client(QStringLiteral("stream"), server.serverPort(), {out});
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 1, kBound);
        QCOMPARE(server.startScan(), 0u);
        QVERIFY(sim.watcher.wait_for_frames(4000, std::chrono::milliseconds(kBound)));
        const QByteArray expected = "2" + concatEvents(sim.watcher.events_sent());
        client.write(QByteArray::number(expected.size()) + "\n");
        QVERIFY2(client.finish() == 0, qPrintable(client.errors));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    // The board is lost after its frames: the client writes the stream and
    // names the server's notice apart, and asked for more than comes, it
    // stops at the close that follows the notice.
    void theNoticeOfALostBoardIsNoStreamData()
    {
        SimBoard sim(2, 20000, 8, 4000);
        FakeView view;
        OrvigilServer server(QStringLiteral("127.0.0.1"), freePort(), &view, sim.board());
        QCOMPARE(server.startServer(), 0u);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("stream.bin"));
        PythonClient client(QStringLiteral("stream"), server.serverPort(), {out});
        QTRY_COMPARE_WITH_TIMEOUT(view.rows.size(), 1, kBound);
        QSignalSpy stopped(&server, &OrvigilServer::scanStopped);
        QCOMPARE(server.startScan(), 0u);
        QVERIFY(sim.watcher.wait_for_frames(4000, std::chrono::milliseconds(kBound)));
        const QByteArray expected = "2" + concatEvents(sim.watcher.events_sent());
        sim.card.stop();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kBound);
        client.write(QByteArray::number(expected.size() + 1) + "\n");
        QCOMPARE(client.readLine(), QByteArray("notice board lost"));
        QVERIFY2(client.finish() == 0, qPrintable(client.errors));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    void theTwentyFirstConnectionGetsNothing()
    {
        SimBoard sim(1);
        FakeView view;
        OrvigilServer server(QStringLiteral("127.0.0.1"), freePort(), &view, sim.board());
        QCOMPARE(server.startServer(), 0u);
        PythonClient client(QStringLiteral("full"), server.serverPort());
        QVERIFY2(client.finish() == 0, qPrintable(client.errors));
        QCOMPARE(view.added, 20);
    }

    void aClientThatDoesNotReadIsCutAndTheOtherGoesOn()
    {
        SimBoard sim(1, 50000, 16);
        FakeView view;
        OrvigilServer server(QStringLiteral("127.0.0.1"), freePort(), &view, sim.board());
        server.setClientBacklogLimit(1024 * 1024);
        QCOMPARE(server.startServer(), 0u);
        QCOMPARE(server.startScan(), 0u);
        PythonClient client(QStringLiteral("slow"), server.serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(view.added, 2, kBound);
        // The stuck client (number 1) is cut alone.
        QTRY_COMPARE_WITH_TIMEOUT(view.rows, QStringList({"2 127.0.0.1"}), 3 * kBound);
        client.write("go\n");
        // The reader is still served once it has read on after the cut; its
        // row is looked at while its connection is open (it leaves the table
        // when the client ends).
        const QByteArray said = client.readLine();
        const QStringList rows = view.rows;
        client.write("bye\n");
        QVERIFY2(client.finish() == 0, qPrintable(client.errors));
        QCOMPARE(said, QByteArray("reader ok"));
        QCOMPARE(rows, QStringList({"2 127.0.0.1"}));
    }

    void aPeerOutsideTheAllowListGetsNothing()
    {
        SimBoard sim(1);
        FakeView view;
        OrvigilServer server(QStringLiteral("127.0.0.1"), freePort(), &view, sim.board());
        server.setAllowedClients({QHostAddress(QStringLiteral("192.0.2.7"))});
        QCOMPARE(server.startServer(), 0u);
        PythonClient client(QStringLiteral("refused"), server.serverPort());
        QVERIFY2(client.finish() == 0, qPrintable(client.errors));
        QCOMPARE(view.added, 0);
    }
};

QTEST_GUILESS_MAIN(TestServerPython)
#include "tst_serverpython.moc"
