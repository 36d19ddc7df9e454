// The contract of the analysis page (page 2 of the main stack) and the options
// page (page 3), written out by hand like the rest of the contract.
#include "mainformcontractparts.h"

namespace MainFormContract {
namespace {

// Appends the frame of the analysis page: its layouts, the side button column, the progress bar
// and the stacked widget with six pages. Each add call takes a class name, a parent object name
// and the names of that parent's children of that class. The later functions fill in the pages
// named here.
void analysisFrame(QVector<Object> &o)
{
    // Both grid layouts and the horizontal layout sit directly under analysisPage, and all three
    // have rows in analysisAndOptionsLayouts.
    add(o, "QGridLayout", "analysisPage", {"gridLayout_15", "gridLayout_13"});
    add(o, "QHBoxLayout", "analysisPage", {"horizontalLayout_113"});
    add(o, "QStackedWidget", "analysisPage", {"analysisStackedWidget"});
    add(o, "QWidget", "analysisPage", {"analyzeSubButtonsWidget"});
    add(o, "QProgressBar", "analysisPage", {"analysisProgressBar"});
    add(o, "QVBoxLayout", "analyzeSubButtonsWidget", {"verticalLayout_8"});
    add(o, "QHBoxLayout", "analyzeSubButtonsWidget", {"analysisButtonLayout_2", "analysisButtonLayout_3"});
    // Eight buttons sit against six pages below. All eight get their captions in
    // sideButtonAndOptionTexts.
    add(o, "QPushButton", "analyzeSubButtonsWidget",
        {"analysisStatisticsButton", "analysisVisualFipTraceButton", "analysisMacroMicroButton",
         "analysisStationsPresenceButton", "analysisMnemonicsButton", "analysisParametersButton",
         "startStopCapturingButton", "openBackupButton"});
    // These six pages appear in the same order in analysisAndOptionsStacks. The function that
    // fills each page uses the name given here as its parent, so a rename has to be made in all
    // three places.
    add(o, "QWidget", "analysisStackedWidget",
        {"analysisStatisticsDetailsPage", "analysisVisualFipTracePage", "analysisMacroMicrocyclesPage",
         "analysisStationsPresencePage", "analysisMnemonicsPage", "analysisParametersPage"});
}

// Appends the statistics page. A scroll area's inner widget holds a splitter with two halves:
// verticalWidget1 carries the transaction tree and its legend, and verticalWidget carries five
// counter widgets.
void statisticsPage(QVector<Object> &o)
{
    add(o, "QGridLayout", "analysisStatisticsDetailsPage", {"gridLayout_14"});
    add(o, "QScrollArea", "analysisStatisticsDetailsPage", {"scrollArea_8"});
    add(o, "QWidget", "scrollArea_8", {"scrollAreaDetailsStatistics"});
    add(o, "QGridLayout", "scrollAreaDetailsStatistics", {"gridLayout_36"});
    add(o, "QSplitter", "scrollAreaDetailsStatistics", {"detailsStatisticsSplitter"});
    add(o, "QWidget", "detailsStatisticsSplitter", {"verticalWidget1", "verticalWidget"});
    add(o, "QVBoxLayout", "verticalWidget1", {"verticalLayout_40"});
    add(o, "QHBoxLayout", "verticalWidget1", {"horizontalLayout_178"});
    // The unnamed labels label, label_6, label_5 and label_7 sit among the legend labels.
    // statisticsTexts gives them empty text.
    add(o, "QLabel", "verticalWidget1",
        {"idsStatsDetailsLabel", "idsLegendTitle", "label", "idsLegendIdWithRp", "label_6", "idsLegendIdWithRpWarning",
         "label_5", "idsLegendIdWithoutRp", "label_7", "idsLegendIdAbsence"});
    add(o, "QTreeView", "verticalWidget1", {"transactionATView"});
    add(o, "QVBoxLayout", "verticalWidget", {"verticalLayout_39"});
    add(o, "QHBoxLayout", "verticalWidget", {"horizontalLayout_61"});
    // Each of these five widgets gets its own layouts and labels in the blocks below, in this same
    // order.
    add(o, "QWidget", "verticalWidget",
        {"networkInfosWidget", "scanErrorsWidget", "frameCountersWidget", "transactionsWidget",
         "networkRatioWidget"});

    add(o, "QVBoxLayout", "networkInfosWidget", {"verticalLayout_14"});
    add(o, "QHBoxLayout", "networkInfosWidget",
        {"horizontalLayout_114", "horizontalLayout_115", "horizontalLayout_108", "horizontalLayout_109",
         "horizontalLayout_110", "horizontalLayout_116", "horizontalLayout_119", "horizontalLayout_111",
         "horizontalLayout_112"});
    // The four captions are followed by the names that pairs builds from an empty prefix and nine
    // keys. statisticsTexts calls measure with these same keys, which writes texts for both key
    // and key plus "Label", so a key renamed here has to be renamed there.
    add(o, "QLabel", "networkInfosWidget",
        QStringList{"mainInformationsLabel", "networkInformationLabel", "capturingTimeLabel", "fipTimeLabel"}
            + pairs("", {"frameType", "speed", "startTime", "endTime", "duration", "microcycleTime",
                                     "macrocycleTime", "silenceTime", "turnAroundTime"}));

    add(o, "QVBoxLayout", "scanErrorsWidget", {"verticalLayout_2"});
    add(o, "QHBoxLayout", "scanErrorsWidget",
        {"horizontalLayout_2", "horizontalLayout_9", "horizontalLayout_13", "horizontalLayout_168",
         "horizontalLayout_14", "horizontalLayout_15", "horizontalLayout_16", "horizontalLayout_233",
         "horizontalLayout_17"});
    // Same scheme as the network information labels: five section captions, then the names built
    // from nine error keys, each of which statisticsTexts also passes to measure.
    add(o, "QLabel", "scanErrorsWidget",
        QStringList{"errorCountersLabel", "scanningErrorsLabel", "fipErrorsPhysicalLayerLabel",
                    "fipErrorsFrameDecodingLabel", "fipErrorsTrafficLabel"}
            + pairs("", {"acquInterrupt", "preErrors", "fsdErrors", "fedErrors", "controlErrors",
                                     "dataSizeErrors", "fcsErrors", "fipInterrupt", "totalErrors"}));

    add(o, "QVBoxLayout", "frameCountersWidget", {"verticalLayout_6"});
    add(o, "QHBoxLayout", "frameCountersWidget",
        {"horizontalLayout_18", "horizontalLayout_19", "horizontalLayout_20", "horizontalLayout_26",
         "horizontalLayout_27", "horizontalLayout_28", "horizontalLayout_29", "horizontalLayout_30",
         "horizontalLayout_31", "horizontalLayout_32", "horizontalLayout_120", "horizontalLayout_33"});
    // The "counter" prefix and these keys give names such as counterIdDat, which statisticsTexts
    // writes with measure. The two lists come in different orders and correspond by name.
    // totalFrames uses an empty prefix.
    add(o, "QLabel", "frameCountersWidget",
        QStringList{"frameCounterLabel", "frameCounterLabel_2"}
            + pairs("counter", {"IdDat", "IdMsg", "IdRq1", "IdRq2", "RpDat", "RpDatMsg", "RpDatRq1",
                                            "RpDatRq2", "RpDatRq1Msg", "RpDatRq2Msg", "Ghost", "RpMsgAckEven",
                                            "RpMsgAckOdd", "RpMsgNoAck", "RpAckPEven", "RpAckPOdd", "RpAckMEven",
                                            "RpAckMOdd", "RpRq1", "RpRq2", "RpFin", "Padding"})
            + pairs("", {"totalFrames"}));

    add(o, "QVBoxLayout", "transactionsWidget", {"verticalLayout_41"});
    add(o, "QHBoxLayout", "transactionsWidget",
        {"horizontalLayout_206", "horizontalLayout_207", "horizontalLayout_208", "horizontalLayout_212",
         "horizontalLayout_213"});
    // Each transaction key yields three labels. For "varTransOk" they are varTransOkIcon,
    // varTransOkLabel and counterVarTransOk; the last is made by upper-casing the first letter and
    // prepending "counter". The loop in statisticsTexts builds the same three names from the same
    // five keys.
    QStringList transactionLabels{"transactionCounterLabel", "variableTransactionsLabel", "messageTransactionsLabel"};
    for (const char *key : {"varTransOk", "varTransLostReply", "varTransNeverReply", "msgTransOk", "msgTransNok"}) {
        const QString k = QString::fromLatin1(key);
        transactionLabels << k + "Icon" << k + "Label" << "counter" + k.left(1).toUpper() + k.mid(1);
    }
    add(o, "QLabel", "transactionsWidget", transactionLabels);

    add(o, "QVBoxLayout", "networkRatioWidget", {"verticalLayout_42"});
    add(o, "QHBoxLayout", "networkRatioWidget",
        {"horizontalLayout_209", "horizontalLayout_217", "horizontalLayout_211", "horizontalLayout_218",
         "horizontalLayout_210"});
    // Each gauge name is both a progress bar and, with "Label" appended, its caption label, for
    // example netErrorRate and netErrorRateLabel. statisticsTexts sets the caption and the tool
    // tips under these names.
    const QStringList gauges{"netTrafficRate", "netFipVarRate", "netFipMsgRate", "netFipAperListRate",
                             "netErrorRate"};
    QStringList gaugeCaptions{"networkRatioLabel", "networkFlowGaugesLabel"};
    for (const QString &gauge : gauges)
        gaugeCaptions << gauge + "Label";
    add(o, "QLabel", "networkRatioWidget", gaugeCaptions);
    add(o, "QProgressBar", "networkRatioWidget", gauges);
}

// Appends the FIP trace page: a scroll area and a splitter holding the main table view in one half
// and the quick configuration widget in the other.
void tracePage(QVector<Object> &o)
{
    add(o, "QGridLayout", "analysisVisualFipTracePage", {"gridLayout_34"});
    add(o, "QScrollArea", "analysisVisualFipTracePage", {"scrollArea_12"});
    add(o, "QWidget", "scrollArea_12", {"scrollAreaVisualFipTrace"});
    add(o, "QGridLayout", "scrollAreaVisualFipTrace", {"gridLayout_48"});
    add(o, "QSplitter", "scrollAreaVisualFipTrace", {"detailsTraceSplitter"});
    add(o, "QWidget", "detailsTraceSplitter", {"verticalWidget2", "verticalWidget_2"});
    add(o, "QVBoxLayout", "verticalWidget2", {"verticalLayout_48"});
    add(o, "QTableView", "verticalWidget2", {"mainATView"});
    add(o, "QVBoxLayout", "verticalWidget_2", {"verticalLayout_49"});
    add(o, "QWidget", "verticalWidget_2", {"fipTraceConfigurationWidget"});
    add(o, "QVBoxLayout", "fipTraceConfigurationWidget",
        {"verticalLayout_57", "verticalLayout_50", "verticalLayout_51", "verticalLayout_52", "verticalLayout_56"});
    add(o, "QHBoxLayout", "fipTraceConfigurationWidget", {"horizontalLayout_219", "horizontalLayout_220"});
    add(o, "QLabel", "fipTraceConfigurationWidget", {"fipTraceConfigurationLabel"});
    // Each depth key yields one button (key plus "Button") and two labels (key plus "Label" and
    // key plus "Info"). traceMacroPresenceAndMnemonicTexts builds the same three names from the
    // same four keys.
    for (const char *key : {"vtrcStatistical", "vtrcRawFramesAll", "vtrcRawFramesOnChange", "vtrcMnemonics"}) {
        const QString k = QString::fromLatin1(key);
        add(o, "QPushButton", "fipTraceConfigurationWidget", {k + "Button"});
        add(o, "QLabel", "fipTraceConfigurationWidget", {k + "Label", k + "Info"});
    }
    // The button group is listed under the parent name "FS" as it stands. The six groups at the
    // end of parametersPage use the same parent.
    add(o, "QButtonGroup", "FS", {"buttonGroup_6"});
}

// Appends three pages: macro and microcycles, stations presence and mnemonics. Each page is a
// scroll area with one inner widget, and the mnemonics page nests a second splitter inside the
// first.
void macroPresenceAndMnemonicPages(QVector<Object> &o)
{
    add(o, "QScrollArea", "analysisMacroMicrocyclesPage", {"scrollArea"});
    add(o, "QWidget", "scrollArea", {"scrollAreaMacroMicrocycles"});
    add(o, "QVBoxLayout", "scrollAreaMacroMicrocycles", {"statisticsLayout"});
    // The unnamed labels label_2, label_8 and label_10 are interleaved with the legend.
    // traceMacroPresenceAndMnemonicTexts gives them empty text, together with label_4, label_9,
    // label_11 and label_13 of the presence page.
    add(o, "QLabel", "scrollAreaMacroMicrocycles",
        {"fipCyclesLabel", "idsLegendTitle_2", "label_2", "idsLegendIdWithRp_2", "label_8",
         "idsLegendIdWithRpWarning_2", "label_10", "idsLegendIdWithoutRp_2"});
    add(o, "QFrame", "scrollAreaMacroMicrocycles", {"verticalFrame"});
    add(o, "QLabel", "verticalFrame", {"macrocyleLabel"});
    add(o, "QTreeWidget", "verticalFrame", {"macrocycleATWidget"});
    // This is one of three QWebView objects in this contract: webView here, webView1 under
    // mnemosGraphsFrame and aboutAppCreditsWebView on the about page.
    add(o, "QWebView", "verticalFrame", {"webView"});

    add(o, "QScrollArea", "analysisStationsPresencePage", {"scrollArea_9"});
    add(o, "QWidget", "scrollArea_9", {"scrollAreaPresenceStatistics"});
    add(o, "QLabel", "scrollAreaPresenceStatistics",
        {"presenceTableLabel", "presenceLegendTitle", "label_4", "presenceLegendOk", "label_9",
         "presenceLegendOkWarn", "label_11", "presenceLegendNok", "label_13", "presenceLegendNeverAsked",
         "presenceTableDefLabel"});
    add(o, "QTableWidget", "scrollAreaPresenceStatistics", {"presenceTableWidget"});

    add(o, "QScrollArea", "analysisMnemonicsPage", {"scrollArea_10"});
    add(o, "QWidget", "scrollArea_10", {"scrollAreaMnemo"});
    add(o, "QSplitter", "scrollAreaMnemo", {"mnemoAreaSplitter"});
    add(o, "QWidget", "mnemoAreaSplitter", {"mnemoStateWidget", "mnemoGraphWidget"});
    add(o, "QLabel", "mnemoStateWidget", {"mnemosStatsDetailsLabel"});
    add(o, "QTreeView", "mnemoStateWidget", {"mnemosATView"});
    add(o, "QLabel", "mnemoGraphWidget", {"mnemosLineChartLabel"});
    // mnemosGraphsSplitter holds verticalWidget3 and the frame mnemosGraphsFrame, which matches
    // its entry in analysisAndOptionsStacks.
    add(o, "QSplitter", "mnemoGraphWidget", {"mnemosGraphsSplitter"});
    add(o, "QWidget", "mnemosGraphsSplitter", {"verticalWidget3"});
    add(o, "QFrame", "mnemosGraphsSplitter", {"mnemosGraphsFrame"});
    add(o, "QLabel", "verticalWidget3", {"mnemosGraphsLabel", "mnemosGraphsCommentLabel"});
    add(o, "QListWidget", "verticalWidget3", {"mnemosGraphsALWidget"});
    add(o, "QPushButton", "verticalWidget3", {"mnemosGraphsExportButton", "mnemosGraphsFileTypeButton"});
    add(o, "QWebView", "mnemosGraphsFrame", {"webView1"});
}

// Appends the parameters page: one scroll area whose inner widget holds nine option widgets, each
// with an info button, labels and input controls.
void parametersPage(QVector<Object> &o)
{
    add(o, "QScrollArea", "analysisParametersPage", {"scrollArea_11"});
    add(o, "QWidget", "scrollArea_11", {"scrollAreaAnalysisParameters"});
    add(o, "QWidget", "scrollAreaAnalysisParameters",
        {"ovLocationWidget", "oscilloPlugWidget", "framesColorWidget", "paddingWidget", "macrocycleDetectionWidget",
         "backupTraceWidget", "vtrcDepthWidget", "prawToVtrcWidget", "memoryAnalysisWidget"});
    // backupTraceWidget is the only one of the nine option widgets given a layout in this
    // contract.
    add(o, "QVBoxLayout", "backupTraceWidget", {"backupTraceLayout"});

    add(o, "QPushButton", "ovLocationWidget", {"infoOvLocationButton"});
    add(o, "QLabel", "ovLocationWidget", {"ovLocationLabel"});
    add(o, "QRadioButton", "ovLocationWidget", {"localLocation", "serverLocation"});
    add(o, "QWidget", "ovLocationWidget", {"ovRemoteWidget"});
    add(o, "QLabel", "ovRemoteWidget", {"ovRemoteLabel", "ovIPAddressLabel", "ovServerPortLabel"});
    add(o, "QRadioButton", "ovRemoteWidget", {"tcpRemote", "udpRemote"});
    add(o, "QLineEdit", "ovRemoteWidget", {"ovIPAddress"});
    add(o, "QSpinBox", "ovRemoteWidget", {"ovPortNumber"});

    add(o, "QPushButton", "oscilloPlugWidget", {"infoOscilloPlugButton", "oscilloPlugSetButton", "oscilloPlugGetButton"});
    add(o, "QLabel", "oscilloPlugWidget",
        {"oscilloPlugLabel", "oscilloCtrlLabel", "oscilloIdentifierLabel", "oscilloIdentifierUnitLabel",
         "oscilloDelayLabel", "oscilloDelayUnitLabel"});
    add(o, "QComboBox", "oscilloPlugWidget", {"oscilloCtrl"});
    add(o, "QLineEdit", "oscilloPlugWidget", {"oscilloIdentifier"});
    add(o, "QSpinBox", "oscilloPlugWidget", {"oscilloDelay"});

    add(o, "QPushButton", "framesColorWidget", {"infoFramesColorButton"});
    add(o, "QLabel", "framesColorWidget", {"framesColorLabel"});
    // Each of the sixteen frame keys yields a colour button (key plus "Color") and a caption (key
    // plus "Label"). parameterTexts sets the captions from its rows table and clears the colour
    // buttons in a separate loop over the same keys.
    for (const char *key : {"idDat", "rpDat", "rpDatRq1Msg", "rpMsgNoAck", "idMsg", "rpDatMsg", "rpDatRq2Msg",
                            "rpMsgAck", "idRq1", "rpDatRq1", "rpRq1", "rpAck", "idRq2", "rpDatRq2", "rpRq2",
                            "rpFin"}) {
        add(o, "QPushButton", "framesColorWidget", {QString::fromLatin1(key) + "Color"});
        add(o, "QLabel", "framesColorWidget", {QString::fromLatin1(key) + "Label"});
    }

    add(o, "QPushButton", "paddingWidget", {"infoPaddingButton"});
    add(o, "QLabel", "paddingWidget",
        {"paddingLabel", "paddingIdentifierLabel", "paddingIdentifierUnitLabel", "paddingAutoDetectLabel",
         "paddingVisibleLabel"});
    add(o, "QRadioButton", "paddingWidget",
        {"fixedIdPadding", "presenceIdsPadding", "paddingAutoDetectYes", "paddingAutoDetectNo", "paddingVisibleYes",
         "paddingVisibleNo"});
    add(o, "QLineEdit", "paddingWidget", {"paddingIdentifier"});

    add(o, "QPushButton", "macrocycleDetectionWidget", {"infoMacroDetectButton"});
    add(o, "QLabel", "macrocycleDetectionWidget",
        {"macroDetectLabel", "macroMaxSlicesLabel", "macroSamplingPeriodLabel", "macroSamplingPeriodUnit"});
    add(o, "QRadioButton", "macrocycleDetectionWidget", {"macroDetectYes", "macroDetectNo"});
    add(o, "QLineEdit", "macrocycleDetectionWidget", {"macroMaxSlicesValue", "macroSamplingPeriodValue"});

    add(o, "QPushButton", "backupTraceWidget", {"infoBackupButton"});
    add(o, "QLabel", "backupTraceWidget",
        {"backupLabel", "backupFileTypeLabel", "backupRepositoryLabel", "backupTimeLimitJLabel",
         "backupTimeLimitHLabel", "backupTimeLimitMLabel", "backupTimeLimitSLabel", "backupTimeStampedLabel"});
    add(o, "QRadioButton", "backupTraceWidget",
        {"backupYes", "backupNo", "backupSizeLimit", "backupTimeLimit", "backupTimeStampedYes",
         "backupTimeStampedNo"});
    // The four time limit values are combo boxes, while the size limit value is a line edit added
    // just below.
    add(o, "QComboBox", "backupTraceWidget",
        {"backupFileType", "backupSizeLimitUnit", "backupTimeLimitJValue", "backupTimeLimitHValue",
         "backupTimeLimitMValue", "backupTimeLimitSValue"});
    add(o, "QLineEdit", "backupTraceWidget", {"backupRepository", "backupSizeLimitValue"});
    add(o, "QToolButton", "backupTraceWidget", {"backupRepositoryButton"});

    add(o, "QPushButton", "vtrcDepthWidget", {"infoDepthAnalysisButton"});
    add(o, "QLabel", "vtrcDepthWidget", {"depthAnalysisLabel", "logErrorsLabel"});
    add(o, "QSlider", "vtrcDepthWidget", {"depthAnalysisSlider"});
    add(o, "QTextEdit", "vtrcDepthWidget", {"depthTextEdit"});
    add(o, "QRadioButton", "vtrcDepthWidget", {"logErrorsYes", "logErrorsNo"});

    add(o, "QPushButton", "prawToVtrcWidget",
        {"infoPrawToVtrcButton", "prawFileTargetButton", "prawToVtrcGenerateButton", "prawToVtrcCancelButton"});
    add(o, "QLabel", "prawToVtrcWidget",
        {"prawToVtrcLabel", "prawFileTargetLabel", "vtrcFileTargetLabel", "vtrcFileDepthLabel", "vtrcFileDepth",
         "prawToVtrcSpinnelLabel", "prawToVtrcPercentLabel"});
    add(o, "QLineEdit", "prawToVtrcWidget", {"prawFileTarget", "vtrcFileTarget"});

    add(o, "QPushButton", "memoryAnalysisWidget", {"infoMemoryAnalysisButton"});
    add(o, "QLabel", "memoryAnalysisWidget", {"memoryAnalysisLabel", "memoryUsageLabel", "memoryUsageUnitLabel"});
    add(o, "QLineEdit", "memoryAnalysisWidget", {"memoryUsage"});

    // Six button groups are listed under parent "FS"; with the one in tracePage that makes seven
    // in this contract.
    add(o, "QButtonGroup", "FS",
        {"buttonGroup_2", "logErrorsButtonGroup", "buttonGroup_5", "buttonGroup_4", "buttonGroup_3", "buttonGroup"});
}

// Appends the options frame, its six side buttons and six stacked pages, then each page's
// contents. The design and analysis pages get only layouts here, and the control page only layouts
// and a scroll area.
void optionsPages(QVector<Object> &o)
{
    add(o, "QGridLayout", "optionsPage", {"gridLayout_4"});
    add(o, "QHBoxLayout", "optionsPage", {"horizontalLayout"});
    add(o, "QWidget", "optionsPage", {"optionsSubButtonsWidget"});
    add(o, "QStackedWidget", "optionsPage", {"optionsStackedWidget"});
    add(o, "QVBoxLayout", "optionsSubButtonsWidget", {"verticalLayout"});
    add(o, "QPushButton", "optionsSubButtonsWidget",
        {"optionGeneralButton", "optionDesignButton", "optionControlButton", "optionAnalysisButton",
         "optionContactUsButton", "optionAboutButton"});
    // These six pages appear in the same order in optionsStackedWidget in
    // analysisAndOptionsStacks.
    add(o, "QWidget", "optionsStackedWidget",
        {"optionGeneralPage", "optionDesignPage", "optionControlPage", "optionAnalysisPage", "optionFeedbackPage",
         "optionAboutPage"});

    // The general page nests scrollAreaOptionGeneral, its inner widget and the displayed columns
    // widget. optDisplayedColumnsWidget receives only a layout here.
    add(o, "QGridLayout", "optionGeneralPage", {"gridLayout_7"});
    add(o, "QScrollArea", "optionGeneralPage", {"scrollAreaOptionGeneral"});
    add(o, "QWidget", "scrollAreaOptionGeneral", {"scrollAreaWOptionGeneral"});
    add(o, "QGridLayout", "scrollAreaWOptionGeneral", {"gridLayout_39"});
    add(o, "QWidget", "scrollAreaWOptionGeneral", {"optAnalysisDisplayedColumnWidget"});
    add(o, "QVBoxLayout", "optAnalysisDisplayedColumnWidget", {"verticalLayout_33"});
    add(o, "QWidget", "optAnalysisDisplayedColumnWidget", {"restoreButtonWidget", "optDisplayedColumnsWidget"});
    add(o, "QVBoxLayout", "restoreButtonWidget", {"verticalLayout_35"});
    add(o, "QHBoxLayout", "restoreButtonWidget", {"horizontalLayout_193", "horizontalLayout_194"});
    add(o, "QLabel", "restoreButtonWidget", {"restoreLabel"});
    add(o, "QPushButton", "restoreButtonWidget", {"restoreButton"});
    add(o, "QVBoxLayout", "optDisplayedColumnsWidget", {"verticalLayout_34"});

    add(o, "QGridLayout", "optionDesignPage", {"gridLayout_26"});
    add(o, "QVBoxLayout", "optionDesignPage", {"verticalLayout_16"});
    add(o, "QGridLayout", "optionControlPage", {"gridLayout_25"});
    add(o, "QScrollArea", "optionControlPage", {"scrollAreaOptionControl"});
    add(o, "QWidget", "scrollAreaOptionControl", {"scrollAreaWOptionControl"});
    add(o, "QGridLayout", "scrollAreaWOptionControl", {"gridLayout_37"});
    add(o, "QVBoxLayout", "scrollAreaWOptionControl", {"verticalLayout_15"});
    add(o, "QGridLayout", "optionAnalysisPage", {"gridLayout_6"});

    add(o, "QGridLayout", "optionFeedbackPage", {"gridLayout_27"});
    add(o, "QScrollArea", "optionFeedbackPage", {"scrollAreaOptionFeedback"});
    add(o, "QWidget", "scrollAreaOptionFeedback", {"scrollAreaWOptionFeedback"});
    add(o, "QGridLayout", "scrollAreaWOptionFeedback", {"gridLayout_38"});
    add(o, "QVBoxLayout", "scrollAreaWOptionFeedback", {"verticalLayout_21"});
    add(o, "QHBoxLayout", "scrollAreaWOptionFeedback",
        {"horizontalLayout_141", "horizontalLayout_142", "horizontalLayout_143", "horizontalLayout_157",
         "horizontalLayout_152", "horizontalLayout_136", "horizontalLayout_154", "horizontalLayout_155",
         "horizontalLayout_139", "horizontalLayout_156", "horizontalLayout_138", "horizontalLayout_132",
         "horizontalLayout_140", "horizontalLayout_153"});
    // The "contactUs" prefix with Address, Phone and Website matches the names
    // sideButtonAndOptionTexts writes, such as contactUsAddress and contactUsAddressLabel.
    add(o, "QLabel", "scrollAreaWOptionFeedback",
        QStringList{"contactUsOfficeLabel", "contactUsFeedbackLabel", "feedbackSummaryLabel"}
            + pairs("contactUs", {"Address", "Phone", "Website"})
            + QStringList{"feedbackNameLabel", "feedbackOrganizationLabel", "feedbackPhoneLabel",
                          "feedbackEmailLabel", "feedbackTypeLabel", "feedbackAttachmentLabel"});
    add(o, "QLineEdit", "scrollAreaWOptionFeedback",
        {"feedbackName", "feedbackOrganization", "feedbackPhone", "feedbackEmail", "feedbackAttachment"});
    add(o, "QComboBox", "scrollAreaWOptionFeedback", {"feedbackType"});
    add(o, "QPushButton", "scrollAreaWOptionFeedback", {"feedbackBrowseButton", "feedbackSubmitButton"});
    add(o, "QPlainTextEdit", "scrollAreaWOptionFeedback", {"feedbackComments"});

    add(o, "QGridLayout", "optionAboutPage", {"gridLayout_11"});
    // The about page has four vertical and four horizontal layouts directly under it, and each has
    // a row in analysisAndOptionsLayouts.
    add(o, "QVBoxLayout", "optionAboutPage", {"verticalLayout_5", "verticalLayout_19", "verticalLayout_18",
                                              "verticalLayout_20"});
    add(o, "QHBoxLayout", "optionAboutPage",
        {"horizontalLayout_131", "horizontalLayout_133", "horizontalLayout_134", "horizontalLayout_135"});
    add(o, "QLabel", "optionAboutPage",
        {"aboutAppIcon", "aboutAppName", "aboutAppVersion", "aboutAppRights1", "aboutAppRights2",
         "aboutAppCreditsLabel", "aboutAppCredits"});
    add(o, "QWebView", "optionAboutPage", {"aboutAppCreditsWebView"});
}

} // namespace

// Entry point for objects. It appends each part in a fixed order, so every page widget is appended
// before the objects placed on it. Existing entries in o are kept.
void analysisAndOptionsObjects(QVector<Object> &o)
{
    analysisFrame(o);
    statisticsPage(o);
    tracePage(o);
    macroPresenceAndMnemonicPages(o);
    parametersPage(o);
    optionsPages(o);
}

// Appends one LayoutBox per listed layout: the layout name followed by five integers. D names the
// value -1 so the columns stay readable. Not every layout added in analysisAndOptionsObjects has a
// row; horizontalLayout_114 has none, for example.
void analysisAndOptionsLayouts(QVector<LayoutBox> &l)
{
    const int D = -1;
    l += {
        {"gridLayout_15", 6, 0, 0, 0, 0},
        {"gridLayout_13", 0, D, D, 0, D},
        {"verticalLayout_8", 0, 0, 0, 0, 0},
        {"analysisButtonLayout_2", 0, 0, 0, 0, 10},
        {"analysisButtonLayout_3", 0, 0, 0, 0, 5},
        {"horizontalLayout_113", 6, 175, 7, 10, 15},
        {"gridLayout_14", 6, 5, 9, 9, 5},
        {"gridLayout_36", 6, 11, 11, 11, 11},
        {"verticalLayout_40", 6, 0, 0, 0, 0},
        {"horizontalLayout_178", 6, D, 0, D, D},
        {"verticalLayout_39", 0, 0, 0, 0, 0},
        {"horizontalLayout_61", 5, 0, 0, 0, D},
        {"verticalLayout_14", 10, 15, 15, 15, 15},
        {"verticalLayout_2", 10, 15, 15, 15, 15},
        {"verticalLayout_6", 10, 15, 15, 15, 15},
        {"verticalLayout_41", 10, 15, 15, 15, 15},
        {"verticalLayout_42", 10, 15, 15, 15, 15},
        {"horizontalLayout_115", 6, 15, 0, D, 5},
        {"horizontalLayout_110", 6, 15, D, D, 5},
        {"horizontalLayout_2", 6, 15, D, D, 12},
        {"horizontalLayout_13", 6, 15, D, D, 0},
        {"horizontalLayout_17", 6, 0, 7, D, D},
        {"horizontalLayout_18", 6, 15, 0, D, D},
        {"horizontalLayout_33", 6, 0, 45, D, D},
        {"horizontalLayout_208", 6, 15, D, D, 12},
        {"horizontalLayout_209", 6, 15, D, D, 20},
        {"horizontalLayout_218", 6, 15, D, D, 20},
        {"gridLayout_34", 6, 5, D, D, 5},
        {"gridLayout_48", 6, 11, 11, 11, 11},
        {"verticalLayout_48", 0, 0, 0, 0, 0},
        {"verticalLayout_49", 0, 0, 0, 0, 0},
        {"verticalLayout_57", 0, 0, 0, 0, 15},
        {"horizontalLayout_219", 6, 15, 10, D, 10},
        {"horizontalLayout_220", 6, 25, D, D, D},
        {"verticalLayout_50", 6, 10, D, D, D},
        {"verticalLayout_56", 6, 10, D, D, D},
        {"statisticsLayout", 0, 0, 0, 0, D},
        {"backupTraceLayout", 10, 0, 0, 0, 0},
        {"gridLayout_4", 6, 0, 0, 0, 0},
        {"horizontalLayout", 0, D, D, D, D},
        {"verticalLayout", 0, 0, 0, 0, 0},
        {"gridLayout_7", 6, 11, 11, 11, 11},
        {"gridLayout_39", 0, 0, 0, 0, 0},
        {"verticalLayout_33", 10, 40, 10, 0, 0},
        {"verticalLayout_35", 10, 0, 0, 0, 0},
        {"horizontalLayout_193", 6, D, 0, D, D},
        {"horizontalLayout_194", 6, 15, 0, D, D},
        {"verticalLayout_34", 6, 0, 20, 0, 0},
        {"gridLayout_26", 6, 11, 11, 11, 11},
        {"verticalLayout_16", 10, 40, 20, D, D},
        {"gridLayout_25", 6, 11, 11, 11, 11},
        {"gridLayout_37", 0, 0, 0, 0, 0},
        {"verticalLayout_15", 10, 40, 20, D, D},
        {"gridLayout_6", 6, 11, 11, 11, 11},
        {"gridLayout_27", 6, 11, 11, 11, 11},
        {"gridLayout_38", 0, 0, 0, 0, 0},
        {"verticalLayout_21", 6, 40, 10, D, D},
        {"horizontalLayout_141", 6, 15, 0, D, D},
        {"horizontalLayout_152", 6, 15, 30, D, D},
        {"horizontalLayout_154", 6, 30, 20, D, D},
        {"horizontalLayout_153", 6, 30, 10, D, D},
        {"gridLayout_11", 6, 11, 11, 11, 11},
        {"verticalLayout_5", 6, 40, 10, D, D},
        {"horizontalLayout_131", 6, 15, D, D, D},
        {"verticalLayout_19", 6, 0, 0, D, D},
        {"verticalLayout_18", 4, 15, D, D, D},
        {"verticalLayout_20", 0, D, 8, D, D},
        {"horizontalLayout_133", 6, 15, 10, D, D},
        {"horizontalLayout_134", 6, 20, 5, D, D},
        {"horizontalLayout_135", 6, 15, 5, D, D},
    };
}

// Appends one Stack per container: its name, its children in order and a trailing integer, which
// is 0 for the two stacked widgets and -1 for the four splitters. The child lists repeat, in the
// same order, the children that analysisAndOptionsObjects gives each container.
void analysisAndOptionsStacks(QVector<Stack> &s)
{
    s += {
        {"analysisStackedWidget",
         {"analysisStatisticsDetailsPage", "analysisVisualFipTracePage", "analysisMacroMicrocyclesPage",
          "analysisStationsPresencePage", "analysisMnemonicsPage", "analysisParametersPage"},
         0},
        {"optionsStackedWidget",
         {"optionGeneralPage", "optionDesignPage", "optionControlPage", "optionAnalysisPage", "optionFeedbackPage",
          "optionAboutPage"},
         0},
        {"detailsStatisticsSplitter", {"verticalWidget1", "verticalWidget"}, -1},
        {"detailsTraceSplitter", {"verticalWidget2", "verticalWidget_2"}, -1},
        {"mnemoAreaSplitter", {"mnemoStateWidget", "mnemoGraphWidget"}, -1},
        {"mnemosGraphsSplitter", {"verticalWidget3", "mnemosGraphsFrame"}, -1},
    };
}

namespace {

// Appends one record setting the "text" property of the named object. The other properties used in
// this file ("toolTip", "format", "plainText") are pushed directly.
void text(QVector<Text> &out, const QString &name, const QString &value)
{
    out.push_back({name, "text", value});
}

// A caption and its value label, both with the same tool tip when one is given.
void measure(QVector<Text> &out, const QString &value, const QString &caption, const QString &start,
             const QString &toolTip = QString())
{
    // For measure(t, "speed", "Speed", "-") this appends speedLabel with text "Speed" and speed
    // with text "-". A tool tip, when given, is added to both objects after their texts.
    text(out, value + "Label", caption);
    text(out, value, start);
    // An empty tool tip adds no toolTip records. That is why statisticsTexts pushes empty toolTip
    // records by hand for totalErrors and counterGhost.
    if (!toolTip.isEmpty()) {
        out.push_back({value + "Label", "toolTip", toolTip});
        out.push_back({value, "toolTip", toolTip});
    }
}

QString rateToolTip(const QString &what, const QStringList &frames)
{
    // Builds one list item per frame name, so an empty list gives an empty <ul></ul>. For
    // "Aperiodic lists" with ID_RQ1 first, the result contains "Aperiodic lists frames rate inside
    // useful traffic.<br/>Frames concerned:<ul><li>ID_RQ1</li>".
    QString items;
    for (const QString &frame : frames)
        items += "<li>" + frame + "</li>";
    return "<html><head/><body>" + what + " frames rate inside useful traffic.<br/>Frames concerned:<ul>" + items
        + "</ul></body></html>";
}

// Appends the statistics page texts and tool tips section by section, in the order of
// statisticsPage: legend, network information, errors, frame counters, transactions, then ratio
// gauges.
void statisticsTexts(QVector<Text> &t)
{
    text(t, "idsStatsDetailsLabel", "FIP transactions");
    text(t, "idsLegendTitle", "Last Macrocycle Status :");
    text(t, "idsLegendIdWithRp", "Request + Reply");
    text(t, "idsLegendIdWithRpWarning", "Request + Reply [with reply(ies) lost in the past]");
    text(t, "idsLegendIdWithoutRp", "Request only");
    text(t, "idsLegendIdAbsence", "No Request");
    // The four unnamed legend labels get empty text.
    for (const char *swatch : {"label", "label_6", "label_5", "label_7"})
        text(t, swatch, "");

    text(t, "mainInformationsLabel", "Main Informations");
    text(t, "networkInformationLabel", "Network Information");
    measure(t, "frameType", "Frame Type", "-");
    measure(t, "speed", "Speed", "-");
    text(t, "capturingTimeLabel", "Capturing Time");
    measure(t, "startTime", "Start Time", "-");
    measure(t, "endTime", "End Time", "-");
    measure(t, "duration", "Duration", "-");
    text(t, "fipTimeLabel", "FIP Time");
    measure(t, "microcycleTime", "Microcycle Time", "-", "FIP Elementary Cycle Time");
    measure(t, "macrocycleTime", "Macrocycle Time", "-", "FIP Full Cycle Time");
    measure(t, "silenceTime", "Silence Time", "-", "Time between two consecutive ID_DAT frames");
    measure(t, "turnAroundTime", "Turn Around Time", "-", "Time between a frame ID_DAT and its response RP_DAT");

    text(t, "errorCountersLabel", "Error Counters");
    text(t, "scanningErrorsLabel", "Scanning Errors");
    measure(t, "acquInterrupt", "Acquisition Interruptions", "0", "Interruptions related to the computer activity");
    text(t, "fipErrorsPhysicalLayerLabel", "FIP Errors - Physical Layer");
    measure(t, "preErrors", "PRE - Frame Preamble (Glitches)", "0", "Frame Preamble Unknown");
    measure(t, "fsdErrors", "FSD - Frame Start Delimiter", "0", "Frame Start Delimiter Unknown");
    measure(t, "fedErrors", "FED - Frame End Delimiter", "0", "Frame End Delimiter Unknown");
    text(t, "fipErrorsFrameDecodingLabel", "FIP Errors - Frame Decoding");
    measure(t, "controlErrors", "Control", "0",
            "The first byte of the frame doesn't correspond to a known FIP control byte");
    measure(t, "dataSizeErrors", "Data Size", "0",
            "The length of the acquired frame doesn't match with the FIP control byte type or with the frame length "
            "byte announced");
    measure(t, "fcsErrors", "FCS - Frame Check Sequence", "0",
            "The FCS calculated from the data of acquired frame doesn't match with the read FCS");
    text(t, "fipErrorsTrafficLabel", "FIP Errors - Traffic");
    measure(t, "fipInterrupt", "Traffic Interruptions", "0", "Traffic interruptions on the FIP network");
    // totalErrors gets no tool tip from measure. The next line adds an empty one on the value
    // only, not on totalErrorsLabel.
    measure(t, "totalErrors", "Total", "0");
    t.push_back({"totalErrors", "toolTip", ""});

    text(t, "frameCounterLabel", "Frame Counters");
    // The frame counters are written in an interleaved order that differs from the key list in
    // statisticsPage; the two correspond by name.
    measure(t, "counterIdDat", "ID_DAT", "0", "Variable transfer request");
    measure(t, "counterRpMsgAckEven", "RP_MSG_ACK even", "0",
            "Message response with acknowledgment request (reported even)");
    measure(t, "counterIdMsg", "ID_MSG", "0", "Message transfer request");
    measure(t, "counterRpMsgAckOdd", "RP_MSG_ACK odd", "0",
            "Message response with acknowledgment request (reported odd)");
    measure(t, "counterIdRq1", "ID_RQ1", "0", "Urgent aperiodic list transfer request");
    measure(t, "counterRpMsgNoAck", "RP_MSG_NOACK", "0", "Message response without acknowledgment request");
    measure(t, "counterIdRq2", "ID_RQ2", "0", "Normal aperiodic list transfer request");
    measure(t, "counterRpAckPEven", "RP_ACK+ even", "0", "Positive message acknowledgment (reported even)");
    measure(t, "counterRpDat", "RP_DAT", "0", "Variable response");
    measure(t, "counterRpAckPOdd", "RP_ACK+ odd", "0", "Positive message acknowledgment (reported odd)");
    measure(t, "counterRpDatMsg", "RP_DAT_MSG", "0", "Variable response with message request");
    measure(t, "counterRpAckMEven", "RP_ACK- even", "0", "Negative message acknowledgment (reported even)");
    measure(t, "counterRpDatRq1", "RP_DAT_RQ1", "0", "Variable response with urgent aperiodic request");
    measure(t, "counterRpAckMOdd", "RP_ACK- odd", "0", "Negative message acknowledgment (reported odd)");
    measure(t, "counterRpDatRq2", "RP_DAT_RQ2", "0", "Variable response with normal aperiodic request");
    measure(t, "counterRpRq1", "RP_RQ1", "0", "Response containing a list of urgent aperiodic requests");
    measure(t, "counterRpDatRq1Msg", "RP_DAT_RQ1_MSG", "0",
            "Variable response with message and urgent aperiodic request");
    measure(t, "counterRpRq2", "RP_RQ2", "0", "Response containing a list of normal aperiodic requests");
    measure(t, "counterRpDatRq2Msg", "RP_DAT_RQ2_MSG", "0",
            "Variable response with message and normal aperiodic request");
    measure(t, "counterRpFin", "RP_FIN", "0", "End of message transaction");
    // counterGhost gets an empty caption, an empty value and no tool tip from measure. Empty tool
    // tips are then added by hand on both objects.
    measure(t, "counterGhost", "", "");
    t.push_back({"counterGhost", "toolTip", ""});
    t.push_back({"counterGhostLabel", "toolTip", ""});
    measure(t, "counterPadding", "PADDING", "0", "Padding frames");
    text(t, "frameCounterLabel_2", "");
    // totalFrames gets no tool tip records at all, unlike totalErrors and counterGhost.
    measure(t, "totalFrames", "Total", "0");

    text(t, "transactionCounterLabel", "Transaction Counters");
    text(t, "variableTransactionsLabel", "Variable Transactions");
    text(t, "messageTransactionsLabel", "Message Transactions");
    // One row per transaction counter. The loop below expands each row into an icon, a caption and
    // a value.
    const struct
    {
        const char *key, *caption, *toolTip;
    } transactions[] = {
        {"varTransOk", "OK (Request + Reply)", "Number of full transactions (Request with reply)"},
        {"varTransLostReply", "With Reply Lost", "Number of instable transactions (Request with intermittent reply)"},
        {"varTransNeverReply", "Without Reply", "Number of transactions that never received a reply"},
        {"msgTransOk", "OK", "Number of full message transactions"},
        {"msgTransNok", "Incomplete", "Number of incomplete message transactions"},
    };
    for (const auto &row : transactions) {
        const QString key = QString::fromLatin1(row.key);
        // For "msgTransNok" this gives "counterMsgTransNok". It follows the same naming rule that
        // statisticsPage uses for these labels.
        const QString value = "counter" + key.left(1).toUpper() + key.mid(1);
        // The icon gets empty text. The caption and the value share the row's tool tip, which is
        // pushed after the three texts.
        text(t, key + "Icon", "");
        text(t, key + "Label", row.caption);
        text(t, value, "0");
        t.push_back({key + "Label", "toolTip", row.toolTip});
        t.push_back({value, "toolTip", row.toolTip});
    }

    text(t, "networkRatioLabel", "Network Ratio");
    text(t, "networkFlowGaugesLabel", "Network Flow Gauges");
    // Each gauge pairs its progress bar name with a caption and a tool tip. The three middle tool
    // tips are HTML lists from rateToolTip; the first and last are plain strings.
    const QVector<QPair<QString, QPair<QString, QString>>> gauges = {
        {"netTrafficRate", {"Macrocycle Load", "Useful frames percent (versus padding frames)"}},
        {"netFipVarRate",
         {"Variable Rate", rateToolTip("Variable", {"ID_DAT", "RP_DAT", "RP_DAT_MSG", "RP_DAT_RQ1", "RP_DAT_RQ2",
                                                    "RP_DAT_RQ1_MSG", "RP_DAT_RQ2_MSG"})}},
        {"netFipMsgRate",
         {"Message Rate", rateToolTip("Message", {"ID_MSG", "RP_MSG_ACK even", "RP_MSG_ACK odd", "RP_MSG_NOACK",
                                                  "RP_ACK+ even", "RP_ACK+ odd", "RP_ACK- even", "RP_ACK- odd",
                                                  "RP_FIN"})}},
        {"netFipAperListRate",
         {"Aperiodic List Rate", rateToolTip("Aperiodic lists", {"ID_RQ1", "ID_RQ2", "RP_RQ1", "RP_RQ2"})}},
        {"netErrorRate", {"Error Rate", "Erroneous frames percent"}},
    };
    // Only the caption label gets a text; the progress bar itself gets only the tool tip.
    for (const auto &g : gauges) {
        text(t, g.first + "Label", g.second.first);
        t.push_back({g.first + "Label", "toolTip", g.second.second});
        t.push_back({g.first, "toolTip", g.second.second});
    }
    // Only netTrafficRate gets a format record. In QProgressBar's format syntax, "%v%" shows the
    // current value followed by a percent sign.
    t.push_back({"netTrafficRate", "format", "%v%"});
}

// Appends texts for the trace quick configuration, the cycle legend, the presence page and the
// mnemonics page, in the order that tracePage and macroPresenceAndMnemonicPages add them.
void traceMacroPresenceAndMnemonicTexts(QVector<Text> &t)
{
    text(t, "fipTraceConfigurationLabel", "FIP Trace - Quick Configuration");
    const struct
    {
        const char *key, *caption, *info;
    } depths[] = {
        {"vtrcStatistical", "Statistical", "No display. Only the statistics are available."},
        {"vtrcRawFramesAll", "Raw Frames (All)", "Displays all frames from the network."},
        {"vtrcRawFramesOnChange", "Raw Frames (Only on change)",
         "Displays the transaction only when \nits useful data is changing."},
        {"vtrcMnemonics", "Mnemonics", "Displays the mnemonics value that changes"},
    };
    // Each depth expands to the same three names that tracePage creates. The button gets empty
    // text, and the info text may contain a newline, as vtrcRawFramesOnChange does.
    for (const auto &d : depths) {
        const QString key = QString::fromLatin1(d.key);
        text(t, key + "Button", "");
        text(t, key + "Label", d.caption);
        text(t, key + "Info", d.info);
    }

    text(t, "fipCyclesLabel", "FIP Cycles");
    text(t, "idsLegendTitle_2", "Last Macrocycle Status :");
    text(t, "idsLegendIdWithRp_2", "Request + Reply");
    text(t, "idsLegendIdWithRpWarning_2", "Request + Reply [with reply(ies) lost in the past]");
    text(t, "idsLegendIdWithoutRp_2", "Request only");
    text(t, "macrocyleLabel", "Cycle Detection");
    text(t, "presenceTableLabel", "Stations Presence");
    text(t, "presenceLegendTitle", "Last Presence Known :");
    text(t, "presenceLegendOk", "Present");
    text(t, "presenceLegendOkWarn", "Presence [with absence(s) in the past]");
    text(t, "presenceLegendNok", "Absent");
    text(t, "presenceLegendNeverAsked", "Never asked");
    // The text starts with a newline and has another between its sentences, so it holds three
    // lines, the first of them empty.
    text(t, "presenceTableDefLabel",
         "\nThis table groups the state of the last known FIP transaction relating to the presence variable "
         "(ID_DAT(0x14xx) where 'xx' is the address of the station).\nThe table is constructed according to the "
         "address of the station.");
    // Seven swatch labels from the cycle and presence legends get empty text.
    for (const char *swatch : {"label_2", "label_8", "label_10", "label_4", "label_9", "label_11", "label_13"})
        text(t, swatch, "");
    text(t, "mnemosStatsDetailsLabel", "Mnemonics States");
    text(t, "mnemosLineChartLabel", "Mnemonics - Line Chart");
    text(t, "mnemosGraphsLabel", "Mnemonics Selection");
    text(t, "mnemosGraphsCommentLabel", "Check the items you want to display or export.\nDrag & drop to reorder items.");
    text(t, "mnemosGraphsExportButton", "Export To ...");
    text(t, "mnemosGraphsFileTypeButton", "");
}

// Appends texts for the nine option widgets of the parameters page: the help buttons first, then
// the rows table, then the colour buttons.
void parameterTexts(QVector<Text> &t)
{
    // The nine info buttons of the parameters page all get empty text.
    for (const char *help : {"infoOvLocationButton", "infoOscilloPlugButton", "infoFramesColorButton",
                             "infoPaddingButton", "infoMacroDetectButton", "infoBackupButton",
                             "infoDepthAnalysisButton", "infoPrawToVtrcButton", "infoMemoryAnalysisButton"})
        text(t, help, "");
    // Name and text pairs, applied in this order by the loop below; a name listed twice would
    // produce two records. Some inputs start empty, while others hold preset values such as "50"
    // for macroMaxSlicesValue and "80.00" for memoryUsage.
    const QVector<QPair<QString, QString>> rows = {
        {"ovLocationLabel", "Orvigil"}, {"localLocation", "Local"}, {"serverLocation", "Remote"},
        {"ovRemoteLabel", "Protocol"}, {"tcpRemote", "TCP"}, {"udpRemote", "UDP"},
        {"ovIPAddressLabel", "IP address"}, {"ovIPAddress", "255.255.255.255"}, {"ovServerPortLabel", "Port number"},
        {"oscilloPlugLabel", "Orvigil - Oscilloscope Trigger"}, {"oscilloCtrlLabel", "Control"},
        {"oscilloIdentifierLabel", "Identifier"}, {"oscilloIdentifierUnitLabel", "hexa"},
        {"oscilloDelayLabel", "Delay"}, {"oscilloDelayUnitLabel", "us"}, {"oscilloPlugSetButton", "Set"},
        {"oscilloPlugGetButton", "Get"}, {"oscilloIdentifier", ""},
        {"framesColorLabel", "Raw Frames Color"},
        {"idDatLabel", "ID_DAT"}, {"rpDatLabel", "RP_DAT"}, {"rpDatRq1MsgLabel", "RP_DAT_RQ1_MSG"},
        {"rpMsgNoAckLabel", "RP_MSG_NO_ACK"}, {"idMsgLabel", "ID_MSG"}, {"rpDatMsgLabel", "RP_DAT_MSG"},
        {"rpDatRq2MsgLabel", "RP_DAT_RQ2_MSG"}, {"rpMsgAckLabel", "RP_MSG_ACK"}, {"idRq1Label", "ID_RQ1"},
        {"rpDatRq1Label", "RP_DAT_RQ1"}, {"rpRq1Label", "RP_RQ1"}, {"rpAckLabel", "RP_ACK"},
        {"idRq2Label", "ID_RQ2"}, {"rpDatRq2Label", "RP_DAT_RQ2"}, {"rpRq2Label", "RP_RQ2"},
        {"rpFinLabel", "RP_FIN"},
        {"paddingLabel", "Padding"}, {"fixedIdPadding", "Fixed ID"}, {"presenceIdsPadding", "Presence IDs (0x14xx)"},
        {"paddingIdentifierLabel", "Identifier"}, {"paddingIdentifier", ""}, {"paddingIdentifierUnitLabel", "hexa"},
        {"paddingAutoDetectLabel", "Auto detect"}, {"paddingAutoDetectYes", "Yes"}, {"paddingAutoDetectNo", "No"},
        {"paddingVisibleLabel", "Visible"}, {"paddingVisibleYes", "Yes"}, {"paddingVisibleNo", "No"},
        {"macroDetectLabel", "Macrocycle"}, {"macroDetectYes", "Yes"}, {"macroDetectNo", "No"},
        {"macroMaxSlicesLabel", "Max Donut Slices"}, {"macroMaxSlicesValue", "50"},
        {"macroSamplingPeriodLabel", "Sampling Period"}, {"macroSamplingPeriodValue", "1000"},
        {"macroSamplingPeriodUnit", "ms"},
        {"backupLabel", "Trace Backup"}, {"backupYes", "Yes"}, {"backupNo", "No"},
        {"backupFileTypeLabel", "File Type"}, {"backupRepositoryLabel", "Repository"}, {"backupRepository", ""},
        {"backupRepositoryButton", "..."}, {"backupSizeLimit", "Size Limit"}, {"backupSizeLimitValue", "50"},
        {"backupTimeLimit", "Time Limit"}, {"backupTimeLimitJLabel", "d"}, {"backupTimeLimitHLabel", "h"},
        {"backupTimeLimitMLabel", "m"}, {"backupTimeLimitSLabel", "s"}, {"backupTimeStampedLabel", "Time Stamped"},
        {"backupTimeStampedYes", "Yes"}, {"backupTimeStampedNo", "No"},
        {"depthAnalysisLabel", "Zorezi DIR Odoru Depth"}, {"logErrorsLabel", "Log Errors"}, {"logErrorsYes", "Yes"},
        {"logErrorsNo", "No"},
        {"prawToVtrcLabel", "File Conversion - Raw FIP Packets to Zorezi DIR Odoru"},
        {"prawFileTargetLabel", "Source File (*.praw)"}, {"prawFileTarget", ""}, {"prawFileTargetButton", "..."},
        {"vtrcFileTargetLabel", "Destination File (*.vtrc)"}, {"vtrcFileTarget", ""}, {"vtrcFileDepthLabel", "Depth"},
        {"vtrcFileDepth", "-"}, {"prawToVtrcSpinnelLabel", ""}, {"prawToVtrcPercentLabel", ""},
        {"prawToVtrcGenerateButton", "Generate"}, {"prawToVtrcCancelButton", "Cancel"},
        {"memoryAnalysisLabel", "Memory Usage Limitation (RAM)"}, {"memoryUsageLabel", "Use at most"},
        {"memoryUsage", "80.00"}, {"memoryUsageUnitLabel", "%"},
    };
    for (const auto &row : rows)
        text(t, row.first, row.second);
    // Lists the same sixteen keys, in the same order, as the colour loop in parametersPage, each
    // with "Color" appended. Every colour button gets empty text.
    for (const char *colour : {"idDatColor", "rpDatColor", "rpDatRq1MsgColor", "rpMsgNoAckColor", "idMsgColor",
                               "rpDatMsgColor", "rpDatRq2MsgColor", "rpMsgAckColor", "idRq1Color", "rpDatRq1Color",
                               "rpRq1Color", "rpAckColor", "idRq2Color", "rpDatRq2Color", "rpRq2Color", "rpFinColor"})
        text(t, colour, "");
}

// Appends captions for the analysis and options side buttons, then the texts of the general,
// feedback and about pages.
void sideButtonAndOptionTexts(QVector<Text> &t)
{
    // Several entries use their own object name as text, such as contactUsPhone and
    // aboutAppVersion. The credits string goes through fromUtf8 because it holds a trademark sign
    // written as a universal character name.
    const QVector<QPair<QString, QString>> rows = {
        {"analysisStatisticsButton", "FIP Statistics"}, {"analysisVisualFipTraceButton", "FIP Trace"},
        {"analysisMacroMicroButton", "Macro - Microcycles"}, {"analysisStationsPresenceButton", "Stations Presence"},
        {"analysisMnemonicsButton", "Mnemonics"}, {"analysisParametersButton", "Parameters"},
        {"startStopCapturingButton", "Start FIP Catch"}, {"openBackupButton", "Open Trace"},
        {"optionGeneralButton", "General"}, {"optionDesignButton", "Design"}, {"optionControlButton", "Control"},
        {"optionAnalysisButton", "Analysis"}, {"optionContactUsButton", "Contact Us"}, {"optionAboutButton", "About"},
        {"restoreLabel", "Application Settings"}, {"restoreButton", "Restore Default Settings"},
        {"contactUsOfficeLabel", "Corporate Office"}, {"contactUsAddressLabel", "Address"},
        {"contactUsAddress", "contactUsAddress"}, {"contactUsPhoneLabel", "Phone"},
        {"contactUsPhone", "contactUsPhone"}, {"contactUsWebsiteLabel", "Website"},
        {"contactUsWebsite", "contactUsWebsite"}, {"contactUsFeedbackLabel", "Please give us your feedback"},
        {"feedbackSummaryLabel",
         "We really need your ideas and opinion. Basically we need your help to improve our service and quality of "
         "our solution.\nEven if you have something bad to say to us, we will gladly listen to you and do whatever "
         "we can to solve any issue."},
        {"feedbackNameLabel", "Name * :"}, {"feedbackOrganizationLabel", "Organization :"},
        {"feedbackPhoneLabel", "Phone :"}, {"feedbackEmailLabel", "E-Mail :"},
        {"feedbackTypeLabel", "I would like to ..."}, {"feedbackAttachmentLabel", "Attachment"},
        {"feedbackBrowseButton", "..."}, {"feedbackSubmitButton", "Submit Feedback"},
        {"feedbackName", ""}, {"feedbackOrganization", ""}, {"feedbackPhone", ""}, {"feedbackEmail", ""},
        {"feedbackAttachment", ""}, {"aboutAppIcon", "aboutAppIcon"}, {"aboutAppName", "aboutAppName"},
        {"aboutAppVersion", "aboutAppVersion"}, {"aboutAppCreditsLabel", "Credits :"},
        {"aboutAppCredits",
         QString::fromUtf8("Ferroscope\u2122 uses external libraries and make extensive use of the following "
                           "persons' or companies' code :")},
    };
    for (const auto &row : rows)
        text(t, row.first, row.second);
    // feedbackComments is a QPlainTextEdit, so its record sets "plainText" rather than "text".
    t.push_back({"feedbackComments", "plainText", ""});
}

} // namespace

// Entry point for texts. It appends the four groups in a fixed order onto whatever t already
// holds.
void analysisAndOptionsTexts(QVector<Text> &t)
{
    statisticsTexts(t);
    traceMacroPresenceAndMnemonicTexts(t);
    parameterTexts(t);
    sideButtonAndOptionTexts(t);
}

} // namespace MainFormContract
