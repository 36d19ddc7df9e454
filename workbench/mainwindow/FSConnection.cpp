// Network control: connection of the designed network to the boards, the
// device bindings and the station configuration files. The road itself is
// NetworkConnection's; the window forwards its commands there and paints
// the results.
#include "FS.h"

#include "dialogprovider.h"
#include "fipbusarbitratordevice.h"
#include "mainctmodel.h"
#include "maindtmodel.h"
#include "networkconnection.h"
#include "ui_FS.h"
#ifdef FS_BOARD_DETECTION
#include "qdxdevicesdetection.h"
#endif

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUndoStack>

namespace {

// Title shared by the connection-road boxes, which is why the box of a station that did not stop
// uses the same text.
const char* const kConnectionTitle = "Connection to Network";
const char* const kWindowIcon = ":/images/images/icon_ferroscope.png";
constexpr int kStationNameColumn = 0;
// Column of the station row that holds its address. It is read as an int and stored as the item
// data of both station combo boxes.
constexpr int kStationAddressColumn = 13;

}  // namespace

// Every road, build and bind handler does nothing while networkConnection is null, so this must
// run before any of them can take effect. The road is given the design model, this window, the
// device mutex and the start condition.
void FS::makeNetworkConnection()
{
    networkConnection = std::make_unique<NetworkConnection>(mainDTModel, this, &deviceMutex, &startCondition);
    // When runners start, board scanning is suspended and the waiting spinner is shown. Scanning
    // resumes in connectNetworkRoad when no station started, and in disconnectNetworkRoad.
    connect(networkConnection.get(), &NetworkConnection::runnersStarting, this, [this] {
        setBoardScanning(false);
        showNetworkWaiting();
    });
    connect(networkConnection.get(), &NetworkConnection::stationFilesNotWritten, this,
            &FS::warnStationFilesNotWritten);
    // Late stations are not told apart: they join the road's one box of the
    // stations that did not start.
    connect(networkConnection.get(), &NetworkConnection::stationsNotStopped, this,
            [this](const QStringList& names) {
                dialogProvider->warning(this, QStringLiteral("Connection to Network"),
                                        tr("These stations have not stopped yet: %1")
                                            .arg(names.join(QStringLiteral(", "))));
            });
}

// --- The connection road

void FS::onCoDecoNetworkButtonClicked()
{
    // One road at a time: a click served while a road waits does nothing.
    if (!networkConnection || networkConnection->isBusy() || refusedWhileLoading())
        return;
    // networkConnected chooses the direction of the click, so the same button and the same slot
    // both connect and disconnect.
    if (networkConnected)
        disconnectNetworkRoad();
    else
        connectNetworkRoad();
}

// The commands and views that change the design. The connection road serves
// events while its stations get ready, and its runners hold the design's
// items: none of these may act meanwhile.
QList<QObject*> FS::designChangers() const
{
    // The list is built on each call, so the recent-project actions that exist at that moment are
    // held as well.
    QList<QObject*> changers{ui->actionNewProject, ui->actionNewWizardProject, ui->actionOpenProject,
                             ui->actionSave,       ui->actionSaveAs,           ui->actionCloseProject,
                             ui->actionUndo,       ui->actionRedo,             ui->menuOpenRecent,
                             ui->openProjectButton, ui->dropAreaWidget,        ui->itemsDLView,
                             ui->mainDTView,       ui->settingsDTView};
    for (QAction* action : ui->menuOpenRecent->actions())
        changers << action;
    return changers;
}

// Disables the design's changers (and those also held) and keeps the state
// each had, so that the end of the connection gives back exactly what the
// road took.
void FS::holdDesignChanges(const QList<QObject*>& alsoHeld)
{
    // Clearing first means a release gives back only the states recorded by the latest hold.
    heldDesignChanges.clear();
    for (QObject* changer : designChangers() + alsoHeld) {
        // Uses the "enabled" property rather than a typed setter, because the list mixes QAction
        // and QWidget objects and both expose that property.
        heldDesignChanges.append({changer, changer->property("enabled").toBool()});
        changer->setProperty("enabled", false);
    }
}

void FS::releaseDesignChanges()
{
    // Entries whose object is null are skipped; every other entry gets back the state it had when
    // it was held.
    for (const auto& state : qAsConst(heldDesignChanges))
        if (state.first)
            state.first->setProperty("enabled", state.second);
    heldDesignChanges.clear();
}

