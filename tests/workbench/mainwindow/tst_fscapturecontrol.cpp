// A capture driven from the main window: start, stop and end over real
// watcher sources on the loopback, the failures the user is told about, the
// 500 ms refresh with its limits, the network gauges and the overview page.
#include "FreePort.h"
#include "backupfile.h"
#include "capturebytes.h"
#include "fscapturewindow.h"
#include "orvigilcard.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeView>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <functional>

using namespace capturebytes;

namespace {

// Timeout in milliseconds for every QTRY_* wait here. A check that already holds returns at once,
// so the large value only matters when threads or sockets run slowly.
const int kBound = 20000; // ms, for a loaded machine

// Gives a port from testsupport::freePort that no server in this test listens on, so a remote TCP
// start against it is expected to fail with the connection message.
quint16 closedTcpPort()
{
    return testsupport::freePort();
}

// True when the recording dialog provider logged no message box or question during the test so
// far.
bool noBoxes(const RecordingDialogs& dialogs)
{
    return dialogs.records.isEmpty();
}

// Looks up a label child of the window by object name and returns its style sheet. The name must
// exist in the form, since a null from findChild is dereferenced.
QString styleOf(FS& fs, const char* name)
{
    return fs.findChild<QLabel*>(QLatin1String(name))->styleSheet();
}

} // namespace

// Each slot builds its own CaptureWindow or FS, so no capture state, dialog record or thread
// carries over between tests. Each _data slot feeds the rows of the slot with the same name.
class TestFSCaptureControl : public QObject
{
    Q_OBJECT

private slots:
    // Start, stop and end.
    void udpCaptureCountsFramesAndStops();
    void aCaptureWithoutFramesKeepsItsDurationDash();
    void startFailuresLeaveTheWindowIdle_data();
    void startFailuresLeaveTheWindowIdle();
    void aServerClosedMidCaptureIsReported_data();
    void aServerClosedMidCaptureIsReported();
    void aServerThatClosesAtTheStartEndsTheCaptureWithItsReason_data();
    void aServerThatClosesAtTheStartEndsTheCaptureWithItsReason();
    void aSourceThatDoesNotEndInTimeGoesWithItsThread();
    void unreachableLimitsAreRefusedAtTheStart_data();
    void unreachableLimitsAreRefusedAtTheStart();
    void theButtonDoesNothingWhileAConversionRuns();
    void trafficInterruptionWritesOneTraceLine();
    // Refresh and limits.
    void tenMinuteLimitStopsOnceAtSixHundredSeconds();
    void refreshWhileIdleChangesNothing();
    void presencePixmapsFollowTheStates();
    void startsReuseThePresenceGridsLabels();
    void derivedTimesFromTheSums();
    void glitchSumsAreShownOneWindowLate();
    void networkGaugesFromBusTimeSums();
    // Overview page.
    void overviewAfterAResetIsGrey();
    void oneFcsErrorColoursItsCounterAndTheTotal();
    void countersUseFrenchDigitGroups();
    void counterVisibilityStylesAndIcons_data();
    void counterVisibilityStylesAndIcons();
};

// A full round trip over UDP: start, two packets of frames read by the capture thread, then a stop
// that waits for the thread to end before the idle state is checked.
void TestFSCaptureControl::udpCaptureCountsFramesAndStops()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    const quint16 port = freeUdpPort();
    // The flag is false here with a UDP port, and true elsewhere with a listening TCP server.
    chooseRemote(fs, false, port);
    fs.ui->startStopCapturingButton->click();
    QVERIFY(noBoxes(window.dialogs));
    QVERIFY(fs.capturing);
    QVERIFY(fs.orvigilCard);
    QCOMPARE(fs.ui->startStopCapturingButton->text(), QStringLiteral("Stop FIP Catch"));
    QVERIFY(!fs.ui->actionStartCapture->isEnabled());
    QVERIFY(fs.ui->actionStopCapture->isEnabled());
    // While capturing, the location, remote and padding settings are disabled and the view refuses
    // edits, so settings cannot change under a running source.
    QVERIFY(!fs.ui->ovLocationWidget->isEnabled());
    QVERIFY(!fs.ui->ovRemoteWidget->isEnabled());
    QVERIFY(!fs.ui->paddingWidget->isEnabled());
    QCOMPARE(int(fs.ui->mainATView->editTriggers()), int(QAbstractItemView::NoEditTriggers));
    QVERIFY(fs.networkRatioTimer->isActive());

    // The fake clock is in milliseconds and packet stamps are in microseconds, so the first stamp
    // is clockMs × 1000.
    const quint64 firstUs = quint64(window.clockMs) * 1000;
    QUdpSocket sender;
    sender.writeDatagram(packetOfFrames(1, firstUs), QHostAddress::LocalHost, port);
    const CaptureState& state = fs.captureAnalyzer.state();
    // Frames are parsed on the capture thread, so the counter is polled until it arrives. Each
    // packet adds three to counter 0 (ID_DAT) and three to counter 4 (RP_DAT), giving 3 and then
    // 6.
    QTRY_COMPARE_WITH_TIMEOUT(state.frameTypeCounters[0], quint64(3), kBound);
    // The second packet is stamped 2,500,000 µs after the first. The duration checked after the
    // stop comes from this gap.
    sender.writeDatagram(packetOfFrames(2, firstUs + 2500000), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(state.frameTypeCounters[0], quint64(6), kBound);
    QCOMPARE(state.frameTypeCounters[4], quint64(6));
    QCOMPARE(state.captureSpeedText, QStringLiteral("1 Mbits/s"));

    fs.ui->startStopCapturingButton->click();
    // The stop ends asynchronously. capturing clears only once the source and its thread are done,
    // which is why the card and thread checks follow the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(!fs.captureThread.isRunning());
    QVERIFY(noBoxes(window.dialogs));
    QCOMPARE(fs.ui->startStopCapturingButton->text(), QStringLiteral("Start FIP Catch"));
    QVERIFY(fs.ui->actionStartCapture->isEnabled());
    QVERIFY(!fs.ui->actionStopCapture->isEnabled());
    QVERIFY(fs.ui->ovLocationWidget->isEnabled());
    QVERIFY(fs.ui->paddingWidget->isEnabled());
    QVERIFY(!fs.networkRatioTimer->isActive());
    // Last frame: the second packet's last response, 2.5 s and 250 µs after the first.
    QCOMPARE(state.durationText, QStringLiteral("00:00:02.500"));
    // The end-time label shows the same text as the analyzer state, and the text is a real time,
    // not the dash.
    QCOMPARE(fs.ui->endTime->text(), state.endTimeText);
    QVERIFY(state.endTimeText != QStringLiteral("-"));
}

