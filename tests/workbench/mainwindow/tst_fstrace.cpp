// The files of a capture driven from the main window: the trace and raw
// backups of a real UDP capture with their statistics file, the lock that
// another program holds, the cleaning question, a conversion of the raw
// backup, a full disk, and a stored trace opened with or without its
// statistics file.
#include "boxanswers.h"
#include "capturebytes.h"
#include "fscapturewindow.h"
#include "mainatmodel.h"
#include "statsfile.h"
#include "ui_FS.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSlider>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace capturebytes;

namespace {

const int kBound = 20000; // ms, for a loaded machine
// 2023-11-14 22:13:20.123456 UTC: the first frame of every capture here.
const quint64 kFirstUs = Q_UINT64_C(1700000000123456);

// Nobody holds the lock of the file any more.
bool lockIsFree(const QString& path)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    return lock.tryLock(0);
}

QString fcsText(const Bytes& body)
{
    return QString::asprintf("0x%04x", fipFcs(body));
}

// A capture window writing its backups into `repository` (empty: the folder
// its settings name), depth 2 (every frame), without time stamp.
struct BackupWindow : CaptureWindow {
    explicit BackupWindow(const QString& repository, int fileType,
                          const std::function<void(FSSeams&)>& adjust = {})
        : CaptureWindow(adjust, true)
    {
        if (!repository.isEmpty())
            fs->defaultBackupDirectory = repository;
        chooseBackup(*fs, fileType, 2);
    }
    // Starts a UDP capture and sends it the packets (of `framesEach` frames),
    // one at a time, until the last or until the capture stops. Before the
    // packet numbered `silenceBefore` the sender pauses until the capture has
    // told a silence on the bus since its last frame, as a sender starved for
    // over a second makes one. (A silence the machine made there already, this
    // process paused or starved, is that silence: no second one comes before
    // the next frame.)
    bool capture(const QList<QByteArray>& packets, quint64 framesEach = 6, int silenceBefore = -1)
    {
        const quint16 port = freeUdpPort();
        chooseRemote(*fs, false, port);
        fs->ui->startStopCapturingButton->click();
        if (!fs->capturing)
            return false;
        QUdpSocket sender;
        const CaptureState& s = fs->captureAnalyzer.state();
        quint64 frames = 0;
        for (int n = 0; n < packets.size() && fs->capturing; ++n) {
            if (n == silenceBefore) {
                if (!QTest::qWaitFor([&] { return !s.trafficFlowing || !fs->capturing; }, kBound))
                    return false;
                ++frames; // the silence takes a frame number
            }
            frames += framesEach;
            sender.writeDatagram(packets.at(n), QHostAddress::LocalHost, port);
            if (!QTest::qWaitFor([&] { return s.frameCount >= frames || !fs->capturing; }, kBound))
                return false;
        }
        return true;
    }
    bool stop()
    {
        if (fs->capturing)
            fs->ui->startStopCapturingButton->click();
        return QTest::qWaitFor([&] { return !fs->capturing; }, kBound);
    }
};

// Datagrams of 750 ID_DAT 0x0105 / RP_DAT pairs (1500 frames, records of 35
// and 39 bytes), 100 µs apart.
QList<QByteArray> pairDatagrams(int count)
{
    QList<QByteArray> datagrams;
    for (int n = 0; n < count; ++n) {
        std::vector<Bytes> records;
        for (int i = 0; i < 750; ++i) {
            PacketFields f;
            f.stampUs = kFirstUs + quint64(n * 750 + i) * 100;
            records.push_back(packetRecord(idDat(0x0105), f));
            records.push_back(packetRecord(rpDat({1, 2, 3, 4}), f));
        }
        datagrams << qbytes(packet(quint64(n + 1), records));
    }
    return datagrams;
}

// The whole lines at the start of `text` that begin within `bytes`.
QByteArray linesBegunWithin(const QByteArray& text, int bytes)
{
    const int end = text.indexOf('\n', bytes - 1);
    return end < 0 ? text : text.left(end + 1);
}

// The line a silence on the bus adds to a trace.
bool isSilenceLine(const QByteArray& line)
{
    return line.contains("\tType: Traffic Interruption\t");
}

int silenceLines(const QByteArray& trace)
{
    int count = 0;
    for (const QByteArray& line : trace.split('\n'))
        count += isSilenceLine(line) ? 1 : 0;
    return count;
}

// The frames a trace holds, as their lines without the lines of silences
// and without the line numbers (a silence takes a number too).
QByteArrayList traceFrames(const QByteArray& trace)
{
    QByteArrayList frames;
    for (const QByteArray& line : trace.split('\n')) {
        if (line.isEmpty() || isSilenceLine(line))
            continue;
        QByteArrayList fields = line.split('\t');
        if (fields.size() > 1)
            fields[1].clear();
        frames << fields.join('\t');
    }
    return frames;
}

// Whether the lines of a trace are numbered 1, 2, 3... in their order (the
// digits of the number field, whatever groups them).
bool numberedInOrder(const QByteArray& trace)
{
    const QByteArrayList lines = trace.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        QByteArray digits;
        for (char c : lines.at(i).split('\t').value(1))
            if (c >= '0' && c <= '9')
                digits += c;
        if (digits != QByteArray::number(i + 1))
            return false;
    }
    return true;
}

QString overviewTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Presses, in the order the text names them, the window's buttons whose
// texts the text quotes; false when a name is no button's text.
bool pressNamedButtons(FS& fs, const QString& text)
{
    const QRegularExpression quoted(QStringLiteral("'([^']+)'"));
    QRegularExpressionMatchIterator names = quoted.globalMatch(text);
    if (!names.hasNext())
        return false;
    while (names.hasNext()) {
        const QString name = names.next().captured(1);
        QAbstractButton* named = nullptr;
        for (QAbstractButton* button : fs.findChildren<QAbstractButton*>())
            if (button->text() == name && (!named || button->isVisible()))
                named = button;
        if (!named)
            return false;
        named->click();
    }
    return true;
}

// Qt's own message boxes, whose event loop runs until BoxAnswers answers
// them; the watcher selection and the other dialogs as the fake answers.
class QtBoxDialogs : public RecordingDialogs
{
public:
    QMessageBox::StandardButton ask(const Question& q) override
    {
        RecordingDialogs::ask(q);
        return DialogProvider::standard()->ask(q);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        RecordingDialogs::warning(parent, title, text);
        DialogProvider::standard()->warning(parent, title, text);
    }
};