void FS::connectNetworkRoad()
{
    ui->designProgressBar->setValue(0);
    lostLinks.clear();
    // Design changes are held before the road starts, because the road serves events while its
    // stations get ready.
    holdDesignChanges();
    // For each runner it hands back, the road calls this lambda so that connectRunner wires the
    // runner's commands and reports to this window.
    const auto road = networkConnection->connectNetwork(ui->savePath->text(), fileReceptionDirectory,
                                                        [this](FipBusArbitratorDevice& runner) {
                                                            connectRunner(runner);
                                                        });
    // Only a Connected road keeps the design held; every other outcome gives the held states back
    // at once.
    if (road == NetworkConnection::Road::Connected)
        showConnected();
    else
        releaseDesignChanges();
    // When no station started, the disconnected picture comes back and board scanning, suspended
    // by runnersStarting, starts again.
    if (road == NetworkConnection::Road::NoStationStarted) {
        showNetworkState(false);
        setBoardScanning(true);
    }
    // A close asked during the road takes precedence: the end-of-road box is not shown and
    // closeIfQuitAsked proceeds with the close.
    if (quitAfterRoad)
        closeIfQuitAsked();
    else
        tellRoadEnd(road);
}

void FS::showConnected()
{
    showNetworkState(true);
    showLostLinks();  // a board may have gone while the road ended
    // runner(0) may be null. In that case no current index is set. Otherwise its station is mapped
    // from the design model into mainCTModel before it is selected.
    const QModelIndex first = networkConnection->runner(0) ? networkConnection->runner(0)->station() : QModelIndex();
    if (first.isValid())
        ui->mainCTView->setCurrentIndex(mainCTModel->mapFromSource(first));
    setControlState(true);
    // Set after the control state is shown. The next click on the road button reads it and chooses
    // to disconnect.
    networkConnected = true;
    onOverviewStationChanged(ui->overviewStation->currentText());
}

// The boxes of a connection road's end; station files that were not
// written have been told by the connection.
void FS::tellRoadEnd(NetworkConnection::Road road)
{
    // Each outcome gets its own box: NoBoundStation asks with Ok only, StillStopping warns, and
    // the two start outcomes report their start failures. Any other road shows nothing.
    switch (road) {
    case NetworkConnection::Road::NoBoundStation: {
        DialogProvider::Question box;
        box.title = QString::fromLatin1(kConnectionTitle);
        box.text = tr("No station is linked to a device.");
        box.buttons = QMessageBox::Ok;
        dialogProvider->ask(box);
        break;
    }
    case NetworkConnection::Road::StillStopping:
        dialogProvider->warning(this, QString::fromLatin1(kConnectionTitle),
                                tr("The stations of the last connection have not stopped yet."));
        break;
    case NetworkConnection::Road::NoStationStarted:
        tellStartFailures(true);
        break;
    case NetworkConnection::Road::Connected:
        tellStartFailures(false);
        break;
    default:
        break;
    }
}

void FS::disconnectNetworkRoad()
{
    // The spinner, the disconnected picture and the focus reset happen only when a runner exists
    // or a station is bound. With nothing bound, only the flags and the controls change.
    const bool anyBound = networkConnection->runnerCount() > 0 || !networkConnection->boundStations().isEmpty();
    if (anyBound)
        showNetworkWaiting();
    networkConnection->disconnectNetwork();
    lostLinks.clear();
    if (anyBound) {
        showNetworkState(false);
        // Focus goes back to the first row of the design model's root.
        onIndexFocused(mainDTModel->index(0, 0, QModelIndex()));
    }
    networkConnected = false;
    // The design changes held by connectNetworkRoad are given back only now, once disconnected.
    releaseDesignChanges();
    setControlState(false);
    onOverviewStationChanged(ui->overviewStation->currentText());
    setBoardScanning(true);
    // A close asked while the road waited goes through here. networkConnected is already false at
    // this point, so closeIfQuitAsked calls close.
    closeIfQuitAsked();
}

// The close event served while the road waited was refused; the window
// closes now, without asking again, the network disconnected first.
void FS::closeIfQuitAsked()
{
    if (!quitAfterRoad)
        return;
    // The window does not close while connected. disconnectNetworkRoad calls back into this method
    // at its end, and the check then finds networkConnected false.
    if (networkConnected) {
        disconnectNetworkRoad();  // closes at its end
        return;
    }
    close();
}

