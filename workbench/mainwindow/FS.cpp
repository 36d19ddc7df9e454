#include "FS.h"

#include "dialogprovider.h"
#include "maindtmodel.h"
#include "networkconnection.h"
#include "orvigilcard.h"
#include "ui_FS.h"
#include "webviewstarter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>

namespace {
// How long a close waits for a capture it stopped to wind down (thread
// finished, backup closed): long enough for a large backup to be flushed,
// bounded so that a stuck capture cannot hang the program's exit.
constexpr int kCaptureEndWaitMs = 30000;
const char* const kWindowIcon = ":/images/images/icon_ferroscope.png";
} // namespace

FS::FS(QWidget* parent, const FSSeams& seamsIn)
    : QMainWindow(parent),
      dialogProvider(seamsIn.dialogs ? seamsIn.dialogs : DialogProvider::standard()),
      seams(seamsIn),
      ui(new Ui_FS)
{
    updateCadrilosList();
    ui->setupUi(this);
    WebViewStarter::install(this);
    qDebug() << "[FERROSCOPE] Ferroscope app is opening under Linux session";
    loadStyleSheet();
    setFocusPolicy(Qt::WheelFocus);
    ctrlPressed = false;
    setFormInitialStates();
    setFormAdjustments();
    defaultBackupDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    buildStatusBar();
    statusBarTimer = new QTimer(this);
    setWindowIconFromResources();
    buildLeftToolBar();
    buildTopToolBars();
    buildControlToolBars();
    assembleTopToolBar();
    setFormRunStates();
    buildAboutAndContactPages();
    buildDocks();
    buildItemsBox();
    buildDesignViews();
    buildControllerViews();
    buildAnalysisViews();
    buildGrids();
    fillControllerCombos();
    settingsRestored = false;
    readSettings();
    buildHeaderMenus();
    buildGridAndPanelMenus();
    buildTimersAndMovies();
    buildExportTypeMenu();
    registerQueuedTypes();
    ui->menuBar->setNativeMenuBar(true);
    ui->menuBar->setContextMenuPolicy(Qt::PreventContextMenu);
    buildRecentFilesMenu();
    startDeviceDetection();
    makeStandingConnections();
    makeNetworkConnection();
    fillLookupTables();
    orvigilCard = nullptr;
    capturing = false;
    converting = false;
    networkConnected = false;
    ui->prawToVtrcPercentLabel->setText(QString());
    initAnalysisContext();
    bindTraceWriter();
    ui->actionShowNetwrightPage->setChecked(true);
    updateCentralView();
    applyViewActions();
    buildIdentifierValidatorAndWebViews();
    ui->detailsStatisticsSplitter->setStretchFactor(0, 1);
    ui->detailsStatisticsSplitter->setStretchFactor(1, 0);
    ui->detailsTraceSplitter->setStretchFactor(0, 1);
    ui->detailsTraceSplitter->setStretchFactor(1, 0);
    emit generateDesignProgress(100);
    emit generateAnalysisProgress(100);
    hideUnusedControls();
    updateAnalysisOverviewDisplay();
    collapseHiddenDesignPanes();
    topToolBar->setMinimumHeight(37);
}

FS::~FS()
{
    // A window destroyed without a close (or whose close stopped a capture
    // that is still winding down) must not destroy a running QThread.
    stopWorkerThreads();
    if (orvigilCard) {
        disconnect(orvigilCard, &OrvigilCard::scanStarted, this, &FS::onOrvigilScanStarted);
        disconnect(orvigilCard, &OrvigilCard::scanStopped, this, &FS::onOrvigilScanStopped);
        disconnect(orvigilCard, &OrvigilCard::connected, this, &FS::onOrvigilConnected);
        disconnect(orvigilCard, &OrvigilCard::disconnected, this, &FS::onOrvigilDisconnected);
        disconnect(orvigilCard, &OrvigilCard::fipDataReceived, this, &FS::onOrvigilDataReceived);
        disconnect(orvigilCard, &OrvigilCard::noTrafficDetected, this, &FS::onOrvigilNoTrafficDetected);
        delete orvigilCard;
        orvigilCard = nullptr;
    }
    // The design's undo stack announces its clearing when the model goes,
    // after the form: no slot of the window may hear it.
    if (mainDTModel)
        disconnect(mainDTModel->undoStack(), nullptr, this, nullptr);
    delete ui;
    ui = nullptr;
    delete mainDTModel;
    mainDTModel = nullptr;
}