// A trace backup (no time stamp) in a folder of its own, on a window whose
// questions are real boxes answered from their own event loops.
struct BoxedBackup {
    QTemporaryDir repository;
    QtBoxDialogs dialogs;
    BackupWindow window{repository.path(), 1, [this](FSSeams& seams) { seams.dialogs = &dialogs; }};
    QString file(const QString& name) const { return repository.filePath(name); }
};

// What the capture page shows of whether a capture runs: the button, the
// actions, the panels a capture disables, and the trace table's sorting and
// editing.
QStringList captureControls(FS& fs)
{
    QStringList state{fs.ui->startStopCapturingButton->text()};
    for (QAction* action : {fs.ui->actionStartCapture, fs.ui->actionStopCapture, fs.ui->actionOpenCapture})
        state << action->objectName() + (action->isEnabled() ? " on" : " off");
    const QList<QWidget*> panels{fs.ui->ovLocationWidget,          fs.ui->ovRemoteWidget,
                                 fs.ui->vtrcDepthWidget,           fs.ui->fipTraceConfigurationWidget,
                                 fs.ui->memoryAnalysisWidget,      fs.ui->backupTraceWidget,
                                 fs.ui->prawToVtrcWidget,          fs.ui->paddingWidget,
                                 fs.ui->openBackupButton,          fs.ui->mnemosGraphsExportButton,
                                 fs.ui->mnemosGraphsFileTypeButton, fs.ui->macrocycleDetectionWidget};
    for (QWidget* panel : panels)
        state << panel->objectName() + (panel->isEnabled() ? " on" : " off");
    state << QStringLiteral("sorting %1").arg(fs.ui->mainATView->isSortingEnabled());
    state << QStringLiteral("edit triggers %1").arg(int(fs.ui->mainATView->editTriggers()));
    return state;
}

} // namespace

class TestFSTrace : public QObject
{
    Q_OBJECT

private slots:
    void aTraceBackupHoldsEveryFrameStoppedRightAfterTheBurst();
    void theBackupFolderOfAHandWrittenSettingsFileIsTheOneUsed_data();
    void theBackupFolderOfAHandWrittenSettingsFileIsTheOneUsed();
    void aRunningCaptureKeepsTheLastRowsOfItsTrace();
    void theRawBackupConvertedEqualsTheTraceBackup();
    void aHeldLockRefusesTheStartAndTouchesNothing_data();
    void aHeldLockRefusesTheStartAndTouchesNothing();
    void theCleaningQuestion_data();
    void theCleaningQuestion();
    void aStartThatFailsKeepsTheOlderBackup_data();
    void aStartThatFailsKeepsTheOlderBackup();
    void aBackupThatCannotBeCreatedEndsTheStartOnceTheSourceRuns();
    void aFolderThatCannotBeWrittenRefusesTheStartSayingSo_data();
    void aFolderThatCannotBeWrittenRefusesTheStartSayingSo();
    void refusedConversionsLeaveTheDestination_data();
    void refusedConversionsLeaveTheDestination();
    void theSourceChooserProposesTheTraceName_data();
    void theSourceChooserProposesTheTraceName();
    void aFullDiskStopsTheCaptureWithAMessage();
    void aStoredTraceOpensWithItsStatistics_data();
    void aStoredTraceOpensWithItsStatistics();
    void aConversionShowsEveryFrameOfItsFile();
    void everyIdentifierFrameIsAccountedAfterTheStop();
    void startEndAndDurationShareTheFramesClock();
    void aSizeLimitEndsTheBackupAtTheLastWholeRecord_data();
    void aSizeLimitEndsTheBackupAtTheLastWholeRecord();
};

void TestFSTrace::aTraceBackupHoldsEveryFrameStoppedRightAfterTheBurst()
{
    QTemporaryDir repository;
    BackupWindow window(repository.path(), 1);
    FS& fs = *window.fs;
    const QString trace = repository.filePath(QStringLiteral("fip.vtrc"));
    QVERIFY(window.capture({packetOfFrames(1, kFirstUs)}));
    QCOMPARE(fs.backupPath, trace);
    QVERIFY(!lockIsFree(trace));
    // Stopped at once: the last lines are written by the end, not a refresh.
    QVERIFY(window.stop());
    QVERIFY(window.dialogs.records.isEmpty());

    // A silence the machine made after the burst (this process starved for a
    // second before the stop) gives the file one more line after the frames:
    // set aside, once told.
    QList<QByteArray> lines = fileContents(trace).split('\n');
    const quint64 silences = fs.captureAnalyzer.state().trafficInterruptionCount;
    QVERIFY(silences <= 1);
    QCOMPARE(quint64(silenceLines(fileContents(trace))), silences);
    if (silences == 1 && lines.size() > 6) {
        QVERIFY(isSilenceLine(lines.at(6)));
        lines.removeAt(6);
    }
    QCOMPARE(lines.size(), 7); // six lines and the end of the last
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i < 6; ++i) {
        const QStringList f = QString::fromUtf8(lines.at(i)).split(QLatin1Char('\t'));
        QCOMPARE(f.size(), 22);
        const bool identifier = i % 2 == 0;
        const quint64 us = kFirstUs + quint64(i / 2) * 100 + (identifier ? 0 : 50);
        QCOMPARE(f.at(1), QString::number(i + 1));
        QCOMPARE(f.at(4), traceDateText(us));
        QCOMPARE(f.at(5), QString::number(us));
        QCOMPARE(f.at(6), QStringLiteral("0.00 us"));
        QCOMPARE(f.at(8), identifier ? QStringLiteral("ID_DAT") : QStringLiteral("RP_DAT"));
        QCOMPARE(f.at(9), QStringLiteral("0x0105"));
        QCOMPARE(f.at(21), identifier ? fcsText({0x03, 0x01, 0x05}) : fcsText({0x02, 0x40, 4, 1, 2, 3, 4}));
    }
    QCOMPARE(quint64(fs.mainATModel->rowCount()), 6 + silences);
    QVERIFY(lockIsFree(trace));

    // The statistics file beside it reads back into another window equal.
    const QString statistics = repository.filePath(QStringLiteral("fip.xml"));
    CaptureWindow other;
    QVERIFY(StatsFile(other.fs.get()).load(statistics));
    const QString difference = statisticsDifference(fs, *other.fs);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(*other.fs->controlCounterMap.value(0x03), quint64(3));
    QCOMPARE(other.fs->captureAnalyzer.state().captureSpeedText, QStringLiteral("1 Mbits/s"));
}