// Start and stop with no frame in between. With no first or last frame the duration and end time
// keep their dash.
void TestFSCaptureControl::aCaptureWithoutFramesKeepsItsDurationDash()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    chooseRemote(fs, false, freeUdpPort());
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    fs.ui->startStopCapturingButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QCOMPARE(fs.captureAnalyzer.state().durationText, QStringLiteral("-"));
    QCOMPARE(fs.captureAnalyzer.state().endTimeText, QStringLiteral("-"));
}

// Each row pairs the chosen location with the single box text the user should see when the start
// fails.
void TestFSCaptureControl::startFailuresLeaveTheWindowIdle_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("text");
    QTest::newRow("no local watcher") << true
                                      << "Cannot find a local Orvigil on this machine. Please check the connection.";
    QTest::newRow("unreachable server") << false
                                        << "Cannot connect to the remote Orvigil. Please check the server IP address "
                                           "and your firewall parameters.";
}

// A failed start must leave the window as if never started: no source, no thread, Start still
// enabled. The same window must then start normally.
void TestFSCaptureControl::startFailuresLeaveTheWindowIdle()
{
    QFETCH(bool, local);
    QFETCH(QString, text);
    CaptureWindow window;
    FS& fs = *window.fs;
    if (local)
        fs.ui->localLocation->setChecked(true); // the selection is cancelled: no watcher
    else
        chooseRemote(fs, true, closedTcpPort());
    fs.ui->startStopCapturingButton->click();
    if (local) // the watcher selection was offered first
        QCOMPARE(window.dialogs.records.takeFirst().kind, QStringLiteral("watcher"));
    // After the watcher prompt is removed, exactly one box remains: the failure message.
    QCOMPARE(window.dialogs.records.size(), 1);
    QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Orvigil"));
    QCOMPARE(window.dialogs.records.at(0).text, text);
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(!fs.captureThread.isRunning());
    QVERIFY(fs.ui->actionStartCapture->isEnabled());

    // The next start works.
    chooseRemote(fs, false, freeUdpPort());
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    fs.ui->startStopCapturingButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    // The successful start and stop add no box, so the count stays at the failure's single box.
    QCOMPARE(window.dialogs.records.size(), 1);
}

// The message names the cause the server gave, and guesses only without one.
void TestFSCaptureControl::aServerClosedMidCaptureIsReported_data()
{
    // Each row gives the bytes a server sends before closing, and the box text expected for them.
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("message");
    const QString interrupted = QStringLiteral("Connection to the server has been interrupted.\n");
    // A lone "1" with no notice gives the generic guess about shutdown or connection limit.
    QTest::newRow("without a word") << QByteArray("1")
                                    << interrupted +
                                           "Maybe the remote server was shut or the connection limit is reached.";
    QTest::newRow("board lost during the capture")
        << QByteArray("1\x40\x01\x00\xA0\x00\x00\x01\x55!board lost\n", 21)
        << interrupted + "The server's board was lost.";
    // The notice alone, with nothing sent before it.
    QTest::newRow("board lost before the capture") << QByteArray("!board lost\n")
                                                   << interrupted + "The server's board was lost.";
}

// The server accepts the window's single connection, sends the row's bytes and closes. The capture
// then ends by itself with exactly one box carrying the expected text.
void TestFSCaptureControl::aServerClosedMidCaptureIsReported()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, message);
    CaptureWindow window;
    FS& fs = *window.fs;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    chooseRemote(fs, true, server.serverPort());
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kBound);
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(sent);
    // Flushing pushes the bytes onto the socket before close, so the window reads the notice
    // before it sees the end of the connection.
    peer->flush();
    peer->close();
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QVERIFY(!fs.orvigilCard);
    QCOMPARE(window.dialogs.records.size(), 1);
    QCOMPARE(window.dialogs.records.at(0).text, message);
}