void FS::loadStyleSheet()
{
    QFile file(seams.styleSheet);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogProvider->warning(this, QStringLiteral("Error during stylesheet loading"),
                                QStringLiteral("Unable to open default stylesheet, please restart the software so "
                                               "that it takes effect."));
        return;
    }
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void FS::closeEvent(QCloseEvent* event)
{
    // The design being loaded is the file's only once the load has ended:
    // the window closes then, asking what a close asks.
    if (projectLoading) {
        quitAfterLoad = true;
        updateStatusBar(1, tr("A project file is being loaded. The window closes once it is loaded."));
        event->ignore();
        return;
    }
    if (!quitAfterRoad && !askBeforeClosing()) {
        event->ignore();
        return;
    }
    // A road serves this event from its wait for the stations and cannot be
    // cut short there: the window closes once the road has ended, so that no
    // station is left running, nor its boxes on screen without the window.
    if (networkConnection && networkConnection->isBusy()) {
        quitAfterRoad = true;
        event->ignore();
        return;
    }
    stopDeviceDetection();
    waitForCaptureEnd();
    if (!settingsRestored)
        writeSettings();
    QMainWindow::closeEvent(event);
}

// The prompts, in order: unsaved project, running capture, a connection or
// disconnection under way or else a running control. False when the user
// cancels one of them (what an earlier prompt already did stays done).
bool FS::askBeforeClosing()
{
    DialogProvider::Question question;
    question.windowIcon = QString::fromLatin1(kWindowIcon);
    if (projectModified) {
        question.title = QStringLiteral("Saving");
        question.text = tr("Do you want to save your project before closing ?");
        question.informativeText = tr("Changes will be lost if you don't save it.");
        question.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
        question.defaultButton = QMessageBox::Save;
        const QMessageBox::StandardButton answer = dialogProvider->ask(question);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Save) {
            // A failed save or a cancelled Save As keeps the window open, as
            // closing a project does: closing anyway would lose the changes
            // the user just asked to keep.
            bool saved = false;
            onSaveButtonClicked(&saved);
            if (!saved)
                return false;
        }
    }
    question.title = QStringLiteral("Closing");
    question.informativeText = tr("Do you want to continue ?");
    question.buttons = QMessageBox::Yes | QMessageBox::Cancel;
    question.defaultButton = QMessageBox::Yes;
    // A box's event loop serves the capture and the network meanwhile: the
    // capture may end by itself while the box is open (its time limit, a lost
    // server). The state is read again after each answer, and only what
    // still runs is stopped: the close never starts anything.
    if (capturing) {
        question.text = tr("A network 'Analysis' is in progress. If you continue it will stop.");
        if (dialogProvider->ask(question) == QMessageBox::Cancel)
            return false;
        if (capturing)
            stopCapture();
    }
    if (networkConnection && networkConnection->isBusy()) {
        question.text = tr("The network is being connected or disconnected. If you continue, the window closes "
                           "once that has ended, and the network is disconnected.");
        return dialogProvider->ask(question) != QMessageBox::Cancel;
    }
    if (networkConnected) {
        question.text = tr("A network 'Control' is in progress. If you continue it will stop.");
        if (dialogProvider->ask(question) == QMessageBox::Cancel)
            return false;
        if (networkConnected)
            onCoDecoNetworkButtonClicked();
    }
    return true;
}

// A capture stopped by the close ends asynchronously: wait, still serving
// events, until its thread has finished and its end has been served (the
// source's last blocks decoded, the backup closed and its statistics file
// written), with a bound. The end is queued by the thread before it
// finishes: a wait for the thread alone could leave it undelivered.
void FS::waitForCaptureEnd()
{
    QElapsedTimer waited;
    waited.start();
    while ((captureThread.isRunning() || capturing) && waited.elapsed() < kCaptureEndWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        captureThread.wait(10);
    }
}

// Every thread the window owns is stopped and joined before the members go.
void FS::stopWorkerThreads()
{
    stopDeviceDetection();
    networkConnection.reset();  // stops and joins every runner and thread
    // A running capture's read loop ends on its stop flag, not on quit().
    releaseCaptureSource();
    if (captureThread.isRunning()) {
        captureThread.quit();
        captureThread.wait();
    }
}

// A Ctrl released while another window has the focus never reaches this
// one: losing the activation clears the flag.
bool FS::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        ctrlPressed = false;
    return QMainWindow::event(event);
}

void FS::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        ctrlPressed = true;
    QMainWindow::keyPressEvent(event);
}

void FS::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        ctrlPressed = false;
    QMainWindow::keyReleaseEvent(event);
}
