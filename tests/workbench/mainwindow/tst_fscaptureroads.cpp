// The three roads of a capture from the main window, each with its real
// source and a peer the test starts: the simulated watcher board as a local
// USB watcher (behind the D2XX double), the watcher server's engine on that
// board in a process of its own (TCP), and a sender of watcher packets
// (UDP). Each capture starts, counts the frames the simulated bus sent,
// stops, and leaves fip.praw and fip.xml, whose statistics read back equal.
#include "SimBusFrames.h"
#include "SimCard.h"
#include "SimWatcher.h"
#include "Ftd2xxDouble.h"
#include "boxanswers.h"
#include "fscapturewindow.h"
#include "statsfile.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

const int kBound = 20000;     // ms, for a loaded machine
const quint64 kFrames = 640;  // 320 ID_DAT/RP_DAT pairs of the simulated bus
const quint8 kSpeed = 1;      // 1 Mbit/s

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A capture window writing a raw backup, without time stamp, into a
// repository of its own.
struct RawBackupWindow : CaptureWindow {
    RawBackupWindow()
    {
        FS& w = *fs;
        w.ui->backupYes->setChecked(true);
        w.ui->backupFileType->setCurrentIndex(0);
        w.ui->backupTimeStampedNo->setChecked(true);
        w.ui->backupSizeLimit->setChecked(false);
        w.ui->backupTimeLimit->setChecked(false);
    }
    QString file(const char* name) const { return backups.filePath(QLatin1String(name)); }
    bool stop()
    {
        if (fs->capturing)
            fs->ui->startStopCapturingButton->click();
        return QTest::qWaitFor([&] { return !fs->capturing; }, kBound);
    }
};

// The watcher server engine on the simulated board, in its own process.
class WatcherPeer
{
public:
    WatcherPeer(quint8 speed, quint32 rate, quint64 limit)
    {
        m_process.start(QStringLiteral(WATCHERPEER_PROGRAM),
                        {QString::number(speed), QString::number(rate), QStringLiteral("8"), QString::number(limit)});
        // The card library writes its own lines on standard output too.
        QDeadlineTimer deadline(kBound);
        while (port == 0 && !deadline.hasExpired()) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
            while (port == 0 && m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("port "))
                    port = quint16(line.mid(5).toUInt());
            }
        }
    }
    ~WatcherPeer() { end(); }
    // The board behind the server goes: the server loses it.
    void killBoard()
    {
        m_process.write("k");
        m_process.waitForBytesWritten(kBound);
    }
    // Closes its input: the server and the board end.
    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kBound))
            m_process.kill();
    }
    quint16 port = 0;

private:
    QProcess m_process;
};

// Frames of the simulated bus counted so far.
quint64 busFrames(const CaptureState& s)
{
    return s.frameTypeCounters[0] + s.frameTypeCounters[4];
}

// What the simulated bus sent, counted as the engine counts it.
void compareWithTheBus(const CaptureState& s)
{
    QCOMPARE(s.frameCount, kFrames + s.trafficInterruptionCount); // an interruption has a line number too
    QCOMPARE(s.frameTypeCounters[0], kFrames / 2); // ID_DAT
    QCOMPARE(s.frameTypeCounters[4], kFrames / 2); // RP_DAT
    QCOMPARE(s.fcsErrorCount + s.fsdErrorCount + s.noFedErrorCount + s.overflowErrorCount, quint64(0));
    QCOMPARE(s.captureSpeedText, QStringLiteral("1 Mbits/s"));
}

// The simulated board as the first USB watcher (behind the D2XX double),
// chosen for a local capture that the button starts.
void startOnUsbWatcher(RawBackupWindow& window, simcard::SimCard& sim)
{
    ftd2xx_double::DeviceEntry entry;
    entry.serial_number = "OV-TEST";
    entry.description = "Orvigil USB";
    ftd2xx_double::attach_card(ftd2xx_double::add_device(entry), sim.port());
    window.fs->ui->localLocation->setChecked(true);
    window.dialogs.watcherIndexes << 0;
    window.fs->ui->startStopCapturingButton->click();
}