// The table of a running capture keeps its last rows (whole strides of 16
// go), while the trace backup keeps every frame.
// A settings file written by hand in UTF-8, as editors write it, names the
// backup folder with letters beyond ASCII: the capture's trace and its
// statistics go into that very folder and nothing is made beside it; a
// folder that cannot be made is refused by a box naming it as written.
void TestFSTrace::theBackupFolderOfAHandWrittenSettingsFileIsTheOneUsed_data()
{
    QTest::addColumn<bool>("usable");
    QTest::newRow("a folder") << true;
    QTest::newRow("under a regular file") << false;
}

void TestFSTrace::theBackupFolderOfAHandWrittenSettingsFileIsTheOneUsed()
{
    QFETCH(bool, usable);
    QTemporaryDir top;
    const QString name = QStringLiteral("Captures été 2024");
    const QString folder = top.filePath(usable ? name : QStringLiteral("plain/") + name);
    if (usable)
        QVERIFY(QDir().mkpath(folder));
    else
        QVERIFY(writeWholeFile(top.filePath(QStringLiteral("plain")), "a regular file"));
    const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quendrix/Ferroscope.conf");
    const auto forget = qScopeGuard([&] { QFile::remove(settings); });
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    QVERIFY(writeWholeFile(settings, "[FS]\norvigil\\parameters\\lineedit\\backuprepository=" +
                                         QFile::encodeName(top.path()) + (usable ? "" : "/plain") +
                                         "/Captures \xc3\xa9t\xc3\xa9 2024\n"));
    BackupWindow window(QString(), 1);
    FS& fs = *window.fs;
    if (usable) {
        QVERIFY(window.capture({packetOfFrames(1, kFirstUs)}));
        QVERIFY(window.stop());
        QVERIFY(window.dialogs.records.isEmpty());
        QCOMPARE(fs.backupPath, folder + QStringLiteral("/fip.vtrc"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"fip.vtrc", "fip.xml"}));
        QVERIFY(QFileInfo(fs.backupPath).size() > 0);
    } else {
        QVERIFY(!window.capture({}));
        QCOMPARE(window.dialogs.records.size(), 1);
        QCOMPARE(window.dialogs.records.at(0).text, QStringLiteral("The backup folder cannot be written:\n") + folder);
    }
    QCOMPARE(QDir(top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList(usable ? name : QStringLiteral("plain")));
}

void TestFSTrace::aRunningCaptureKeepsTheLastRowsOfItsTrace()
{
    QTemporaryDir repository;
    BackupWindow window(repository.path(), 1, [](FSSeams& seams) { seams.liveTraceRows = 32; });
    FS& fs = *window.fs;
    QList<QByteArray> packets;
    for (quint64 i = 0; i < 10; ++i)
        packets << packetOfFrames(i + 1, kFirstUs + i * 300);
    QVERIFY(window.capture(packets));
    QVERIFY(window.stop());
    QCOMPARE(fileContents(repository.filePath(QStringLiteral("fip.vtrc"))).count('\n'), 60);
    // However the refreshes cut the 60 lines, 32 of them went: 28 are left.
    MainATModel& table = *fs.mainATModel;
    QCOMPARE(table.rowCount(), 28);
    QCOMPARE(fs.ui->mainATView->verticalHeader()->count(), 28);
    QCOMPARE(table.data(table.index(0, 1)).toString(), QStringLiteral("33"));
    QCOMPARE(table.data(table.index(27, 1)).toString(), QStringLiteral("60"));
}

void TestFSTrace::theRawBackupConvertedEqualsTheTraceBackup()
{
    QTemporaryDir traceRepository, rawRepository;
    const QList<QByteArray> packets{packetOfFrames(1, kFirstUs), packetOfFrames(2, kFirstUs + 1000000)};
    {
        BackupWindow window(traceRepository.path(), 1);
        QVERIFY(window.capture(packets));
        QVERIFY(window.stop());
    }
    BackupWindow window(rawRepository.path(), 0);
    FS& fs = *window.fs;
    QVERIFY(window.capture(packets));
    QVERIFY(window.stop());
    QVERIFY(window.dialogs.records.isEmpty());
    const QString raw = rawRepository.filePath(QStringLiteral("fip.praw"));
    // Watcher packets: version 2, no speed byte, the records as received.
    const QByteArray rawBytes = fileContents(raw);
    QVERIFY(!rawBytes.isEmpty());
    QCOMPARE(int(rawBytes.at(0)), 2);
    QCOMPARE(rawBytes.mid(1, 3), packets.first().mid(16, 3)); // the first record's tag and length
    QVERIFY(QFileInfo::exists(rawRepository.filePath(QStringLiteral("fip.xml"))));

    const QString converted = rawRepository.filePath(QStringLiteral("converted.vtrc"));
    fs.generateVtrcFile(raw, converted, 2);
    QVERIFY(window.dialogs.records.isEmpty());
    QCOMPARE(fileContents(converted), fileContents(traceRepository.filePath(QStringLiteral("fip.vtrc"))));
    QCOMPARE(fs.mainATModel->rowCount(), 12);
    QVERIFY(!fs.converting);
    QVERIFY(lockIsFree(converted));
    QVERIFY(fs.ui->startStopCapturingButton->isEnabled());
    QVERIFY(fs.ui->actionOpenCapture->isEnabled());
    QVERIFY(!fs.ui->actionStopCapture->isEnabled());
    QVERIFY(!fs.ui->prawToVtrcCancelButton->isEnabled());
}

void TestFSTrace::aHeldLockRefusesTheStartAndTouchesNothing_data()
{
    QTest::addColumn<bool>("conversion");
    QTest::newRow("capture into fip.praw") << false;
    QTest::newRow("conversion into an existing trace") << true;
}

