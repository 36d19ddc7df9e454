// The standing connections of the window, made once in the constructor after
// the settings are read, so that restoring the stored states calls no slot.
// Slots shared by several senders tell them apart by the sender's object
// name or by the window's state.
#include "FS.h"

#include "designdropareawidget.h"
#include "mainatmodel.h"
#include "mainctmodel.h"
#include "maindtmodel.h"
#include "mnemoctmodel.h"
#include "settingsdtmodel.h"
#include "tovrenfile.h"
#include "transactionatmodel.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QWebView>

namespace {

// Connects the clicked signal of every listed button to the same member slot of the window. With
// the window as receiver, Qt drops each connection when the window is destroyed, and a slot taking
// no argument simply ignores the checked flag.
template <typename Slot>
void clicked(FS& fs, std::initializer_list<QAbstractButton*> buttons, Slot slot)
{
    for (QAbstractButton* button : buttons)
        QObject::connect(button, &QAbstractButton::clicked, &fs, slot);
}

// Connects the toggled signal of every listed button to one slot. Toggled fires on both checking
// and unchecking, so the slot gets false as well as true and must read its argument.
template <typename Slot>
void toggled(FS& fs, std::initializer_list<QAbstractButton*> buttons, Slot slot)
{
    for (QAbstractButton* button : buttons)
        QObject::connect(button, &QAbstractButton::toggled, &fs, slot);
}

// Connects the triggered signal of every listed action to one slot, the same way the button
// helpers do for buttons.
template <typename Slot>
void triggered(FS& fs, std::initializer_list<QAction*> actions, Slot slot)
{
    for (QAction* action : actions)
        QObject::connect(action, &QAction::triggered, &fs, slot);
}

void connectProgramActions(FS& fs, Ui_FS* ui)
{
    // Goes through QWidget::close rather than quitting the application, so the window first
    // receives a close event, which may refuse the close.
    QObject::connect(ui->actionQuit, &QAction::triggered, &fs, &QWidget::close);
    // The same slot as the build button on the design page, so the menu entry and the button
    // behave alike.
    triggered(fs, {ui->actionBuildStationsConf}, &FS::onBuildButtonClicked);
    triggered(fs, {ui->actionAutoBindDevices}, &FS::onAutoBindDevicesClicked);
    triggered(fs, {ui->actionUnbindAllDevices}, &FS::onUnbindAllDevicesClicked);
    // Both actions share one slot, which tells connect from disconnect by the sender or the
    // window's state. The overview buttons below and the page button reach the same slot too.
    triggered(fs, {ui->actionConnectToNetwork, ui->actionDisconnectFromNetwork}, &FS::onCoDecoNetworkButtonClicked);
    clicked(fs, {ui->overviewNetworkConnect, ui->overviewNetworkDisconnect}, &FS::onCoDecoNetworkButtonClicked);
    // Start and stop share one slot, like the page button that toggles capturing.
    triggered(fs, {ui->actionStartCapture, ui->actionStopCapture}, &FS::onStartStopCapturingButtonClicked);
    triggered(fs, {ui->actionOpenCapture}, &FS::onOpenBackupButtonClicked);
}

// Slots with a default argument are reached through their argument-less
// form (the pointer they take stays null), which only the signature-string
// connection can name.
void connectProjects(FS& fs, Ui_FS* ui)
{
    triggered(fs, {ui->actionNewProject}, &FS::onActionNewProject);
    triggered(fs, {ui->actionNewWizardProject}, &FS::onActionNewWizardProject);
    triggered(fs, {ui->actionOpenProject}, &FS::onOpenButtonClicked);
    // A signature-string connection is resolved only at run time: a misspelled slot name makes
    // connect fail with a warning in the output instead of a compile error.
    QObject::connect(ui->actionSave, SIGNAL(triggered()), &fs, SLOT(onSaveButtonClicked()));
    QObject::connect(ui->actionSaveAs, SIGNAL(triggered()), &fs, SLOT(onSaveAsButtonClicked()));
    QObject::connect(ui->actionCloseProject, SIGNAL(triggered()), &fs, SLOT(onActionCloseProject()));
    clicked(fs, {ui->openProjectButton}, &FS::onOpenButtonClicked);
    QObject::connect(ui->saveAsButton, SIGNAL(clicked()), &fs, SLOT(onSaveAsButtonClicked()));
    // A project file dropped on the design area goes to the same window code as the project
    // buttons.
    QObject::connect(ui->dropAreaWidget, &DesignDropAreaWidget::tovrenFileDropped, &fs, &FS::onTovrenFileDropped);
    // The undo stack belongs to the design model, so the model must exist before this call.
    QUndoStack* stack = fs.mainDTModel->undoStack();
    QObject::connect(stack, &QUndoStack::canRedoChanged, &fs, &FS::onCanRedoChanged);
    QObject::connect(stack, &QUndoStack::canUndoChanged, &fs, &FS::onCanUndoChanged);
    // indexChanged fires on every push, undo and redo, so this slot follows each change of the
    // stack.
    QObject::connect(stack, &QUndoStack::indexChanged, &fs, &FS::onStackIndexChanged);
}

void connectEditAndViewMenus(FS& fs, Ui_FS* ui)
{
    // Undo and redo share one slot, which tells them apart by the sender.
    triggered(fs, {ui->actionUndo, ui->actionRedo}, &FS::onEditMenuButtonTriggered);
    // All six view toggles share one slot, which tells them apart by the sender.
    triggered(fs,
              {ui->actionShowSideBar, ui->actionShowInfoBar, ui->actionShowStatusBar, ui->actionShowNetwrightPage,
               ui->actionShowOrvigilPage, ui->actionShowOptionsPage},
              &FS::onViewMenuButtonTriggered);
}

void connectHelpAndFeedback(FS& fs, Ui_FS* ui)
{
    triggered(fs, {ui->actionHelp}, &FS::onActionHelp);
    triggered(fs, {ui->actionContactUs}, &FS::onActionContactUs);
    triggered(fs, {ui->actionAboutFerroscope}, &FS::onActionAboutFerroscope);
    // This button belongs to the window itself, not to the generated form, so it must be created
    // before the connections are made.
    clicked(fs, {fs.infoQdxButton}, &FS::onInfoQdxButtonClicked);
    // Each named button is looked up among the window's children. A name with no matching child
    // gives a null pointer, and Qt then refuses that connection with a warning, so the names must
    // match object names that exist by now.
    for (const QString& name : FS::infoButtonNames())
        QObject::connect(fs.findChild<QAbstractButton*>(name), &QAbstractButton::clicked, &fs,
                         &FS::onInfoAnalysisButtonClicked);
    clicked(fs, {ui->feedbackSubmitButton}, &FS::onFeedbackSubmitClicked);
    clicked(fs, {ui->feedbackBrowseButton}, &FS::onFeedbackBrowseClicked);
}

void connectMenus(FS& fs, Ui_FS* ui)
{
    // Each timeout of the status bar timer reaches the window; starting and stopping the timer is
    // left to the window's slots.
    QObject::connect(fs.statusBarTimer, &QTimer::timeout, &fs, &FS::onStatusBarTimerTimeout);
    // QMenu::triggered hands over the chosen action, so one slot per menu serves all its entries.
    QObject::connect(fs.headerATMenu, &QMenu::triggered, &fs, &FS::onHeaderATMenuTriggered);
    QObject::connect(fs.headerCTMenu, &QMenu::triggered, &fs, &FS::onHeaderCTMenuTriggered);
    QObject::connect(fs.headerTransactionATMenu, &QMenu::triggered, &fs, &FS::onHeaderTransactionATMenuTriggered);
    QObject::connect(fs.headerMnemosATMenu, &QMenu::triggered, &fs, &FS::onHeaderMnemosATMenuTriggered);
    QObject::connect(fs.varHexTabMenu, &QMenu::triggered, &fs, &FS::onVarHexTabMenuTriggered);
    QObject::connect(fs.msgHexTabMenu, &QMenu::triggered, &fs, &FS::onMsgHexTabMenuTriggered);
    QObject::connect(fs.networkProjectDesignMenu, &QMenu::triggered, &fs, &FS::onNetworkProjectDesignMenuTriggered);
    // customContextMenuRequested is emitted only when the widget's context menu policy is
    // Qt::CustomContextMenu; otherwise these slots never run.
    QObject::connect(ui->designTreePage, &QWidget::customContextMenuRequested, &fs,
                     &FS::onCustomContextNetworkProjectPage);
    // The signal comes from the header, not the table, so only a right click on the column titles
    // opens this menu.
    QObject::connect(ui->mainATView->horizontalHeader(), &QWidget::customContextMenuRequested, &fs,
                     &FS::onCustomContextHeaderATMenu);
    QObject::connect(ui->transactionATView->header(), &QWidget::customContextMenuRequested, &fs,
                     &FS::onCustomContextHeaderTransactionATMenu);
    QObject::connect(ui->mnemosATView->header(), &QWidget::customContextMenuRequested, &fs,
                     &FS::onCustomContextHeaderMnemosATMenu);
    QObject::connect(ui->mainCTView->header(), &QWidget::customContextMenuRequested, &fs,
                     &FS::onCustomContextHeaderCTMenu);
    // Here the signal comes from the design view itself, so a right click anywhere in its rows
    // opens the menu.
    QObject::connect(ui->mainDTView, &QWidget::customContextMenuRequested, &fs, &FS::onCustomContextDTMenu);
    QObject::connect(ui->hexaVarTableWidget, &QWidget::customContextMenuRequested, &fs,
                     &FS::onCustomContextVarHexTabMenu);
    QObject::connect(ui->hexaMsgTableWidget, &QWidget::customContextMenuRequested, &fs,
                     &FS::onCustomContextMsgHexTabMenu);
    QObject::connect(fs.dtContextMenu, &QMenu::triggered, &fs, &FS::onContextDTMenuTriggered);
}

// Station runners write the design model from their own threads; the
// automatic type brings those signals to the window's thread, queued.
void connectDesignModels(FS& fs, Ui_FS* ui)
{
    // A single click on a design cell reaches this slot, which starts editing without a double
    // click.
    QObject::connect(ui->mainDTView, &QAbstractItemView::clicked, &fs, &FS::mainDTViewOneClickEdit);
    QObject::connect(fs.mainDTModel, &MainDTModel::devicesBindingChanged, &fs, &FS::onDevicesBindingChanged);
    // The selection model is replaced whenever a view gets a new model, so these views must
    // already hold their models. A later setModel would silently cut these connections.
    QObject::connect(ui->mainDTView->selectionModel(), &QItemSelectionModel::currentChanged, &fs,
                     &FS::onMainDTViewItemSelectionChanged);
    QObject::connect(ui->mainCTView->selectionModel(), &QItemSelectionModel::currentChanged, &fs,
                     &FS::onMainCTViewItemSelectionChanged);
    QObject::connect(fs.mainDTModel, &MainDTModel::indexFocused, &fs, &FS::onIndexFocused);
    QObject::connect(fs.mainDTModel, &MainDTModel::statusBarMessage, &fs, &FS::updateStatusBar);
    // itemChanged reports one edited item of the settings model at a time.
    QObject::connect(fs.settingsDTModel, &QStandardItemModel::itemChanged, &fs, &FS::onSettingsDTViewItemChanged);
    QObject::connect(fs.mainDTModel, &QAbstractItemModel::dataChanged, &fs, &FS::onMainDTViewDataChanged);
    QObject::connect(fs.mainCTModel, &QAbstractItemModel::dataChanged, &fs, &FS::onMainCTModelDataChanged);
    // Both mnemonic models share one slot; the item passed in tells which model changed.
    QObject::connect(fs.varMnemoCTModel, &QStandardItemModel::itemChanged, &fs, &FS::onMnemoCTViewItemChanged);
    QObject::connect(fs.msgMnemoCTModel, &QStandardItemModel::itemChanged, &fs, &FS::onMnemoCTViewItemChanged);
}

void connectPageButtons(FS& fs, Ui_FS* ui)
{
    clicked(fs, {ui->buildButton}, &FS::onBuildButtonClicked);
    clicked(fs, {ui->openBackupButton}, &FS::onOpenBackupButtonClicked);
    clicked(fs, {ui->prawFileTargetButton}, &FS::onPrawFileTargetButtonClicked);
    clicked(fs, {ui->prawToVtrcGenerateButton}, &FS::onPrawToVtrcGenerateButtonClicked);
    clicked(fs, {ui->prawToVtrcCancelButton}, &FS::onPrawToVtrcCancelButtonClicked);
    // Three sources report design or analysis progress into the two progress-bar slots.
    QObject::connect(fs.tovrenFile, &TovrenFile::generateProgress, &fs, &FS::onDesignProgressBar);
    QObject::connect(fs.mainDTModel, &MainDTModel::generateProgress, &fs, &FS::onDesignProgressBar);
    QObject::connect(fs.mainATModel, &MainATModel::generateProgress, &fs, &FS::onAnalysisProgressBar);
    // The window routes its own progress signals through the same slots, so its code reports
    // progress the same way the models do.
    QObject::connect(&fs, &FS::generateDesignProgress, &fs, &FS::onDesignProgressBar);
    QObject::connect(&fs, &FS::generateAnalysisProgress, &fs, &FS::onAnalysisProgressBar);
    clicked(fs, {ui->coDecoNetworkButton}, &FS::onCoDecoNetworkButtonClicked);
    clicked(fs, {ui->startStopCapturingButton}, &FS::onStartStopCapturingButtonClicked);
    clicked(fs, {ui->mnemosGraphsExportButton}, &FS::onMnemosGraphsExportButtonClicked);
}

void connectPageSelectors(FS& fs, Ui_FS* ui)
{
    // The three side buttons share one slot, which learns from the sender and the checked flag
    // which page to show.
    toggled(fs, {fs.designToolButton, fs.analysisToolButton, fs.optionsToolButton}, &FS::onLeftToolButtonToggled);
    toggled(fs, {ui->optionGeneralButton}, &FS::onGeneralButtonToggled);
    toggled(fs, {ui->optionDesignButton}, &FS::onDesignButtonToggled);
    toggled(fs, {ui->optionControlButton}, &FS::onControlButtonToggled);
    toggled(fs, {ui->optionAnalysisButton}, &FS::onAnalysisButtonToggled);
    toggled(fs, {ui->optionAboutButton}, &FS::onAboutButtonToggled);
    toggled(fs, {ui->optionContactUsButton}, &FS::onContactUsButtonToggled);
    // The six analysis buttons share one slot.
    toggled(fs,
            {ui->analysisMacroMicroButton, ui->analysisStatisticsButton, ui->analysisVisualFipTraceButton,
             ui->analysisStationsPresenceButton, ui->analysisMnemonicsButton, ui->analysisParametersButton},
            &FS::onAnalyzeButtonsToggled);
    // The four network page buttons share one slot.
    toggled(fs,
            {ui->networkWizardButton, ui->networkProjectButton, ui->networkDevicesBindingButton,
             ui->networkParametersButton},
            &FS::onNetworkButtonsToggled);
    // The four trace depth buttons share one slot.
    toggled(fs,
            {ui->vtrcStatisticalButton, ui->vtrcRawFramesAllButton, ui->vtrcRawFramesOnChangeButton,
             ui->vtrcMnemonicsButton},
            &FS::onDepthAnalysisButtonsToggled);
    // With slider tracking on, valueChanged fires at every step of a drag, not only on release.
    QObject::connect(ui->depthAnalysisSlider, &QSlider::valueChanged, &fs, &FS::onDepthAnalysisSliderValueChanged);
}

// Of each radio pair only the first button is connected: the pair is
// exclusive, so picking the partner reaches the slot with false.
void connectParameterPages(FS& fs, Ui_FS* ui)
{
    clicked(fs, {ui->savePathButton}, &FS::onSavePathButtonClicked);
    // textChanged fires on every keystroke and also when code sets the text. The address field
    // below uses editingFinished, which fires only on Return or when the field loses focus.
    QObject::connect(ui->savePath, &QLineEdit::textChanged, &fs, &FS::onSavePathTextChanged);
    clicked(fs, {ui->fileReceptionDirButton}, &FS::onFileReceptionDirButtonClicked);
    clicked(fs, {ui->backupRepositoryButton}, &FS::onBackupRepositoryButtonClicked);
    QObject::connect(ui->ovIPAddress, &QLineEdit::editingFinished, &fs, &FS::onIpAddressEditingFinished);
    toggled(fs, {ui->localLocation}, &FS::onLocalLocationButtonToggled);
    toggled(fs, {ui->tcpRemote}, &FS::onTcpRemoteButtonToggled);
    toggled(fs, {ui->fixedIdPadding}, &FS::onFixedIdPaddingButtonToggled);
    toggled(fs, {ui->backupYes}, &FS::onBackupYesButtonToggled);
    toggled(fs, {ui->backupSizeLimit}, &FS::onBackupSizeLimitButtonToggled);
    toggled(fs, {ui->macroDetectYes}, &FS::onMacroDetectYesButtonToggled);
    // All sixteen colour buttons share one slot, which picks the colour entry by the sender's
    // object name.
    clicked(fs,
            {ui->idDatColor, ui->idMsgColor, ui->idRq1Color, ui->idRq2Color, ui->rpDatColor, ui->rpDatMsgColor,
             ui->rpDatRq1Color, ui->rpDatRq2Color, ui->rpDatRq1MsgColor, ui->rpDatRq2MsgColor, ui->rpRq1Color,
             ui->rpRq2Color, ui->rpMsgNoAckColor, ui->rpMsgAckColor, ui->rpAckColor, ui->rpFinColor},
            &FS::onButtonColorClicked);
}

void connectControllerPanels(FS& fs, Ui_FS* ui)
{
    // Each tick of these timers refreshes the counters and the network ratio; the window's slots
    // start and stop the timers.
    QObject::connect(fs.statisticsTimer, &QTimer::timeout, &fs, &FS::onUpdateAnalysisStatisticCounters);
    QObject::connect(fs.networkRatioTimer, &QTimer::timeout, &fs, &FS::onUpdateNetworkRatio);
    // qOverload<int> picks the index form of currentIndexChanged out of its overloads.
    QObject::connect(ui->msgBytesToSend, qOverload<int>(&QComboBox::currentIndexChanged), &fs,
                     &FS::onMsgBytesToSendChanged);
    // Sending variable data and sending message data share one slot, as do the two reset buttons
    // below.
    clicked(fs, {ui->sendVarDataButton}, &FS::onSendDataButtonClicked);
    clicked(fs, {ui->resetVarDataButton}, &FS::onResetDataButtonClicked);
    clicked(fs, {ui->sendMsgDataButton}, &FS::onSendDataButtonClicked);
    clicked(fs, {ui->purgeMsgButton}, &FS::onPurgeMsgButtonClicked);
    clicked(fs, {ui->eraseMsgButton}, &FS::onEraseMsgButtonClicked);
    clicked(fs, {ui->resetMsgDataButton}, &FS::onResetDataButtonClicked);
    QObject::connect(ui->rgbColor, qOverload<int>(&QComboBox::currentIndexChanged), &fs, &FS::onRgbColorChanged);
    // The four commands of the control panel share one slot, which tells them apart by the sender.
    clicked(fs, {ui->baStartButton, ui->baContinueButton, ui->baToggleButton, ui->baStopButton}, &FS::onBaCmdClicked);
    clicked(fs, {ui->overviewBaStartButton, ui->overviewBaStopButton}, &FS::onOverviewBaCmdClicked);
    // The overview buttons and the window's own start and stop actions reach the same slot.
    triggered(fs, {fs.actionStartBa, fs.actionStopBa}, &FS::onOverviewBaCmdClicked);
    clicked(fs, {ui->sendMediumCmdButton}, &FS::onSendMediumCmdClicked);
    clicked(fs, {ui->sendAperListButton}, &FS::onSendAperListButtonClicked);
    clicked(fs, {ui->purgeAperListButton}, &FS::onPurgeAperListButtonClicked);
    clicked(fs, {ui->previousMsgReceivedButton}, &FS::onPreviousMsgReceivedButton);
    clicked(fs, {ui->nextMsgReceivedButton}, &FS::onNextMsgReceivedButton);
}

void connectCaptureToolsAndOverview(FS& fs, Ui_FS* ui)
{
    clicked(fs, {ui->restoreButton}, &FS::onRestoreButtonClicked);
    // Set and get share one slot, which tells them apart by the sender.
    clicked(fs, {ui->oscilloPlugSetButton, ui->oscilloPlugGetButton}, &FS::onHardTrigClicked);
    // The text overload, which the slot takes as it stands.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QObject::connect(ui->oscilloCtrl, qOverload<const QString&>(&QComboBox::currentIndexChanged), &fs,
                     &FS::onOscilloCtrlChanged);
    QT_WARNING_POP
    QObject::connect(ui->webView, &QWebView::loadFinished, &fs, &FS::onWebViewLoadFinished);
    // Signals from the transaction model let the window react to the creation of a new category
    // and of its first child.
    QObject::connect(fs.transactionATModel, &TransactionATModel::newCategoryCreated, &fs, &FS::onNewCategoryCreated);
    QObject::connect(fs.transactionATModel, &TransactionATModel::firstCategoryChildCreated, &fs,
                     &FS::onFirstCategoryChildCreated);
    clicked(fs, {ui->fileEmissionPathButton}, &FS::onFileEmissionPathButtonClicked);
    clicked(fs, {ui->fileSendButton}, &FS::onFileSendButtonClicked);
    // itemChanged fires when an item's check box or text changes. It does not report moves, so the
    // rowsMoved signal of the list's model is connected as well, for reordering by drag.
    QObject::connect(ui->mnemosGraphsALWidget, &QListWidget::itemChanged, &fs, &FS::onRefreshMnemoGraphs);
    QObject::connect(ui->mnemosGraphsALWidget->model(), &QAbstractItemModel::rowsMoved, &fs,
                     &FS::onRefreshMnemoGraphs);
    // The four overview combos share one slot. currentTextChanged also fires when code fills or
    // clears a combo.
    for (QComboBox* box : {ui->overviewNetworkFrameType, ui->overviewNetworkSpeed, ui->overviewNetworkSilenceTime,
                           ui->overviewNetworkTurnAroundTime})
        QObject::connect(box, &QComboBox::currentTextChanged, &fs, &FS::onOverviewNetworkChanged);
    // The station chooser on the overview and the one the window keeps in its tool bar share one
    // slot.
    for (QComboBox* box : {ui->overviewStation, fs.stationsTBComboBox})
        QObject::connect(box, &QComboBox::currentTextChanged, &fs, &FS::onOverviewStationChanged);
}

} // namespace

// Must run only once: Qt accepts duplicate connections, so a second call would make every slot run
// twice for each signal.
void FS::makeStandingConnections()
{
    connectProjects(*this, ui);
    connectProgramActions(*this, ui);
    connectHelpAndFeedback(*this, ui);
    connectEditAndViewMenus(*this, ui);
    connectMenus(*this, ui);
    connectDesignModels(*this, ui);
    connectPageButtons(*this, ui);
    connectPageSelectors(*this, ui);
    connectParameterPages(*this, ui);
    connectControllerPanels(*this, ui);
    connectCaptureToolsAndOverview(*this, ui);
}