// A server whose board is lost answers every connection with its notice and
// closes it. The backup question comes first (an older backup is there); the
// user answers at once, or only after the events of a while have run (as a
// real box runs them). Either way the capture ends by itself with the
// server's reason, one box, and a Stop given at once ends it too.
void TestFSCaptureControl::aServerThatClosesAtTheStartEndsTheCaptureWithItsReason_data()
{
    // answerAfterMs sets how long events run while the backup question is open. stopAtOnce adds a
    // Stop click right after the start returns.
    QTest::addColumn<int>("answerAfterMs");
    QTest::addColumn<bool>("stopAtOnce");
    QTest::newRow("answered at once") << 0 << false;
    QTest::newRow("answered after a while") << 1500 << false;
    QTest::newRow("answered after a while, stopped at once") << 1500 << true;
}

void TestFSCaptureControl::aServerThatClosesAtTheStartEndsTheCaptureWithItsReason()
{
    QFETCH(int, answerAfterMs);
    QFETCH(bool, stopAtOnce);
    CaptureWindow window;
    FS& fs = *window.fs;
    // Sets the backup options through the helper before the start.
    chooseBackup(fs, 0, 2);
    // An existing fip.praw in the backup folder makes the start ask the Backup Cleaning question
    // first.
    QVERIFY(writeWholeFile(window.backups.filePath(QStringLiteral("fip.praw")), "old"));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Counts the connections the server has answered with the notice.
    int refused = 0;
    // Each pending connection gets the notice and a disconnect. It is deleted once disconnected,
    // so repeated connections would each be counted and cleaned up.
    connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            ++refused;
            connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
            peer->write("!board lost\n");
            peer->disconnectFromHost();
        }
    });
    chooseRemote(fs, true, server.serverPort());
    // Queued answer for the backup question, so the old backup is replaced.
    window.dialogs.answers << QMessageBox::Yes;
    int connectedWhileAsked = -1;
    // Runs while the question is open. With 0 ms the deadline has already expired and no events
    // run. With 1500 ms events run in 10 ms slices, as a modal box would run them. The count read
    // at the end must still be zero.
    window.dialogs.whileAsking = [&] {
        QDeadlineTimer open(answerAfterMs);
        while (!open.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        connectedWhileAsked = refused;
    };
    fs.ui->startStopCapturingButton->click();
    QCOMPARE(window.dialogs.records.size(), 1);
    QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Backup Cleaning"));
    QCOMPARE(connectedWhileAsked, 0); // the source opens once the question is answered
    // The capture may already have ended from the notice before this point, so Stop is clicked
    // only while it still runs.
    if (stopAtOnce && fs.capturing)
        fs.ui->startStopCapturingButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QVERIFY(!fs.orvigilCard);
    // The server saw exactly one connection: the source does not reconnect after the notice.
    QCOMPARE(refused, 1);
    QVERIFY(fs.ui->actionStartCapture->isEnabled());
    // A stop given before the loop read the notice ends the capture
    // without a box: the user asked for that end.
    if (!stopAtOnce || window.dialogs.records.size() == 2) {
        QCOMPARE(window.dialogs.records.size(), 2);
        QCOMPARE(window.dialogs.records.at(1).text,
                 QStringLiteral("Connection to the server has been interrupted.\nThe server's board was lost."));
    }
    // A fip.xml file is in the backup folder in every row, whichever way the capture ended.
    QVERIFY(QFileInfo::exists(window.backups.filePath(QStringLiteral("fip.xml"))));
}

// A read loop held past the end of its scan (here inside one of its own
// signals): the window goes on without it, refuses a new start while its
// thread runs, and the source goes once the thread ends.
void TestFSCaptureControl::aSourceThatDoesNotEndInTimeGoesWithItsThread()
{
    // The seam shortens the window's wait for a source to end to 200 ms, so the held loop outlasts
    // it quickly.
    CaptureWindow window([](FSSeams& seams) { seams.sourceEndWaitMs = 200; });
    FS& fs = *window.fs;
    chooseRemote(fs, false, freeUdpPort());
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    // QPointer turns null when the source object is destroyed, which shows when the source goes
    // with its thread.
    QPointer<OrvigilCard> source = fs.orvigilCard;
    QSemaphore gate;
    // Only the first silence blocks. Later emissions see held already true and return at once.
    std::atomic<bool> held{false};
    // Runs on the capture thread at the first silence, and holds it.
    connect(source, &OrvigilCard::noTrafficDetected, [&] {
        if (!held.exchange(true))
            gate.acquire();
    });
    // If a check fails before the release below, the guard still frees the blocked thread, so the
    // window can be torn down.
    auto opening = qScopeGuard([&] { gate.release(); });
    // Waits until the capture thread is actually blocked inside the handler.
    QTRY_VERIFY_WITH_TIMEOUT(held, kBound);

    fs.ui->startStopCapturingButton->click();
    // The scan-stopped handler is called directly, as the scan's end, while the loop is still
    // blocked.
    fs.onOrvigilScanStopped(); // the scan's end, its loop still held
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.orvigilCard);
    // The window has let go of the source, but the thread still runs because its loop is blocked.
    // The source object is still alive.
    QVERIFY(fs.captureThread.isRunning());
    QVERIFY(source);
    QVERIFY(noBoxes(window.dialogs));

    // A second start while the old thread runs is refused with exactly one box and no new capture.
    fs.ui->startStopCapturingButton->click();
    QVERIFY(!fs.capturing);
    QCOMPARE(window.dialogs.records.size(), 1);
    QCOMPARE(window.dialogs.records.at(0).text,
             QStringLiteral("The previous capture is still ending. Please try again in a moment."));

    gate.release();
    // The guard is dismissed after the manual release so the gate is not released a second time at
    // scope exit.
    opening.dismiss();
    // Both conditions must hold: the thread has finished and the source object has been destroyed
    // with it.
    QTRY_VERIFY_WITH_TIMEOUT(!fs.captureThread.isRunning() && !source, kBound);

    window.dialogs.answers << QMessageBox::Yes; // replace the first capture's backup
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    fs.ui->startStopCapturingButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    // The answered backup question is the second record, after the refusal.
    QCOMPARE(window.dialogs.records.size(), 2);
}