void TestFSTrace::aHeldLockRefusesTheStartAndTouchesNothing()
{
    QFETCH(bool, conversion);
    QTemporaryDir repository;
    BackupWindow window(repository.path(), 0);
    FS& fs = *window.fs;
    const QString raw = repository.filePath(QStringLiteral("fip.praw"));
    const QString statistics = repository.filePath(QStringLiteral("fip.xml"));
    const QString destination = repository.filePath(QStringLiteral("old.vtrc"));
    const QByteArray oldRaw = qbytes(Bytes{1, 1}) + "old records";
    QVERIFY(writeWholeFile(raw, oldRaw));
    QVERIFY(writeWholeFile(statistics, "<old/>"));
    QVERIFY(writeWholeFile(destination, "old trace\n"));
    const QString held = conversion ? destination : raw;
    LockHolder other(held);
    QVERIFY(other.held());

    window.dialogs.answers << QMessageBox::Yes << QMessageBox::Yes;
    if (conversion)
        fs.generateVtrcFile(raw, destination, 2);
    else
        QVERIFY(!window.capture({}));
    QCOMPARE(window.dialogs.records.size(), 1); // no question: the lock comes first
    QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Backup file"));
    QCOMPARE(window.dialogs.records.at(0).text, QStringLiteral("The backup file is already in use:\n") + held);
    QCOMPARE(fileContents(raw), oldRaw);
    QCOMPARE(fileContents(statistics), QByteArray("<old/>"));
    QCOMPARE(fileContents(destination), QByteArray("old trace\n"));
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.converting);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(!fs.captureThread.isRunning());

    // Once the other program lets go, the same start works.
    other.release();
    window.dialogs.records.clear();
    window.dialogs.answers = {QMessageBox::Yes};
    if (conversion) {
        fs.generateVtrcFile(raw, destination, 2);
        // Replace the destination; then "old records" is a record of 108
        // bytes cut by the end of the file: the user is told where it stops.
        QCOMPARE(window.dialogs.kinds(), (QStringList{QStringLiteral("ask"), QStringLiteral("warning")}));
        QVERIFY2(window.dialogs.records.at(1).text.contains(QStringLiteral(" byte 2 ")),
                 qPrintable(window.dialogs.records.at(1).text));
        QVERIFY(fileContents(destination).isEmpty()); // "old records" holds no frame record
    } else {
        QVERIFY(window.capture({packetOfFrames(1, kFirstUs)}));
        QVERIFY(window.stop());
        QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Backup Cleaning"));
        QCOMPARE(fileContents(raw).at(0), char(2));
    }
    QVERIFY(lockIsFree(held));
}

void TestFSTrace::theCleaningQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("yes") << int(QMessageBox::Yes);
}

void TestFSTrace::theCleaningQuestion()
{
    QFETCH(int, answer);
    QTemporaryDir repository;
    BackupWindow window(repository.path(), 0);
    FS& fs = *window.fs;
    const QString raw = repository.filePath(QStringLiteral("fip.praw"));
    const QString statistics = repository.filePath(QStringLiteral("fip.xml"));
    QVERIFY(writeWholeFile(raw, "old"));
    QVERIFY(writeWholeFile(statistics, "<old/>"));
    window.dialogs.answers << QMessageBox::StandardButton(answer);
    const quint16 port = freeUdpPort();
    chooseRemote(fs, false, port);
    fs.ui->startStopCapturingButton->click();

    QCOMPARE(window.dialogs.records.size(), 1);
    const RecordingDialogs::Record& box = window.dialogs.records.at(0);
    QCOMPARE(box.title, QStringLiteral("Backup Cleaning"));
    QCOMPARE(box.text, QStringLiteral("This action will delete the previous backup files :\n") + raw);
    QCOMPARE(box.informativeText, QStringLiteral("Do you want to continue ?"));
    QCOMPARE(box.windowIcon, QStringLiteral(":/images/images/icon_ferroscope.png"));
    QCOMPARE(int(box.buttons), int(QMessageBox::Yes | QMessageBox::No));
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
    if (answer == QMessageBox::No) {
        QVERIFY(!fs.capturing);
        QVERIFY(!fs.orvigilCard);
        QCOMPARE(fileContents(raw), QByteArray("old"));
        QCOMPARE(fileContents(statistics), QByteArray("<old/>"));
        QVERIFY(lockIsFree(raw));
        return;
    }
    QVERIFY(fs.capturing);
    QUdpSocket sender;
    sender.writeDatagram(packetOfFrames(1, kFirstUs), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(fs.captureAnalyzer.state().frameCount, quint64(6), kBound);
    QVERIFY(window.stop());
    QCOMPARE(fileContents(raw).at(0), char(2)); // the new capture's
    QVERIFY(fileContents(statistics).contains("<"));
    QVERIFY(fileContents(statistics) != QByteArray("<old/>"));
}

// An earlier trace backup and its statistics file in the folder, the
// question asked in a Qt box: a start that ends before a capture runs (the
// question declined, a watcher server that is not running, no local watcher
// chosen, a local watcher that does not open) leaves both files byte for
// byte, no lock, and the page as it was. Then the same files with the server
// running: Yes, and the capture's own trace and statistics replace them.
void TestFSTrace::aStartThatFailsKeepsTheOlderBackup_data()
{
    QTest::addColumn<QString>("source"); // "server", or "local" with the watcher index given
    QTest::addColumn<int>("watcherIndex"); // -1: the selection is cancelled
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("failure"); // the "Orvigil" box; empty: none
    QTest::newRow("question declined") << "server" << -1 << int(QMessageBox::No) << QString();
    QTest::newRow("server not running")
        << "server" << -1 << int(QMessageBox::Yes)
        << "Cannot connect to the remote Orvigil. Please check the server IP address and your firewall parameters.";
    QTest::newRow("no local watcher chosen")
        << "local" << -1 << int(QMessageBox::Yes)
        << "Cannot find a local Orvigil on this machine. Please check the connection.";
    // The watcher chosen is not there when it is opened.
    QTest::newRow("local watcher that does not open")
        << "local" << 0 << int(QMessageBox::Yes)
        << "Cannot find a local Orvigil on this machine. Please check the connection.";
}

void TestFSTrace::aStartThatFailsKeepsTheOlderBackup()
{
    QFETCH(QString, source);
    QFETCH(int, watcherIndex);
    QFETCH(int, answer);
    QFETCH(QString, failure);
    const QString question = QStringLiteral("Backup Cleaning");
    BoxedBackup backup;
    QtBoxDialogs& dialogs = backup.dialogs;
    FS& fs = *backup.window.fs;
    const QString trace = backup.file(QStringLiteral("fip.vtrc"));
    const QString statistics = backup.file(QStringLiteral("fip.xml"));
    const QByteArray oldTrace = "1\tthe previous capture's trace\n";
    const QByteArray oldStatistics = "<previous capture/>";
    QVERIFY(writeWholeFile(trace, oldTrace));
    QVERIFY(writeWholeFile(statistics, oldStatistics));
    const quint16 port = testsupport::freePort(); // nothing listens there yet
    chooseRemote(fs, true, port);
    if (source == "local") {
        fs.ui->localLocation->setChecked(true);
        if (watcherIndex >= 0)
            dialogs.watcherIndexes << watcherIndex;
    }
    const QStringList idle = captureControls(fs);

    BoxAnswers boxes;
    boxes.answers << QMessageBox::StandardButton(answer);
    fs.ui->startStopCapturingButton->click();
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(!fs.captureThread.isRunning());
    QCOMPARE(boxes.shown.size(), failure.isEmpty() ? 1 : 2);
    QCOMPARE(boxes.shown.at(0).title, question);
    if (!failure.isEmpty()) {
        QCOMPARE(boxes.shown.at(1).title, QStringLiteral("Orvigil"));
        QCOMPARE(boxes.shown.at(1).text, failure);
    }
    QCOMPARE(fileContents(trace), oldTrace);
    QCOMPARE(fileContents(statistics), oldStatistics);
    QVERIFY(lockIsFree(trace));
    QCOMPARE(captureControls(fs), idle);
    QCOMPARE(fs.ui->startStopCapturingButton->text(), QStringLiteral("Start FIP Catch"));

    // The server runs now, on that port, and sends three pairs of frames.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection())
            client->write(packetOfFrames(1, kFirstUs));
    });
    chooseRemote(fs, true, port);
    boxes.shown.clear();
    boxes.answers = {QMessageBox::Yes};
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    QTRY_COMPARE_WITH_TIMEOUT(fs.captureAnalyzer.state().frameCount
                                  - fs.captureAnalyzer.state().trafficInterruptionCount,
                              quint64(6), kBound);
    QVERIFY(backup.window.stop());
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown.at(0).title, question);
    const QByteArrayList frames = traceFrames(fileContents(trace));
    QCOMPARE(frames.size(), 6);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(frames.at(i).contains(i % 2 == 0 ? "\tID_DAT\t0x0105\t" : "\tRP_DAT\t0x0105\t"),
                 frames.at(i).constData());
    CaptureWindow other;
    QVERIFY(StatsFile(other.fs.get()).load(statistics));
    const QString difference = statisticsDifference(fs, *other.fs);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(lockIsFree(trace));
}