// The twelve commands to the runner and its four reports to the window; a
// runner's deletion undoes them.
void FS::connectRunner(FipBusArbitratorDevice& runner)
{
    using R = FipBusArbitratorDevice;
    connect(this, &FS::rgbColorCmdChanged, &runner, &R::onRgbColorCmdChanged);
    connect(this, &FS::baCmdClicked, &runner, &R::onBaCmdClicked);
    connect(this, &FS::sendMsgCmdClicked, &runner, &R::onSendMsgCmdClicked);
    connect(this, &FS::sendMediumCmdClicked, &runner, &R::onSendMediumCmdClicked);
    connect(this, &FS::sendAperiodicListCmdClicked, &runner, &R::onSendAperiodicListCmdClicked);
    connect(this, &FS::purgeAperiodicListCmdClicked, &runner, &R::onPurgeAperiodicListCmdClicked);
    connect(this, &FS::purgeMsgCmdClicked, &runner, &R::onPurgeMsgCmdClicked);
    connect(this, &FS::eraseMsgCmdClicked, &runner, &R::onEraseMsgCmdClicked);
    connect(this, &FS::msgHistoricCmdClicked, &runner, &R::onMsgHistoricCmdClicked);
    connect(this, &FS::sendFileCmdClicked, &runner, &R::onSendFileCmdClicked);
    connect(this, &FS::abortFileCmdClicked, &runner, &R::onAbortFileCmdClicked);
    connect(this, &FS::stationIsolationTreatment, &runner, &R::onStationIsolationTreatment);
    connect(&runner, &R::reportMessage, this, &FS::onReportMessage);
    connect(&runner, &R::stationIsolationEvent, this, &FS::onStationIsolationEvent);
    connect(&runner, &R::msgHistoric, this, &FS::onMsgHistoric);
    connect(&runner, &R::linkLost, this, &FS::onStationLinkLost);
}

void FS::setBoardScanning(bool on)
{
#ifdef FS_BOARD_DETECTION
    // detectionWorker may not exist. In builds without FS_BOARD_DETECTION the flag is ignored.
    if (detectionWorker)
        detectionWorker->setScanning(on);
#else
    Q_UNUSED(on);
#endif
}

void FS::showNetworkWaiting()
{
    // The same text goes to the status bar label and to the overview, and both icon labels play
    // the same spinner movie.
    networkStatus->setText(tr("Waiting..."));
    ui->overviewNetworkStatusText->setText(networkStatus->text());
    ui->controlSpinnerLabel->setMovie(spinnerLargeMovie);
    ui->overviewNetworkStatusIcon->setMovie(spinnerLargeMovie);
}

void FS::showNetworkState(bool connected)
{
    // The on or off picture goes to both icon labels, and the tooltips of both status texts are
    // cleared.
    const QPixmap picture(connected ? QStringLiteral(":/images/images/icon_on_200x200.png")
                                    : QStringLiteral(":/images/images/icon_off_200x200.png"));
    ui->controlSpinnerLabel->setPixmap(picture);
    ui->overviewNetworkStatusIcon->setPixmap(picture);
    networkStatus->setText(connected ? tr("Connected") : tr("Disconnected"));
    networkStatus->setToolTip(QString());
    ui->overviewNetworkStatusText->setText(networkStatus->text());
    ui->overviewNetworkStatusText->setToolTip(QString());
}