void TestFSCaptureControl::unreachableLimitsAreRefusedAtTheStart_data()
{
    // sizeLimit picks which limit radio is checked. size goes into the size field, and text is the
    // expected refusal.
    QTest::addColumn<bool>("sizeLimit");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("size not a number") << true << "abc" << "The size limit of backup must be a positive number.";
    QTest::newRow("size zero") << true << "0" << "The size limit of backup must be a positive number.";
    QTest::newRow("time zero") << false << "" << "The time limit of backup must not be zero.";
}

void TestFSCaptureControl::unreachableLimitsAreRefusedAtTheStart()
{
    QFETCH(bool, sizeLimit);
    QFETCH(QString, size);
    QFETCH(QString, text);
    CaptureWindow window;
    FS& fs = *window.fs;
    chooseRemote(fs, false, freeUdpPort());
    fs.ui->backupYes->setChecked(true);
    (sizeLimit ? fs.ui->backupSizeLimit : fs.ui->backupTimeLimit)->setChecked(true);
    fs.ui->backupSizeLimitValue->setText(size);
    // Every time combo is set to index 0, so the time limit is zero in every row.
    for (QComboBox* box : {fs.ui->backupTimeLimitJValue, fs.ui->backupTimeLimitHValue, fs.ui->backupTimeLimitMValue,
                           fs.ui->backupTimeLimitSValue})
        box->setCurrentIndex(0);
    fs.ui->startStopCapturingButton->click();
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.orvigilCard);
    QCOMPARE(window.dialogs.records.size(), 1);
    QCOMPARE(window.dialogs.records.at(0).text, text);
}

// While a conversion is marked as running, a click on the start button starts nothing and shows no
// box.
void TestFSCaptureControl::theButtonDoesNothingWhileAConversionRuns()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    chooseRemote(fs, false, freeUdpPort());
    fs.converting = true;
    fs.ui->startStopCapturingButton->click();
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(noBoxes(window.dialogs));
}

void TestFSCaptureControl::trafficInterruptionWritesOneTraceLine()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    // Resets the analysis context, so the counters and pending trace lines below start from this
    // state.
    fs.initAnalysisContext();
    // 2023-11-14 22:13:20.123 UTC and 456 µs.
    const quint64 stampUs = Q_UINT64_C(1700000000123456);
    PacketFields f;
    f.stampUs = stampUs;
    // One ID_DAT record for identifier 0x0105 carries the microsecond stamp that the trace line
    // reuses.
    fs.onOrvigilDataReceived(2, qbytes(packet(1, {packetRecord(idDat(0x0105), f)})));
    CaptureState& state = fs.captureAnalyzer.state();
    state.frameCount = 1233; // the line number goes past a digit group
    fs.onOrvigilNoTrafficDetected();
    fs.onOrvigilNoTrafficDetected(); // already silent: nothing more
    QCOMPARE(state.trafficInterruptionCount, quint64(1));
    QVERIFY(!state.trafficFlowing);
    // The interruption time comes from the fake clock, not from the frame stamp.
    QCOMPARE(state.interruptionTimeMs, window.clockMs);
    // The identifier currently being tracked is cleared by the interruption.
    QCOMPARE(state.currentId, quint16(0));
    // The interruption line is queued in the writer, not yet written to a file.
    QCOMPARE(fs.traceWriter.pendingLines(), 1);
    // The line as it reaches a trace file.
    QTemporaryDir dir;
    BackupFile file;
    // The backup file is locked, then created, before the writer is given it. finish() then writes
    // the queued line.
    QVERIFY(file.lock(dir.filePath(QStringLiteral("fip.vtrc"))));
    QVERIFY(file.create());
    fs.traceWriter.setFile(&file);
    QVERIFY(fs.traceWriter.finish());
    QVERIFY(file.close());
    QFile written(dir.filePath(QStringLiteral("fip.vtrc")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    // Splitting "line\n" on newlines gives the line and an empty tail.
    QCOMPARE(lines.size(), 2); // one line and its end
    const QStringList fields = QString::fromUtf8(lines.first()).split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 22);
    // Field 1 is the line number: frameCount 1233 + 1 = 1234, grouped with the French separator.
    QCOMPARE(fields.at(1), QStringLiteral("1") + QLocale(QLocale::French).groupSeparator() + QStringLiteral("234"));
    // 1700000000123456 µs splits into 1700000000123 ms, formatted as date and time, followed by
    // the remaining three microsecond digits "456".
    QCOMPARE(fields.at(4), QDateTime::fromMSecsSinceEpoch(1700000000123LL).toString("[yyyy-MM-dd] hh:mm:ss.zzz")
                               + QStringLiteral("456"));
    // Field 5 holds the raw microsecond stamp without any grouping.
    QCOMPARE(fields.at(5), QStringLiteral("1700000000123456"));
    QCOMPARE(fields.at(8), QStringLiteral("ERROR"));
    QCOMPARE(fields.at(13), QStringLiteral("Type: Traffic Interruption"));
}