// The older "fip.vtrc" is a folder, the question answered Yes in a Qt box:
// the source opens (the server sees its client), the file cannot be created,
// and the start ends there: the source goes (its connection closes), the box
// names the file, the older statistics file stays, and the page is as it was.
void TestFSTrace::aBackupThatCannotBeCreatedEndsTheStartOnceTheSourceRuns()
{
    BoxedBackup backup;
    FS& fs = *backup.window.fs;
    const QString trace = backup.file(QStringLiteral("fip.vtrc"));
    const QString statistics = backup.file(QStringLiteral("fip.xml"));
    QVERIFY(QDir().mkpath(trace));
    QVERIFY(writeWholeFile(trace + QStringLiteral("/kept"), "kept"));
    QVERIFY(writeWholeFile(statistics, "<previous capture/>"));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> clients;
    connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection())
            clients << client;
    });
    chooseRemote(fs, true, server.serverPort());
    const QStringList idle = captureControls(fs);

    BoxAnswers boxes;
    boxes.answers << QMessageBox::Yes;
    fs.ui->startStopCapturingButton->click();
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(!fs.captureThread.isRunning());
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(boxes.shown.at(0).title, QStringLiteral("Backup Cleaning"));
    QCOMPARE(boxes.shown.at(1).title, QStringLiteral("Backup file"));
    QVERIFY2(boxes.shown.at(1).text.startsWith(QStringLiteral("Cannot create the backup file ") + trace + ": "),
             qPrintable(boxes.shown.at(1).text));
    QTRY_COMPARE_WITH_TIMEOUT(clients.size(), 1, kBound);
    QTRY_COMPARE_WITH_TIMEOUT(clients.at(0)->state(), QAbstractSocket::UnconnectedState, kBound);
    QCOMPARE(fileContents(trace + QStringLiteral("/kept")), QByteArray("kept"));
    QCOMPARE(fileContents(statistics), QByteArray("<previous capture/>"));
    QVERIFY(lockIsFree(trace));
    QCOMPARE(captureControls(fs), idle);
}

// The backup folder lies under a regular file, or is read-only (which root
// writes anyway: that case is skipped there), with an older backup in it:
// the start is refused with the folder named, nothing is asked, nothing
// opens and the older backup stays.
void TestFSTrace::aFolderThatCannotBeWrittenRefusesTheStartSayingSo_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("under a regular file") << false;
    QTest::newRow("read-only") << true;
}

void TestFSTrace::aFolderThatCannotBeWrittenRefusesTheStartSayingSo()
{
    QFETCH(bool, readOnly);
    QTemporaryDir top;
    const QString folder = top.filePath(readOnly ? QStringLiteral("readonly") : QStringLiteral("plain/backups"));
    const QString older = folder + QStringLiteral("/fip.praw");
    const auto writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    struct Restore {
        QString folder;
        QFileDevice::Permissions permissions;
        ~Restore() { QFile::setPermissions(folder, permissions); }
    } restore{folder, writable};
    if (readOnly) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeWholeFile(older, "older capture"));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("permission bits do not stop this user's writes");
        }
    } else {
        QVERIFY(writeWholeFile(top.filePath(QStringLiteral("plain")), "a regular file"));
    }
    BackupWindow window(folder, 0);
    FS& fs = *window.fs;
    window.dialogs.answers << QMessageBox::Yes;
    QVERIFY(!window.capture({}));
    QCOMPARE(window.dialogs.records.size(), 1);
    QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Backup file"));
    QCOMPARE(window.dialogs.records.at(0).text, QStringLiteral("The backup folder cannot be written:\n") + folder);
    QVERIFY(!fs.capturing);
    QVERIFY(!fs.orvigilCard);
    QVERIFY(!fs.captureThread.isRunning());
    QVERIFY(fs.ui->actionStartCapture->isEnabled());
    if (readOnly)
        QCOMPARE(fileContents(older), QByteArray("older capture"));
}

