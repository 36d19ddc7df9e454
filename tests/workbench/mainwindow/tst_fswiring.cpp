// The window's standing connections: every sender, signal overload and slot
// of the wiring table is connected, and a station runner's live write
// reaches the window on its own thread after the current event.
#include "testwindow.h"
#include "mainatmodel.h"
#include "mainctmodel.h"
#include "maindtmodel.h"
#include "mnemoctmodel.h"
#include "settingsdtmodel.h"
#include "tovrenfile.h"
#include "transactionatmodel.h"
#include "ui_FS.h"
#include "designdropareawidget.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QWebView>

#include <functional>

namespace {

// One row of the table: the sender's object name (empty for a model, timer
// or header), the signal in the form QObject::receivers() takes, and a
// disconnect of exactly that sender, signal and slot, which succeeds only
// when the connection was made (and removes every copy of it).
struct Wire {
    // Test-failure text, made of the stringified sender expression and signal, so a failure names
    // the row as it is written in the table.
    QString label;
    // Name the sender must carry. It is checked only when not empty, which catches a ui member
    // that points at a widget of another name. It is empty for models, timers, menus and headers,
    // which have no name to check.
    QString objectName;
    // Looks the sender up in the given window each time it is called, so the rows hold no pointer
    // and can be built before any window exists.
    std::function<QObject*(FS&)> sender;
    // Signal in the "2name(args)" form; it is built by a lambda, so the signal's meta-method is
    // looked up only when a row is checked.
    std::function<QByteArray()> signalSignature;
    // Returns QObject::disconnect's result. It succeeds only if this exact sender, signal,
    // receiver and slot were connected, and it removes every copy, which is why the count is
    // compared around it.
    std::function<bool(FS&)> disconnect;
};

// Builds the same text the SIGNAL() macro would. For example, &QAbstractButton::clicked gives the
// signal code followed by "clicked(bool)". QObject::receivers() looks signals up in this form.
template <typename Signal>
QByteArray signatureOf(Signal signal)
{
    // methodSignature() has no return type and no parameter names, so it matches what SIGNAL()
    // produces for the same overload.
    return QByteArray::number(QSIGNAL_CODE) + QMetaMethod::fromSignal(signal).methodSignature();
}

// The number of connections of a sender's signal, to any receiver: the
// count Qt keeps, reached through a pointer to the protected member.
struct ConnectionCount : QObject {
    // QObject::receivers is protected. Access is checked where its address is taken, so the
    // address is taken inside a class derived from QObject. Calling through the pointer then works
    // on any QObject sender.
    static int of(QObject* sender, const QByteArray& signal)
    {
        // &ConnectionCount::receivers names the inherited QObject member, so it converts to a
        // pointer to a member of QObject rather than of ConnectionCount.
        int (QObject::*receivers)(const char*) const = &ConnectionCount::receivers;
        // Called on the sender itself; the result counts every receiver of that signal, the window
        // and others alike.
        return (sender->*receivers)(signal.constData());
    }
};

// One table row. senderExpr is pasted into both lambdas and evaluated against the window passed
// in. The local ui lets expressions such as ui->name compile, and Q_UNUSED silences rows that
// reach the sender through fs instead. The lambdas capture nothing, so a row holds no state.
#define WIRE(name, senderExpr, signal, slot)                                                     \
    Wire{QStringLiteral(#senderExpr " " #signal), QStringLiteral(name),                          \
         [](FS& fs) -> QObject* {                                                                \
             Ui_FS* ui = fs.ui;                                                                  \
             Q_UNUSED(ui);                                                                       \
             return senderExpr;                                                                  \
         },                                                                                      \
         [] { return signatureOf(signal); },                                                     \
         [](FS& fs) {                                                                            \
             Ui_FS* ui = fs.ui;                                                                  \
             Q_UNUSED(ui);                                                                       \
             return QObject::disconnect(senderExpr, signal, &fs, slot);                          \
         }}

// For a ui member, the member name also becomes the required object name. The row therefore fails
// if the generated form binds that member to a widget named otherwise.
#define BUTTON(name, signal, slot) WIRE(#name, ui->name, signal, slot)
// A menu or tool-bar action, wired through QAction::triggered.
#define ACTION(name, slot) WIRE(#name, ui->name, &QAction::triggered, slot)
// A button's clicked(bool) signal, the overload every CLICKED row disconnects and counts.
#define CLICKED(name, slot) BUTTON(name, &QAbstractButton::clicked, slot)
// A checkable button's toggled(bool), as used by the option pages, the analysis and network page
// buttons and the radio-style parameters.
#define TOGGLED(name, slot) BUTTON(name, &QAbstractButton::toggled, slot)

// Deprecation warnings are turned off around this function only; the oscilloCtrl row takes the
// QString overload of currentIndexChanged.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED  // the text overload of the trigger control box is the one wired
QList<Wire> wiringTable()
{
    // A new list on every call. Rows that share a slot, such as the info-analysis or colour
    // buttons, are separate connections and are each checked once.
    return {
        // Projects, undo stack, help and feedback.
        ACTION(actionNewProject, &FS::onActionNewProject),
        ACTION(actionNewWizardProject, &FS::onActionNewWizardProject),
        ACTION(actionOpenProject, &FS::onOpenButtonClicked),
        CLICKED(openProjectButton, &FS::onOpenButtonClicked),
        BUTTON(dropAreaWidget, &DesignDropAreaWidget::tovrenFileDropped, &FS::onTovrenFileDropped),
        WIRE("", fs.mainDTModel->undoStack(), &QUndoStack::canRedoChanged, &FS::onCanRedoChanged),
        WIRE("", fs.mainDTModel->undoStack(), &QUndoStack::canUndoChanged, &FS::onCanUndoChanged),
        WIRE("", fs.mainDTModel->undoStack(), &QUndoStack::indexChanged, &FS::onStackIndexChanged),
        ACTION(actionHelp, &FS::onActionHelp),
        ACTION(actionContactUs, &FS::onActionContactUs),
        ACTION(actionAboutFerroscope, &FS::onActionAboutFerroscope),
        WIRE("infoQdxButton", fs.infoQdxButton, &QAbstractButton::clicked, &FS::onInfoQdxButtonClicked),
        CLICKED(infoOvLocationButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(infoOscilloPlugButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(infoFramesColorButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(infoPaddingButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(infoMemoryAnalysisButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(infoBackupButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(infoDepthAnalysisButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(infoPrawToVtrcButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(infoMacroDetectButton, &FS::onInfoAnalysisButtonClicked),
        CLICKED(feedbackSubmitButton, &FS::onFeedbackSubmitClicked),
        CLICKED(feedbackBrowseButton, &FS::onFeedbackBrowseClicked),
        // Program and network actions.
        ACTION(actionQuit, &QWidget::close),
        ACTION(actionBuildStationsConf, &FS::onBuildButtonClicked),
        ACTION(actionAutoBindDevices, &FS::onAutoBindDevicesClicked),
        ACTION(actionUnbindAllDevices, &FS::onUnbindAllDevicesClicked),
        ACTION(actionConnectToNetwork, &FS::onCoDecoNetworkButtonClicked),
        ACTION(actionDisconnectFromNetwork, &FS::onCoDecoNetworkButtonClicked),
        CLICKED(overviewNetworkConnect, &FS::onCoDecoNetworkButtonClicked),
        CLICKED(overviewNetworkDisconnect, &FS::onCoDecoNetworkButtonClicked),
        ACTION(actionStartCapture, &FS::onStartStopCapturingButtonClicked),
        ACTION(actionStopCapture, &FS::onStartStopCapturingButtonClicked),
        ACTION(actionOpenCapture, &FS::onOpenBackupButtonClicked),
        // Edit and Window menus.
        ACTION(actionUndo, &FS::onEditMenuButtonTriggered),
        ACTION(actionRedo, &FS::onEditMenuButtonTriggered),
        ACTION(actionShowSideBar, &FS::onViewMenuButtonTriggered),
        ACTION(actionShowInfoBar, &FS::onViewMenuButtonTriggered),
        ACTION(actionShowStatusBar, &FS::onViewMenuButtonTriggered),
        ACTION(actionShowNetwrightPage, &FS::onViewMenuButtonTriggered),
        ACTION(actionShowOrvigilPage, &FS::onViewMenuButtonTriggered),
        ACTION(actionShowOptionsPage, &FS::onViewMenuButtonTriggered),
        // Status bar, menus of views and grids.
        WIRE("", fs.statusBarTimer, &QTimer::timeout, &FS::onStatusBarTimerTimeout),
        WIRE("", fs.headerATMenu, &QMenu::triggered, &FS::onHeaderATMenuTriggered),
        WIRE("", fs.headerCTMenu, &QMenu::triggered, &FS::onHeaderCTMenuTriggered),
        WIRE("", fs.headerTransactionATMenu, &QMenu::triggered,
             &FS::onHeaderTransactionATMenuTriggered),
        WIRE("", fs.headerMnemosATMenu, &QMenu::triggered, &FS::onHeaderMnemosATMenuTriggered),
        WIRE("", fs.varHexTabMenu, &QMenu::triggered, &FS::onVarHexTabMenuTriggered),
        WIRE("", fs.msgHexTabMenu, &QMenu::triggered, &FS::onMsgHexTabMenuTriggered),
        WIRE("", fs.networkProjectDesignMenu, &QMenu::triggered,
             &FS::onNetworkProjectDesignMenuTriggered),
        BUTTON(designTreePage, &QWidget::customContextMenuRequested, &FS::onCustomContextNetworkProjectPage),
        WIRE("", ui->mainATView->horizontalHeader(), &QWidget::customContextMenuRequested,
             &FS::onCustomContextHeaderATMenu),
        WIRE("", ui->transactionATView->header(), &QWidget::customContextMenuRequested,
             &FS::onCustomContextHeaderTransactionATMenu),
        WIRE("", ui->mnemosATView->header(), &QWidget::customContextMenuRequested,
             &FS::onCustomContextHeaderMnemosATMenu),
        WIRE("", ui->mainCTView->header(), &QWidget::customContextMenuRequested, &FS::onCustomContextHeaderCTMenu),
        BUTTON(mainDTView, &QWidget::customContextMenuRequested, &FS::onCustomContextDTMenu),
        BUTTON(hexaVarTableWidget, &QWidget::customContextMenuRequested, &FS::onCustomContextVarHexTabMenu),
        BUTTON(hexaMsgTableWidget, &QWidget::customContextMenuRequested, &FS::onCustomContextMsgHexTabMenu),
        WIRE("", fs.dtContextMenu, &QMenu::triggered, &FS::onContextDTMenuTriggered),
        // Design tree, control tree, item editor and controller mnemonics.
        BUTTON(mainDTView, &QAbstractItemView::clicked, &FS::mainDTViewOneClickEdit),
        WIRE("", fs.mainDTModel, &MainDTModel::devicesBindingChanged, &FS::onDevicesBindingChanged),
        WIRE("", ui->mainDTView->selectionModel(), &QItemSelectionModel::currentChanged,
             &FS::onMainDTViewItemSelectionChanged),
        WIRE("", ui->mainCTView->selectionModel(), &QItemSelectionModel::currentChanged,
             &FS::onMainCTViewItemSelectionChanged),
        WIRE("", fs.mainDTModel, &MainDTModel::indexFocused, &FS::onIndexFocused),
        WIRE("", fs.mainDTModel, &MainDTModel::statusBarMessage, &FS::updateStatusBar),
        WIRE("", fs.settingsDTModel, &QStandardItemModel::itemChanged, &FS::onSettingsDTViewItemChanged),
        WIRE("", fs.mainDTModel, &QAbstractItemModel::dataChanged, &FS::onMainDTViewDataChanged),
        WIRE("", fs.mainCTModel, &QAbstractItemModel::dataChanged, &FS::onMainCTModelDataChanged),
        WIRE("", fs.varMnemoCTModel, &QStandardItemModel::itemChanged, &FS::onMnemoCTViewItemChanged),
        WIRE("", fs.msgMnemoCTModel, &QStandardItemModel::itemChanged, &FS::onMnemoCTViewItemChanged),
        // Page buttons, progress signals, left tool bar and options page.
        CLICKED(buildButton, &FS::onBuildButtonClicked),
        CLICKED(openBackupButton, &FS::onOpenBackupButtonClicked),
        CLICKED(prawFileTargetButton, &FS::onPrawFileTargetButtonClicked),
        CLICKED(prawToVtrcGenerateButton, &FS::onPrawToVtrcGenerateButtonClicked),
        CLICKED(prawToVtrcCancelButton, &FS::onPrawToVtrcCancelButtonClicked),
        WIRE("", fs.tovrenFile, &TovrenFile::generateProgress, &FS::onDesignProgressBar),
        WIRE("", fs.mainDTModel, &MainDTModel::generateProgress, &FS::onDesignProgressBar),
        WIRE("", fs.mainATModel, &MainATModel::generateProgress, &FS::onAnalysisProgressBar),
        WIRE("", &fs, &FS::generateDesignProgress, &FS::onDesignProgressBar),
        WIRE("", &fs, &FS::generateAnalysisProgress, &FS::onAnalysisProgressBar),
        CLICKED(coDecoNetworkButton, &FS::onCoDecoNetworkButtonClicked),
        CLICKED(startStopCapturingButton, &FS::onStartStopCapturingButtonClicked),
        CLICKED(mnemosGraphsExportButton, &FS::onMnemosGraphsExportButtonClicked),
        WIRE("designToolButton", fs.designToolButton, &QAbstractButton::toggled, &FS::onLeftToolButtonToggled),
        WIRE("analysisToolButton", fs.analysisToolButton, &QAbstractButton::toggled, &FS::onLeftToolButtonToggled),
        WIRE("optionsToolButton", fs.optionsToolButton, &QAbstractButton::toggled, &FS::onLeftToolButtonToggled),
        TOGGLED(optionGeneralButton, &FS::onGeneralButtonToggled),
        TOGGLED(optionDesignButton, &FS::onDesignButtonToggled),
        TOGGLED(optionControlButton, &FS::onControlButtonToggled),
        TOGGLED(optionAnalysisButton, &FS::onAnalysisButtonToggled),
        TOGGLED(optionAboutButton, &FS::onAboutButtonToggled),
        TOGGLED(optionContactUsButton, &FS::onContactUsButtonToggled),
        TOGGLED(analysisMacroMicroButton, &FS::onAnalyzeButtonsToggled),
        TOGGLED(analysisStatisticsButton, &FS::onAnalyzeButtonsToggled),
        TOGGLED(analysisVisualFipTraceButton, &FS::onAnalyzeButtonsToggled),
        TOGGLED(analysisStationsPresenceButton, &FS::onAnalyzeButtonsToggled),
        TOGGLED(analysisMnemonicsButton, &FS::onAnalyzeButtonsToggled),
        TOGGLED(analysisParametersButton, &FS::onAnalyzeButtonsToggled),
        TOGGLED(networkWizardButton, &FS::onNetworkButtonsToggled),
        TOGGLED(networkProjectButton, &FS::onNetworkButtonsToggled),
        TOGGLED(networkDevicesBindingButton, &FS::onNetworkButtonsToggled),
        TOGGLED(networkParametersButton, &FS::onNetworkButtonsToggled),
        TOGGLED(vtrcStatisticalButton, &FS::onDepthAnalysisButtonsToggled),
        TOGGLED(vtrcRawFramesAllButton, &FS::onDepthAnalysisButtonsToggled),
        TOGGLED(vtrcRawFramesOnChangeButton, &FS::onDepthAnalysisButtonsToggled),
        TOGGLED(vtrcMnemonicsButton, &FS::onDepthAnalysisButtonsToggled),
        BUTTON(depthAnalysisSlider, &QSlider::valueChanged, &FS::onDepthAnalysisSliderValueChanged),
        // Parameter pages.
        CLICKED(savePathButton, &FS::onSavePathButtonClicked),
        BUTTON(savePath, &QLineEdit::textChanged, &FS::onSavePathTextChanged),
        CLICKED(fileReceptionDirButton, &FS::onFileReceptionDirButtonClicked),
        CLICKED(backupRepositoryButton, &FS::onBackupRepositoryButtonClicked),
        BUTTON(ovIPAddress, &QLineEdit::editingFinished, &FS::onIpAddressEditingFinished),
        TOGGLED(localLocation, &FS::onLocalLocationButtonToggled),
        TOGGLED(tcpRemote, &FS::onTcpRemoteButtonToggled),
        TOGGLED(fixedIdPadding, &FS::onFixedIdPaddingButtonToggled),
        TOGGLED(backupYes, &FS::onBackupYesButtonToggled),
        TOGGLED(backupSizeLimit, &FS::onBackupSizeLimitButtonToggled),
        TOGGLED(macroDetectYes, &FS::onMacroDetectYesButtonToggled),
        CLICKED(idDatColor, &FS::onButtonColorClicked),
        CLICKED(idMsgColor, &FS::onButtonColorClicked),
        CLICKED(idRq1Color, &FS::onButtonColorClicked),
        CLICKED(idRq2Color, &FS::onButtonColorClicked),
        CLICKED(rpDatColor, &FS::onButtonColorClicked),
        CLICKED(rpDatMsgColor, &FS::onButtonColorClicked),
        CLICKED(rpDatRq1Color, &FS::onButtonColorClicked),
        CLICKED(rpDatRq2Color, &FS::onButtonColorClicked),
        CLICKED(rpDatRq1MsgColor, &FS::onButtonColorClicked),
        CLICKED(rpDatRq2MsgColor, &FS::onButtonColorClicked),
        CLICKED(rpRq1Color, &FS::onButtonColorClicked),
        CLICKED(rpRq2Color, &FS::onButtonColorClicked),
        CLICKED(rpMsgNoAckColor, &FS::onButtonColorClicked),
        CLICKED(rpMsgAckColor, &FS::onButtonColorClicked),
        CLICKED(rpAckColor, &FS::onButtonColorClicked),
        CLICKED(rpFinColor, &FS::onButtonColorClicked),
        // Capture refresh timers and item controller panels.
        WIRE("", fs.statisticsTimer, &QTimer::timeout, &FS::onUpdateAnalysisStatisticCounters),
        WIRE("", fs.networkRatioTimer, &QTimer::timeout, &FS::onUpdateNetworkRatio),
        BUTTON(msgBytesToSend, qOverload<int>(&QComboBox::currentIndexChanged), &FS::onMsgBytesToSendChanged),
        CLICKED(sendVarDataButton, &FS::onSendDataButtonClicked),
        CLICKED(resetVarDataButton, &FS::onResetDataButtonClicked),
        CLICKED(sendMsgDataButton, &FS::onSendDataButtonClicked),
        CLICKED(purgeMsgButton, &FS::onPurgeMsgButtonClicked),
        CLICKED(eraseMsgButton, &FS::onEraseMsgButtonClicked),
        CLICKED(resetMsgDataButton, &FS::onResetDataButtonClicked),
        BUTTON(rgbColor, qOverload<int>(&QComboBox::currentIndexChanged), &FS::onRgbColorChanged),
        CLICKED(baStartButton, &FS::onBaCmdClicked),
        CLICKED(baContinueButton, &FS::onBaCmdClicked),
        CLICKED(baToggleButton, &FS::onBaCmdClicked),
        CLICKED(baStopButton, &FS::onBaCmdClicked),
        CLICKED(overviewBaStartButton, &FS::onOverviewBaCmdClicked),
        CLICKED(overviewBaStopButton, &FS::onOverviewBaCmdClicked),
        WIRE("actionStartBa", fs.actionStartBa, &QAction::triggered, &FS::onOverviewBaCmdClicked),
        WIRE("actionStopBa", fs.actionStopBa, &QAction::triggered, &FS::onOverviewBaCmdClicked),
        CLICKED(sendMediumCmdButton, &FS::onSendMediumCmdClicked),
        CLICKED(sendAperListButton, &FS::onSendAperListButtonClicked),
        CLICKED(purgeAperListButton, &FS::onPurgeAperListButtonClicked),
        CLICKED(previousMsgReceivedButton, &FS::onPreviousMsgReceivedButton),
        CLICKED(nextMsgReceivedButton, &FS::onNextMsgReceivedButton),
        // Options page, capture tools, charts and overview panel.
        CLICKED(restoreButton, &FS::onRestoreButtonClicked),
        CLICKED(oscilloPlugSetButton, &FS::onHardTrigClicked),
        CLICKED(oscilloPlugGetButton, &FS::onHardTrigClicked),
        BUTTON(oscilloCtrl, qOverload<const QString&>(&QComboBox::currentIndexChanged), &FS::onOscilloCtrlChanged),
        BUTTON(webView, &QWebView::loadFinished, &FS::onWebViewLoadFinished),
        WIRE("", fs.transactionATModel, &TransactionATModel::newCategoryCreated, &FS::onNewCategoryCreated),
        WIRE("", fs.transactionATModel, &TransactionATModel::firstCategoryChildCreated,
             &FS::onFirstCategoryChildCreated),
        CLICKED(fileEmissionPathButton, &FS::onFileEmissionPathButtonClicked),
        CLICKED(fileSendButton, &FS::onFileSendButtonClicked),
        BUTTON(mnemosGraphsALWidget, &QListWidget::itemChanged, &FS::onRefreshMnemoGraphs),
        WIRE("", ui->mnemosGraphsALWidget->model(), &QAbstractItemModel::rowsMoved, &FS::onRefreshMnemoGraphs),
        BUTTON(overviewNetworkFrameType, &QComboBox::currentTextChanged, &FS::onOverviewNetworkChanged),
        BUTTON(overviewNetworkSpeed, &QComboBox::currentTextChanged, &FS::onOverviewNetworkChanged),
        BUTTON(overviewNetworkSilenceTime, &QComboBox::currentTextChanged, &FS::onOverviewNetworkChanged),
        BUTTON(overviewNetworkTurnAroundTime, &QComboBox::currentTextChanged, &FS::onOverviewNetworkChanged),
        BUTTON(overviewStation, &QComboBox::currentTextChanged, &FS::onOverviewStationChanged),
        WIRE("stationsTBComboBox", fs.stationsTBComboBox, &QComboBox::currentTextChanged,
             &FS::onOverviewStationChanged),
    };
}
// Restores the warning state, so deprecated calls elsewhere in the file still warn.
QT_WARNING_POP

// Slots with a default argument, connected through their argument-less
// signature: (sender, signal signature, slot signature).
struct SignatureWire {
    // Object name of the sender, looked up with findChild on the window, so it must be unique
    // among the window's children.
    const char* sender;
    // Text from SIGNAL(), already in the form receivers() and the string overload of disconnect
    // take.
    const char* signal;
    // Text from SLOT(), naming the slot without its defaulted argument.
    const char* slot;
};

// Four string-form rows; each is checked for exactly one connection, like the rows of the main
// table.
const SignatureWire kSignatureWires[] = {
    {"actionSave", SIGNAL(triggered()), SLOT(onSaveButtonClicked())},
    {"actionSaveAs", SIGNAL(triggered()), SLOT(onSaveAsButtonClicked())},
    {"actionCloseProject", SIGNAL(triggered()), SLOT(onActionCloseProject())},
    {"saveAsButton", SIGNAL(clicked()), SLOT(onSaveAsButtonClicked())},
};

} // namespace

// Each test function builds its own TestWindow, so no disconnect done by one test leaves the next
// test with a window missing connections.
class TestFSWiring : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function, so testStore() is emptied anew for each one.
    void init() { testStore().clear(); }
    void everyRowOfTheTableIsConnected();
    void anotherOverloadOrSlotIsNotConnected();
    void slotsWithADefaultArgumentAreConnectedWithoutIt();
    // Checks the thread and timing of the model's change notice, not a table row.
    void liveWriteFromARunnerReachesTheWindowAfterTheCurrentEvent();
};

// Each row exactly once: its disconnect succeeds and takes one connection
// away from the sender's signal, not two (a connection made twice would run
// its slot twice). A row listed twice finds nothing left the second time.
void TestFSWiring::everyRowOfTheTableIsConnected()
{
    // A fresh window, so the connections counted are the ones it has once it is constructed.
    TestWindow window;
    FS& fs = *window.fs;
    QStringList missing;
    // The table is built once; each row's lambdas are then run against this window.
    for (const Wire& wire : wiringTable()) {
        // The pointer is kept and reused for the counts, so it must stay the same object while the
        // row is checked.
        QObject* sender = wire.sender(fs);
        // A wrong name is recorded, but the row's connection is still checked, so both faults show
        // in one run.
        if (!wire.objectName.isEmpty() && sender->objectName() != wire.objectName)
            missing << wire.label + QStringLiteral(": sender named ") + sender->objectName();
        // Counted before the disconnect, over all receivers. Only the difference matters, so other
        // objects listening to the same signal do not change the result.
        const int before = ConnectionCount::of(sender, wire.signalSignature());
        // No matching connection; the count is not compared in this case.
        if (!wire.disconnect(fs))
            missing << wire.label + QStringLiteral(": not connected");
        else if (before - ConnectionCount::of(sender, wire.signalSignature()) != 1)
            missing << wire.label + QStringLiteral(": connected %1 times").arg(before - ConnectionCount::of(sender, wire.signalSignature()));
    }
    // All faults are gathered first and reported in one failure, one per line, instead of stopping
    // at the first row.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
}

// The string form of disconnect matches only the argument-less signatures listed here. It succeeds
// only when the window holds a connection to that slot signature.
void TestFSWiring::slotsWithADefaultArgumentAreConnectedWithoutIt()
{
    TestWindow window;
    FS& fs = *window.fs;
    for (const SignatureWire& wire : kSignatureWires) {
        // Searches every descendant of the window by object name; a null result fails with the
        // name as its message.
        QObject* sender = fs.findChild<QObject*>(QLatin1String(wire.sender));
        QVERIFY2(sender, wire.sender);
        // Counted with the same SIGNAL() text used by the disconnect, so both numbers refer to one
        // signal.
        const int before = ConnectionCount::of(sender, wire.signal);
        // Failure here means the slot is not connected under its argument-less signature.
        QVERIFY2(QObject::disconnect(sender, wire.signal, &fs, wire.slot), wire.sender);
        // One connection exactly; a difference of 2 would mean the same connection was made twice.
        QCOMPARE(before - ConnectionCount::of(sender, wire.signal), 1);
    }
}

// The check above can fail: a connection that is not in the table is not
// found by it.
void TestFSWiring::anotherOverloadOrSlotIsNotConnected()
{
    // Each pair sits next to a row of the table, but with the other overload, the neighbouring
    // sender or a different slot; disconnect returns false when no such connection exists.
    TestWindow window;
    FS& fs = *window.fs;
    // The table wires oscilloCtrl through its QString overload to onOscilloCtrlChanged; the int
    // overload must not lead to the rgbColor slot.
    QVERIFY(!QObject::disconnect(fs.ui->oscilloCtrl, qOverload<int>(&QComboBox::currentIndexChanged), &fs,
                                 &FS::onRgbColorChanged));
    // localLocation carries the table's connection; its neighbour serverLocation must not toggle
    // the same slot.
    QVERIFY(!QObject::disconnect(fs.ui->serverLocation, &QAbstractButton::toggled, &fs,
                                 &FS::onLocalLocationButtonToggled));
    // Only backupYes is wired to this slot in the table; backupNo must not also reach it.
    QVERIFY(!QObject::disconnect(fs.ui->backupNo, &QAbstractButton::toggled, &fs, &FS::onBackupYesButtonToggled));
    // The Edit-menu slot is wired to actionUndo and actionRedo; actionCut must not trigger it as
    // well.
    QVERIFY(!QObject::disconnect(fs.ui->actionCut, &QAction::triggered, &fs, &FS::onEditMenuButtonTriggered));
}

// Shows that a write made on another thread is announced on the window's thread, and only after
// the event that started the write has returned.
void TestFSWiring::liveWriteFromARunnerReachesTheWindowAfterTheCurrentEvent()
{
    TestWindow window;
    FS& fs = *window.fs;
    MainDTModel& model = *fs.mainDTModel;
    // Builds one network row, then a segment under it, then a station under that, giving a station
    // row to write to.
    model.insertNewRows(QModelIndex(), 0,
                        {{{0, QStringLiteral("Network")}, {1, QStringLiteral("Network")}, {2, int(MainDTModel::Network)},
                          {3, "WorldFIP"}, {4, "1 Mbits/s"}, {5, 0}, {6, 0}, {7, "Optimization 0"}, {10, "0x1e"},
                          {11, "0x2d"}}});
    const QModelIndex network = model.index(0, 0);
    model.insertNewRows(network, 0,
                        {{{0, QStringLiteral("Segment 1")}, {1, QStringLiteral("Segment")},
                          {2, int(MainDTModel::Segment)}, {12, 1}}});
    const QModelIndex segment = model.index(0, 0, network);
    model.insertNewRows(segment, 0,
                        {{{0, QStringLiteral("Station 1")}, {1, QStringLiteral("Station")},
                          {2, int(MainDTModel::Station)}, {13, 1}, {15, 0}, {107, "<Bind a device>"}}});
    // Persistent, so it still points at the station after later changes to the model; sibling()
    // then reaches column 68 of the same row.
    const QPersistentModelIndex station = model.index(0, 0, segment);
    QVERIFY(station.isValid());

    // Where and when the model's change is announced: the window's slots are
    // connected to it with the automatic type, so they run there and then.
    QThread* announcedIn = nullptr;
    // Counts only announcements for column 68, the one the runner writes.
    int announced = 0;
    // A direct connection runs the lambda in the emitting thread. That thread is where the
    // window's own automatic-type slots run.
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged, &fs,
        [&](const QModelIndex& index) {
            // Other columns' changes, such as those from inserting the rows, are not counted.
            if (index.column() == 68) {
                announcedIn = QThread::currentThread();
                ++announced;
            }
        },
        Qt::DirectConnection);
    // Stays -1 until the timer's lambda has finished, so a lambda that never ran fails the
    // comparison below.
    int announcedDuringTheEvent = -1;
    // With fs as context and a zero delay, the lambda runs as an event on fs's thread, once QTRY
    // below processes events.
    QTimer::singleShot(0, &fs, [&] {
        // The write happens on a thread of its own; the unique_ptr deletes that thread after the
        // wait.
        std::unique_ptr<QThread> runner(QThread::create(
            [&] { model.setData(station.sibling(station.row(), 68), QStringLiteral("runner")); }));
        runner->start();
        // Blocks the window's thread for as long as the write takes (up to 10 s), so nothing
        // queued for that thread can be delivered yet.
        runner->wait(10000);
        // Read after the runner has ended but still inside the event. It is 1 if the announcement
        // was made on the runner's thread during setData.
        announcedDuringTheEvent = announced;
    });
    // QTRY keeps processing events, which first runs the timer and then anything queued by the
    // write.
    QTRY_COMPARE_WITH_TIMEOUT(announced, 1, 10000);
    // 0 means the announcement came after the event, not during the runner's setData.
    QCOMPARE(announcedDuringTheEvent, 0);
    // Made on the thread fs lives on, not on the runner's thread, which has ended by now.
    QCOMPARE(announcedIn, fs.thread());
    // The runner's write itself is stored in the model.
    QCOMPARE(station.sibling(station.row(), 68).data().toString(), QStringLiteral("runner"));
}

// Builds the test and runs it with a folder of its own.
int main(int argc, char** argv)
{
    // Removed when main returns, together with whatever the tests wrote under it.
    QTemporaryDir home;
    // Hands the test class, the command line and the temporary folder to runWindowTest and returns
    // its result.
    return runWindowTest<TestFSWiring>(argc, argv, home);
}

#include "tst_fswiring.moc"
