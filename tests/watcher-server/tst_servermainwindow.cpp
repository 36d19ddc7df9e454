// The watcher server's window driven through its buttons, on the simulated
// watcher board (chosen through the settings' board gateway) and loopback
// clients. Off-screen: failures are written to standard error, not boxed.
#include <algorithm>
#include <memory>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTcpSocket>
#include <QtTest>

#include "mainwindow.h"
#include "serverfixture.h"
#include "suitesettings.h"

namespace {

// Looks up the window's four widgets by object name once, at construction; findChild gives null
// for a name it does not find, and every method below uses the pointers without a check, so the
// window must have all four.
struct Controls {
    explicit Controls(MainWindow& window)
        : server(window.findChild<QPushButton*>(QStringLiteral("startStopServerButton")))
        , scan(window.findChild<QPushButton*>(QStringLiteral("startStopFipScanButton")))
        , port(window.findChild<QSpinBox*>(QStringLiteral("serverPortValue")))
        , table(window.findChild<QTableView*>(QStringLiteral("clientsView")))
    {
    }
    // All four must hold: the server button offers Start, the scan button is disabled and still
    // offers Start Fip Scan, and the port box can be edited again.
    bool stopped() const
    {
        return server->text() == QLatin1String("Start Server") && !scan->isEnabled() &&
               scan->text() == QLatin1String("Start Fip Scan") && port->isEnabled();
    }
    // The scan button's text is not looked at, so this holds whether or not a scan runs; the tests
    // call it both before and after scans are started and stopped.
    bool running() const
    {
        return server->text() == QLatin1String("Stop Server") && scan->isEnabled() && !port->isEnabled();
    }
    QStringList rows() const
    {
        QStringList out;
        // The model is taken from the view on each call, so rows added or removed since the last
        // call are seen.
        const QAbstractItemModel* model = table->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data().toString() + ' ' + model->index(r, 1).data().toString();
        return out;
    }
    QPushButton* server;
    QPushButton* scan;
    QSpinBox* port;
    QTableView* table;
};

// An empty string when no message is shown; the last check of
// aRefusalForALostBoardGoesOnceAClientIsServed relies on that.
QString statusLine(MainWindow& window)
{
    return window.findChild<QStatusBar*>(QStringLiteral("statusBar"))->currentMessage();
}

// Whether anything under the window listens: every listening socket of the
// server is its child, and the server the window's.
bool listens(MainWindow& window)
{
    // findChildren searches the whole tree under the window, so servers that are children of the
    // window's server object are found as well.
    const QList<QTcpServer*> servers = window.findChildren<QTcpServer*>();
    return std::any_of(servers.begin(), servers.end(), [](QTcpServer* s) { return s->isListening(); });
}

// The settings file of the program, as a user writes it, for one test: each
// value as text. At the end the file and the folders made for it go; a file
// that was there before is only emptied.
class StoredSettings
{
public:
    // The folders are recorded before anything is written, because writing creates them. The loop
    // climbs from the file's folder until it reaches one that exists: for a/b/c/file where only a
    // exists, it records a/b/c, then a/b.
    explicit StoredSettings(const QList<QPair<QString, QString>>& values)
    {
        SuiteSettings store(SuiteSettings::OrvigilServer);
        // Taken from the store itself, so the test cleans up the very file the window reads.
        m_file = store.fileName();
        m_fileWasThere = QFileInfo::exists(m_file);
        for (QString folder = QFileInfo(m_file).absolutePath(); !QFileInfo::exists(folder);
             folder = QFileInfo(folder).absolutePath())
            m_madeFolders << folder; // the deepest first
        // Drops whatever an earlier run left, so the window sees only this test's keys.
        store.clear();
        for (const auto& value : values)
            store.setValue(value.first, value.second);
        // Written out now, before the test constructs the window that reads them.
        store.sync();
    }
    // The inner block ends the store's life before the file and folders are removed, so the store
    // is gone by then.
    ~StoredSettings()
    {
        {
            SuiteSettings store(SuiteSettings::OrvigilServer);
            store.clear();
            store.sync();
        }
        // A file that existed before keeps its place, now empty, and the folders it lives in stay.
        if (m_fileWasThere)
            return;
        QFile::remove(m_file);
        // Deepest first, because rmdir removes only empty folders; a folder that holds anything
        // else stays where it is.
        for (const QString& folder : m_madeFolders)
            QDir().rmdir(folder);
    }
    // Not copyable: each copy would clear and remove the same file when it ends.
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

private:
    QString m_file;
    bool m_fileWasThere = false;
    QStringList m_madeFolders;
};

// Bound to loopback, so the tests' clients that connect to QHostAddress::LocalHost reach the
// server; every other field keeps its default.
ServerSettings loopbackSettings(const OrvigilBoard& board)
{
    ServerSettings settings;
    settings.bindAddress = QStringLiteral("127.0.0.1");
    settings.board = board;
    return settings;
}

// Starts the window's server with these settings on a free port, through
// its button; the port.
int startThroughTheButton(MainWindow& window, const Controls& c, const ServerSettings& settings)
{
    // The settings go in first, because setting them also sets the port box
    // (theSettingsStartTheServerAndTheScanAtLaunch shows the box taking settings.port); the box
    // value written next is the one the button serves.
    window.setServerSettings(settings);
    const int port = freePort();
    c.port->setValue(port);
    // The click is handled before it returns, so callers check running() right after it.
    c.server->click();
    return port;
}

} // namespace

class TestServerMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Turns off the debug output of that one logging category for the whole run.
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil.debug=false"));
        // The settings of this run live in a folder of their own.
        QStandardPaths::setTestModeEnabled(true);
    }

    void theWindowStartsStopped()
    {
        // A window with no settings given: what it shows here is its default state.
        MainWindow window;
        Controls c(window);
        QVERIFY(c.stopped());
        // 1234 is what the port box holds before any setting or user touches it.
        QCOMPARE(c.port->value(), 1234);
        QCOMPARE(window.windowTitle(), QStringLiteral("Quendrix Orvigil Server"));
        QCOMPARE(c.table->model()->columnCount(), 2);
        QCOMPARE(c.table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));
        QCOMPARE(c.table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Address"));
        QVERIFY(!window.styleSheet().isEmpty());
        const QLabel* address = window.findChild<QLabel*>(QStringLiteral("serverIPValue"));
        // The shown address must parse as a host address and must not be loopback.
        QVERIFY(address->text() != QLatin1String("127.0.0.1"));
        QVERIFY(!QHostAddress(address->text()).isNull());
    }

    // A server bound to one address shows that address, the one clients reach.
    void theBoundAddressIsShown_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::newRow("loopback") << "127.0.0.1";
        QTest::newRow("another loopback") << "127.0.0.5";
    }
    void theBoundAddressIsShown()
    {
        QFETCH(QString, bound);
        MainWindow window;
        ServerSettings settings;
        settings.bindAddress = bound;
        window.setServerSettings(settings);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("serverIPValue"))->text(), bound);
    }

    // The settings can start serving, then scanning, as the program opens.
    void theSettingsStartTheServerAndTheScanAtLaunch_data()
    {
        QTest::addColumn<bool>("serve");
        QTest::addColumn<bool>("scan");
        QTest::newRow("nothing") << false << false;
        // Scanning at launch without serving at launch starts nothing: no server and no scan.
        QTest::newRow("scan alone asks nothing") << false << true;
        QTest::newRow("serving") << true << false;
        QTest::newRow("serving and scanning") << true << true;
    }
    void theSettingsStartTheServerAndTheScanAtLaunch()
    {
        QFETCH(bool, serve);
        QFETCH(bool, scan);
        SimBoard sim(1, 5000);
        MainWindow window;
        // The board is the simulated one, so a scan started at launch can be seen by its watcher.
        ServerSettings settings = loopbackSettings(sim.board());
        settings.startAtLaunch = serve;
        settings.scanAtLaunch = scan;
        const int port = freePort();
        settings.port = port;
        window.setServerSettings(settings);
        Controls c(window);
        QCOMPARE(c.port->value(), port);
        // Acts on the settings given above; nothing starts at construction.
        window.startAtLaunch();
        QCOMPARE(c.running(), serve);
        QCOMPARE(c.stopped(), !serve);
        // Scanning is expected only in the last row, where serve and scan are both true; in every
        // other row the watcher must see no scan.
        QVERIFY(sim.watcher.wait_for_scanning(serve && scan, std::chrono::milliseconds(kBound)));
        if (!serve)
            return;
        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        // A served client receives data that begins with "1" before any scan data.
        QTRY_VERIFY_WITH_TIMEOUT(received.startsWith("1"), kBound);
        if (scan) {
            QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
            // More than 2000 bytes means scan data reached the client, beyond that first reply.
            QTRY_VERIFY_WITH_TIMEOUT(received.size() > 2000, kBound);
        } else {
            // Without scanAtLaunch the scan button is left as it was, while the server runs.
            QCOMPARE(c.scan->text(), QStringLiteral("Start Fip Scan"));
        }
    }

    // The port setting as the user writes it, with serving at launch: a port
    // is served; anything else is refused by name, in the log and on the
    // status line, and nothing listens, at launch or when Start is pressed,
    // until the user enters a port in the box.
    void thePortSettingIsServedOrRefused_data()
    {
        QTest::addColumn<QString>("port"); // "free": a free port of the test
        QTest::addColumn<bool>("isPort");
        QTest::newRow("a port") << "free" << true;
        QTest::newRow("a word") << "abc" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("past the last port") << "70000" << false;
        QTest::newRow("65536") << "65536" << false;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("a number and more") << "1234x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void thePortSettingIsServedOrRefused()
    {
        QFETCH(QString, port);
        QFETCH(bool, isPort);
        SimBoard sim(1, 5000);
        // Taken in every row: in the refused rows it is the port the user enters at the end.
        const int freeOne = freePort();
        if (port == QLatin1String("free"))
            port = QString::number(freeOne);
        // Stored before the window is constructed, because the window reads these settings then:
        // the status check below runs straight after construction. The gateway points the board at
        // the simulated card.
        const StoredSettings stored({{"server/bindAddress", "127.0.0.1"},
                                     {"server/port", port},
                                     {"server/startAtLaunch", "true"},
                                     {"board/gateway", QStringLiteral("127.0.0.1:%1").arg(sim.card.port())}});
        const QString refused = QStringLiteral("The server port setting (server/port) \"%1\" is not a number from "
                                               "1 to 65535: enter the port to serve on.")
                                    .arg(port);
        // Three warnings are expected in refused rows: the port rejected while the settings are
        // read, then the refusal once at launch and once when Start is pressed.
        if (!isPort) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[OVS] Ignored server port \"%1\" : "
                                                                         "expected a number from 1 to 65535")
                                                              .arg(port)));
            QTest::ignoreMessage(QtWarningMsg, qPrintable("[OVS] " + refused)); // at launch
            QTest::ignoreMessage(QtWarningMsg, qPrintable("[OVS] " + refused)); // Start pressed
        }
        MainWindow window;
        Controls c(window);
        // A refused port is already on the status line when construction ends, before
        // startAtLaunch is called.
        QCOMPARE(statusLine(window), isPort ? QString() : refused);
        window.startAtLaunch();
        if (isPort) {
            QCOMPARE(c.port->value(), freeOne);
            QVERIFY(c.running());
        } else {
            // The first pass checks the state after launch; the second presses Start first. Both
            // must leave the same state: stopped, port box at 0, nothing listening, board
            // untouched.
            for (int pressed = 0; pressed < 2; ++pressed) {
                const char* when = pressed ? "Start pressed" : "at launch";
                if (pressed)
                    c.server->click();
                QVERIFY2(c.stopped(), when);
                QCOMPARE(c.port->value(), 0);
                // A value of 0 in the box shows as the text "not set" rather than as a number.
                QCOMPARE(c.port->text(), QStringLiteral("not set"));
                QCOMPARE(statusLine(window), refused);
                QVERIFY2(!listens(window), when);
                // No connection was made to the simulated card at all.
                QCOMPARE(sim.card.connections(), size_t(0)); // the board was never opened
            }
            // The user enters a port: it is served.
            c.port->setValue(freeOne);
            // Once the box holds a port, Start serves it even though the stored setting was
            // refused.
            c.server->click();
            QVERIFY(c.running());
        }
        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, quint16(freeOne));
        // Exactly "1" and nothing else: no scan was started, so the reply is all the client gets.
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("1"), kBound);
    }

    // A box with no port, without any setting refused: Start says so and
    // serves nothing.
    void aPortBoxWithNoPortServesNothing()
    {
        SimBoard sim(1);
        MainWindow window;
        window.setServerSettings(loopbackSettings(sim.board()));
        Controls c(window);
        // Clears the box to "not set" without any stored setting being refused, unlike the test
        // before.
        c.port->setValue(0);
        QCOMPARE(c.port->text(), QStringLiteral("not set"));
        const QString text = QStringLiteral("No server port: enter the port to serve on (1 to 65535).");
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[OVS] " + text));
        // The click is refused: the expected warning is logged and the status line names the
        // cause.
        c.server->click();
        QVERIFY(c.stopped());
        QCOMPARE(statusLine(window), text);
        QVERIFY(!listens(window));
        // The board is never opened when no port is set.
        QCOMPARE(sim.card.connections(), size_t(0));
    }

    void removingAClientKeepsTheOthersInOrder()
    {
        MainWindow window;
        Controls c(window);
        // Rows are added directly, with no server running, to test the table alone.
        window.addClientToView(1, QStringLiteral("10.0.0.1"));
        window.addClientToView(2, QStringLiteral("10.0.0.2"));
        window.addClientToView(3, QStringLiteral("10.0.0.3"));
        // Removal is by ID: removing 2 leaves 1 and 3 in the order they were added.
        window.removeClientToView(2);
        QCOMPARE(c.rows(), QStringList({"1 10.0.0.1", "3 10.0.0.3"}));
        // Cells cannot be edited by the user.
        QVERIFY(!(c.table->model()->flags(c.table->model()->index(0, 0)) & Qt::ItemIsEditable));
    }

    void startScanAndStopThroughTheButtons()
    {
        SimBoard sim(1, 5000);
        MainWindow window;
        Controls c(window);
        const int port = startThroughTheButton(window, c, loopbackSettings(sim.board()));
        QVERIFY(c.running());

        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        // A connected client shows up in the table with its ID and its loopback address.
        QTRY_COMPARE_WITH_TIMEOUT(c.rows(), QStringList({"1 127.0.0.1"}), kBound);

        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        QTRY_VERIFY_WITH_TIMEOUT(received.size() > 2000, kBound);
        // The scan data follows the "1" the client got first.
        QVERIFY(received.startsWith("1"));
        // Stopping the scan leaves the server running.
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Start Fip Scan"), kBound);
        QVERIFY(c.running());

        // Stopping while a scan runs ends it, closes the board and the clients.
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        // Stopping the server while a scan runs: the checks below see the table emptied, the
        // client disconnected and the board's scan ended.
        c.server->click();
        QVERIFY(c.stopped());
        QTRY_VERIFY_WITH_TIMEOUT(c.rows().isEmpty(), kBound);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, kBound);
        QVERIFY(sim.watcher.wait_for_scanning(false, std::chrono::milliseconds(kBound)));
    }

    void aBoardThatIsNotThereLeavesTheWindowStopped()
    {
        MainWindow window;
        // Nothing listens on this port, so no board can be reached at that gateway.
        const quint16 boardPort = quint16(freePort());
        window.setServerSettings(loopbackSettings(OrvigilBoard::tcpGateway(QStringLiteral("127.0.0.1"), boardPort)));
        Controls c(window);
        c.port->setValue(freePort());
        // The pattern matches any warning that contains these words.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Impossible to communicate")));
        c.server->click();
        QVERIFY(c.stopped());
        // A TCP board has no device to unplug: the link that failed is named.
        const QString status = statusLine(window);
        // The status line names the board by address and port and calls it a TCP link.
        QVERIFY2(status.contains(QStringLiteral("the Orvigil board at 127.0.0.1 port %1 (TCP link)").arg(boardPort)),
                 qPrintable(status));
        QVERIFY2(!status.contains(QStringLiteral("unplug")), qPrintable(status));
    }

    // The board goes away in the middle of a scan: the window says so on its
    // status line and in the log, and the scan button comes back.
    void aBoardLostDuringTheScanIsShownAndTheScanButtonComesBack()
    {
        // Held by pointer so that reset() can end the board in the middle of the test.
        auto sim = std::make_unique<SimBoard>(1, 5000);
        // The port is kept before the board is destroyed; the status messages below name it.
        const quint16 boardPort = sim->card.port();
        MainWindow window;
        Controls c(window);
        startThroughTheButton(window, c, loopbackSettings(sim->board()));
        QVERIFY(c.running());
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        QVERIFY(sim->watcher.wait_for_scanning(true, std::chrono::milliseconds(kBound)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The scan stopped: .* was lost")));
        // From here on nothing listens at the board's port.
        sim.reset();  // the board's program ends: its link drops
        // The window notices the lost board by itself: the scan button goes back to Start with no
        // click.
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Start Fip Scan"), kBound);
        const QString status = statusLine(window);
        QVERIFY2(status.startsWith(QStringLiteral("The scan stopped: the Orvigil board at 127.0.0.1 port %1 (TCP "
                                                  "link) was lost")
                                       .arg(boardPort)),
                 qPrintable(status));
        // The server keeps running after its board is lost.
        QVERIFY(c.running());

        // A new start on the lost board fails: said, and the button stays.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The scan did not start on ")));
        // The click is handled before it returns, so the unchanged button text can be checked at
        // once.
        c.scan->click();
        QCOMPARE(c.scan->text(), QStringLiteral("Start Fip Scan"));
        QVERIFY2(statusLine(window).startsWith(QStringLiteral("The scan did not start on the Orvigil board at "
                                                              "127.0.0.1 port %1")
                                                   .arg(boardPort)),
                 qPrintable(statusLine(window)));
    }

    // Clients turned away leave a line on the window's status bar.
    void aRefusedClientIsShownOnTheStatusLine()
    {
        SimBoard sim(1);
        MainWindow window;
        ServerSettings settings = loopbackSettings(sim.board());
        settings.allowedClients = {QHostAddress(QStringLiteral("10.0.0.7"))};
        Controls c(window);
        const int port = startThroughTheButton(window, c, settings);
        QVERIFY(c.running());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(window),
                                  QStringLiteral("Client 127.0.0.1 refused: not in the allowed clients"), kBound);
        // A refused client never gets a row in the table.
        QVERIFY(c.rows().isEmpty());
    }

    // Clients refused while the board was lost: once the board is back and
    // a later client is served, the status line no longer says so.
    void aRefusalForALostBoardGoesOnceAClientIsServed()
    {
        // Held by pointer as in the lost-board test, but here only the card is stopped, so it can
        // start again on the same port.
        auto sim = std::make_unique<SimBoard>(1, 5000);
        const quint16 boardPort = sim->card.port();
        MainWindow window;
        Controls c(window);
        const int port = startThroughTheButton(window, c, loopbackSettings(sim->board()));
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        QVERIFY(sim->watcher.wait_for_scanning(true, std::chrono::milliseconds(kBound)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The scan stopped: .* was lost")));
        sim->card.stop();
        QTRY_VERIFY_WITH_TIMEOUT(statusLine(window).startsWith(QStringLiteral("The scan stopped: ")), kBound);
        const QString refused = QStringLiteral("Client 127.0.0.1 refused: the server's board was lost");
        QTcpSocket early;
        early.connectToHost(QHostAddress::LocalHost, quint16(port));
        // A client that connects while the board is lost is refused for that reason, and the
        // refusal is shown.
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(window), refused, kBound);

        // The card listens again on its old port, so the gateway in the settings reaches it once
        // more.
        QVERIFY(sim->card.start(boardPort));
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        // A new scan alone does not clear the refusal; only a served client does.
        QCOMPARE(statusLine(window), refused); // nobody served since
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, quint16(port));
        // The second client is served, and with that the status line clears.
        QTRY_COMPARE_WITH_TIMEOUT(c.rows().size(), 1, kBound);
        QVERIFY2(statusLine(window).isEmpty(), qPrintable(statusLine(window)));
    }

    void aPortInUseLeavesTheWindowStoppedAndTheBoardClosed()
    {
        QTcpServer occupant;
        // Port 0 lets the system choose a port; this server keeps it taken while the window tries
        // to use it.
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        SimBoard sim(1);
        MainWindow window;
        window.setServerSettings(loopbackSettings(sim.board()));
        Controls c(window);
        c.port->setValue(occupant.serverPort());
        c.server->click();
        // Starting on a taken port leaves every control as it was before the click.
        QVERIFY(c.stopped());
        // The board is not left open after a failed start.
        QCOMPARE(sim.card.connections(), size_t(0));
    }

    void closingTheWindowStopsARunningServer()
    {
        SimBoard sim(1, 5000);
        // Held by pointer so the window can be destroyed while its server runs and a scan is
        // going.
        auto window = std::make_unique<MainWindow>();
        window->setServerSettings(loopbackSettings(sim.board()));
        Controls c(*window);
        const int port = freePort();
        c.port->setValue(port);
        c.server->click();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        QTRY_COMPARE_WITH_TIMEOUT(c.rows().size(), 1, kBound);
        c.scan->click();
        QVERIFY(sim.watcher.wait_for_scanning(true, std::chrono::milliseconds(kBound)));
        // Destroying the window must end the scan and disconnect the client, as the two waits
        // below check.
        window.reset();
        QVERIFY(sim.watcher.wait_for_scanning(false, std::chrono::milliseconds(kBound)));
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, kBound);
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot of the
// class in order.
QTEST_MAIN(TestServerMainWindow)
#include "tst_servermainwindow.moc"