// The raw backup's header, and the statistics file read back into another
// window: every counter and text equal to the capture's.
void compareFiles(RawBackupWindow& window, char version)
{
    const QByteArray raw = contents(window.file("fip.praw"));
    QVERIFY(raw.size() > 2);
    QCOMPARE(raw.at(0), version);
    if (version == 1)
        QCOMPARE(int(raw.at(1)), int(kSpeed));
    CaptureWindow other;
    StatsFile reader(other.fs.get());
    QVERIFY2(reader.load(window.file("fip.xml")), qPrintable(reader.errorString()));
    const QString difference = statisticsDifference(*window.fs, *other.fs);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

} // namespace

class TestFSCaptureRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.orvigil.debug=false\nquendrix.capture.debug=false"));
    }
    void init() { ftd2xx_double::reset(); }
    void cleanup() { ftd2xx_double::reset(); }

    void aLocalWatcherBoardThenItsSilence();
    void aLocalWatcherBoardThatIsGoneEndsTheCapture();
    void aWatcherServerOverTcpThenItsEnd();
    void everyBoardLossAtAHighFrameRateIsExplained();
    void theBackupQuestionInAQtBoxThenAServer_data();
    void theBackupQuestionInAQtBoxThenAServer();
    void aQuitWhileTheCaptureEndsByItselfStartsNothing_data();
    void aQuitWhileTheCaptureEndsByItselfStartsNothing();
    void watcherPacketsOverUdp();
};

void TestFSCaptureRoads::aLocalWatcherBoardThenItsSilence()
{
    simcard::SimCard sim;
    simcard::SimWatcher watcher(sim, kSpeed);
    watcher.set_rate(20000);
    watcher.set_frames_per_event(8);
    watcher.set_frame_limit(kFrames);
    QVERIFY(sim.start(0));
    RawBackupWindow window;
    FS& fs = *window.fs;
    startOnUsbWatcher(window, sim);
    QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("watcher")});
    QVERIFY(fs.capturing);
    const CaptureState& s = fs.captureAnalyzer.state();
    QTRY_COMPARE_WITH_TIMEOUT(busFrames(s), kFrames, kBound);

    // The board falls silent after its frames: the window notes the
    // interruption, keeps capturing and shows no box (the source survives
    // its event time-outs, so the silence never ends a capture).
    QTRY_VERIFY_WITH_TIMEOUT(s.trafficInterruptionCount >= 1, kBound);
    QVERIFY(fs.capturing);
    QCOMPARE(window.dialogs.records.size(), 1);
    QVERIFY(window.stop());
    QCOMPARE(window.dialogs.records.size(), 1);
    compareWithTheBus(s);
    compareFiles(window, 1);

    // The next start opens the board again, once the backup question is
    // answered.
    window.dialogs.watcherIndexes << 0;
    window.dialogs.answers << QMessageBox::Yes; // replace the backup
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    QVERIFY(window.stop());
    QCOMPARE(window.dialogs.kinds(),
             (QStringList{QStringLiteral("watcher"), QStringLiteral("ask"), QStringLiteral("watcher")}));
}

// The board goes away in the middle of a capture (the USB link ends): the
// capture stops by itself, its files are finished, and the user is told.
void TestFSCaptureRoads::aLocalWatcherBoardThatIsGoneEndsTheCapture()
{
    simcard::SimCard sim;
    simcard::SimWatcher watcher(sim, kSpeed);
    watcher.set_rate(5000);
    watcher.set_frames_per_event(8);
    QVERIFY(sim.start(0));
    RawBackupWindow window;
    FS& fs = *window.fs;
    startOnUsbWatcher(window, sim);
    QVERIFY(fs.capturing);
    QTRY_VERIFY_WITH_TIMEOUT(busFrames(fs.captureAnalyzer.state()) >= 100, kBound);
    sim.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QVERIFY(!fs.orvigilCard);
    QCOMPARE(window.dialogs.records.size(), 2);
    QCOMPARE(window.dialogs.records.at(1).title, QStringLiteral("Orvigil"));
    QCOMPARE(window.dialogs.records.at(1).text,
             QStringLiteral("No more frame received from the Orvigil.\nPlease check its connection and/or your FIP "
                            "network."));
    QVERIFY(QFileInfo::exists(window.file("fip.xml")));
}

