// The watcher server's window driven through its buttons, on the simulated
// watcher board (chosen through the settings' board gateway) and loopback
// clients. Off-screen: failures are written to standard error, not boxed.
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

namespace {

struct Controls {
    explicit Controls(MainWindow& window)
        : server(window.findChild<QPushButton*>(QStringLiteral("startStopServerButton")))
        , scan(window.findChild<QPushButton*>(QStringLiteral("startStopFipScanButton")))
        , port(window.findChild<QSpinBox*>(QStringLiteral("serverPortValue")))
        , table(window.findChild<QTableView*>(QStringLiteral("clientsView")))
    {
    }
    bool stopped() const
    {
        return server->text() == QLatin1String("Start Server") && !scan->isEnabled() &&
               scan->text() == QLatin1String("Start Fip Scan") && port->isEnabled();
    }
    bool running() const
    {
        return server->text() == QLatin1String("Stop Server") && scan->isEnabled() && !port->isEnabled();
    }
    QStringList rows() const
    {
        QStringList out;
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

QString statusLine(MainWindow& window)
{
    return window.findChild<QStatusBar*>(QStringLiteral("statusBar"))->currentMessage();
}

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
    window.setServerSettings(settings);
    const int port = freePort();
    c.port->setValue(port);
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
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil.debug=false"));
        // The settings of this run live in a folder of their own.
        QStandardPaths::setTestModeEnabled(true);
    }

    void theWindowStartsStopped()
    {
        MainWindow window;
        Controls c(window);
        QVERIFY(c.stopped());
        QCOMPARE(c.port->value(), 1234);
        QCOMPARE(c.port->minimum(), 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("Quendrix Orvigil Server"));
        QCOMPARE(c.table->model()->columnCount(), 2);
        QCOMPARE(c.table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));
        QCOMPARE(c.table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Address"));
        QVERIFY(!window.styleSheet().isEmpty());
        const QLabel* address = window.findChild<QLabel*>(QStringLiteral("serverIPValue"));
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
        ServerSettings settings = loopbackSettings(sim.board());
        settings.startAtLaunch = serve;
        settings.scanAtLaunch = scan;
        const int port = freePort();
        settings.port = port;
        window.setServerSettings(settings);
        Controls c(window);
        QCOMPARE(c.port->value(), port);
        window.startAtLaunch();
        QCOMPARE(c.running(), serve);
        QCOMPARE(c.stopped(), !serve);
        QVERIFY(sim.watcher.wait_for_scanning(serve && scan, std::chrono::milliseconds(kBound)));
        if (!serve)
            return;
        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        QTRY_VERIFY_WITH_TIMEOUT(received.startsWith("1"), kBound);
        if (scan) {
            QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
            QTRY_VERIFY_WITH_TIMEOUT(received.size() > 2000, kBound);
        } else {
            QCOMPARE(c.scan->text(), QStringLiteral("Start Fip Scan"));
        }
    }

    void removingAClientKeepsTheOthersInOrder()
    {
        MainWindow window;
        Controls c(window);
        window.addClientToView(1, QStringLiteral("10.0.0.1"));
        window.addClientToView(2, QStringLiteral("10.0.0.2"));
        window.addClientToView(3, QStringLiteral("10.0.0.3"));
        window.removeClientToView(2);
        QCOMPARE(c.rows(), QStringList({"1 10.0.0.1", "3 10.0.0.3"}));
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
        QTRY_COMPARE_WITH_TIMEOUT(c.rows(), QStringList({"1 127.0.0.1"}), kBound);

        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        QTRY_VERIFY_WITH_TIMEOUT(received.size() > 2000, kBound);
        QVERIFY(received.startsWith("1"));
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Start Fip Scan"), kBound);
        QVERIFY(c.running());

        // Stopping while a scan runs ends it, closes the board and the clients.
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        c.server->click();
        QVERIFY(c.stopped());
        QTRY_VERIFY_WITH_TIMEOUT(c.rows().isEmpty(), kBound);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, kBound);
        QVERIFY(sim.watcher.wait_for_scanning(false, std::chrono::milliseconds(kBound)));
    }

    void aBoardThatIsNotThereLeavesTheWindowStopped()
    {
        MainWindow window;
        const quint16 boardPort = quint16(freePort());
        window.setServerSettings(loopbackSettings(OrvigilBoard::tcpGateway(QStringLiteral("127.0.0.1"), boardPort)));
        Controls c(window);
        c.port->setValue(freePort());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Impossible to communicate")));
        c.server->click();
        QVERIFY(c.stopped());
        // A TCP board has no device to unplug: the link that failed is named.
        const QString status = statusLine(window);
        QVERIFY2(status.contains(QStringLiteral("the Orvigil board at 127.0.0.1 port %1 (TCP link)").arg(boardPort)),
                 qPrintable(status));
        QVERIFY2(!status.contains(QStringLiteral("unplug")), qPrintable(status));
    }

    // The board goes away in the middle of a scan: the window says so on its
    // status line and in the log, and the scan button comes back.
    void aBoardLostDuringTheScanIsShownAndTheScanButtonComesBack()
    {
        auto sim = std::make_unique<SimBoard>(1, 5000);
        const quint16 boardPort = sim->card.port();
        MainWindow window;
        Controls c(window);
        startThroughTheButton(window, c, loopbackSettings(sim->board()));
        QVERIFY(c.running());
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        QVERIFY(sim->watcher.wait_for_scanning(true, std::chrono::milliseconds(kBound)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The scan stopped: .* was lost")));
        sim.reset();  // the board's program ends: its link drops
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Start Fip Scan"), kBound);
        const QString status = statusLine(window);
        QVERIFY2(status.startsWith(QStringLiteral("The scan stopped: the Orvigil board at 127.0.0.1 port %1 (TCP "
                                                  "link) was lost")
                                       .arg(boardPort)),
                 qPrintable(status));
        QVERIFY(c.running());

        // A new start on the lost board fails: said, and the button stays.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The scan did not start on ")));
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
        QVERIFY(c.rows().isEmpty());
    }

    // Clients refused while the board was lost: once the board is back and
    // a later client is served, the status line no longer says so.
    void aRefusalForALostBoardGoesOnceAClientIsServed()
    {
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
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(window), refused, kBound);

        QVERIFY(sim->card.start(boardPort));
        c.scan->click();
        QTRY_COMPARE_WITH_TIMEOUT(c.scan->text(), QStringLiteral("Stop Fip Scan"), kBound);
        QCOMPARE(statusLine(window), refused); // nobody served since
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, quint16(port));
        QTRY_COMPARE_WITH_TIMEOUT(c.rows().size(), 1, kBound);
        QVERIFY2(statusLine(window).isEmpty(), qPrintable(statusLine(window)));
    }

    void aPortInUseLeavesTheWindowStoppedAndTheBoardClosed()
    {
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        SimBoard sim(1);
        MainWindow window;
        window.setServerSettings(loopbackSettings(sim.board()));
        Controls c(window);
        c.port->setValue(occupant.serverPort());
        c.server->click();
        QVERIFY(c.stopped());
        QCOMPARE(sim.card.connections(), size_t(0));
    }

    void closingTheWindowStopsARunningServer()
    {
        SimBoard sim(1, 5000);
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
        window.reset();
        QVERIFY(sim.watcher.wait_for_scanning(false, std::chrono::milliseconds(kBound)));
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, kBound);
    }
};

QTEST_MAIN(TestServerMainWindow)
#include "tst_servermainwindow.moc"