// A dialog provider whose box lets the refresh fire again, as the box's own
// event loop would.
class ReenteringDialogs : public RecordingDialogs
{
public:
    // Hook run each time a question is asked, standing in for the events a modal box would
    // process.
    std::function<void()> whileOpen;
    // The hook runs before the question is recorded. Any box raised from inside the hook would
    // therefore be recorded ahead of this one, and the count would show it.
    QMessageBox::StandardButton ask(const Question& q) override
    {
        if (whileOpen)
            whileOpen();
        return RecordingDialogs::ask(q);
    }
};

// Drives the time limit through a fake clock and direct refresh calls. The capture must stop
// exactly at 600 s and raise only one box, even when refreshes re-enter while that box is open.
void TestFSCaptureControl::tenMinuteLimitStopsOnceAtSixHundredSeconds()
{
    ReenteringDialogs dialogs;
    qint64 clockMs = 1700000000000LL;
    FSSeams seams;
    seams.dialogs = &dialogs;
    // Board detection is off, so the start does not look for a local board.
    seams.boardDetection = false;
    seams.clock = [&clockMs] { return clockMs; };
    QTemporaryDir backups;
    FS fs(nullptr, seams);
    // Backups go into a temporary folder that is removed with the test.
    fs.defaultBackupDirectory = backups.path();
    chooseRemote(fs, false, freeUdpPort());
    fs.ui->backupYes->setChecked(true);
    fs.ui->backupTimeLimit->setChecked(true);
    fs.ui->backupTimeLimitJValue->setCurrentIndex(0);
    fs.ui->backupTimeLimitHValue->setCurrentIndex(0);
    // Index 10 in the minute combo gives ten minutes, so the end time is the start plus 600,000
    // ms.
    fs.ui->backupTimeLimitMValue->setCurrentIndex(10);
    fs.ui->backupTimeLimitSValue->setCurrentIndex(0);
    QSignalSpy progress(&fs, &FS::generateAnalysisProgress);
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    QCOMPARE(fs.captureStartTime.toMSecsSinceEpoch(), clockMs);
    QCOMPARE(fs.captureEndTime.toMSecsSinceEpoch(), clockMs + 600000);

    // 150 s out of 600 s reports 25 % progress.
    clockMs += 150000;
    fs.onUpdateAnalysisStatisticCounters();
    QVERIFY(fs.capturing);
    QCOMPARE(progress.last().at(0).toInt(), 25);
    // At 599 s the limit is not yet reached: no box.
    clockMs += 449000;
    fs.onUpdateAnalysisStatisticCounters();
    QVERIFY(dialogs.records.isEmpty());

    // At exactly 600 s the limit is reached.
    clockMs += 1000;
    // Two nested refreshes while the stop box is open must not raise a second box or stop twice.
    dialogs.whileOpen = [&fs] {
        fs.onUpdateAnalysisStatisticCounters();
        fs.onUpdateAnalysisStatisticCounters();
    };
    fs.onUpdateAnalysisStatisticCounters();
    QCOMPARE(dialogs.records.size(), 1);
    QCOMPARE(dialogs.records.at(0).title, QStringLiteral("Orvigil"));
    QCOMPARE(dialogs.records.at(0).text,
             QStringLiteral("The analysis was stopped because the time limit of backup (00:00:10:00) is reached."));
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QCOMPARE(dialogs.records.size(), 1);
}

// While idle the refresh leaves the tick counters, the labels and the queued trace line as they
// are, even though the state holds four FCS errors.
void TestFSCaptureControl::refreshWhileIdleChangesNothing()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    CaptureState& state = fs.captureAnalyzer.state();
    state.fcsErrorCount = 4;
    fs.glitchTick = 2;
    fs.presenceTick = 1;
    fs.traceFlushTick = 1;
    fs.traceWriter.appendLabelLine(TraceWriter::LabelFields());
    fs.onUpdateAnalysisStatisticCounters();
    QCOMPARE(fs.glitchTick, quint8(2));
    QCOMPARE(fs.presenceTick, quint8(1));
    QCOMPARE(fs.traceFlushTick, quint8(1));
    QCOMPARE(fs.ui->fcsErrors->text(), QStringLiteral("0"));
    QCOMPARE(fs.traceWriter.pendingLines(), 1);
}