void TestFSTrace::refusedConversionsLeaveTheDestination_data()
{
    QTest::addColumn<QByteArray>("source"); // empty: no source file
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("capturing");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QByteArray sound = qbytes(Bytes{1, 1});
    QTest::newRow("capture running") << sound << 2 << true << "warning" << "A FIP capture is already in progress.";
    QTest::newRow("no source") << QByteArray() << 2 << false << "warning" << "Impossible to open source file (praw).";
    QTest::newRow("empty source") << QByteArray("", 0) << 2 << false << "warning" << "Invalid praw file version.";
    QTest::newRow("version 3") << qbytes(Bytes{3}) << 2 << false << "warning" << "Invalid praw file version.";
    QTest::newRow("speed 4") << qbytes(Bytes{1, 4}) << 2 << false << "warning"
                             << "Invalid FIP speed extract from praw file.";
    QTest::newRow("labels without Mnemonics") << sound << 4 << false << "ask"
                                              << "No mnemonic found. Please open a valid tovren file to continue.";
}

void TestFSTrace::refusedConversionsLeaveTheDestination()
{
    QFETCH(QByteArray, source);
    QFETCH(int, depth);
    QFETCH(bool, capturing);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QTemporaryDir directory;
    CaptureWindow window;
    FS& fs = *window.fs;
    const QString raw = directory.filePath(QStringLiteral("fip.praw"));
    const QString destination = directory.filePath(QStringLiteral("fip.vtrc"));
    if (!source.isNull())
        QVERIFY(writeWholeFile(raw, source));
    QVERIFY(writeWholeFile(destination, "kept\n"));
    window.dialogs.answers << QMessageBox::Yes << QMessageBox::Yes;
    fs.capturing = capturing;
    fs.generateVtrcFile(raw, destination, quint8(depth));
    fs.capturing = false;
    QCOMPARE(window.dialogs.kinds(), QStringList{kind});
    QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Ferroscope"));
    QCOMPARE(window.dialogs.records.at(0).text, text);
    QCOMPARE(fileContents(destination), QByteArray("kept\n"));
    QVERIFY(lockIsFree(destination));
    QVERIFY(!fs.converting);
    QVERIFY(fs.ui->startStopCapturingButton->isEnabled());
}

void TestFSTrace::theSourceChooserProposesTheTraceName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("praw ending") << "/data/praw.d/x.praw" << "/data/praw.d/x.vtrc";
    QTest::newRow("upper case ending") << "/data/x.PRAW" << "/data/x.PRAWvtrc";
    QTest::newRow("nothing left") << "praw" << "";
}

void TestFSTrace::theSourceChooserProposesTheTraceName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, proposed);
    CaptureWindow window;
    FS& fs = *window.fs;
    fs.ui->prawFileTarget->setText(QStringLiteral("before"));
    fs.ui->vtrcFileTarget->setText(QStringLiteral("before"));
    fs.onPrawFileTargetButtonClicked(); // cancelled: nothing changes
    QCOMPARE(fs.ui->prawFileTarget->text(), QStringLiteral("before"));
    window.dialogs.paths << chosen;
    fs.onPrawFileTargetButtonClicked();
    QCOMPARE(window.dialogs.records.last().title, QStringLiteral("Open Raw FIP Packets"));
    QCOMPARE(fs.ui->prawFileTarget->text(), chosen);
    QCOMPARE(fs.ui->vtrcFileTarget->text(), proposed);
}

void TestFSTrace::aFullDiskStopsTheCaptureWithAMessage()
{
    QTemporaryDir repository;
    BackupWindow window(repository.path(), 0);
    FS& fs = *window.fs;
    // Files of this process stop growing at 64 KiB: a full disk for the
    // backup, whose bytes reach the file in large writes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Datagrams of 1500 frames, until the backup's first large write fails
    // and the capture stops by itself.
    std::vector<Bytes> records;
    for (int i = 0; i < 750; ++i) {
        PacketFields f;
        f.stampUs = kFirstUs + quint64(i) * 100;
        records.push_back(packetRecord(idDat(0x0105), f));
        records.push_back(packetRecord(rpDat({1, 2, 3, 4}), f));
    }
    const quint16 port = freeUdpPort();
    chooseRemote(fs, false, port);
    fs.ui->startStopCapturingButton->click();
    QVERIFY(fs.capturing);
    QUdpSocket sender;
    for (quint64 n = 1; n <= 40 && fs.capturing; ++n) {
        sender.writeDatagram(qbytes(packet(n, records)), QHostAddress::LocalHost, port);
        QVERIFY(QTest::qWaitFor([&] { return fs.captureAnalyzer.state().frameCount >= n * 1500 || !fs.capturing; },
                                kBound));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
    const QString raw = repository.filePath(QStringLiteral("fip.praw"));
    QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("warning")});
    QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Backup file"));
    QVERIFY2(window.dialogs.records.at(0).text.contains(raw), qPrintable(window.dialogs.records.at(0).text));
    QVERIFY(!QFileInfo::exists(repository.filePath(QStringLiteral("fip.xml"))));
    QVERIFY(lockIsFree(raw));
    QVERIFY(!fs.orvigilCard);
}

void TestFSTrace::aStoredTraceOpensWithItsStatistics_data()
{
    QTest::addColumn<bool>("withStatistics");
    QTest::newRow("statistics beside it") << true;
    QTest::newRow("statistics missing") << false;
}

