/*
 * Describes a main window form as plain data: which named objects exist, their class and their
 * parent, plus layout values, panel row arrangements, page orders of stacked, tab and splitter
 * widgets, actions, menus, initial property texts and rich tool tips. Each public function builds
 * a fresh vector from file-local section helpers. It then passes that vector to the matching
 * analysisAndOptions function, so those entries always come after the ones built here. Nothing is
 * shared between calls, and the lists are joined only by object names, so renaming an object means
 * changing every list that uses the name. Parent links form a tree rooted at "FS".
 */
#include "mainformcontract.h"
#include "mainformcontractparts.h"

namespace MainFormContract {

// Appends one Object per name, each with the same class and container, in the order given. An
// empty list appends nothing, and duplicate names are not filtered, so a name passed twice gives
// two entries.
void add(QVector<Object> &out, const QString &className, const QString &container, const QStringList &names)
{
    for (const QString &name : names)
        out.push_back({name, className, container});
}

// Expands each key into a caption name and a value name, caption first. For example, prefix
// "station" with keys {"Name", "TSlot"} gives stationNameLabel, stationName, stationTSlotLabel,
// stationTSlot, while an empty key list gives an empty result.
QStringList pairs(const QString &prefix, const QStringList &keys)
{
    QStringList out;
    for (const QString &key : keys)
        out << prefix + key + QStringLiteral("Label") << prefix + key;
    return out;
}

namespace {

// Registers the top-level objects, all parented to "FS": the thirty actions, the central widget
// with its main stack and four pages, the menu bar with its menus, and the status bar.
void windowFrame(QVector<Object> &o)
{
    add(o, "QAction", "FS",
        {"actionNewProject", "actionOpenProject", "actionSave", "actionSaveAs", "actionCloseProject", "actionPrint",
         "actionQuit", "actionUndo", "actionRedo", "actionCut", "actionCopy", "actionPaste", "actionShowSideBar",
         "actionShowNetwrightPage", "actionShowOrvigilPage", "actionShowOptionsPage", "actionHelp",
         "actionContactUs", "actionAboutFerroscope", "actionShowStatusBar", "actionShowInfoBar",
         "actionNewWizardProject", "actionConnectToNetwork", "actionBuildStationsConf", "actionStartCapture",
         "actionStopCapture", "actionOpenCapture", "actionDisconnectFromNetwork", "actionAutoBindDevices",
         "actionUnbindAllDevices"});
    add(o, "QWidget", "FS", {"centralWidget"});
    add(o, "QGridLayout", "centralWidget", {"gridLayout_49"});
    add(o, "QStackedWidget", "centralWidget", {"mainStackedWidget"});
    // These four pages are listed in the same order as the mainStackedWidget entry in stacks().
    add(o, "QWidget", "mainStackedWidget", {"designPage", "controlPage", "analysisPage", "optionsPage"});
    add(o, "QMenuBar", "FS", {"menuBar"});
    // This registration order differs from menuBarOrder(), which lists menuNetwork and menuCapture
    // before menuHelp.
    add(o, "QMenu", "menuBar", {"menuFile", "menuEdit", "menuWindow", "menuHelp", "menuCapture", "menuNetwork"});
    add(o, "QMenu", "menuFile", {"menuOpenRecent"});
    add(o, "QStatusBar", "FS", {"statusBar"});
}

// Builds the design page: its button strip with status labels, and the network stack whose wizard
// and project pages each wrap a scroll area. The project scroll area's content widget holds
// designStackedWidget, whose pages come from later helpers.
void designFrame(QVector<Object> &o)
{
    add(o, "QGridLayout", "designPage", {"gridLayout_2", "gridLayout_74"});
    add(o, "QHBoxLayout", "designPage", {"horizontalLayout_216"});
    add(o, "QWidget", "designPage", {"networkSubButtonsWidget"});
    add(o, "QStackedWidget", "designPage", {"networkStackedWidget"});
    add(o, "QProgressBar", "designPage", {"designProgressBar"});

    add(o, "QVBoxLayout", "networkSubButtonsWidget", {"verticalLayout_46"});
    add(o, "QHBoxLayout", "networkSubButtonsWidget",
        {"horizontalLayout_228", "networkButton_Layout_2", "networkButton_Layout_3", "networkButton_Layout",
         "controlButtonLayout"});
    add(o, "QPushButton", "networkSubButtonsWidget",
        {"networkWizardButton", "networkProjectButton", "networkDevicesBindingButton", "networkParametersButton",
         "openProjectButton", "saveAsButton", "buildButton", "coDecoNetworkButton"});
    // These four labels get empty text in designPageTexts().
    add(o, "QLabel", "networkSubButtonsWidget", {"controlSpinnerLabel", "ch1Status", "ch2Status", "baStatusTb"});

    // Only the first two of networkStackedWidget's four pages are added here. The binding and
    // parameters pages come from pagesBesideTheDesignTree(), so they sit much later in the
    // objects() list, while stacks() lists all four together.
    add(o, "QWidget", "networkStackedWidget", {"networkWizardPage", "networkProjectPage"});
    add(o, "QGridLayout", "networkWizardPage", {"gridLayout_47"});
    add(o, "QScrollArea", "networkWizardPage", {"scrollAreaNetworkWizard"});
    add(o, "QWidget", "scrollAreaNetworkWizard", {"scrollAreaWNetworkWizard"});
    add(o, "QGridLayout", "scrollAreaWNetworkWizard", {"gridLayout_75"});
    add(o, "QGridLayout", "networkProjectPage", {"gridLayout_67"});
    add(o, "QScrollArea", "networkProjectPage", {"scrollAreaNetworkProject"});
    add(o, "QWidget", "scrollAreaNetworkProject", {"scrollAreaWNetworkProject"});
    add(o, "QGridLayout", "scrollAreaWNetworkProject", {"gridLayout_76"});
    add(o, "QStackedWidget", "scrollAreaWNetworkProject", {"designStackedWidget"});
}

// Adds the first page of designStackedWidget: a drop area holding the open and create prompts and
// the two frames beside them.
void dropPage(QVector<Object> &o)
{
    add(o, "QWidget", "designStackedWidget", {"newProjectPage"});
    add(o, "QGridLayout", "newProjectPage", {"gridLayout_70"});
    add(o, "DesignDropAreaWidget", "newProjectPage", {"dropAreaWidget"});
    add(o, "QVBoxLayout", "dropAreaWidget", {"verticalLayout_77"});
    add(o, "QHBoxLayout", "dropAreaWidget", {"horizontalLayout_329"});
    add(o, "QWidget", "dropAreaWidget", {"projectDidacticWidget"});
    add(o, "QVBoxLayout", "projectDidacticWidget", {"verticalLayout_78"});
    add(o, "QLabel", "projectDidacticWidget",
        {"openProjectDidacLabel", "openProjectDidacDetails", "newProjectDidacLabel", "newProjectDidacDetails"});
    add(o, "QFrame", "projectDidacticWidget", {"line_2", "line"});
}

// Adds the design tree page, whose splitter holds three column widgets. Only the left column, with
// the item box and the overview panel, is filled here; the centre and right columns are filled in
// designTreeCentreAndRight().
void designTreeLeftColumn(QVector<Object> &o)
{
    add(o, "QWidget", "designStackedWidget", {"designTreePage"});
    add(o, "QGridLayout", "designTreePage", {"gridLayout_68"});
    add(o, "QSplitter", "designTreePage", {"designSplitter"});
    // The column order here matches the designSplitter entry in stacks().
    add(o, "QWidget", "designSplitter", {"verticalLayoutWidget_7", "verticalLayoutWidget_6", "verticalLayoutWidget_8"});

    add(o, "QVBoxLayout", "verticalLayoutWidget_7", {"verticalLayout_60"});
    add(o, "QWidget", "verticalLayoutWidget_7", {"itemBoxPanelWidget", "overviewPanelWidget"});
    add(o, "QVBoxLayout", "itemBoxPanelWidget", {"verticalLayout_7"});
    add(o, "QHBoxLayout", "itemBoxPanelWidget", {"horizontalLayout_222"});
    add(o, "QLabel", "itemBoxPanelWidget", {"itemsDLLabel"});
    add(o, "QListView", "itemBoxPanelWidget", {"itemsDLView"});
    add(o, "QVBoxLayout", "overviewPanelWidget", {"verticalLayout_53"});
    add(o, "QWidget", "overviewPanelWidget", {"networkOverviewHWidget", "networkOverviewVWidget"});
    add(o, "QHBoxLayout", "networkOverviewHWidget", {"horizontalLayout_215"});
    add(o, "QLabel", "networkOverviewHWidget", {"networkOverviewPanelLabel"});
    add(o, "QVBoxLayout", "networkOverviewVWidget", {"verticalLayout_47"});
    // Two overview sections, network and station, each with a title widget and its own rows.
    add(o, "QWidget", "networkOverviewVWidget", {"overviewFipNetworkWidget", "overviewFipStationWidget"});

    // Registered as a QVBoxLayout. layouts() has an entry under this same name.
    add(o, "QVBoxLayout", "overviewFipNetworkWidget", {"overviewFipNetworkWidget_2"});
    add(o, "QWidget", "overviewFipNetworkWidget", {"overviewFipNetworkTitleWidget", "overviewFipNetworkCoreWidget"});
    add(o, "QHBoxLayout", "overviewFipNetworkTitleWidget", {"horizontalLayout_343"});
    add(o, "QLabel", "overviewFipNetworkTitleWidget", {"overviewFipNetworkLabel"});
    add(o, "QVBoxLayout", "overviewFipNetworkCoreWidget", {"verticalLayout_68"});
    // Four rows, one for each label and combo box pair below, and each with its own layouts()
    // entry.
    add(o, "QHBoxLayout", "overviewFipNetworkCoreWidget",
        {"horizontalLayout_331", "horizontalLayout_330", "horizontalLayout_332", "horizontalLayout_333"});
    add(o, "QLabel", "overviewFipNetworkCoreWidget",
        {"overviewNetworkFrameTypeLabel", "overviewNetworkSpeedLabel", "overviewNetworkSilenceTimeLabel",
         "overviewNetworkTurnAroundTimeLabel"});
    // The four combo boxes follow the order of the four labels above: frame type, speed, silence
    // time, turn-around time.
    add(o, "QComboBox", "overviewFipNetworkCoreWidget",
        {"overviewNetworkFrameType", "overviewNetworkSpeed", "overviewNetworkSilenceTime",
         "overviewNetworkTurnAroundTime"});
    add(o, "QHBoxLayout", "overviewFipNetworkWidget", {"horizontalLayout_174"});
    // The state row is a caption, an icon label and a text label. designPageTexts() gives the icon
    // an empty text and the text label its initial wording.
    add(o, "QLabel", "overviewFipNetworkWidget",
        {"overviewNetworkStateLabel", "overviewNetworkStatusIcon", "overviewNetworkStatusText"});
    add(o, "QPushButton", "overviewFipNetworkWidget", {"overviewNetworkConnect", "overviewNetworkDisconnect"});

    add(o, "QVBoxLayout", "overviewFipStationWidget", {"verticalLayout_67"});
    add(o, "QWidget", "overviewFipStationWidget", {"overviewFipStationTitleWidget"});
    add(o, "QHBoxLayout", "overviewFipStationTitleWidget", {"horizontalLayout_346"});
    add(o, "QLabel", "overviewFipStationTitleWidget", {"overviewFipStationLabel"});
    add(o, "QHBoxLayout", "overviewFipStationWidget",
        {"horizontalLayout_221", "horizontalLayout_340", "horizontalLayout_338", "horizontalLayout_341",
         "horizontalLayout_339", "horizontalLayout_225", "horizontalLayout_229"});
    add(o, "QComboBox", "overviewFipStationWidget", {"overviewStation"});
    // Most station values come as caption and value pairs, while each status line is a caption, an
    // icon label and a text label. Their initial texts are set in designPageTexts().
    add(o, "QLabel", "overviewFipStationWidget",
        {"overviewDeviceTypeLabel", "overviewDeviceType", "overviewProductNumberLabel", "overviewProductNumber",
         "overviewTemperatureLabel", "overviewTemperature", "overviewChannel1StatusLabel",
         "overviewChannel1StatusIcon", "overviewChannel1StatusText", "overviewChannel2StatusLabel",
         "overviewChannel2StatusIcon", "overviewChannel2StatusText", "overviewBusArbiterLabel",
         "overviewBusArbiterStatusIcon", "overviewBusArbiterStatusText"});
    add(o, "QPushButton", "overviewFipStationWidget", {"overviewBaStartButton", "overviewBaStopButton"});
}

// Fills the centre splitter column with a two-page stack of tree views, and the right column with
// a two-page stack holding the item editor and the item controller. The controller's
// controlStackedWidget is filled by the four helpers that follow.
void designTreeCentreAndRight(QVector<Object> &o)
{
    add(o, "QVBoxLayout", "verticalLayoutWidget_6", {"verticalLayout_59"});
    add(o, "QStackedWidget", "verticalLayoutWidget_6", {"projectCentralStackedWidget"});
    // page and page_2 are the pages of projectCentralStackedWidget in stacks(); page_3 and page_4
    // below belong to projectRightStackedWidget.
    add(o, "QWidget", "projectCentralStackedWidget", {"page", "page_2"});
    add(o, "QGridLayout", "page", {"gridLayout_50"});
    add(o, "QVBoxLayout", "page", {"verticalLayout_55"});
    add(o, "QHBoxLayout", "page", {"horizontalLayout_223"});
    add(o, "QLabel", "page", {"mainDTLabel"});
    add(o, "QTreeView", "page", {"mainDTView"});
    add(o, "QGridLayout", "page_2", {"gridLayout_51"});
    add(o, "QVBoxLayout", "page_2", {"verticalLayout_63"});
    add(o, "QHBoxLayout", "page_2", {"horizontalLayout_328"});
    add(o, "QLabel", "page_2", {"mainCTLabel"});
    add(o, "QTreeView", "page_2", {"mainCTView"});

    add(o, "QVBoxLayout", "verticalLayoutWidget_8", {"verticalLayout_61"});
    add(o, "QStackedWidget", "verticalLayoutWidget_8", {"projectRightStackedWidget"});
    add(o, "QWidget", "projectRightStackedWidget", {"page_3", "page_4"});
    add(o, "QGridLayout", "page_3", {"gridLayout_52"});
    add(o, "QWidget", "page_3", {"itemEditorPanelWidget"});
    add(o, "QVBoxLayout", "itemEditorPanelWidget", {"verticalLayout_64"});
    add(o, "QHBoxLayout", "itemEditorPanelWidget", {"horizontalLayout_226"});
    add(o, "QLabel", "itemEditorPanelWidget", {"settingsDTLabel"});
    add(o, "QTreeView", "itemEditorPanelWidget", {"settingsDTView"});
    add(o, "QGridLayout", "page_4", {"gridLayout_46"});
    add(o, "QWidget", "page_4", {"itemControllerPanelWidget"});
    add(o, "QVBoxLayout", "itemControllerPanelWidget", {"verticalLayout_65"});
    add(o, "QHBoxLayout", "itemControllerPanelWidget", {"horizontalLayout_227"});
    add(o, "QLabel", "itemControllerPanelWidget", {"controlPanelLabel"});
    add(o, "QStackedWidget", "itemControllerPanelWidget", {"controlStackedWidget"});
}

// Adds the first two controller pages: a page with a single no-information label, and the network
// page, whose labels sit in a scroll area's content widget.
void noInfoAndNetworkPanels(QVector<Object> &o)
{
    add(o, "QWidget", "controlStackedWidget", {"noInfoPage", "networkPage"});
    add(o, "QGridLayout", "noInfoPage", {"gridLayout_5"});
    add(o, "QHBoxLayout", "noInfoPage", {"horizontalLayout_37"});
    add(o, "QLabel", "noInfoPage", {"noInfoLabel"});
    add(o, "QGridLayout", "networkPage", {"gridLayout_9"});
    add(o, "QScrollArea", "networkPage", {"scrollArea_4"});
    add(o, "QWidget", "scrollArea_4", {"scrollAreaNetworkControl"});
    add(o, "QGridLayout", "scrollAreaNetworkControl", {"gridLayout_20"});
    add(o, "QVBoxLayout", "scrollAreaNetworkControl", {"verticalLayout_11"});
    add(o, "QHBoxLayout", "scrollAreaNetworkControl",
        {"horizontalLayout_38", "horizontalLayout_39", "horizontalLayout_40", "horizontalLayout_41",
         "horizontalLayout_42", "horizontalLayout_43", "horizontalLayout_44", "horizontalLayout_64",
         "horizontalLayout_65", "horizontalLayout_66"});
    // Two heading labels are followed by the pairs() expansion, where Name yields networkNameLabel
    // and then networkName. The list therefore runs heading, heading, then a caption and a value
    // for each of the eight keys, the same order networkPanel() uses for its rows.
    add(o, "QLabel", "scrollAreaNetworkControl",
        QStringList{"networkLabel", "networkInfoLabel"}
            + pairs("network", {"Name", "FrameType", "Speed", "SilenceTime", "TurnAroundTime", "Optimization",
                                "MaxStationAddress", "MaxPriorityLevel"}));
}

// Shares its name with the Panel-returning stationPanel() further down. Both sit in this file's
// unnamed namespace and differ only by parameter, so objects() calls this one and panels() calls
// the other.
void stationPanel(QVector<Object> &o)
{
    add(o, "QWidget", "controlStackedWidget", {"stationPage"});
    add(o, "QScrollArea", "stationPage", {"scrollArea_3"});
    add(o, "QWidget", "scrollArea_3", {"scrollAreaStationControl"});
    // Label order follows the rows of the station Panel: headings, station pairs, the device
    // heading, device pairs, then the medium, error counter and bus arbiter labels.
    add(o, "QLabel", "scrollAreaStationControl",
        QStringList{"stationLabel", "stationInfoLabel"} + pairs("station", {"Name", "Address", "TSlot"})
            + QStringList{"deviceInfoLabel"}
            + pairs("device", {"Target", "Type", "Index", "ProductNumber", "Version", "Speed", "Impedance"})
            + QStringList{"rgbColorLabel", "mediumInfoLabel", "channelActiveLabel", "channelTxErrorLabel",
                          "channelWatchdogErrorLabel", "channel1StatusLabel", "channel1ActiveIcon",
                          "channel1TxErrorIcon", "channel1WatchdogErrorIcon", "channel2StatusLabel",
                          "channel2ActiveIcon", "channel2TxErrorIcon", "channel2WatchdogErrorIcon",
                          "errorChannel1Label", "errorChannel1", "errorChannel1SlashLabel", "totalChannel1",
                          "errorChannel2Label", "errorChannel2", "errorChannel2SlashLabel", "totalChannel2",
                          "errorNoEchoLabel", "errorNoEcho", "errorTestpChannel1Label", "errorTestpChannel1",
                          "errorTestpChannel2Label", "errorTestpChannel2", "mediumControlsLabel", "busArbiterLabel",
                          "baStatusIcon", "baStatus"});
    add(o, "QComboBox", "scrollAreaStationControl", {"rgbColor", "mediumCmd"});
    add(o, "QPushButton", "scrollAreaStationControl",
        {"sendMediumCmdButton", "baStartButton", "baContinueButton", "baToggleButton", "baStopButton"});
}

// The hex grids are the pasting table widget of the design page's widgets.
const char *const kHexGridClass = "TableWidgetWithPaste";

// Adds the variable page and the aperiodic list page to controlStackedWidget, in the order
// stacks() lists them.
void variableAndAperiodicListPanels(QVector<Object> &o)
{
    add(o, "QWidget", "controlStackedWidget", {"variablePage", "aperiodicListPage"});
    add(o, "QScrollArea", "variablePage", {"scrollArea_2"});
    add(o, "QWidget", "scrollArea_2", {"scrollAreaVariableControl"});
    // The report labels are not part of the pairs() keys. variableReportLabel and variableReport
    // are listed at the end, after the control labels, matching where variablePanel() places them.
    add(o, "QLabel", "scrollAreaVariableControl",
        QStringList{"variableLabel", "varInfoLabel"}
            + pairs("variable", {"Direction", "Id", "Pdu", "Length", "Refreshment", "Promptness", "ApListEmission",
                                 "MsgEmission", "MsgReception"})
            + QStringList{"varControlsLabel", "refreshmentStatusLabel", "refreshmentStatusIcon",
                          "promptnessStatusLabel", "promptnessStatusIcon", "variableReportLabel", "variableReport"});
    add(o, "QTabWidget", "scrollAreaVariableControl", {"dataVarTabWidget"});
    add(o, "QPushButton", "scrollAreaVariableControl", {"sendVarDataButton", "resetVarDataButton"});
    // Each data tab widget has a raw tab holding a hex grid and a mnemonic tab holding a two-page
    // stack. That stack holds a no-mnemonic label on one page and the mnemonic view on the other.
    add(o, "QWidget", "dataVarTabWidget", {"varRawTab", "varMnemoTab"});
    add(o, kHexGridClass, "varRawTab", {"hexaVarTableWidget"});
    add(o, "QStackedWidget", "varMnemoTab", {"varMnemoStackedWidget"});
    add(o, "QWidget", "varMnemoStackedWidget", {"noVarMnemoPage", "varMnemoPage"});
    add(o, "QLabel", "noVarMnemoPage", {"noVarMnemoLabel"});
    add(o, "QLabel", "varMnemoPage", {"variableDataRenderingLabel"});
    add(o, "QComboBox", "varMnemoPage", {"variableDataRendering"});
    add(o, "QTreeView", "varMnemoPage", {"varMnemoCTView"});

    add(o, "QScrollArea", "aperiodicListPage", {"scrollArea_6"});
    add(o, "QWidget", "scrollArea_6", {"scrollAreaAperiodicListControl"});
    // pairs("aperiodicList", ...) yields aperiodicListNameLabel, aperiodicListName,
    // aperiodicListModeLabel, aperiodicListMode, the same names aperiodicListPanel() writes out by
    // hand.
    add(o, "QLabel", "scrollAreaAperiodicListControl",
        QStringList{"aperiodicListLabel", "aperListInfoLabel"} + pairs("aperiodicList", {"Name", "Mode"})
            + QStringList{"aperListControlsLabel"});
    add(o, "QListWidget", "scrollAreaAperiodicListControl", {"aperiodicListWidget"});
    add(o, "QPushButton", "scrollAreaAperiodicListControl", {"sendAperListButton", "purgeAperListButton"});
}

// Adds the message page and then the mnemonic page. The message page's msgStackedWidget holds a
// normal page, with counters, navigation buttons and a data tab widget, and a file transfer page.
void messageAndMnemonicPanels(QVector<Object> &o)
{
    add(o, "QWidget", "controlStackedWidget", {"messagePage", "mnemonicPage"});
    add(o, "QScrollArea", "messagePage", {"scrollArea_5"});
    add(o, "QWidget", "scrollArea_5", {"scrollAreaMessageControl"});
    add(o, "QLabel", "scrollAreaMessageControl",
        QStringList{"messageLabel", "msgInfoLabel"}
            + pairs("message", {"Name", "SrcAdd", "DestAdd", "ChannelEmission", "Ack", "FileTransfer"})
            + QStringList{"msgControlsLabel", "messageReportLabel", "messageReport"});
    add(o, "QStackedWidget", "scrollAreaMessageControl", {"msgStackedWidget"});
    add(o, "QWidget", "msgStackedWidget", {"normalMsgPage", "fileMsgPage"});
    // Caption and value labels alternate here too. captions("msg", ...) in
    // messageAndMnemonicTexts() sets the two number captions and leaves their value labels showing
    // their own names.
    add(o, "QLabel", "normalMsgPage",
        {"msgSentNumberLabel", "msgSentNumber", "msgBytesLabel", "msgBytesReceived", "msgReceivedNumberLabel",
         "msgReceivedNumber", "posMsgReceived"});
    add(o, "QComboBox", "normalMsgPage", {"msgBytesToSend"});
    add(o, "QPushButton", "normalMsgPage",
        {"resetMsgDataButton", "previousMsgReceivedButton", "nextMsgReceivedButton", "eraseMsgButton",
         "sendMsgDataButton", "purgeMsgButton"});
    add(o, "QTabWidget", "normalMsgPage", {"dataMsgTabWidget"});
    add(o, "QWidget", "dataMsgTabWidget", {"msgRawTab", "msgMnemoTab"});
    // The same hex grid class as the variable raw tab.
    add(o, kHexGridClass, "msgRawTab", {"hexaMsgTableWidget"});
    add(o, "QStackedWidget", "msgMnemoTab", {"msgMnemoStackedWidget"});
    add(o, "QWidget", "msgMnemoStackedWidget", {"noMsgMnemoPage", "msgMnemoPage"});
    add(o, "QLabel", "noMsgMnemoPage", {"noMsgMnemoLabel"});
    add(o, "QLabel", "msgMnemoPage", {"messageDataRenderingLabel"});
    add(o, "QComboBox", "msgMnemoPage", {"messageDataRendering"});
    add(o, "QTreeView", "msgMnemoPage", {"msgMnemoCTView"});
    add(o, "QProgressBar", "fileMsgPage", {"fileTransferProgressBar"});
    // These two labels get their texts from captions("fileTransfer", ...).
    add(o, "QLabel", "fileMsgPage", {"fileTransferStateLabel", "fileTransferState"});
    add(o, "QWidget", "fileMsgPage", {"fileEmissionWidget"});
    add(o, "QLineEdit", "fileEmissionWidget", {"fileEmissionPath"});
    add(o, "QPushButton", "fileEmissionWidget", {"fileEmissionPathButton", "fileSendButton"});

    add(o, "QScrollArea", "mnemonicPage", {"scrollArea_7"});
    add(o, "QWidget", "scrollArea_7", {"scrollAreaMnemonicControl"});
    // label_3 sits in the promptness status position. mnemonicPanel() pairs it with
    // mnemoPromptnessStatusLabel, and messageAndMnemonicTexts() gives it an empty text.
    add(o, "QLabel", "scrollAreaMnemonicControl",
        QStringList{"mnemonicLabel", "mnemoInfoLabel"}
            + pairs("mnemonic", {"Name", "Type", "Unit", "StartBit", "StopBit"})
            + QStringList{"mnemoControlsLabel", "mnemoRefreshmentStatusLabel", "mnemoRefreshmentStatusIcon",
                          "mnemoPromptnessStatusLabel", "label_3", "mnemonicReportLabel", "mnemonicReport"});
}

// Adds objects that belong to sections built earlier: the third designStackedWidget page, the
// control page splitter of the main stack, and the last two networkStackedWidget pages. Those
// pages hold the working directory, reception directory and device binding controls.
void pagesBesideTheDesignTree(QVector<Object> &o)
{
    add(o, "QWidget", "designStackedWidget", {"controlTreePage"});
    add(o, "QSplitter", "controlTreePage", {"controlSplitter"});
    // The column order matches the controlSplitter entry in stacks().
    add(o, "QWidget", "controlSplitter", {"verticalLayoutWidget_5", "verticalLayoutWidget_16", "verticalLayoutWidget_9"});
    // controlSplitter2 is parented to controlPage of the main stack, not to designStackedWidget.
    add(o, "QSplitter", "controlPage", {"controlSplitter2"});
    add(o, "QWidget", "controlSplitter2", {"verticalLayoutWidget_17", "verticalLayoutWidget_18"});

    // Completes networkStackedWidget; stacks() lists these two pages after networkWizardPage and
    // networkProjectPage from designFrame().
    add(o, "QWidget", "networkStackedWidget", {"networkDevicesBindingPage", "networkParametersPage"});
    add(o, "QScrollArea", "networkDevicesBindingPage", {"scrollAreaNetworkDevicesBinding"});
    add(o, "QWidget", "scrollAreaNetworkDevicesBinding", {"scrollAreaWNetworkDevicesBinding"});
    add(o, "QScrollArea", "networkParametersPage", {"scrollAreaNetworkParameters"});
    add(o, "QWidget", "scrollAreaNetworkParameters", {"scrollAreaWNetworkParameters"});
    add(o, "QWidget", "scrollAreaWNetworkParameters", {"savePathWidget", "devicesBindingWidget"});
    add(o, "QLabel", "savePathWidget", {"savePathLabel"});
    add(o, "QLineEdit", "savePathWidget", {"savePath"});
    add(o, "QToolButton", "savePathWidget", {"savePathButton"});
    // Registered as a QVBoxLayout. layouts() has an entry for it, as it does for
    // devicesBindingWidget2 below.
    add(o, "QVBoxLayout", "scrollAreaWNetworkParameters", {"fileReceptionDirWidget"});
    add(o, "QLabel", "scrollAreaWNetworkParameters", {"fileReceptionDirLabel"});
    add(o, "QLineEdit", "scrollAreaWNetworkParameters", {"fileReceptionDir"});
    add(o, "QToolButton", "scrollAreaWNetworkParameters", {"fileReceptionDirButton"});
    add(o, "QVBoxLayout", "devicesBindingWidget", {"devicesBindingWidget2"});
    add(o, "QLabel", "devicesBindingWidget", {"devicesBindingLabel"});
    add(o, "QPushButton", "devicesBindingWidget", {"devicesRefreshButton"});
    add(o, "QTableView", "devicesBindingWidget", {"devicesBindingView"});
}

} // namespace

// Builds the full object list in a fixed order: the window frame, the design page, the drop page,
// the design tree columns, the controller pages in their stack order, the objects added beside
// them, and finally the analysis and options objects. Each call starts from an empty vector, and
// entries are only appended, so list order is exactly the call order below.
QVector<Object> objects()
{
    QVector<Object> o;
    windowFrame(o);
    designFrame(o);
    dropPage(o);
    designTreeLeftColumn(o);
    designTreeCentreAndRight(o);
    noInfoAndNetworkPanels(o);
    stationPanel(o);
    variableAndAperiodicListPanels(o);
    messageAndMnemonicPanels(o);
    pagesBesideTheDesignTree(o);
    analysisAndOptionsObjects(o);
    return o;
}

// Each entry names a layout registered in objects() and gives five integers for it. The entries
// here are followed by the analysis and options layouts.
QVector<LayoutBox> layouts()
{
    // Entries follow the order of the sections in objects(): from the central widget's grid,
    // through the design, tree and controller pages, to the two parameters page layouts.
    QVector<LayoutBox> l = {
        {"gridLayout_49", 6, 0, 0, 0, 0},
        {"gridLayout_2", 6, 0, 0, 0, 0},
        {"gridLayout_74", 0, -1, 0, 0, -1},
        {"horizontalLayout_216", 6, 175, 7, 10, 15},
        {"verticalLayout_46", 0, 0, 0, 0, 10},
        {"horizontalLayout_228", 0, -1, 0, -1, 10},
        {"networkButton_Layout_2", 0, -1, -1, -1, 10},
        {"networkButton_Layout_3", 0, -1, -1, -1, 10},
        {"networkButton_Layout", 0, -1, -1, -1, 10},
        {"controlButtonLayout", 0, -1, 0, -1, 5},
        {"gridLayout_47", 6, 5, 5, 5, 5},
        {"gridLayout_75", 0, 0, 0, 0, 0},
        {"gridLayout_67", 6, 5, 5, 5, 5},
        {"gridLayout_76", 0, 0, 0, 0, 0},
        {"gridLayout_70", 6, 0, 0, 0, 0},
        {"verticalLayout_77", 6, -1, -1, -1, 1},
        {"horizontalLayout_329", 6, 0, 0, -1, 20},
        {"verticalLayout_78", 6, -1, -1, -1, 1},
        {"gridLayout_68", 6, 0, 0, 0, 0},
        {"verticalLayout_60", 5, 0, 0, 0, 0},
        {"verticalLayout_7", 6, 0, 0, 0, 0},
        {"horizontalLayout_222", 0, 10, 0, 0, -1},
        {"verticalLayout_53", 6, 0, 0, 0, 0},
        {"horizontalLayout_215", 0, 10, 0, 0, 0},
        {"verticalLayout_47", 6, 0, 0, 0, 0},
        {"overviewFipNetworkWidget_2", 6, 0, 0, 0, 20},
        {"horizontalLayout_343", 6, -1, 5, -1, 5},
        {"verticalLayout_68", 6, 0, 0, 0, 0},
        {"horizontalLayout_331", 6, 5, 10, 5, -1},
        {"horizontalLayout_330", 6, 5, 0, 5, -1},
        {"horizontalLayout_332", 6, 5, 0, 5, -1},
        {"horizontalLayout_333", 6, 5, 0, 5, 0},
        {"horizontalLayout_174", 6, 5, 0, 5, -1},
        {"verticalLayout_67", 6, 0, 0, 0, 0},
        {"horizontalLayout_346", 6, -1, 5, -1, 5},
        {"horizontalLayout_221", 6, 5, -1, 5, 0},
        {"horizontalLayout_340", 6, 5, 0, 5, 0},
        {"horizontalLayout_338", 6, 5, 0, 5, 0},
        {"horizontalLayout_341", 6, 5, 0, 5, 0},
        {"horizontalLayout_339", 6, 5, 0, 5, 0},
        {"horizontalLayout_225", 6, 5, -1, 5, 0},
        {"horizontalLayout_229", 6, 5, -1, 5, 0},
        {"verticalLayout_59", 6, 0, 0, 0, 0},
        {"gridLayout_50", 6, 0, 0, 0, 0},
        {"verticalLayout_55", 6, -1, 0, -1, -1},
        {"horizontalLayout_223", 0, 10, 0, 0, -1},
        {"gridLayout_51", 6, 0, 0, 0, 0},
        {"verticalLayout_63", 6, -1, 0, -1, -1},
        {"horizontalLayout_328", 0, 10, 0, 0, -1},
        {"verticalLayout_61", 6, 0, 0, 0, 0},
        {"gridLayout_52", 6, 0, 0, 0, 0},
        {"verticalLayout_64", 6, 0, 0, 0, 0},
        {"horizontalLayout_226", 0, 10, 0, 0, -1},
        {"gridLayout_46", 6, 0, 0, 0, 0},
        {"verticalLayout_65", 6, 0, 0, 0, 0},
        {"horizontalLayout_227", 0, 10, 0, 0, -1},
        {"gridLayout_5", 0, 0, 0, 0, 0},
        {"horizontalLayout_37", 6, -1, -1, -1, -1},
        {"gridLayout_9", 6, 11, 11, 11, 11},
        {"gridLayout_20", 6, 0, 0, 0, 0},
        {"fileReceptionDirWidget", 10, -1, 20, -1, -1},
        {"devicesBindingWidget2", 10, -1, 20, -1, -1},
    };
    analysisAndOptionsLayouts(l);
    return l;
}

namespace {

// Builds a row with a single item and false as its last field. Panels use it for headings, e.g.
// captionRow(-1, 30, "networkInfoLabel").
PanelRow captionRow(int left, int top, const QString &label)
{
    return {left, top, {label}, false};
}

// Builds a row with a caption and its value and true as its last field. Both names are taken as
// given, not derived from each other.
PanelRow pairRow(int left, int top, const QString &caption, const QString &value)
{
    return {left, top, {caption, value}, true};
}

// Rows of caption and value pairs, the captions named like the values plus "Label".
QVector<PanelRow> pairRows(int left, int top, const QString &prefix, const QStringList &keys)
{
    // Uses the same naming rule as pairs(), but each key becomes one PanelRow with the same two
    // leading integers. For example, prefix "aperiodicList" with keys {"Name", "Mode"} would give
    // the two rows that aperiodicListPanel() writes out by hand.
    QVector<PanelRow> out;
    for (const QString &key : keys)
        out.push_back(pairRow(left, top, prefix + key + QStringLiteral("Label"), prefix + key));
    return out;
}

// Lays out the network controller page: two headings, then one pair row per network property, in
// the order objects() registers the labels under scrollAreaNetworkControl.
Panel networkPanel()
{
    // The panel is keyed by the scroll area's content widget, not by the page.
    Panel p{"scrollAreaNetworkControl", 6, -1, -1, -1, -1,
            {captionRow(-1, 0, "networkLabel"), captionRow(-1, 30, "networkInfoLabel")}};
    p.rows += pairRows(40, 0, "network",
                       {"Name", "FrameType", "Speed", "SilenceTime", "TurnAroundTime", "Optimization",
                        "MaxStationAddress", "MaxPriorityLevel"});
    return p;
}

// Mixes pair rows with rows of several items: a header row of three channel captions, rows of icon
// labels for each channel, error counter rows of four labels, and button rows.
Panel stationPanel()
{
    Panel p{"scrollAreaStationControl", 3, 20, 10, -1, 0,
            {captionRow(-1, 0, "stationLabel"), captionRow(0, 30, "stationInfoLabel")}};
    p.rows += pairRows(40, 0, "station", {"Name", "Address", "TSlot"});
    // The device heading sits between the station and device pair groups, the same position it has
    // in the label list objects() registers.
    p.rows += captionRow(0, 20, "deviceInfoLabel");
    p.rows += pairRows(40, 0, "device", {"Target", "Type", "Index", "ProductNumber", "Version", "Speed", "Impedance"});
    // Besides object names, several rows hold entries written with a leading tilde, such as "~44"
    // between the channel icons and "~16" between buttons.
    p.rows += {
        pairRow(40, 0, "rgbColorLabel", "rgbColor"),
        captionRow(-1, 20, "mediumInfoLabel"),
        {122, 0, {"channelActiveLabel", "channelTxErrorLabel", "channelWatchdogErrorLabel"}, true},
        {40, 5, {"channel1StatusLabel", "channel1ActiveIcon", "~44", "channel1TxErrorIcon", "~44",
                 "channel1WatchdogErrorIcon"}, true},
        {40, 5, {"channel2StatusLabel", "channel2ActiveIcon", "~44", "channel2TxErrorIcon", "~44",
                 "channel2WatchdogErrorIcon"}, true},
        {40, 10, {"errorChannel1Label", "errorChannel1", "errorChannel1SlashLabel", "totalChannel1"}, true},
        {40, 0, {"errorChannel2Label", "errorChannel2", "errorChannel2SlashLabel", "totalChannel2"}, true},
        pairRow(40, 0, "errorNoEchoLabel", "errorNoEcho"),
        pairRow(40, 0, "errorTestpChannel1Label", "errorTestpChannel1"),
        pairRow(40, 0, "errorTestpChannel2Label", "errorTestpChannel2"),
        captionRow(-1, 20, "mediumControlsLabel"),
        {110, 0, {"mediumCmd", "~16", "sendMediumCmdButton"}, true},
        captionRow(-1, 20, "busArbiterLabel"),
        {110, 5, {"baStatusIcon", "baStatus"}, true},
        {119, 0, {"baStartButton", "~16", "baContinueButton", "~16", "baToggleButton", "~16", "baStopButton"}, true},
    };
    return p;
}

// Builds the variable panel: heading rows, nine variable pairs, then the controls section. There,
// each status and report row pairs a caption with an icon or value label, and one row holds the
// whole data tab widget.
Panel variablePanel()
{
    Panel p{"scrollAreaVariableControl", 6, 20, 10, -1, -1,
            {captionRow(-1, 0, "variableLabel"), captionRow(-1, 30, "varInfoLabel")}};
    p.rows += pairRows(40, 0, "variable",
                       {"Direction", "Id", "Pdu", "Length", "Refreshment", "Promptness", "ApListEmission",
                        "MsgEmission", "MsgReception"});
    p.rows += {
        captionRow(-1, 20, "varControlsLabel"),
        pairRow(40, 5, "refreshmentStatusLabel", "refreshmentStatusIcon"),
        pairRow(40, 5, "promptnessStatusLabel", "promptnessStatusIcon"),
        pairRow(40, 5, "variableReportLabel", "variableReport"),
        {-1, 10, {"dataVarTabWidget"}, true},
        {40, 0, {"sendVarDataButton", "~280", "resetVarDataButton"}, true},
    };
    return p;
}

// Built as one literal because it has only two pairs. Its first heading row uses -1 for both
// leading integers, as messagePanel() does, while the other panels use 0 for the second one.
Panel aperiodicListPanel()
{
    return {"scrollAreaAperiodicListControl", 6, 20, 10, -1, -1,
            {captionRow(-1, -1, "aperiodicListLabel"), captionRow(-1, 30, "aperListInfoLabel"),
             pairRow(40, 0, "aperiodicListNameLabel", "aperiodicListName"),
             pairRow(40, 0, "aperiodicListModeLabel", "aperiodicListMode"),
             captionRow(-1, 20, "aperListControlsLabel"), {-1, 10, {"aperiodicListWidget"}, true},
             {40, 0, {"sendAperListButton", "~285", "purgeAperListButton"}, true}}};
}

// Ends with msgStackedWidget in a row whose first integer is kWidgetRow and whose last field is
// false. The labels of the normal and file pages under that stack have no rows in this panel.
Panel messagePanel()
{
    Panel p{"scrollAreaMessageControl", 6, 20, 10, -1, -1,
            {captionRow(-1, -1, "messageLabel"), captionRow(-1, 30, "msgInfoLabel")}};
    p.rows += pairRows(40, 0, "message", {"Name", "SrcAdd", "DestAdd", "ChannelEmission", "Ack", "FileTransfer"});
    p.rows += {
        captionRow(-1, 20, "msgControlsLabel"),
        pairRow(40, 0, "messageReportLabel", "messageReport"),
        {kWidgetRow, 0, {"msgStackedWidget"}, false},
    };
    return p;
}

// Builds the mnemonic panel: two headings, five mnemonic pairs, then three status and report pair
// rows.
Panel mnemonicPanel()
{
    Panel p{"scrollAreaMnemonicControl", 6, 20, 10, -1, -1,
            {captionRow(-1, 0, "mnemonicLabel"), captionRow(-1, 30, "mnemoInfoLabel")}};
    p.rows += pairRows(40, 0, "mnemonic", {"Name", "Type", "Unit", "StartBit", "StopBit"});
    p.rows += {
        captionRow(-1, 20, "mnemoControlsLabel"),
        pairRow(40, 5, "mnemoRefreshmentStatusLabel", "mnemoRefreshmentStatusIcon"),
        pairRow(40, 5, "mnemoPromptnessStatusLabel", "label_3"),
        pairRow(40, 5, "mnemonicReportLabel", "mnemonicReport"),
    };
    return p;
}

} // namespace

// Returns six panels, one for each controller page after noInfoPage, in the order stacks() gives
// controlStackedWidget's pages; the no-information page has no panel. The stationPanel() called
// here is the overload without parameters.
QVector<Panel> panels()
{
    return {networkPanel(), stationPanel(), variablePanel(), aperiodicListPanel(), messagePanel(), mnemonicPanel()};
}

// Each entry names a stacked, tab or splitter widget, lists its children in order and gives an
// integer for it. That integer is 0 or 1 for the stacked and tab widgets and -1 for the three
// splitters.
QVector<Stack> stacks()
{
    // Child lists match the order in which objects() registers those children, even across
    // helpers. For example, designStackedWidget's three pages come from dropPage(),
    // designTreeLeftColumn() and pagesBesideTheDesignTree(), in that order.
    QVector<Stack> s = {
        {"mainStackedWidget", {"designPage", "controlPage", "analysisPage", "optionsPage"}, 0},
        {"networkStackedWidget",
         {"networkWizardPage", "networkProjectPage", "networkDevicesBindingPage", "networkParametersPage"}, 1},
        {"designStackedWidget", {"newProjectPage", "designTreePage", "controlTreePage"}, 1},
        {"projectCentralStackedWidget", {"page", "page_2"}, 0},
        {"projectRightStackedWidget", {"page_3", "page_4"}, 0},
        {"controlStackedWidget",
         {"noInfoPage", "networkPage", "stationPage", "variablePage", "aperiodicListPage", "messagePage",
          "mnemonicPage"},
         0},
        {"dataVarTabWidget", {"varRawTab", "varMnemoTab"}, 0},
        {"varMnemoStackedWidget", {"noVarMnemoPage", "varMnemoPage"}, 0},
        {"msgStackedWidget", {"normalMsgPage", "fileMsgPage"}, 0},
        {"dataMsgTabWidget", {"msgRawTab", "msgMnemoTab"}, 0},
        {"msgMnemoStackedWidget", {"noMsgMnemoPage", "msgMnemoPage"}, 0},
        {"designSplitter", {"verticalLayoutWidget_7", "verticalLayoutWidget_6", "verticalLayoutWidget_8"}, -1},
        {"controlSplitter", {"verticalLayoutWidget_5", "verticalLayoutWidget_16", "verticalLayoutWidget_9"}, -1},
        {"controlSplitter2", {"verticalLayoutWidget_17", "verticalLayoutWidget_18"}, -1},
    };
    // The analysis and options stacks are appended after these.
    analysisAndOptionsStacks(s);
    return s;
}

// Holds one entry for each QAction registered in windowFrame(), thirty in all and in the same
// order. The six checkable entries are the view toggles, none of which has an icon, and only
// actionNewWizardProject has false in the visible field.
QVector<Action> actions()
{
    // name, icon, checkable, checked, visible, text, tool tip, shortcut
    return {
        {"actionNewProject", "icon_new_project_48x48.png", false, false, true, "New Project", "New Project",
         "Ctrl+N"},
        {"actionOpenProject", "icon_open_project_48x48.png", false, false, true, "Open Project...",
         "Open Project...", "Ctrl+O"},
        {"actionSave", "icon_save_48x48.png", false, false, true, "Save", "Save", "Ctrl+S"},
        {"actionSaveAs", "icon_save_as_48x48.png", false, false, true, "Save As...", "Save As ...", "Ctrl+Shift+S"},
        {"actionCloseProject", "icon_close_48x48.png", false, false, true, "Close Project", "Close Project",
         "Ctrl+W"},
        {"actionPrint", "icon_print_48x48.png", false, false, true, "Print...", "Print...", "Ctrl+P"},
        {"actionQuit", "icon_quit_48x48.png", false, false, true, "Quit", "Quit Ferroscope", "Ctrl+Q"},
        {"actionUndo", "icon_undo_48x48.png", false, false, true, "Undo", "Undo", "Ctrl+Z"},
        {"actionRedo", "icon_redo_48x48.png", false, false, true, "Redo", "Redo", "Ctrl+Y"},
        {"actionCut", "icon_cut_48x48.png", false, false, true, "Cut", "Cut", "Ctrl+X"},
        {"actionCopy", "icon_copy_48x48.png", false, false, true, "Copy", "Copy", "Ctrl+C"},
        {"actionPaste", "icon_paste_48x48.png", false, false, true, "Paste", "Paste", "Ctrl+V"},
        {"actionShowSideBar", "", true, true, true, "Side Bar", "Show Side Bar", "Alt+L"},
        {"actionShowNetwrightPage", "", true, false, true, "Netwright", "Show Netwright Button", "Alt+1"},
        {"actionShowOrvigilPage", "", true, false, true, "Orvigil", "Show Orvigil Button", "Alt+2"},
        {"actionShowOptionsPage", "", true, false, true, "Options", "Show Options Button", "Alt+3"},
        {"actionHelp", "icon_help_48x48.png", false, false, true, "Help", "Help about Ferroscope", "F1"},
        {"actionContactUs", "icon_contact_us_48x48.png", false, false, true, "Contact us", "Contact us", ""},
        {"actionAboutFerroscope", "icon_info_48x48.png", false, false, true, "About Ferroscope", "", ""},
        {"actionShowStatusBar", "", true, true, true, "Status Bar", "Show Status Bar", "Alt+B"},
        {"actionShowInfoBar", "", true, true, true, "Info Bar", "Show Info Bar", "Alt+T"},
        {"actionNewWizardProject", "icon_wizard_48x48.png", false, false, false, "Project Wizard...",
         "Project Wizard...", "Ctrl+Shift+N"},
        {"actionConnectToNetwork", "icon_disconnected_96x96.png", false, false, true, "Connect",
         "Connect the FIP stations to the network", ""},
        {"actionBuildStationsConf", "icon_hammer_96x96.png", false, false, true, "Build Configurations",
         "Build Stations Configuration Files", ""},
        {"actionStartCapture", "icon_play_96x96.png", false, false, true, "Start Capture", "Start FIP Capture", ""},
        {"actionStopCapture", "icon_stop_96x96.png", false, false, true, "Stop Capture", "Stop FIP Capture", ""},
        {"actionOpenCapture", "icon_open_project_48x48.png", false, false, true, "Open Capture...",
         "Open Capture...", ""},
        {"actionDisconnectFromNetwork", "icon_connected_96x96.png", false, false, true, "Disconnect",
         "Disconnect the FIP stations from the network", ""},
        {"actionAutoBindDevices", "icon_auto_bind_on_96x96.png", false, false, true, "Auto-Bind Devices",
         "Auto-bind the Cadrilo devices available with the network model", ""},
        {"actionUnbindAllDevices", "icon_auto_bind_off_96x96.png", false, false, true, "Unbind All Devices",
         "Unbind all the Cadrilo devices linked with the network model", ""},
    };
}

// Gives the order of the top-level menus in the menu bar. It differs from the order windowFrame()
// registers them under menuBar, which puts menuHelp before menuCapture and menuNetwork.
QStringList menuBarOrder()
{
    return {"menuFile", "menuEdit", "menuWindow", "menuNetwork", "menuCapture", "menuHelp"};
}

// Each menu has a title and an ordered item list: action names, the submenu menuOpenRecent inside
// menuFile, and "|" entries between groups. All thirty actions appear exactly once across these
// menus. menuOpenRecent has no items here, and menuWindow has the title View.
QVector<Menu> menus()
{
    return {
        {"menuFile", "File",
         {"actionNewProject", "actionNewWizardProject", "actionOpenProject", "menuOpenRecent", "|", "actionSave",
          "actionSaveAs", "|", "actionCloseProject", "|", "actionPrint", "|", "actionQuit"}},
        {"menuOpenRecent", "Open Recent", {}},
        {"menuEdit", "Edit", {"actionUndo", "actionRedo", "|", "actionCut", "actionCopy", "actionPaste"}},
        {"menuWindow", "View",
         {"actionShowInfoBar", "actionShowSideBar", "actionShowStatusBar", "|", "actionShowNetwrightPage",
          "actionShowOrvigilPage", "actionShowOptionsPage"}},
        {"menuNetwork", "Network",
         {"actionBuildStationsConf", "|", "actionAutoBindDevices", "actionUnbindAllDevices", "|",
          "actionConnectToNetwork", "actionDisconnectFromNetwork"}},
        {"menuCapture", "Capture", {"actionStartCapture", "actionStopCapture", "|", "actionOpenCapture"}},
        {"menuHelp", "Help", {"actionHelp", "actionContactUs", "actionAboutFerroscope"}},
    };
}

namespace {

// Every plain text entry goes through here with the property fixed to "text". Entries for other
// properties, such as toolTip, are pushed directly with their property name.
void text(QVector<Text> &out, const QString &name, const QString &value)
{
    out.push_back({name, "text", value});
}

// A value label shows its own name until the main window writes a value.
void placeholders(QVector<Text> &out, const QStringList &names)
{
    for (const QString &name : names)
        text(out, name, name);
}

// Caption texts of caption and value pairs: the caption gets the text, the
// value label its own name.
void captions(QVector<Text> &out, const QString &prefix, const QVector<QPair<QString, QString>> &rows)
{
    // Pushes two entries per key and caption, the caption label first. For example, prefix
    // "station" with {"TSlot", "Time Slot :"} gives stationTSlotLabel the text "Time Slot :" and
    // stationTSlot the text "stationTSlot".
    for (const auto &row : rows) {
        text(out, prefix + row.first + "Label", row.second);
        text(out, prefix + row.first, prefix + row.first);
    }
}

// Gives each named object an explicit empty text entry, rather than leaving it out of the list.
void empties(QVector<Text> &out, const QStringList &names)
{
    for (const QString &name : names)
        text(out, name, "");
}

// Sets the window title and the texts of the design page button strip, the drop page prompts, the
// overview panel, the tree headings and the parameters page. The overview value labels start at
// "-" or "Offline" rather than at their own names.
void designPageTexts(QVector<Text> &t)
{
    // The only entry in this function that sets windowTitle; it targets "FS", the root container
    // used by objects().
    t.push_back({"FS", "windowTitle", "Quendrix Ferroscope"});
    text(t, "networkWizardButton", "Quick Wizard");
    text(t, "networkProjectButton", "Project");
    text(t, "networkDevicesBindingButton", "Devices Binding");
    text(t, "networkParametersButton", "Parameters");
    empties(t, {"controlSpinnerLabel", "ch1Status", "ch2Status", "baStatusTb"});
    text(t, "openProjectButton", "Open Project");
    text(t, "saveAsButton", "Save As ...");
    text(t, "buildButton", "Build XML Stations Files");
    text(t, "coDecoNetworkButton", "Connect to Network");
    text(t, "openProjectDidacLabel", "Open a project");
    text(t, "newProjectDidacLabel", "Create a new project");
    text(t, "itemsDLLabel", "Items Box");
    text(t, "networkOverviewPanelLabel", "Overview Panel");
    text(t, "overviewFipNetworkLabel", "FIP Network");
    text(t, "overviewNetworkFrameTypeLabel", "Frame Type");
    text(t, "overviewNetworkSpeedLabel", "Speed");
    text(t, "overviewNetworkSilenceTimeLabel", "Silence Time");
    text(t, "overviewNetworkTurnAroundTimeLabel", "Turn Around Time");
    text(t, "overviewNetworkStateLabel", "State");
    text(t, "overviewNetworkStatusText", "Disconnected");
    text(t, "overviewFipStationLabel", "FIP Station");
    text(t, "overviewDeviceTypeLabel", "Device Type");
    text(t, "overviewDeviceType", "-");
    text(t, "overviewProductNumberLabel", "Product Number");
    text(t, "overviewProductNumber", "-");
    text(t, "overviewTemperatureLabel", "Temperature");
    text(t, "overviewTemperature", "-");
    text(t, "overviewChannel1StatusLabel", "Channel 1");
    text(t, "overviewChannel1StatusText", "Offline");
    text(t, "overviewChannel2StatusLabel", "Channel 2");
    text(t, "overviewChannel2StatusText", "Offline");
    text(t, "overviewBusArbiterLabel", "Bus Arbiter");
    text(t, "overviewBusArbiterStatusText", "Offline");
    empties(t, {"overviewNetworkStatusIcon", "overviewNetworkConnect", "overviewNetworkDisconnect",
                "overviewChannel1StatusIcon", "overviewChannel2StatusIcon", "overviewBusArbiterStatusIcon",
                "overviewBaStartButton", "overviewBaStopButton"});
    // These extra properties follow the empty text entries of the same buttons, so one object name
    // can have several Text entries, one per property.
    t.push_back({"overviewBaStartButton", "toolTip", "Start the bus arbiter"});
    t.push_back({"overviewBaStartButton", "statusTip", ""});
    t.push_back({"overviewBaStartButton", "whatsThis", ""});
    t.push_back({"overviewBaStopButton", "toolTip", "Stop the bus arbiter"});
    t.push_back({"overviewBaStopButton", "accessibleName", ""});
    t.push_back({"overviewBaStopButton", "accessibleDescription", ""});
    text(t, "mainDTLabel", "Network Model");
    text(t, "mainCTLabel", "Network View");
    text(t, "settingsDTLabel", "Item Editor");
    text(t, "controlPanelLabel", "Item Controller");
    text(t, "savePathLabel", "Working Directory - Projects Files (*.tovren), Station Files (*.xml), Examples ...");
    text(t, "savePathButton", "...");
    text(t, "fileReceptionDirLabel", "File Transfer - Reception Directory");
    text(t, "fileReceptionDirButton", "...");
    text(t, "devicesBindingLabel", "Devices Binding");
    text(t, "devicesRefreshButton", "");
}

// Sets the texts of the no-information, network and station controller pages. captions() fills the
// property pairs, and placeholders() fills the counter values.
void networkAndStationTexts(QVector<Text> &t)
{
    text(t, "noInfoLabel", "No information available");
    text(t, "networkLabel", "Network");
    text(t, "networkInfoLabel", "Network Information");
    captions(t, "network",
             {{"Name", "Name :"}, {"FrameType", "Frame Type :"}, {"Speed", "Speed :"},
              {"SilenceTime", "Silence Time :"}, {"TurnAroundTime", "Turn Around Time :"},
              {"Optimization", "Optimization :"}, {"MaxStationAddress", "Maximum Station Address :"},
              {"MaxPriorityLevel", "Maximum Priority Level :"}});

    text(t, "stationLabel", "Station");
    text(t, "stationInfoLabel", "Station Information");
    captions(t, "station", {{"Name", "Name :"}, {"Address", "Address :"}, {"TSlot", "Time Slot :"}});
    text(t, "deviceInfoLabel", "Device Information");
    captions(t, "device",
             {{"Target", "Target :"}, {"Type", "Type :"}, {"Index", "Index :"}, {"ProductNumber", "Product Number :"},
              {"Version", "Version :"}, {"Speed", "Speed :"}, {"Impedance", "Impedance :"}});
    text(t, "rgbColorLabel", "RGB Color :");
    text(t, "mediumInfoLabel", "Medium Information");
    text(t, "channelActiveLabel", "Active");
    text(t, "channelTxErrorLabel", "TX Error");
    text(t, "channelWatchdogErrorLabel", "Watchdog Error");
    text(t, "channel1StatusLabel", "Channel 1 :");
    text(t, "channel2StatusLabel", "Channel 2 :");
    empties(t, {"channel1ActiveIcon", "channel1TxErrorIcon", "channel1WatchdogErrorIcon", "channel2ActiveIcon",
                "channel2TxErrorIcon", "channel2WatchdogErrorIcon"});
    text(t, "errorChannel1Label", "Transaction RX Error [Channel 1]");
    text(t, "errorChannel2Label", "Transaction RX Error [Channel 2]");
    text(t, "errorChannel1SlashLabel", "/");
    text(t, "errorChannel2SlashLabel", "/");
    // Both slash labels get this fixed HTML tool tip in addition to their "/" text.
    t.push_back({"errorChannel1SlashLabel", "toolTip", "<html><head/><body><p><br/></p></body></html>"});
    t.push_back({"errorChannel2SlashLabel", "toolTip", "<html><head/><body><p><br/></p></body></html>"});
    text(t, "errorNoEchoLabel", "Transaction TX Error [No Echo]");
    text(t, "errorTestpChannel1Label", "Test Presence Error [Channel 1]");
    text(t, "errorTestpChannel2Label", "Test Presence Error [Channel 2]");
    // These counters and baStatus start out showing their own names. richToolTips() adds rich tool
    // tips for the error, total and test presence counters and for errorNoEcho.
    placeholders(t, {"errorChannel1", "totalChannel1", "errorChannel2", "totalChannel2", "errorNoEcho",
                     "errorTestpChannel1", "errorTestpChannel2", "baStatus"});
    text(t, "mediumControlsLabel", "Medium Controls");
    text(t, "sendMediumCmdButton", "Send");
    text(t, "busArbiterLabel", "Bus Arbiter Controls");
    empties(t, {"baStatusIcon", "baStartButton", "baContinueButton", "baToggleButton", "baStopButton"});
    t.push_back({"baStartButton", "toolTip", "Starts the bus arbiter"});
    t.push_back({"baStartButton", "statusTip", ""});
    t.push_back({"baStartButton", "whatsThis", ""});
    t.push_back({"baContinueButton", "toolTip", "Continues the bus arbiter after a suspend event"});
    t.push_back({"baToggleButton", "toolTip", "Toggles the bus arbiter"});
    t.push_back({"baStopButton", "toolTip", "Stops the bus arbiter"});
    t.push_back({"baStopButton", "accessibleName", ""});
    t.push_back({"baStopButton", "accessibleDescription", ""});
}

// Sets the texts of the variable and aperiodic list pages.
void variableAndListTexts(QVector<Text> &t)
{
    text(t, "variableLabel", "Variable");
    text(t, "varInfoLabel", "Variable Information");
    // The Report key gives variableReportLabel the text "Report :" and variableReport the text
    // "variableReport"; objects() lists these two labels apart from the other pairs.
    captions(t, "variable",
             {{"Direction", "Direction :"}, {"Id", "ID :"}, {"Pdu", "PDU :"}, {"Length", "Length :"},
              {"Refreshment", "Refreshment :"}, {"Promptness", "Promptness :"},
              {"ApListEmission", "Aperiodic's Lists Emission :"}, {"MsgEmission", "Message Emission :"},
              {"MsgReception", "Message Reception :"}, {"Report", "Report :"}});
    text(t, "varControlsLabel", "Variable Controls");
    text(t, "refreshmentStatusLabel", "Refreshed :");
    text(t, "promptnessStatusLabel", "Prompt :");
    // Each status icon gets three entries in this order: toolTip "False", an empty statusTip and
    // an empty text.
    for (const char *icon : {"refreshmentStatusIcon", "promptnessStatusIcon"}) {
        t.push_back({icon, "toolTip", "False"});
        t.push_back({icon, "statusTip", ""});
        text(t, icon, "");
    }
    text(t, "noVarMnemoLabel", "No mnemonic available");
    text(t, "variableDataRenderingLabel", "Data Rendering :");
    text(t, "sendVarDataButton", "Apply");
    text(t, "resetVarDataButton", "Reset");

    text(t, "aperiodicListLabel", "Aperiodic List");
    text(t, "aperListInfoLabel", "Aperiodic List Information");
    captions(t, "aperiodicList", {{"Name", "Name :"}, {"Mode", "Mode :"}});
    text(t, "aperListControlsLabel", "Aperiodic List Controls");
    text(t, "sendAperListButton", "Send");
    text(t, "purgeAperListButton", "Purge");
}

// Sets the texts of the message and mnemonic pages, including both subpages of msgStackedWidget.
void messageAndMnemonicTexts(QVector<Text> &t)
{
    text(t, "messageLabel", "Message");
    text(t, "msgInfoLabel", "Message Information");
    captions(t, "message",
             {{"Name", "Name :"}, {"SrcAdd", "Source Address :"}, {"DestAdd", "Destination Address :"},
              {"ChannelEmission", "Channel Emission :"}, {"Ack", "Acknowledgment :"},
              {"FileTransfer", "File Transfer :"}, {"Report", "Report :"}});
    text(t, "msgControlsLabel", "Message Controls");
    // Gives msgSentNumberLabel and msgReceivedNumberLabel their captions, while msgSentNumber and
    // msgReceivedNumber keep their names. The payload caption, msgBytesLabel, is not named after
    // its value msgBytesReceived plus "Label", so it is set on the next lines instead.
    captions(t, "msg", {{"SentNumber", "Messages Sent :"}, {"ReceivedNumber", "Messages Received :"}});
    text(t, "msgBytesLabel", "Payload Bytes :");
    placeholders(t, {"msgBytesReceived"});
    text(t, "resetMsgDataButton", "Reset");
    text(t, "previousMsgReceivedButton", "<");
    text(t, "nextMsgReceivedButton", ">");
    // A fixed initial text, not a placeholder name.
    text(t, "posMsgReceived", "9 999 / 9 999");
    text(t, "eraseMsgButton", "Erase");
    text(t, "sendMsgDataButton", "Send");
    text(t, "purgeMsgButton", "Purge");
    text(t, "noMsgMnemoLabel", "No mnemonic available");
    text(t, "messageDataRenderingLabel", "Data Rendering :");
    // Gives fileTransferStateLabel the text "Transfer State :" and leaves fileTransferState
    // showing its own name.
    captions(t, "fileTransfer", {{"State", "Transfer State :"}});
    text(t, "fileEmissionPathButton", "...");
    text(t, "fileSendButton", "Send");

    text(t, "mnemonicLabel", "Mnemonic");
    text(t, "mnemoInfoLabel", "Mnemonic Information");
    captions(t, "mnemonic",
             {{"Name", "Name :"}, {"Type", "Type :"}, {"Unit", "Unit :"}, {"StartBit", "Start Bit :"},
              {"StopBit", "Stop Bit :"}, {"Report", "Report :"}});
    text(t, "mnemoControlsLabel", "Mnemonic Controls");
    text(t, "mnemoRefreshmentStatusLabel", "Refreshed :");
    text(t, "mnemoPromptnessStatusLabel", "Prompt :");
    empties(t, {"mnemoRefreshmentStatusIcon", "label_3"});
}

} // namespace

// Builds every property entry in section order, then appends the analysis and options texts. The
// result is a flat list of object name, property and value entries.
QVector<Text> texts()
{
    QVector<Text> t;
    designPageTexts(t);
    networkAndStationTexts(t);
    variableAndListTexts(t);
    messageAndMnemonicTexts(t);
    analysisAndOptionsTexts(t);
    return t;
}

// Builds rich tool tips for the station error counters: errorChannelN, totalChannelN and
// errorTestpChannelN for each channel, then one for errorNoEcho, seven entries in all. Each entry
// holds a list of lines and a third string that occurs within those lines.
QVector<RichToolTip> richToolTips()
{
    QVector<RichToolTip> out;
    for (const QString &channel : {QStringLiteral("channel 1"), QStringLiteral("channel 2")}) {
        // Takes the last character as the name suffix, so "channel 1" gives "1" and the names
        // become errorChannel1 and so on. A two-digit channel number would keep only its last
        // digit.
        const QString n = channel.right(1);
        out.push_back({"errorChannel" + n,
                       {"Transaction received erroneously for " + channel + ".", "Detected errors can be :",
                        "Noise detection", "Carrier Detect fall-off in middle of frame", "CRC error",
                        "Manchester encoding fault", "Number of bits"},
                       channel});
        out.push_back({"totalChannel" + n,
                       {"Total transactions for " + channel + ".", "Supported transactions are :", "ID_DAT / RP_DAT",
                        "ID_RQ / RP_RQ", "ID_MSG / RP_MSG", "ID_MSG / RP_FIN", "ID / Silence"},
                       channel});
        out.push_back({"errorTestpChannel" + n,
                       {"Number of errors detected by the FIELDRIVE component (cable disconnected) for " + channel
                            + " during testing of subscribers present.",
                        "Note: Available only when the FIELDUAL component is used in new MODE."},
                       channel});
    }
    // Here the third field is "Note:", the start of the second line, rather than a channel name.
    out.push_back({"errorNoEcho",
                   {"Number of transactions sent with an error.", "Note: Without line echo for optics only."},
                   "Note:"});
    return out;
}

} // namespace MainFormContract