void TestFSCaptureControl::presencePixmapsFollowTheStates()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    CaptureState& state = fs.captureAnalyzer.state();
    struct Case {
        quint16 id;
        quint8 bits;
        const QPixmap* shown;
    };
    // Bits per case. The last case gets no record at all.
    const Case cases[] = {
        {0x1401, 0x80 | 0x02, &fs.presenceWithRpPixmap},               // first seen answered
        {0x1402, 0x80 | 0x02 | 0x04, &fs.presenceWithRpWarningPixmap}, // a reply was missing once
        {0x1410, 0x80, &fs.presenceWithoutRpPixmap},                   // identifier, no reply yet
        {0x1403, 0, &fs.presenceAbsencePixmap},                        // never seen
    };
    const qint64 changedMs = window.clockMs;
    for (const Case& c : cases) {
        if (!c.bits)
            continue;
        IdentifierRecord& r = state.identifier(c.id);
        r.presenceState = c.bits;
        r.presenceChangeMs = changedMs;
        r.has |= IdentifierRecord::HasPresenceState | IdentifierRecord::HasPresenceChangeTime;
    }
    // capturing is set by hand so the refresh runs without a source.
    fs.capturing = true;
    fs.onUpdateAnalysisStatisticCounters();
    QCOMPARE(fs.presenceTick, quint8(1)); // every second refresh only
    fs.onUpdateAnalysisStatisticCounters();
    fs.capturing = false;
    // The second refresh draws the grid and resets the tick to zero.
    QCOMPARE(fs.presenceTick, quint8(0));
    QTableWidget* grid = fs.ui->presenceTableWidget;
    for (const Case& c : cases) {
        // Cell address: the offset from 0x1400 divided by 16 gives the row, and the remainder
        // gives the column. For example, 0x1410 is row 1, column 0, and 0x1403 is row 0, column 3.
        const int row = (c.id - 0x1400) / 16, column = (c.id - 0x1400) % 16;
        auto* label = qobject_cast<QLabel*>(grid->cellWidget(row, column));
        QVERIFY(label);
        QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), c.shown->toImage());
        if (c.bits)
            QCOMPARE(label->toolTip(),
                     QStringLiteral("Last status at ") + QDateTime::fromMSecsSinceEpoch(changedMs).toString("hh:mm:ss"));
    }
}

// Each start resets the 16 by 16 grid in place: after changes and several
// starts it still holds one label a cell, each showing absence, no tip.
void TestFSCaptureControl::startsReuseThePresenceGridsLabels()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    QTableWidget* grid = fs.ui->presenceTableWidget;
    for (int start = 0; start < 3; ++start) {
        // 0x1411 is offset 17, so row 1, column 1, the cell checked below.
        IdentifierRecord& seen = fs.captureAnalyzer.state().identifier(0x1411);
        seen.presenceState = 0x80 | 0x02;
        seen.presenceChangeMs = window.clockMs;
        seen.has |= IdentifierRecord::HasPresenceState | IdentifierRecord::HasPresenceChangeTime;
        fs.capturing = true;
        fs.onUpdateAnalysisStatisticCounters(); // the grid is drawn every second refresh
        fs.onUpdateAnalysisStatisticCounters();
        fs.capturing = false;
        QCOMPARE(qobject_cast<QLabel*>(grid->cellWidget(1, 1))->pixmap(Qt::ReturnByValue).toImage(),
                 fs.presenceWithRpPixmap.toImage());
        fs.initAnalysisContext();
        // Widgets let go with deleteLater are gone once the loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Exactly 256 labels remain in the viewport after three starts. Each reset reuses the cells'
    // labels, and any label let go has been deleted by the posted-event flush.
    QCOMPARE(grid->viewport()->findChildren<QLabel*>().size(), 16 * 16);
    const QImage absence = fs.presenceAbsencePixmap.toImage();
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            auto* label = qobject_cast<QLabel*>(grid->cellWidget(row, column));
            QVERIFY(label);
            QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), absence);
            QVERIFY(label->toolTip().isEmpty());
        }
    }
}