void TestFSCaptureRoads::aWatcherServerOverTcpThenItsEnd()
{
    WatcherPeer peer(kSpeed, 20000, kFrames);
    QVERIFY(peer.port != 0);
    RawBackupWindow window;
    FS& fs = *window.fs;
    chooseRemote(fs, true, peer.port);
    fs.ui->startStopCapturingButton->click();
    QVERIFY(window.dialogs.records.isEmpty());
    QVERIFY(fs.capturing);
    const CaptureState& s = fs.captureAnalyzer.state();
    QTRY_COMPARE_WITH_TIMEOUT(busFrames(s), kFrames, kBound);
    QVERIFY(window.stop());
    QVERIFY(window.dialogs.records.isEmpty());
    compareWithTheBus(s);
    compareFiles(window, 1);

    // A server that ends in the middle of a capture.
    window.dialogs.answers << QMessageBox::Yes; // replace the backup
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    peer.end();
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QVERIFY(!fs.orvigilCard);
    QCOMPARE(window.dialogs.records.size(), 2);
    QCOMPARE(window.dialogs.records.at(1).title, QStringLiteral("Orvigil"));
    QCOMPARE(window.dialogs.records.at(1).text,
             QStringLiteral("Connection to the server has been interrupted.\nMaybe the remote server was shut or the "
                            "connection limit is reached."));
    QVERIFY(QFileInfo::exists(window.file("fip.xml")));
}

// The board behind the server dies while the server streams 60,000 frames
// a second: every capture ends by itself, and its one box says why.
void TestFSCaptureRoads::everyBoardLossAtAHighFrameRateIsExplained()
{
    const QString lost = QStringLiteral("Connection to the server has been interrupted.\nThe server's board was lost.");
    for (int round = 0; round < 3; ++round) {
        WatcherPeer peer(kSpeed, 60000, 0);
        QVERIFY(peer.port != 0);
        CaptureWindow window;
        FS& fs = *window.fs;
        fs.ui->backupNo->setChecked(true);
        chooseRemote(fs, true, peer.port);
        fs.ui->startStopCapturingButton->click();
        QVERIFY(fs.capturing);
        // Each round loses the board further into the stream.
        QTRY_VERIFY_WITH_TIMEOUT(busFrames(fs.captureAnalyzer.state()) > quint64(round) * 20000, kBound);
        peer.killBoard();
        QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
        QVERIFY2(window.dialogs.records.size() == 1, qPrintable(QString::number(round)));
        QCOMPARE(window.dialogs.records.at(0).text, lost);
    }
}

// A window with Qt's own boxes and the real clock, an earlier backup in its
// folder: the start asks the "Backup Cleaning" question in a real box, which
// the user answers at once or after 12 s, pressing Stop meanwhile (the window
// is blocked by then; Stop does nothing before a capture runs). Then the
// server streams 60,000 frames a second (the watcher server's engine on the
// simulated board; a client unread for 12 s would be cut by then): the
// capture counts for 10 s without a cut and Stop ends it; or the server sends
// its speed and the notice of its lost board and closes: the capture ends
// within 10 s with that reason in a box, and Start is there again. A Stop
// right after the answer ends the capture in either case.
void TestFSCaptureRoads::theBackupQuestionInAQtBoxThenAServer_data()
{
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<int>("answerAfterMs");
    QTest::addColumn<bool>("stopRightAfter");
    for (bool streaming : {true, false}) {
        const char* server = streaming ? "streaming" : "closing";
        QTest::addRow("%s, answered at once", server) << streaming << 0 << false;
        QTest::addRow("%s, answered after 12 s", server) << streaming << 12000 << false;
        QTest::addRow("%s, answered at once, stopped right after", server) << streaming << 0 << true;
    }
}

