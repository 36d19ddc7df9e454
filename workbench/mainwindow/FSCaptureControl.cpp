// One capture's life: the start and stop button, the opening of the watcher
// source, its six connections and its thread, the form while the capture
// runs, the end when the source's read loop stops, and the report of a
// failure or of a traffic interruption.
#include "FS.h"

#include "BusKern.h"
#include "dialogprovider.h"
#include "mainatmodel.h"
#include "orvigilcard.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

const quint32 kNoLocalWatcher = 0x3010203E;
const quint32 kWatcherInUse = 0x3010203F;
const quint32 kEventTimeout = 0x30100012;
const QString kCaptureTitle = QStringLiteral("Orvigil");

// Scopes a start or an end: the button does nothing meanwhile.
class Transition
{
public:
    explicit Transition(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Transition() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

QDateTime FS::now() const
{
    return QDateTime::fromMSecsSinceEpoch(seams.clock ? seams.clock() : QDateTime::currentMSecsSinceEpoch());
}

// The button and both actions run one slot: the capture state, not the
// sender, decides between starting and stopping.
void FS::onStartStopCapturingButtonClicked()
{
    if (converting || captureTransition)
        return;
    if (capturing)
        stopCapture();
    else
        startCapture();
}

void FS::startCapture()
{
    Transition transition(captureTransition);
    qDebug() << "[FERROSCOPE] Starting Analysis ... ";
    if (!captureLimitsAccepted())
        return;
    // The source of the last capture did not end in time: a new one could
    // not run on its thread.
    if (captureThread.isRunning() && !captureThread.wait(seams.sourceEndWaitMs)) {
        showCaptureInformation(tr("The previous capture is still ending. Please try again in a moment."));
        return;
    }
    // Every question comes before the source opens: a connection opened
    // first would go unread while a box waits for its answer (a server cuts
    // a client that does not read), and its end would go unseen. The older
    // backup the question lets go is deleted only once the source runs: a
    // start that fails leaves the previous capture's files as they were.
    const bool backup = ui->backupYes->isChecked();
    if (backup && !reserveBackupFile())
        return;
    const quint32 opened = openCaptureSource();
    if (opened != 0) {
        captureBackup.abandon();
        reportCaptureStartFailure(opened);
        return;
    }
    initAnalysisContext();
    traceWriter.setOptions(traceOptions(true));
    traceWriter.clear();
    traceWriter.setFile(nullptr);
    ratioMark = RatioMark();
    limitStopPending = false;
    backupFailureStopPending = false;
    connectCaptureSource(true);
    // Without a read loop nothing would ever end the capture, not even Stop.
    if (!orvigilCard->attachThread(captureThread)) {
        captureBackup.abandon();
        reportCaptureStartFailure(OVC_ERR_NOT_OPENED);
        return;
    }
    orvigilCard->moveToThread(&captureThread);
    captureThread.start(QThread::InheritPriority);
    const quint32 started = orvigilCard->startScan();
    if (started != 0) {
        captureBackup.abandon();
        reportCaptureStartFailure(started);
        return;
    }
    // The blocks the source reads wait in this thread's queue meanwhile.
    if (backup && !createBackupFile())
        return;
    bindCaptureFiles();
    QThread::msleep(200);
    captureStartTime = now();
    const qint64 limit = qint64(ui->backupTimeLimitJValue->currentIndex()) * 86400
                         + ui->backupTimeLimitHValue->currentIndex() * 3600
                         + ui->backupTimeLimitMValue->currentIndex() * 60 + ui->backupTimeLimitSValue->currentIndex();
    captureEndTime = captureStartTime.addSecs(limit);
    capturing = true;
    setCaptureForm(true);
    networkRatioTimer->start();
}

// The backup file's limit, and the trace table and the trace writer on the
// trace backup (the table keeps the last of its rows: the file holds them
// all); without one, on no file.
void FS::bindCaptureFiles()
{
    const bool traceFile = captureBackup.isOpen() && captureBackup.isTrace();
    captureBackup.file().setLimit(backupSizeLimit());
    if (mainATModel) {
        mainATModel->setFilePath(traceFile ? backupPath : QString());
        mainATModel->setRowLimit(seams.liveTraceRows > 0 ? seams.liveTraceRows : MainATModel::kLiveRows);
    }
    traceWriter.setFile(traceFile ? &captureBackup.file() : nullptr);
    mainATSortingEnabled(false);
}

// A limit the refresh could never reach, or one reached at once, is refused
// before anything opens.
bool FS::captureLimitsAccepted()
{
    if (!ui->backupYes->isChecked())
        return true;
    bool ok = false;
    if (ui->backupSizeLimit->isChecked() && (ui->backupSizeLimitValue->text().toULongLong(&ok) == 0 || !ok)) {
        showCaptureInformation(tr("The size limit of backup must be a positive number."));
        return false;
    }
    if (ui->backupTimeLimit->isChecked() && ui->backupTimeLimitJValue->currentIndex() == 0
        && ui->backupTimeLimitHValue->currentIndex() == 0 && ui->backupTimeLimitMValue->currentIndex() == 0
        && ui->backupTimeLimitSValue->currentIndex() == 0) {
        showCaptureInformation(tr("The time limit of backup must not be zero."));
        return false;
    }
    return true;
}

quint32 FS::openCaptureSource()
{
    if (ui->serverLocation->isChecked()) {
        qDebug() << "[FERROSCOPE] Remote Opening ...";
        orvigilCard = new OrvigilCard();
        // A server faster than the decoding is held back rather than queued
        // here: onOrvigilDataReceived reports each block it has decoded.
        orvigilCard->holdBackAbove(OrvigilCard::WINDOW_BACKLOG);
        const quint16 port = quint16(ui->ovPortNumber->value());
        return ui->tcpRemote->isChecked() ? orvigilCard->remotelyTcpOpen(ui->ovIPAddress->text(), port)
                                          : orvigilCard->remotelyUdpOpen(port);
    }
    qDebug() << "[FERROSCOPE] Local Opening ...";
    orvigilCard = new OrvigilCard(OrvigilCard::FtdiD2xx);
    const int index = dialogProvider->watcherSelection(this, this);
    if (index < 0)
        return kNoLocalWatcher;
    const quint32 opened = orvigilCard->locallyOpen(quint8(index));
    if (opened != 0)
        return opened;
    // A scan left running on the watcher by an earlier program is cleared.
    const quint32 stopped = orvigilCard->stopScan();
    if (stopped != 0)
        qDebug() << "Arret de la scrutation avt demarrage - " << buskern_get_error_str(stopped);
    return 0;
}

void FS::connectCaptureSource(bool on)
{
    struct Link {
        const char* signal;
        const char* slot;
        Qt::ConnectionType type;
    };
    static const Link links[] = {
        {SIGNAL(scanStarted()), SLOT(onOrvigilScanStarted()), Qt::AutoConnection},
        {SIGNAL(scanStopped()), SLOT(onOrvigilScanStopped()), Qt::AutoConnection},
        {SIGNAL(connected()), SLOT(onOrvigilConnected()), Qt::AutoConnection},
        {SIGNAL(disconnected()), SLOT(onOrvigilDisconnected()), Qt::AutoConnection},
        {SIGNAL(fipDataReceived(int, QByteArray)), SLOT(onOrvigilDataReceived(int, QByteArray)), Qt::QueuedConnection},
        {SIGNAL(noTrafficDetected()), SLOT(onOrvigilNoTrafficDetected()), Qt::AutoConnection},
    };
    for (const Link& link : links) {
        if (on)
            connect(orvigilCard, link.signal, this, link.slot, link.type);
        else
            disconnect(orvigilCard, link.signal, this, link.slot);
    }
}

// The source is deleted only once its thread has finished: its read loop
// runs there until the stop flag it polls is set. The stop is given whether
// or not the loop has begun (it keeps it), and the wait is bounded: a loop
// that does not end in time keeps its source, which goes when its thread
// ends, and the window goes on.
void FS::releaseCaptureSource()
{
    if (!orvigilCard)
        return;
    if (captureThread.isRunning()) {
        orvigilCard->stopScan();
        captureThread.quit();
        if (!captureThread.wait(seams.sourceEndWaitMs)) {
            qWarning() << "[FERROSCOPE] The capture source did not end in time: it goes with its thread";
            connectCaptureSource(false);
            OrvigilCard* late = orvigilCard;
            orvigilCard = nullptr;
            connect(&captureThread, &QThread::finished, late, &QObject::deleteLater, Qt::DirectConnection);
            if (captureThread.isFinished())
                delete late;
            return;
        }
    }
    if (orvigilCard->isConnected())
        orvigilCard->close();
    connectCaptureSource(false);
    delete orvigilCard;
    orvigilCard = nullptr;
}

// A stop given before the source's loop has begun is kept by the source:
// it is given whatever isScanning() says.
void FS::stopCapture()
{
    if (!orvigilCard) {
        reportCaptureStartFailure(OVC_ERR_INVALID_OBJECT);
        return;
    }
    orvigilCard->stopScan();
    qDebug() << "[FERROSCOPE] Analysis Stopped";
}

void FS::onOrvigilScanStopped()
{
    if (!orvigilCard)
        return;
    Transition transition(captureTransition);
    const quint32 code = orvigilCard->getLastError();
    releaseCaptureSource();
    capturing = false;
    ui->startStopCapturingButton->setText(tr("Start FIP Catch"));
    ui->startStopCapturingButton->setIcon(QIcon(QStringLiteral(":/images/images/icon_search_48x48.png")));
    ui->actionStartCapture->setEnabled(true);
    ui->actionStopCapture->setEnabled(false);
    // The overview (and its frame total, which the statistics file keeps)
    // shows the capture's last frames, not the last refresh's.
    refreshAtTheEnd();
    networkRatioTimer->stop();
    finishBackupFile();
    setCaptureForm(false);
    emit generateAnalysisProgress(100);
    ui->mainATView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    mainATSortingEnabled(true);
    reportCaptureEnd(code);
}

// The duration and the end run to the capture's last frame, on the clock
// the start was read on (the frames'); a capture that saw none keeps the
// texts its start reset.
void FS::finishCaptureTexts()
{
    CaptureState& s = captureAnalyzer.state();
    if (s.frameTimeUs == 0)
        return;
    const qint64 endMs = qint64(s.frameTimeUs / 1000);
    const qint64 spanMs = qMax<qint64>(0, endMs - s.firstFrameTimeMs);
    int ms = 0, us = 0;
    FipCalculator::convertUsCounter(quint64(spanMs) * 1000, &s.durationHours, &s.durationMinutes, &s.durationSeconds,
                                    &ms, &us);
    s.durationText = QString::asprintf("%02d:%02d:%02d.%03d", s.durationHours, s.durationMinutes, s.durationSeconds, ms);
    s.endTimeText = QDateTime::fromMSecsSinceEpoch(endMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    ui->endTime->setText(s.endTimeText);
}

void FS::setCaptureForm(bool running)
{
    if (running) {
        ui->startStopCapturingButton->setText(tr("Stop FIP Catch"));
        ui->startStopCapturingButton->setIcon(QIcon(QStringLiteral(":/images/images/icon_search_yellow_48x48.png")));
        ui->actionStartCapture->setEnabled(false);
        ui->actionStopCapture->setEnabled(true);
        ui->mainATView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    } else {
        ui->actionOpenCapture->setEnabled(true);
    }
    const QList<QWidget*> panels{ui->ovLocationWidget,       ui->vtrcDepthWidget,          ui->fipTraceConfigurationWidget,
                                 ui->memoryAnalysisWidget,   ui->backupTraceWidget,        ui->prawToVtrcWidget,
                                 ui->paddingWidget,          ui->openBackupButton,         ui->mnemosGraphsExportButton,
                                 ui->mnemosGraphsFileTypeButton, ui->macrocycleDetectionWidget};
    for (QWidget* panel : panels)
        panel->setEnabled(!running);
    if (ui->serverLocation->isChecked())
        ui->ovRemoteWidget->setEnabled(!running);
}

void FS::showCaptureInformation(const QString& text)
{
    showInformation(kCaptureTitle, text);
}

void FS::showInformation(const QString& title, const QString& text)
{
    DialogProvider::Question box;
    box.parent = this;
    box.title = title;
    box.text = text;
    box.buttons = QMessageBox::Ok;
    box.defaultButton = QMessageBox::Ok;
    dialogProvider->ask(box);
}

// The source goes before the box: the box's event loop must not deliver the
// end of a source whose start failed.
void FS::reportCaptureStartFailure(quint32 code)
{
    releaseCaptureSource();
    if (code == kNoLocalWatcher)
        showCaptureInformation(tr("Cannot find a local Orvigil on this machine. Please check the connection."));
    else if (code == kWatcherInUse)
        showCaptureInformation(tr("Cannot open the Orvigil device. It may be already in use.\n"
                                  "Otherwise try to unplug and replug it."));
    else if (code == OVC_ERR_CONNECTION_TIMEOUT)
        showCaptureInformation(tr("Cannot connect to the remote Orvigil. Please check the server IP address and "
                                  "your firewall parameters."));
    else
        showCaptureInformation(QString::fromLocal8Bit(buskern_get_error_str(code)));
}

void FS::reportCaptureEnd(quint32 code)
{
    if (code == 0)
        return;
    if (code == kEventTimeout)
        showCaptureInformation(tr("No more frame received from the Orvigil.\nPlease check its connection and/or your "
                                  "FIP network."));
    else if (code == OVC_ERR_SERVER_BOARD_LOST)
        showCaptureInformation(tr("Connection to the server has been interrupted.\nThe server's board was lost."));
    else if (code == OVC_ERR_CONNECTION_LOST)
        showCaptureInformation(tr("Connection to the server has been interrupted.\nMaybe the remote server was shut "
                                  "or the connection limit is reached."));
    else
        dialogProvider->warning(this, kCaptureTitle, QString::fromLocal8Bit(buskern_get_error_str(code)));
}

// Silence on the bus: the next frame starts a new sequence, and the trace
// gets one line that marks the gap.
void FS::onOrvigilNoTrafficDetected()
{
    CaptureState& s = captureAnalyzer.state();
    if (!s.trafficFlowing || backupFull())
        return;
    s.trafficFlowing = false;
    // The identifier frame before the silence got no reply.
    captureAnalyzer.closePendingIdentifier();
    s.interruptionTimeMs = now().toMSecsSinceEpoch();
    ++s.trafficInterruptionCount;
    s.previousControl = 0;
    s.previousFrameTicks = 0;
    s.currentId = 0;
    s.silenceTicks = 0;
    s.frameTicks = 0;
    ++s.frameCount;
    traceWriter.trafficInterruption();
}