// The state's sums and counts are set by hand. One refresh while capturing turns them into the
// shown time texts.
void TestFSCaptureControl::derivedTimesFromTheSums()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    CaptureState& s = fs.captureAnalyzer.state();
    s.usPerTick = 0.1f; // 1 Mbit/s
    s.firstFrameTimeMs = 1700000000000LL;
    // The duration is frameTimeUs / 1000 minus firstFrameTimeMs = 3,723,456 ms, which is
    // 01:02:03.456.
    s.frameTimeUs = quint64(1700000000000LL + 3723456) * 1000; // 1 h 2 min 3.456 s later
    s.trafficFlowing = true;
    s.unansweredIdCount = 4;
    s.unansweredSilenceTicks = 1001; // mean 250 ticks, 25 µs
    s.turnaroundTicks = 90;
    s.frameTypeCounters[4] = 3;      // RP_DAT: mean 30 ticks, 3 µs
    // The expected texts match 5.4 ms for one cycle and 3 × 5.4 = 16.2 ms for the three-entry
    // macrocycle, both shown in whole milliseconds.
    s.cycleDurationUs = 5400;
    s.detectedMacrocycle = {{1}, {2}, {3}};
    fs.capturing = true;
    fs.onUpdateAnalysisStatisticCounters();
    fs.capturing = false;
    QCOMPARE(s.durationText, QStringLiteral("01:02:03.456"));
    QCOMPARE(s.silenceTimeText, QStringLiteral("25.00 us"));
    QCOMPARE(s.turnaroundTimeText, QStringLiteral("3.00 us"));
    QCOMPARE(s.microcycleTimeText, QStringLiteral("5 ms"));
    QCOMPARE(s.macrocycleTimeText, QStringLiteral("16 ms"));
    QCOMPARE(fs.ui->duration->text(), QStringLiteral("01:02:03.456"));
}

// Glitch sums are collected over windows of four refreshes. Each window's sum is shown only when
// the window closes, and the running sum then restarts at zero.
void TestFSCaptureControl::glitchSumsAreShownOneWindowLate()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    CaptureState& s = fs.captureAnalyzer.state();
    TransactionRecord& tx = s.transaction(0x0105, 0x03);
    tx.glcSum = 5;
    tx.has |= TransactionRecord::HasGlcSum;
    fs.capturing = true;
    for (int i = 0; i < 3; ++i)
        fs.onUpdateAnalysisStatisticCounters();
    QCOMPARE(tx.glcSum, quint64(5)); // the window is still open
    fs.onUpdateAnalysisStatisticCounters();
    // The fourth refresh moves 5 into the shown sum and clears the running sum.
    QCOMPARE(tx.shownGlitchSum, quint64(5));
    QCOMPARE(tx.glcSum, quint64(0));
    for (int i = 0; i < 4; ++i)
        fs.onUpdateAnalysisStatisticCounters();
    fs.capturing = false;
    // Nothing was added during the second window, so its shown sum is zero.
    QCOMPARE(tx.shownGlitchSum, quint64(0)); // nothing counted in the second window
}

void TestFSCaptureControl::networkGaugesFromBusTimeSums()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    CaptureState& s = fs.captureAnalyzer.state();
    s.captureSpeed = 1; // a tick is 0.1 µs
    s.frameTimeUs = 1000000;
    s.paddingBusTicks = 7;
    fs.onUpdateNetworkRatio(); // the capture's first mark
    // The first call only stores the reference mark, and the gauges stay at zero.
    QCOMPARE(fs.ui->netTrafficRate->value(), 0);
    // One bus second: 250 ms padding, 10 ms errors, 500 ms variables, no
    // message, 100.5 ms aperiodic.
    s.frameTimeUs = 2000000;
    s.paddingBusTicks = 7 + 2500000;
    s.errorBusTicks = 100000;
    s.variableBusTicks = 5000000;
    s.aperiodicBusTicks = 1005000;
    fs.onUpdateNetworkRatio();
    QCOMPARE(fs.ui->netTrafficRate->value(), 75);
    QCOMPARE(fs.ui->netErrorRate->value(), 1);
    QCOMPARE(fs.ui->netFipVarRate->value(), 50);
    QCOMPARE(fs.ui->netFipMsgRate->value(), 0);
    QCOMPARE(fs.ui->netFipAperListRate->value(), 10);
    // A second without padding shows full traffic.
    s.frameTimeUs = 3000000;
    // With no new ticks since the last mark, the padding and variable differences are zero, so
    // traffic shows 100 and variables 0.
    fs.onUpdateNetworkRatio();
    QCOMPARE(fs.ui->netTrafficRate->value(), 100);
    QCOMPARE(fs.ui->netFipVarRate->value(), 0);
}

// After a reset, every counter shows 0 in grey. The total uses a bare "color:" sheet in blue, and
// the frame type is a dash.
void TestFSCaptureControl::overviewAfterAResetIsGrey()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    fs.initAnalysisContext();
    fs.updateAnalysisOverviewDisplay();
    const char* const values[] = {"acquInterrupt", "fsdErrors", "fcsErrors", "fipInterrupt", "counterIdDat",
                                  "counterRpFin", "counterPadding", "counterVarTransOk", "counterMsgTransNok"};
    for (const char* name : values) {
        QCOMPARE(fs.findChild<QLabel*>(QLatin1String(name))->text(), QStringLiteral("0"));
        QCOMPARE(styleOf(fs, name), QStringLiteral("QLabel{color: #cccccc;}"));
    }
    QCOMPARE(styleOf(fs, "fcsErrorsLabel"), QStringLiteral("QLabel{color: #cccccc;}"));
    QCOMPARE(fs.ui->totalErrors->text(), QStringLiteral("0"));
    QCOMPARE(styleOf(fs, "totalErrors"), QStringLiteral("color: #11a6de;"));
    QVERIFY(!fs.ui->varTransOkIcon->isEnabled());
    QCOMPARE(fs.ui->frameType->text(), QStringLiteral("-"));
}