void TestFSCaptureRoads::theBackupQuestionInAQtBoxThenAServer()
{
    QFETCH(bool, streaming);
    QFETCH(int, answerAfterMs);
    QFETCH(bool, stopRightAfter);
    const QString question = QStringLiteral("Backup Cleaning");
    const QString lost = QStringLiteral("Connection to the server has been interrupted.\nThe server's board was lost.");
    std::unique_ptr<WatcherPeer> peer;
    QTcpServer closing;
    int connections = 0;
    if (streaming) {
        peer = std::make_unique<WatcherPeer>(kSpeed, 60000, 0);
        QVERIFY(peer->port != 0);
    } else {
        QVERIFY(closing.listen(QHostAddress::LocalHost, 0));
        connect(&closing, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* client = closing.nextPendingConnection()) {
                ++connections;
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                client->write("2!board lost\n");
                client->disconnectFromHost();
            }
        });
    }
    CaptureWindow window([](FSSeams& seams) {
        seams.dialogs = nullptr;
        seams.clock = nullptr;
    });
    FS& fs = *window.fs;
    chooseBackup(fs, 0, 2);
    QVERIFY(writeWholeFile(window.backups.filePath(QStringLiteral("fip.praw")), "old"));
    chooseRemote(fs, true, streaming ? peer->port : closing.serverPort());

    BoxAnswers boxes;
    boxes.answers << QMessageBox::Yes;
    boxes.holdMs.insert(question, answerAfterMs);
    bool stopPressed = false;
    int connectionsWhileAsked = -1;
    boxes.whileHeld = [&] {
        connectionsWhileAsked = connections;
        if (stopPressed)
            return;
        stopPressed = true;
        fs.ui->startStopCapturingButton->click();
        fs.ui->actionStopCapture->trigger();
    };
    QElapsedTimer asked;
    asked.start();
    fs.ui->startStopCapturingButton->click();
    QVERIFY(asked.elapsed() >= answerAfterMs);
    QCOMPARE(stopPressed, answerAfterMs > 0);
    QVERIFY(boxes.shown.size() >= 1);
    QCOMPARE(boxes.shown.at(0).title, question);
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    if (stopRightAfter) {
        QVERIFY(!streaming || fs.capturing);
        if (fs.capturing)
            fs.ui->startStopCapturingButton->click();
    }

    if (streaming && !stopRightAfter) {
        QVERIFY(fs.capturing);
        const CaptureState& s = fs.captureAnalyzer.state();
        quint64 counted = busFrames(s);
        for (int second = 2; second <= 10; second += 2) {
            const bool cut = QTest::qWaitFor([&] { return !fs.capturing; }, 2000);
            QVERIFY2(!cut, qPrintable(QString("ended before %1 s").arg(second)));
            QVERIFY2(busFrames(s) > counted, qPrintable(QString("no frame counted by %1 s").arg(second)));
            counted = busFrames(s);
        }
        QCOMPARE(boxes.shown.size(), 1);
        fs.ui->startStopCapturingButton->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, 10000);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(fs.ui->actionStartCapture->isEnabled());
    QCOMPARE(fs.ui->startStopCapturingButton->text(), QStringLiteral("Start FIP Catch"));
    if (!streaming) {
        QCOMPARE(connections, 1);
        // A Stop given before the loop read the notice is the end the user
        // asked for: no box then.
        if (!stopRightAfter || boxes.shown.size() == 2) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), 2, 10000 - int(sinceAnswer.elapsed()));
            QCOMPARE(boxes.shown.at(1).text, lost);
        }
        if (answerAfterMs > 0)
            QCOMPARE(connectionsWhileAsked, 0); // the source opens once the answer is in
    } else {
        QCOMPARE(boxes.shown.size(), 1);
    }
    QVERIFY(QFileInfo::exists(window.backups.filePath(QStringLiteral("fip.xml"))));
}

// The window is closed during a capture from a watcher server, with Qt's own
// boxes and the real clock. While the "Closing" box is open, the capture ends
// by itself (its 3 s time limit passes, or the server loses its board) and
// the user answers Yes once it has ended; or nothing ends it and Yes comes
// once frames are counted. The close stops only what still runs and starts
// nothing (no "Backup Cleaning" question); the raw backup is left as the
// capture's end wrote it, its statistics file beside it, when the close
// returns.
void TestFSCaptureRoads::aQuitWhileTheCaptureEndsByItselfStartsNothing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("endText"); // the end's box; empty: none
    QTest::newRow("time limit") << "time limit"
                                << "The analysis was stopped because the time limit of backup (00:00:00:03) is reached.";
    QTest::newRow("server's board lost")
        << "board lost" << "Connection to the server has been interrupted.\nThe server's board was lost.";
    QTest::newRow("still running, stopped by the quit") << "quit" << QString();
}