// The control state while connected, the design state otherwise.
void FS::setControlState(bool connected)
{
    // Page 1 of the two project stacks is the control view and page 0 is the design view.
    // designStackedWidget is put on page 1 in both states.
    ui->projectCentralStackedWidget->setCurrentIndex(connected ? 1 : 0);
    ui->projectRightStackedWidget->setCurrentIndex(connected ? 1 : 0);
    ui->designStackedWidget->setCurrentIndex(1);
    ui->coDecoNetworkButton->setText(connected ? tr("Disconnect from Network") : tr("Connect to Network"));
    ui->coDecoNetworkButton->setIcon(QIcon(connected ? QStringLiteral(":/images/images/icon_light_yellow_48x48.png")
                                                     : QStringLiteral(":/images/images/icon_light_48x48.png")));
    ui->actionConnectToNetwork->setEnabled(!connected);
    ui->actionDisconnectFromNetwork->setEnabled(connected);
    ui->overviewNetworkConnect->setEnabled(!connected);
    ui->overviewNetworkDisconnect->setEnabled(connected);
    for (QWidget* widget : {static_cast<QWidget*>(ui->overviewFipNetworkCoreWidget),
                            static_cast<QWidget*>(ui->itemsDLView), static_cast<QWidget*>(ui->savePath),
                            static_cast<QWidget*>(ui->savePathButton), static_cast<QWidget*>(ui->fileReceptionDir),
                            static_cast<QWidget*>(ui->fileReceptionDirButton)})
        widget->setEnabled(!connected);
    for (QAction* action : {ui->actionNewProject, ui->actionNewWizardProject, ui->actionOpenProject, ui->actionSave,
                            ui->actionSaveAs, ui->actionCloseProject})
        action->setEnabled(!connected);
    ui->menuOpenRecent->setEnabled(!connected);
    for (QAction* action : ui->menuOpenRecent->actions())
        action->setEnabled(!connected);
    // While connected, undo, redo and the build and bind actions are turned off and the method
    // returns. When disconnected, undo and redo are only turned on when the undo stack allows it,
    // and the build controls follow updateBuildXMLButton.
    if (connected) {
        ui->actionUndo->setEnabled(false);
        ui->actionRedo->setEnabled(false);
        for (QAction* action : {ui->actionBuildStationsConf, ui->actionAutoBindDevices, ui->actionUnbindAllDevices})
            action->setEnabled(false);
        return;
    }
    if (mainDTModel->undoStack()->canUndo())
        ui->actionUndo->setEnabled(true);
    if (mainDTModel->undoStack()->canRedo())
        ui->actionRedo->setEnabled(true);
    updateBuildXMLButton();
}

// --- Station files

void FS::onBuildButtonClicked()
{
    // Refused while a road is busy or while loading; an empty chosen directory means the dialog
    // was cancelled.
    if ((networkConnection && networkConnection->isBusy()) || refusedWhileLoading())
        return;
    const QString directory = dialogProvider->existingDirectory(this, QString(), ui->savePath->text());
    if (directory.isEmpty())
        return;
    buildAndSaveStationFiles(directory, true);
}

bool FS::buildAndSaveStationFiles(const QString& directory, bool clean)
{
    // Reports false without writing when no road exists or the road is busy.
    if (!networkConnection || networkConnection->isBusy())
        return false;
    ui->designProgressBar->setValue(0);
    // Left empty when clean is false. When clean is true, the lambda asks before the earlier XML
    // files are deleted.
    NetworkConnection::AskClean askClean;
    if (clean) {
        // A No stops the write by returning false. A Yes disables the build controls first, and
        // updateBuildXMLButton turns them back on after writeStationFiles returns.
        askClean = [this](const QString& where) {
            DialogProvider::Question box;
            box.windowIcon = QString::fromLatin1(kWindowIcon);
            box.title = QStringLiteral("Cleaning");
            box.text = tr("This action will delete all the previous XML files in:\n") + where + tr(" .");
            box.informativeText = tr("Do you want to continue ?");
            box.buttons = QMessageBox::Yes | QMessageBox::No;
            box.defaultButton = QMessageBox::Yes;
            if (dialogProvider->ask(box) != QMessageBox::Yes)
                return false;
            setBuildControlsEnabled(false);
            return true;
        };
    }
    const NetworkConnection::Build build = networkConnection->writeStationFiles(directory, askClean);
    updateBuildXMLButton();
    if (build == NetworkConnection::Build::WriteFailed)
        warnStationFilesNotWritten(directory);
    // Only Written counts as success. WriteFailed shows the warning, and any other outcome returns
    // false without a box.
    return build == NetworkConnection::Build::Written;
}

// The design model knows why: a folder that takes no file, or a station
// that holds what its file cannot carry (the folder is then fine).
void FS::warnStationFilesNotWritten(const QString& directory)
{
    // Without a design model the reason is empty, and the box names only the directory.
    const QString reason = mainDTModel ? mainDTModel->stationFilesError() : QString();
    QString text = tr("The station files were not written in:\n%1").arg(directory);
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    dialogProvider->warning(this, QStringLiteral("Station files"), text);
}

void FS::setBuildControlsEnabled(bool enabled)
{
    ui->buildButton->setEnabled(enabled);
    ui->actionBuildStationsConf->setEnabled(enabled);
    ui->actionAutoBindDevices->setEnabled(enabled);
    ui->actionUnbindAllDevices->setEnabled(enabled);
}