// A single FCS error turns its value red and its name dark. The FED counter stays grey, and the
// total turns red and counts 1.
void TestFSCaptureControl::oneFcsErrorColoursItsCounterAndTheTotal()
{
    CaptureWindow window;
    FS& fs = *window.fs;
    CaptureState& s = fs.captureAnalyzer.state();
    s.fcsErrorCount = 1;
    s.frameTypeCounters[0] = 2; // ID_DAT
    s.paddingFrameCount = 3;
    fs.updateAnalysisOverviewDisplay();
    QCOMPARE(styleOf(fs, "fcsErrors"), QStringLiteral("QLabel{color: #de1111;}"));
    QCOMPARE(styleOf(fs, "fcsErrorsLabel"), QStringLiteral("QLabel{color: #777777;}"));
    QCOMPARE(styleOf(fs, "fedErrors"), QStringLiteral("QLabel{color: #cccccc;}"));
    QCOMPARE(styleOf(fs, "totalErrors"), QStringLiteral("color: #de1111;"));
    QCOMPARE(fs.ui->totalErrors->text(), QStringLiteral("1"));
    // A frame counter is information; padding counts in the total only.
    QCOMPARE(styleOf(fs, "counterIdDat"), QStringLiteral("QLabel{color: #11a6de;}"));
    QCOMPARE(fs.ui->counterIdDat->text(), QStringLiteral("2"));
    // The total is 2 ID_DAT frames plus 3 padding frames, 5 in all.
    QCOMPARE(fs.ui->totalFrames->text(), QStringLiteral("5"));
}

void TestFSCaptureControl::countersUseFrenchDigitGroups()
{
    // The default locale is set to US English so the check proves French grouping is used
    // regardless of the default.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CaptureWindow window;
    FS& fs = *window.fs;
    fs.captureAnalyzer.state().frameTypeCounters[4] = 1234567;
    fs.updateAnalysisOverviewDisplay();
    const QString group = QLocale(QLocale::French).groupSeparator();
    // Guards the test's meaning: the French separator must differ from the US comma.
    QVERIFY(group != QStringLiteral(","));
    QCOMPARE(fs.ui->counterRpDat->text(), QStringLiteral("1") + group + "234" + group + "567");
    // Restores the default locale so later tests are not affected.
    QLocale::setDefault(QLocale::system());
}

void TestFSCaptureControl::counterVisibilityStylesAndIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("valueStyle");
    QTest::addColumn<QString>("nameStyle");
    QTest::addColumn<QString>("icon");
    // Rows: when hidden, both labels are grey. When shown, type 0 gives a blue value and types 1
    // and 2 a red one. The name is dark, and only the named icon follows visibility.
    QTest::newRow("hidden error") << "msgTransNokLabel" << false << 2 << "QLabel{color: #cccccc;}"
                                  << "QLabel{color: #cccccc;}" << "msgTransNokIcon";
    QTest::newRow("shown information") << "varTransLostReplyLabel" << true << 0 << "QLabel{color: #11a6de;}"
                                       << "QLabel{color: #777777;}" << "varTransLostReplyIcon";
    QTest::newRow("shown other level") << "varTransNeverReplyLabel" << true << 1 << "QLabel{color: #de1111;}"
                                       << "QLabel{color: #777777;}" << "varTransNeverReplyIcon";
    QTest::newRow("no icon") << "fcsErrorsLabel" << true << 2 << "QLabel{color: #de1111;}"
                             << "QLabel{color: #777777;}" << "";
}

void TestFSCaptureControl::counterVisibilityStylesAndIcons()
{
    QFETCH(QString, name);
    QFETCH(bool, visible);
    QFETCH(int, type);
    QFETCH(QString, valueStyle);
    QFETCH(QString, nameStyle);
    QFETCH(QString, icon);
    CaptureWindow window;
    FS& fs = *window.fs;
    const QList<QLabel*> icons{fs.ui->varTransOkIcon, fs.ui->varTransLostReplyIcon, fs.ui->varTransNeverReplyIcon,
                               fs.ui->msgTransOkIcon, fs.ui->msgTransNokIcon};
    // Every icon starts at the opposite of the row's visibility, so any icon the call touches
    // shows up as a change.
    for (QLabel* label : icons)
        label->setEnabled(!visible);
    QLabel* nameLabel = fs.findChild<QLabel*>(name);
    QLabel value;
    fs.counterVisibility(visible, nameLabel, &value, quint8(type));
    QCOMPARE(value.styleSheet(), valueStyle);
    QCOMPARE(nameLabel->styleSheet(), nameStyle);
    // Only the named icon takes the new state. The "no icon" row changes none.
    for (QLabel* label : icons)
        QCOMPARE(label->isEnabled(), label->objectName() == icon ? visible : !visible);
}

int main(int argc, char** argv)
{
    // The temporary home is isolated before QApplication is created, so settings and backups stay
    // out of the user's home. A QApplication is needed because the tests create widgets.
    QTemporaryDir home;
    isolateCaptureTestHome(home);
    QApplication application(argc, argv);
    TestFSCaptureControl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fscapturecontrol.moc"