void TestFSTrace::aStoredTraceOpensWithItsStatistics()
{
    QFETCH(bool, withStatistics);
    QTemporaryDir directory;
    const QString trace = directory.filePath(QStringLiteral("kept.vtrc"));
    QVector<QString> line(22);
    line[1] = QStringLiteral("1");
    line[5] = QString::number(kFirstUs);
    line[8] = QStringLiteral("ID_DAT");
    const QString text = QStringList(line.toList()).join(QLatin1Char('\t')) + QLatin1Char('\n');
    QVERIFY(writeWholeFile(trace, (text + text + text).toUtf8()));
    if (withStatistics) {
        // Counters set by hand in one window, saved beside the trace.
        CaptureWindow writer;
        CaptureState& s = writer.fs->captureAnalyzer.state();
        s.frameTypeCounters[0] = 3;
        s.fcsErrorCount = 2;
        s.captureSpeedText = QStringLiteral("5 Mbits/s");
        QVERIFY(StatsFile(writer.fs.get()).save(directory.filePath(QStringLiteral("kept.xml"))));
    }

    CaptureWindow window;
    FS& fs = *window.fs;
    fs.captureAnalyzer.state().fcsErrorCount = 9; // the previous analysis
    window.dialogs.paths << trace;
    fs.onOpenBackupButtonClicked();
    QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Open Zorezi DIR Odoru"));
    // A statistics file that cannot be read is told; the trace opens anyway.
    QCOMPARE(window.dialogs.kinds().mid(1), withStatistics ? QStringList() : QStringList{"warning"});
    if (!withStatistics)
        QVERIFY2(window.dialogs.records.at(1).text.contains(directory.filePath(QStringLiteral("kept.xml"))),
                 qPrintable(window.dialogs.records.at(1).text));
    QTRY_COMPARE_WITH_TIMEOUT(fs.mainATModel->rowCount(), 3, kBound);
    const CaptureState& s = fs.captureAnalyzer.state();
    QCOMPARE(s.fcsErrorCount, withStatistics ? quint64(2) : quint64(0));
    QCOMPARE(s.frameTypeCounters[0], withStatistics ? quint64(3) : quint64(0));
    QCOMPARE(s.captureSpeed, withStatistics ? quint8(3) : quint8(0));
    // What no file of it holds is not available, not 0: the transaction
    // totals and the flow gauges; a capture start shows them again.
    const QList<QLabel*> totals{fs.ui->counterVarTransOk, fs.ui->counterVarTransLostReply,
                                fs.ui->counterVarTransNeverReply, fs.ui->counterMsgTransOk, fs.ui->counterMsgTransNok};
    const QList<QProgressBar*> gauges{fs.ui->netTrafficRate, fs.ui->netErrorRate, fs.ui->netFipVarRate,
                                      fs.ui->netFipMsgRate, fs.ui->netFipAperListRate};
    for (QLabel* total : totals)
        QCOMPARE(total->text(), QStringLiteral("n/a"));
    for (QProgressBar* gauge : gauges)
        QCOMPARE(gauge->text(), QStringLiteral("n/a"));

    // Another trace over this one: the question first; No keeps the table.
    window.dialogs.paths << trace;
    window.dialogs.answers << QMessageBox::No;
    fs.onOpenBackupButtonClicked();
    // The question names the buttons that show the table it is about.
    const QString asked = window.dialogs.records.last().text;
    QVERIFY2(asked.startsWith(QStringLiteral("You have already an analysis opened in ")), qPrintable(asked));
    fs.show();
    fs.designToolButton->click();
    QVERIFY(!fs.ui->mainATView->isVisible());
    QVERIFY2(pressNamedButtons(fs, asked), qPrintable(asked));
    QVERIFY2(fs.ui->mainATView->isVisible(), qPrintable(asked));
    QCOMPARE(fs.mainATModel->rowCount(), 3);
    QCOMPARE(s.fcsErrorCount, withStatistics ? quint64(2) : quint64(0));

    fs.initAnalysisContext();
    fs.updateAnalysisOverviewDisplay();
    for (QLabel* total : totals)
        QCOMPARE(total->text(), QStringLiteral("0"));
    for (QProgressBar* gauge : gauges)
        QCOMPARE(gauge->text(), QStringLiteral("0%"));
}

void TestFSTrace::aConversionShowsEveryFrameOfItsFile()
{
    QTemporaryDir repository;
    {
        BackupWindow window(repository.path(), 0);
        QVERIFY(window.capture({packetOfFrames(1, kFirstUs), packetOfFrames(2, kFirstUs + 1000000)}));
        QVERIFY(window.stop());
    }
    // Converted in a window that has shown nothing yet: what it shows comes
    // from the conversion alone, however short.
    CaptureWindow window;
    FS& fs = *window.fs;
    fs.generateVtrcFile(repository.filePath(QStringLiteral("fip.praw")),
                        repository.filePath(QStringLiteral("fip.vtrc")), 2);
    QVERIFY(window.dialogs.records.isEmpty());
    QCOMPARE(fs.ui->totalFrames->text(), QStringLiteral("12"));
    QCOMPARE(fs.ui->counterIdDat->text(), QStringLiteral("6"));
    QCOMPARE(fs.ui->counterRpDat->text(), QStringLiteral("6"));
    QCOMPARE(fs.ui->counterVarTransOk->text(), QStringLiteral("6"));
    // The first frame at .123456, the last 1 s and 250 µs later.
    QCOMPARE(fs.ui->startTime->text(), overviewTime(1700000000123LL));
    QCOMPARE(fs.ui->endTime->text(), overviewTime(1700000001123LL));
    QCOMPARE(fs.ui->duration->text(), QStringLiteral("00:00:01.000"));
}

void TestFSTrace::everyIdentifierFrameIsAccountedAfterTheStop()
{
    QTemporaryDir repository;
    BackupWindow window(repository.path(), 0);
    FS& fs = *window.fs;
    // 0x0105 answered twice and once not, 0x0106 never answered, and 0x0107
    // last, its reply not come when the capture stops.
    struct Frame {
        quint16 id;
        bool reply;
    };
    const Frame frames[] = {{0x0105, true}, {0x0105, false}, {0x0106, false}, {0x0105, true}, {0x0107, false}};
    std::vector<Bytes> records;
    PacketFields f;
    f.stampUs = kFirstUs;
    for (const Frame& frame : frames) {
        records.push_back(packetRecord(idDat(frame.id), f));
        f.stampUs += 50;
        if (frame.reply)
            records.push_back(packetRecord(rpDat({1, 2, 3, 4}), f));
        f.stampUs += 50;
    }
    QVERIFY(window.capture({qbytes(packet(1, records))}, records.size()));
    QVERIFY(window.stop());
    QCOMPARE(fs.ui->counterIdDat->text(), QStringLiteral("5"));
    QCOMPARE(fs.ui->counterVarTransOk->text(), QStringLiteral("2"));
    QCOMPARE(fs.ui->counterVarTransLostReply->text(), QStringLiteral("1"));
    QCOMPARE(fs.ui->counterVarTransNeverReply->text(), QStringLiteral("2"));
}