// The build command and the bind commands need a station; the bind commands
// also wait for the network to be disconnected.
void FS::updateBuildXMLButton()
{
    // For example, with no station all four controls are disabled. With stations present while
    // connected, only the build button stays enabled.
    const bool stations = mainDTModel && !mainDTModel->getClassTypeIndexes(MainDTModel::Station, QModelIndex()).isEmpty();
    setBuildControlsEnabled(stations);
    if (networkConnected) {
        ui->actionBuildStationsConf->setEnabled(false);
        ui->actionAutoBindDevices->setEnabled(false);
        ui->actionUnbindAllDevices->setEnabled(false);
    }
}

// --- Bindings

QList<QModelIndex> FS::getCadriloAttachedList() const
{
    return networkConnection ? networkConnection->attachedStations() : QList<QModelIndex>();
}

bool FS::bindingsLocked() const
{
    // Bindings are locked while the window's own flag says connected, or while the road reports
    // that it is connected or busy.
    return networkConnected || (networkConnection && (networkConnection->isConnected() || networkConnection->isBusy()));
}

// Told in the status bar also when no station could be bound, so that a
// click that binds nothing is never silent.
void FS::onAutoBindDevicesClicked()
{
    int bound = 0;
    // When autoBind returns false, nothing is repainted and nothing is told. The number of bound
    // stations comes back through the pointer.
    if (!networkConnection || bindingsLocked() || refusedWhileLoading() || !networkConnection->autoBind(&bound))
        return;
    ui->mainDTView->viewport()->update();
    // Zero bound is reported at level 1, and any other count at level 0. For example, 3 gives
    // "Auto-Bind: 3 stations bound to a board."
    if (bound == 0)
        updateStatusBar(1, tr("Auto-Bind: no station bound, no free board at the network's speed."));
    else if (bound == 1)
        updateStatusBar(0, tr("Auto-Bind: 1 station bound to a board."));
    else
        updateStatusBar(0, tr("Auto-Bind: %1 stations bound to a board.").arg(bound));
}

void FS::onUnbindAllDevicesClicked()
{
    // The design view is repainted only when unbindAll reports success.
    if (networkConnection && !bindingsLocked() && !refusedWhileLoading() && networkConnection->unbindAll())
        ui->mainDTView->viewport()->update();
}

void FS::onDevicesBindingChanged()
{
    const QModelIndex current = ui->mainCTView->currentIndex();
    // Passes the current index as both the new and the old index, so that the selection handler
    // refreshes the current station.
    onMainCTViewItemSelectionChanged(current, current);
    ui->mainCTView->expandAll();
    ui->mainCTView->resizeColumnToContents(0);
    ui->overviewStation->clear();
    stationsTBComboBox->clear();
    // Both station combo boxes are rebuilt from the attached stations, with the station name as
    // text and the address column as item data. The first item is then made current.
    for (const QModelIndex& station : getCadriloAttachedList()) {
        const QString name = station.sibling(station.row(), kStationNameColumn).data().toString();
        const int address = station.sibling(station.row(), kStationAddressColumn).data().toInt();
        ui->overviewStation->addItem(name, address);
        stationsTBComboBox->addItem(name, address);
    }
    ui->overviewStation->setCurrentIndex(0);
    stationsTBComboBox->setCurrentIndex(0);
}

// --- Runner reports

void FS::onReportMessage(const QString& title, const QString& text)
{
    // Runner reports are dropped while a quit waits on the road.
    if (quitAfterRoad)
        return;  // the window is closing: no box of a station outlives it
    DialogProvider::Question box;
    box.parent = this;
    box.icon = QMessageBox::Critical;
    box.title = title;
    box.text = text;
    box.buttons = QMessageBox::Ok;
    dialogProvider->ask(box);
}

void FS::onStationIsolationEvent(const QModelIndex station)
{
    DialogProvider::Question box;
    box.windowIcon = QString::fromLatin1(kWindowIcon);
    box.title = QStringLiteral("FIP medium failure");
    box.text = QLatin1Char('"') + station.sibling(station.row(), kStationNameColumn).data().toString() +
               QLatin1Char('"') + QStringLiteral(" : The FIP communication is broken.");
    box.informativeText = tr("Do you want to try to solve the problem?\n\nOtherwire, this station will be "
                             "automatically disconnected.");
    box.buttons = QMessageBox::Retry | QMessageBox::Abort;
    box.defaultButton = QMessageBox::Retry;
    // The user's answer is emitted with the station index. connectRunner wired this signal to
    // every runner's onStationIsolationTreatment.
    emit stationIsolationTreatment(station, dialogProvider->ask(box));
}