void TestFSCaptureRoads::aQuitWhileTheCaptureEndsByItselfStartsNothing()
{
    QFETCH(QString, ending);
    QFETCH(QString, endText);
    const QString closing = QStringLiteral("Closing");
    WatcherPeer peer(kSpeed, 20000, 0);
    QVERIFY(peer.port != 0);
    CaptureWindow window([](FSSeams& seams) {
        seams.dialogs = nullptr;
        seams.clock = nullptr;
    });
    FS& fs = *window.fs;
    chooseBackup(fs, 0, 2);
    if (ending == "time limit") {
        fs.ui->backupTimeLimit->setChecked(true);
        for (QComboBox* box : {fs.ui->backupTimeLimitJValue, fs.ui->backupTimeLimitHValue,
                               fs.ui->backupTimeLimitMValue, fs.ui->backupTimeLimitSValue})
            box->setCurrentIndex(box == fs.ui->backupTimeLimitSValue ? 3 : 0);
    }
    chooseRemote(fs, true, peer.port);
    const QString raw = window.backups.filePath(QStringLiteral("fip.praw"));

    BoxAnswers boxes;
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    QVERIFY(boxes.shown.isEmpty());

    // The "Closing" box stays open until the capture has ended (the box of
    // its end, on top of it, is answered meanwhile), or for the quit's own
    // stop until frames are counted; then Yes.
    boxes.holdMs.insert(closing, kBound);
    bool boardKilled = false;
    bool answered = false;
    QByteArray rawAtTheEnd;
    boxes.whileHeld = [&] {
        const bool counted = busFrames(fs.captureAnalyzer.state()) > 0;
        if (ending == "board lost" && !boardKilled && counted) {
            boardKilled = true;
            peer.killBoard();
        }
        if (answered || (ending == "quit" ? !counted : fs.capturing))
            return;
        answered = true;
        if (ending != "quit")
            rawAtTheEnd = contents(raw);
        boxes.answers << QMessageBox::Yes;
        boxes.holdMs.insert(closing, 0);
    };
    const bool closed = fs.close();
    QStringList seen;
    for (const BoxAnswers::Box& box : boxes.shown)
        seen << box.title + QStringLiteral(": ") + box.text;
    QVERIFY2(closed, qPrintable(seen.join(QStringLiteral(" | "))));

    QCOMPARE(boxes.shown.size(), endText.isEmpty() ? 1 : 2);
    if (!endText.isEmpty()) {
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("Orvigil"));
        QCOMPARE(boxes.shown.at(0).text, endText);
    }
    QCOMPARE(boxes.shown.last().title, closing);
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(!fs.captureThread.isRunning());
    const QByteArray rawNow = contents(raw);
    QVERIFY(rawNow.size() > 2);
    QCOMPARE(rawNow.at(0), char(1));
    if (ending != "quit")
        QCOMPARE(rawNow, rawAtTheEnd);
    QVERIFY(QFileInfo::exists(window.backups.filePath(QStringLiteral("fip.xml"))));
}

void TestFSCaptureRoads::watcherPacketsOverUdp()
{
    RawBackupWindow window;
    FS& fs = *window.fs;
    const quint16 port = freeUdpPort();
    chooseRemote(fs, false, port);
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    simcard::SimBusFrames bus(kSpeed);
    QUdpSocket sender;
    const CaptureState& s = fs.captureAnalyzer.state();
    for (quint64 p = 0; p < kFrames / 16; ++p) {
        std::vector<simcard::Bytes> records;
        for (int i = 0; i < 16; ++i)
            records.push_back(simcard::packet_frame_record(bus.next(), kSpeed));
        records.push_back(simcard::packet_statistics_record(20));
        const simcard::Bytes packet = simcard::watcher_packet(p + 1, records);
        sender.writeDatagram(reinterpret_cast<const char*>(packet.data()), qint64(packet.size()), QHostAddress::LocalHost,
                             port);
        // One datagram at a time: the sender must not outrun the socket.
        QTRY_COMPARE_WITH_TIMEOUT(busFrames(s), (p + 1) * 16, kBound);
    }
    QVERIFY(window.stop());
    QVERIFY(window.dialogs.records.isEmpty());
    compareWithTheBus(s);
    compareFiles(window, 2);
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    isolateCaptureTestHome(home);
    QApplication application(argc, argv);
    TestFSCaptureRoads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fscaptureroads.moc"