void TestFSTrace::startEndAndDurationShareTheFramesClock()
{
    QTemporaryDir repository;
    BackupWindow window(repository.path(), 0);
    FS& fs = *window.fs;
    // The computer's clock runs 9 s ahead of the board's.
    window.clockMs = qint64(kFirstUs / 1000) + 9000;
    QVERIFY(window.capture({packetOfFrames(1, kFirstUs), packetOfFrames(2, kFirstUs + 1500000)}));
    // The board stalls: silence, and 5 s pass on the computer.
    fs.onOrvigilNoTrafficDetected();
    window.clockMs += 5000;
    fs.onUpdateAnalysisStatisticCounters();
    // 1.5 s and 250 µs from the first frame to the last.
    QCOMPARE(fs.ui->duration->text(), QStringLiteral("00:00:01.500"));
    QVERIFY(window.stop());
    QCOMPARE(fs.ui->duration->text(), QStringLiteral("00:00:01.500"));
    QCOMPARE(fs.ui->startTime->text(), overviewTime(1700000000123LL));
    QCOMPARE(fs.ui->endTime->text(), overviewTime(1700000001623LL));
}

void TestFSTrace::aSizeLimitEndsTheBackupAtTheLastWholeRecord_data()
{
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("silenceInWhole");
    QTest::addColumn<int>("silenceInLimited");
    // A silence on the bus (a sender starved for over a second) before the
    // fifth datagram of either capture, well before the limit: the silence
    // gives the trace a line of its own and a frame number, no more. The
    // machine may make more (this process paused or starved for a second):
    // the checks set every silence aside, the planned one and those.
    for (int type = 0; type < 2; ++type) {
        const char* kind = type == 0 ? "raw backup" : "trace backup";
        const QString name = QString::fromLatin1(type == 0 ? "fip.praw" : "fip.vtrc");
        QTest::addRow("%s", kind) << type << name << -1 << -1;
        QTest::addRow("%s, a silence in the capture without limit", kind) << type << name << 4 << -1;
        QTest::addRow("%s, a silence in the limited capture", kind) << type << name << -1 << 4;
    }
}

void TestFSTrace::aSizeLimitEndsTheBackupAtTheLastWholeRecord()
{
    QFETCH(int, fileType);
    QFETCH(QString, name);
    QFETCH(int, silenceInWhole);
    QFETCH(int, silenceInLimited);
    const QList<QByteArray> datagrams = pairDatagrams(20); // 1,110,000 bytes of records
    QTemporaryDir whole, limited;
    quint64 wholeSilences = 0;
    {
        BackupWindow window(whole.path(), fileType);
        QVERIFY(window.capture(datagrams, 1500, silenceInWhole));
        QVERIFY(window.stop());
        wholeSilences = window.fs->captureAnalyzer.state().trafficInterruptionCount;
        QVERIFY(wholeSilences >= quint64(silenceInWhole < 0 ? 0 : 1));
    }
    const QByteArray all = fileContents(whole.filePath(name));
    QVERIFY(all.size() > 1000000);

    BackupWindow window(limited.path(), fileType);
    FS& fs = *window.fs;
    fs.ui->backupSizeLimit->setChecked(true);
    fs.ui->backupSizeLimitValue->setText(QStringLiteral("1"));
    fs.ui->backupSizeLimitUnit->setCurrentText(QStringLiteral("MB"));
    QVERIFY(window.capture(datagrams, 1500, silenceInLimited));
    QTRY_VERIFY_WITH_TIMEOUT(!fs.capturing, kBound);
    QCOMPARE(window.dialogs.kinds(), QStringList{QStringLiteral("ask")});
    QCOMPARE(window.dialogs.records.at(0).text,
             QStringLiteral("The analysis was stopped because the size limit of backup (1 MB) is reached."));
    const QByteArray kept = fileContents(limited.filePath(name));
    QVERIFY(lockIsFree(limited.filePath(name)));
    const CaptureState& s = fs.captureAnalyzer.state();
    const quint64 silences = s.trafficInterruptionCount;
    QVERIFY(silences >= quint64(silenceInLimited < 0 ? 0 : 1));
    quint64 frames = 0;
    if (fileType == 0) {
        // The version byte and 13,513 pairs (999,962 bytes) leave 37 bytes:
        // one more identifier record (35), not its reply (39). A silence
        // leaves no record.
        const int size = 1 + 13513 * 74 + 35;
        QCOMPARE(kept.size(), size);
        QCOMPARE(kept, all.left(size));
        frames = 13513 * 2 + 1;
    } else {
        // Whole lines, those that begin within 1,000,000 bytes: the last one
        // reaches the limit. Their frames are the first ones of the same
        // capture without limit; the lines are numbered in order, a silence's
        // line too.
        QVERIFY(kept.endsWith('\n'));
        QVERIFY2(kept.size() >= 1000000, qPrintable(QString::number(kept.size())));
        QCOMPARE(linesBegunWithin(kept, 1000000).size(), kept.size());
        QVERIFY(numberedInOrder(kept));
        QVERIFY(numberedInOrder(all));
        QCOMPARE(quint64(silenceLines(kept)), silences);
        QCOMPARE(quint64(silenceLines(all)), wholeSilences);
        const QByteArrayList keptFrames = traceFrames(kept);
        QCOMPARE(keptFrames, traceFrames(all).mid(0, keptFrames.size()));
        frames = quint64(keptFrames.size());
    }
    // The capture counts the frames its file holds, no more, and the
    // silence it told: the raw file's pairs and its last identifier frame,
    // or the trace's frame lines.
    QCOMPARE(s.frameCount, frames + silences);
    QCOMPARE(s.frameTypeCounters[0] + s.frameTypeCounters[4], frames);
    QCOMPARE(s.frameTypeCounters[0], (frames + 1) / 2); // ID_DAT first
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    isolateCaptureTestHome(home);
    QApplication application(argc, argv);
    TestFSTrace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fstrace.moc"
