#pragma once

#include "FSCaptureHooks.h"
#include "FSTraceLabels.h"
#include "FipCalculator.h"
#include "captureanalyzer.h"
#include "capturebackup.h"
#include "fiparbiterconf.h"
#include "macrocycledonut.h"
#include "mnemoexport.h"
#include "mnemonictracker.h"
#include "networkconnection.h"
#include "maindthost.h"
#include "maindtmodel.h"
#include "designpropertyqueries.h"
#include "statisticshost.h"
#include "statusbarhost.h"
#include "traceviewhost.h"
#include "tracewriter.h"
#include "watcherportshost.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QMap>
#include <QModelIndex>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <functional>
#include <memory>

class BasicTreeDelegate;
class DialogProvider;
class FipBusArbitratorDevice;
class MainATModel;
class MainCTModel;
class MainDTModel;
class MnemoATModel;
class MnemoCTModel;
class OrvigilCard;
class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMovie;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItem;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QdxDevicesDetection;
class SettingsDTDelegate;
class SettingsDTModel;
class TovrenFile;
class TransactionATModel;
class Ui_FS;

// What the window takes from its surroundings, so that tests can replace it:
// the dialogs, the style sheet and the status bar's display time.
struct FSSeams
{
    DialogProvider* dialogs = nullptr;  // null: Qt's own dialogs
    QString styleSheet = QStringLiteral(":/css/style.qss");
    int statusBarMs = 10000;
    bool boardDetection = true;  // the detection worker on its thread
    // Local wall clock in ms since the epoch; null: the system's.
    std::function<qint64()> clock;
    // Folder of the delivered sample projects; empty: beside the program.
    QString examplesSource;
    // The program's folder, below which the help pages are found; empty:
    // the running program's.
    QString programDirectory;
    // Bound of the wait for a stopped capture source's read loop to end (its
    // loops test the stop at least every event time-out, 500 ms).
    unsigned long sourceEndWaitMs = 10000;
    // Rows the trace table keeps while a capture runs; 0: the table's own
    // bound (MainATModel::kLiveRows).
    int liveTraceRows = 0;
};

// The workbench's main window. It owns the models, workers, threads and timers
// and keeps the operations the rest of the program calls by name; its member
// functions are spread over files by concern:
//   FS.cpp            construction order, close and destruction
//   FSWidgets.cpp     bars, docks, validators and pages built in code
//   FSModels.cpp      models, delegates and views
//   FSMenus.cpp       context menus, timers, spinners, type registration
//   FSTables.cpp      lookup tables and their accessors
//   FSStatusBar.cpp   the status-bar message service
//   FSDevices.cpp     the board list and its detection
//   FSWiring.cpp      standing signal connections
//   FSSettings.cpp, FSProjects.cpp, FSNavigation.cpp, FSCapture.cpp,
//   FSConnection.cpp, FSPanels.cpp, FSDesignViews.cpp: the other groups.
class FS : public QMainWindow,
           public MainDTHost,
           public StatusBarHost,
           public TraceViewHost,
           public StatisticsHost,
           public WatcherPortsHost,
           public DesignPropertyQueries
{
    Q_OBJECT

public:
    explicit FS(QWidget* parent = nullptr, const FSSeams& seams = FSSeams());
    ~FS() override;

    // --- MainDTHost
    QString getFileConfigurationSavePath() const override;
    QMap<unsigned char, QString> getRgbColorMap() const override;
    QMap<unsigned short, QString> getDeviceSubSysIdMap() const override;
    QMap<unsigned char, QString> getDeviceSpeedMap() const override;
    QList<DesignBoard> getCadriloList() const override;
    QList<DesignBoard> getCadriloNotAttachedList() const override;
    bool bindingsLocked() const override;
    bool isCtrlPressed() const override;
    QWidget* dialogParent() const override;

    // --- TraceViewHost
    unsigned char getControlCode(const QString& name) const override;
    QColor getControlColor(unsigned char code) const override;

    // --- StatisticsHost
    QList<QPair<QString, unsigned long long*>> getStatisticalAnalysisCounters() override;
    QList<QPair<QString, QString*>> getStatisticalAnalysisInfoAndTime() override;
    void razStatisticalAnalysis() override;
    void updateAnalysisOverviewDisplay() override;
    // Styles a counter's name and value labels: a zero counter greys both;
    // otherwise type 0 shows the value as information, any other as an error.
    void counterVisibility(bool visible, QLabel* nameLabel, QLabel* valueLabel, quint8 type);

    // --- WatcherPortsHost
    QMap<quint8, stComInfo> updateOrvigilList() override;

    // --- PropertyEditorHost (the design queries come from DesignPropertyQueries)
    QModelIndex getMainDTSelectedIndex() override;

    // --- Fixed values of the window
    static QString makerWebAddress();
    // The nine info buttons of the capture parameters page, in wiring order.
    static QStringList infoButtonNames();

    // --- Accessors of the window
    QString getDefaultDirectory() const;
    QList<FIP_ARBITERCONF> getCadriloArbiterList() const { return cadriloList; }
    QList<FIP_ARBITERCONF> updateCadrilosList();
    void razStationPresenceTable();
    // The label of a presence grid cell, made the first time it is asked for.
    QLabel* presenceLabel(int row, int column);
    void mainATSortingEnabled(bool enabled);
    void initAnalysisContext();
    // The macrocycle donut and tree, and the padding check (FSMacrocycle.cpp).
    void refreshMacrocycleDonut();
    void resetMacrocycleDonut();
    void checkAndAutoSearchPadding();
    void pushTransactionStates();
    void onPaddingDetected(quint16 id);
    // Mnemonic table, charts, exports and label lines (FSMnemonics.cpp).
    void refreshMnemonicTable();
    QJsonObject generateEchartsJsonObject(const QList<int>& chosen) const;
    int generateMnemosFiles(const QString& directory, int fileType, const QList<MnemoExport::Series>& series);
    void mnemosSave(const QList<QPersistentModelIndex>& mnemonics);
    // Some Mnemonic of the design belongs to a produced variable or message:
    // the label mode has something to trace.
    bool designHasTracedMnemonics() const;
    // The trace of a decoded frame, queued for the file.
    void treatVtrcSave(bool changed, const CapturedFrame& frame);
    // Converts a raw capture file into a trace file at a depth mode.
    void generateVtrcFile(const QString& source, const QString& destination, quint8 depth);
    void updateBuildXMLButton();
    bool buildAndSaveStationFiles(const QString& directory, bool clean);
    QList<QModelIndex> getCadriloAttachedList() const;
    DialogProvider* dialogs() const { return dialogProvider; }

    // --- Item controller panels
    // Shows `data` in a 16 x 16 byte grid (the first 256 bytes; the rows
    // after the last byte hidden). A cell whose value changes turns bold.
    // When `previous` has the size of `data`, `*changed` (if given) tells
    // whether a byte differs from it.
    void updateHexaTableWidget(QTableWidget* table, const QByteArray& data, bool editable,
                               const QByteArray& previous, bool* changed);
    // Fills the mnemonic table of a data panel from the Mnemonics of `item`
    // (for an input item, the output item that produces it), decoded from `data`.
    void loadLinkedMnemos(const QModelIndex& item, MainDTModel::ClassT itemClass, const QByteArray& data);

    // --- Design tree menu (FSDesignMenu.cpp): take design model indexes.
    void expandChildren(const QModelIndex& index, QTreeView* view);
    void collapseChildren(const QModelIndex& index, QTreeView* view);
    void removeFipItem();

    // --- Watcher trigger (FSHardTrigger.cpp): the capture's card, or a
    // temporary local one; the result code of the card.
    quint32 ovSetHardTrigger();
    quint32 ovGetHardTrigger();

    // --- Settings, projects, navigation (their own files)
    void readSettings();
    void writeSettings();
    bool loadFileProject(const QString& path);
    void setCurrentFileProject(const QString& path, bool clearUndo);
    void updateRecentFileActions();
    void updateCentralView();
    void updateButtonsColor();
    void restoreDefaultSettings();

signals:
    void rgbColorCmdChanged(const QModelIndex& station, LED_RGB_COLOR colour);
    void baCmdClicked(const QModelIndex& station, int command);
    void sendMsgCmdClicked(const QModelIndex& station, const QModelIndex& message);
    void sendMediumCmdClicked(const QModelIndex& station, quint16 command);
    void sendAperiodicListCmdClicked(const QModelIndex& station, QList<quint16> identifiers, quint8 priority);
    void purgeAperiodicListCmdClicked(const QModelIndex& station, quint8 mode);
    void purgeMsgCmdClicked(const QModelIndex& station, quint8 channel);
    void eraseMsgCmdClicked(const QModelIndex& station, const QModelIndex& message);
    void msgHistoricCmdClicked(const QModelIndex& station, const QModelIndex& message, quint16 position);
    void sendFileCmdClicked(const QModelIndex& station, const QModelIndex& message);
    void abortFileCmdClicked(const QModelIndex& station, const QModelIndex& message);
    void stationIsolationTreatment(const QModelIndex& station, int choice);
    void generateAnalysisProgress(int percent);
    void generateDesignProgress(int percent);

public slots:
    // --- Status bar
    void updateStatusBar(quint8 level, const QString& text) override;
    void onStatusBarTimerTimeout();

    // --- Boards
    void onQdxDevicesDetectionUpdate(QList<FIP_ARBITERCONF> list);

    // --- Projects, recent files and title (FSProjects.cpp, FSRecentFiles.cpp)
    void onActionNewProject();
    void onActionNewWizardProject();
    void onOpenButtonClicked();
    void onActionOpenRecentFile();
    void onActionClearRecentFiles();
    void onTovrenFileDropped(const QString& path);
    void onSaveButtonClicked(bool* success = nullptr);
    void onSaveAsButtonClicked(bool* success = nullptr);
    void onActionCloseProject(int* result = nullptr);
    void onCanUndoChanged(bool canUndo);
    void onCanRedoChanged(bool canRedo);
    void onStackIndexChanged(int index);
    void onDesignProgressBar(int percent);
    void onAnalysisProgressBar(int percent);

    // --- Design tree, control tree, item editor and controller panels
    void mainDTViewOneClickEdit(const QModelIndex& index);
    void onDevicesBindingChanged();
    void onMainDTViewItemSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
    void onMainCTViewItemSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
    void onIndexFocused(const QModelIndex& index);
    void onSettingsDTViewItemChanged(QStandardItem* item);
    void onMainDTViewDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // Runs a change of the design that may take thousands of rows or cells (a
    // Remove, an Undo, a Redo, an edit in the item editor) under the busy
    // cursor; the overview boxes and the item editor follow once at its end
    // instead of after each cell, the design tree shows the design collapsed
    // meanwhile when the change takes more than a few of its about `rows`
    // rows, and lays itself out once at its end when it changes more than a
    // few cells.
    void runDesignChange(const std::function<void()>& change, int rows);
    void holdTreeLayoutPastFewCells();
    void onMainCTModelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QVector<int>& roles);
    void onMnemoCTViewItemChanged(QStandardItem* item);
    void onUnbindAllDevicesClicked();
    void onAutoBindDevicesClicked();
    void onBuildButtonClicked();
    void onCoDecoNetworkButtonClicked();
    void onOverviewNetworkChanged(const QString& text);
    void onOverviewStationChanged(const QString& text);
    void onMsgBytesToSendChanged(int index);
    void onSendDataButtonClicked();
    void onResetDataButtonClicked();
    void onPurgeMsgButtonClicked();
    void onEraseMsgButtonClicked();
    void onRgbColorChanged();
    void onBaCmdClicked();
    void onOverviewBaCmdClicked();
    void onSendMediumCmdClicked();
    void onSendAperListButtonClicked();
    void onPurgeAperListButtonClicked();
    void onPreviousMsgReceivedButton();
    void onNextMsgReceivedButton();
    void onFileEmissionPathButtonClicked();
    void onFileSendButtonClicked();
    void onMsgHistoric(const QModelIndex& message, quint16 position, QList<quint8> bytes);
    void onHexaTableCellChanged(int row, int column);
    void onDataRenderingChanged(const QString& text);
    void onReportMessage(const QString& title, const QString& text);
    void onStationIsolationEvent(const QModelIndex station);
    void onStationLinkLost(const QModelIndex& station, const QString& cardText);
    void onAddPixmapAction() override;

    // --- Menus
    void onCustomContextDTMenu(const QPoint& point);
    void onContextDTMenuTriggered(QAction* action);
    void onCustomContextHeaderCTMenu(const QPoint& point);
    void onCustomContextHeaderTransactionATMenu(const QPoint& point);
    void onCustomContextHeaderMnemosATMenu(const QPoint& point);
    void onCustomContextHeaderATMenu(const QPoint& point);
    void onHeaderCTMenuTriggered(QAction* action);
    void onHeaderTransactionATMenuTriggered(QAction* action);
    void onHeaderMnemosATMenuTriggered(QAction* action);
    void onHeaderATMenuTriggered(QAction* action);
    void onCustomContextVarHexTabMenu(const QPoint& point);
    void onCustomContextMsgHexTabMenu(const QPoint& point);
    void onVarHexTabMenuTriggered(QAction* action);
    void onMsgHexTabMenuTriggered(QAction* action);
    void onCustomContextNetworkProjectPage(const QPoint& point);
    void onNetworkProjectDesignMenuTriggered(QAction* action);

    // --- Capture and analysis
    void onStartStopCapturingButtonClicked();
    void onOrvigilScanStarted();
    void onOrvigilScanStopped();
    void onOrvigilConnected();
    void onOrvigilDisconnected();
    void onOrvigilDataReceived(int flowType, QByteArray data);
    void onOrvigilNoTrafficDetected();
    void onUpdateAnalysisStatisticCounters();
    void onUpdateNetworkRatio();
    void onOpenBackupButtonClicked();
    void onPrawFileTargetButtonClicked();
    void onPrawToVtrcGenerateButtonClicked();
    void onPrawToVtrcCancelButtonClicked();
    void onHardTrigClicked();
    void onOscilloCtrlChanged(const QString& text);
    void onRefreshMnemoGraphs();
    void onMnemosGraphsExportButtonClicked();
    void onWebViewLoadFinished(bool ok);
    void onNewCategoryCreated();
    void onFirstCategoryChildCreated(const QModelIndex& category);

    // --- Help, contact and about (FSHelp.cpp)
    void onActionHelp();
    void onInfoAnalysisButtonClicked();
    void onInfoQdxButtonClicked();
    void onActionContactUs();
    void onActionAboutFerroscope();

    // --- Feedback form (FSFeedback.cpp)
    void onFeedbackBrowseClicked();
    void onFeedbackSubmitClicked();
    void onFeedbackSent(const QString& status, const QString& reason = QString());

    // --- Settings (FSSettings.cpp)
    void onRestoreButtonClicked();

    // --- Working directory and option pickers (FSPickers.cpp)
    void onSavePathButtonClicked();
    void onSavePathTextChanged(const QString& text);
    void onFileReceptionDirButtonClicked();
    void onBackupRepositoryButtonClicked();
    void onIpAddressEditingFinished();
    void onButtonColorClicked();

    // --- Page navigation (FSNavigation.cpp)
    void onLeftToolButtonToggled(bool checked);
    void onViewMenuButtonTriggered(bool on);
    void onEditMenuButtonTriggered();
    void onNetworkButtonsToggled(bool checked);
    void onAnalyzeButtonsToggled(bool checked);
    void onGeneralButtonToggled(bool checked);
    void onDesignButtonToggled(bool checked);
    void onControlButtonToggled(bool checked);
    void onAnalysisButtonToggled(bool checked);
    void onContactUsButtonToggled(bool checked);
    void onAboutButtonToggled(bool checked);

    // --- Capture options page (FSCaptureOptions.cpp)
    void onDepthAnalysisButtonsToggled(bool checked);
    void onDepthAnalysisSliderValueChanged(int mode);
    void onLocalLocationButtonToggled(bool local);
    void onTcpRemoteButtonToggled(bool tcp);
    void onFixedIdPaddingButtonToggled(bool fixed);
    void onBackupYesButtonToggled(bool yes);
    void onBackupSizeLimitButtonToggled(bool size);
    void onMacroDetectYesButtonToggled(bool yes);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    MainDTModel& queriedDesign() override { return *mainDTModel; }
    QModelIndex selectedDesignItem() override { return designIndexOfView(getMainDTSelectedIndex()); }

private:
    // Construction stretches, in constructor order.
    void loadStyleSheet();
    void setFormInitialStates();
    void setFormAdjustments();
    void buildStatusBar();
    void setWindowIconFromResources();
    void buildLeftToolBar();
    void buildTopToolBars();
    void buildControlToolBars();
    void assembleTopToolBar();
    void setFormRunStates();
    void buildAboutAndContactPages();
    void buildDocks();
    void buildItemsBox();
    void buildDesignViews();
    void buildControllerViews();
    void buildAnalysisViews();
    void buildGrids();
    void fillControllerCombos();
    void buildHeaderMenus();
    void buildGridAndPanelMenus();
    void buildTimersAndMovies();
    void buildExportTypeMenu();
    void registerQueuedTypes();
    void startDeviceDetection();
    void makeStandingConnections();
    void fillLookupTables();
    void applyViewActions();
    void buildIdentifierValidatorAndWebViews();
    void hideUnusedControls();
    void collapseHiddenDesignPanes();

    // Projects (FSProjects.cpp, FSRecentFiles.cpp).
    static QString projectTitle(const QString& path);
    QString untitledProjectFile() const;
    void buildRecentFilesMenu();
    void setProjectActionsEnabled(bool enabled);
    void showDesignTreePage();
    void connectProjectLoadReactions(bool on);
    void showLoadedProject(const QString& path);
    bool confirmProjectClose(int* result);
    void closeProject();
    bool refuseProjectFile();
    void writeProject(const QString& path, bool* success);

    // Help and feedback (FSHelp.cpp, FSFeedback.cpp).
    QString helpBase() const;
    void openHelpPage(const QString& path, const QString& anchor);
    bool feedbackFieldsAccepted(QString* body);
    void sendFeedback(const QString& body);

    // Capture start, stop and end.
    void startCapture();
    void stopCapture();
    quint32 openCaptureSource();
    bool captureLimitsAccepted();
    void connectCaptureSource(bool on);
    void bindCaptureFiles();
    void releaseCaptureSource();
    void setCaptureForm(bool running);
    void reportCaptureStartFailure(quint32 code);
    void reportCaptureEnd(quint32 code);
    void showCaptureInformation(const QString& text);
    void showInformation(const QString& title, const QString& text);
    void finishCaptureTexts();
    QDateTime now() const;
    // The backup file of a capture: reserved (its lock, the cleaning
    // question) before the source opens, created once the source runs,
    // closed with its statistics file at the end; the analyzer's raw bytes
    // and the trace writer's lines fill it.
    bool reserveBackupFile();
    bool createBackupFile();
    void finishBackupFile();
    bool confirmBackupCleaning(const QString& oldBackup);
    // The trace writer of a capture (or, `capturing` false, a conversion)
    // as the form sets it.
    TraceWriter::Options traceOptions(bool capturing) const;
    void bindTraceWriter();
    // A write to the backup failed: the capture stops, and its end says so.
    void stopOnBackupWriteFailure();
    // Conversion and stored traces.
    bool askToContinue(const QString& text, QMessageBox::StandardButton defaultButton);
    bool confirmReplacingOpenedAnalysis();
    void setConversionForm(bool running);
    void showConversionProgress(int percent);
    void showStoredTraceGaps();
    void showTransactionTotalsNotAvailable();
    static QString notAvailableText();
    // Statistics refresh steps.
    void refreshTransactionTable();
    void refreshGlitchWindow();
    void refreshJitters();
    void refreshDerivedTimes();
    void refreshPresenceTable();
    // The end of a capture or a conversion: the tables and the overview show
    // the last frames, not the last refresh's.
    void refreshAtTheEnd();
    void flushPendingTraceLines();
    void enforceBackupLimits();
    qint64 backupSizeLimit() const;
    void stopAtBackupSizeLimit();
    void stopAtLimit(const QString& text);

    // Connection road (FSConnection.cpp).
    void makeNetworkConnection();
    void connectNetworkRoad();
    void showConnected();
    void tellRoadEnd(NetworkConnection::Road road);
    void disconnectNetworkRoad();
    void connectRunner(FipBusArbitratorDevice& runner);
    void setBoardScanning(bool on);
    void showNetworkWaiting();
    void showNetworkState(bool connected);
    // Stations of the running connection whose board link was lost
    // (FSLinkLoss.cpp).
    bool isLinkLost(const QModelIndex& station) const;
    void showLostLinks();
    // The link-loss box's text and detail, naming the losses it tells.
    QString linkLossText() const;
    QString linkLossDetails() const;
    void setControlState(bool connected);
    QList<QObject*> designChangers() const;
    void holdDesignChanges(const QList<QObject*>& alsoHeld = {});
    void releaseDesignChanges();
    // A project load serves events while it fills the design
    // (FSProjectLoad.cpp): what would change or use the design is disabled
    // meanwhile, and the slots that a disabled control does not cover refuse
    // with a word in the status bar.
    void holdDesignDuringLoad();
    void releaseDesignAfterLoad();
    bool refusedWhileLoading();
    void closeIfQuitAskedDuringLoad();
    // The stations whose start failed, in one box (FSStartFailures.cpp).
    void tellStartFailures(bool noneStarted);
    // A quit asked while a road waited closes the window once it has ended.
    void closeIfQuitAsked();
    void setBuildControlsEnabled(bool enabled);
    void warnStationFilesNotWritten(const QString& directory);

    // Item controller panels: the control tree's current item (column 0 of
    // its row), its class (-1 when none) and the design index of its station.
    QModelIndex panelItem() const;
    int panelClass() const;
    QModelIndex panelStation(const QModelIndex& item, int itemClass) const;
    void writePanelCell(int column, const QVariant& value);
    void fixHexGridSize(QTableWidget* grid);
    void fillNetworkPage(const QModelIndex& item);
    void fillStationPage(const QModelIndex& item);
    void showArbiterControls(const QModelIndex& item);
    void fillStationFlagsAndCounters(const QModelIndex& item);
    void fillAperiodicListPage(const QModelIndex& item);
    bool fillVariablePage(const QModelIndex& item, int itemClass);
    void fillMessagePage(const QModelIndex& item, int itemClass);
    void fillFileTransferPart(const QModelIndex& item, bool output);
    void layoutVariablePage(bool output, bool refreshmentRow, bool promptnessRow, bool grid);
    void layoutMessagePage(bool output);
    void showBaStatus(const QModelIndex& item);
    void showChannelFlag(const QModelIndex& item, int column);
    void showChannelCounters(const QModelIndex& item, int channel);
    void showReceivedNavigation(quint64 position, quint64 count);
    void showTransferState(const QModelIndex& item, int itemClass);
    void showTransferProgress(const QModelIndex& item);
    void refreshPanelColumn(const QModelIndex& item, int itemClass, int column);
    void refreshOverviewColumn(const QModelIndex& item, int column);

    // Close and destruction.
    bool askBeforeClosing();
    void stopDeviceDetection();
    void waitForCaptureEnd();
    void stopWorkerThreads();

    QMenu* buildColumnMenu(QWidget* header, const QVector<QVariant>& names, int first, int last,
                           const std::function<bool(int)>& hidden);
    void showColumnFromAction(QAction* action, const std::function<void(int, bool)>& setHidden);
    void showHexGridMenu(QTableWidget* grid, QMenu* menu, const QPoint& point);
    QModelIndex designIndexOfView(const QModelIndex& viewIndex) const;
    void fillMacrocycleTree(const QList<MacrocycleDonut::TreeCycle>& cycles);
    // The tracker slots of the checked items of the graph list, in list order.
    QList<int> checkedChartMnemonics() const;
    QStringList mnemoSampleTimes() const;

    // Design tree and item editor (FSDesignViews.cpp).
    void hideEveryEditorRow();
    void setEditorCellShown(int designColumn, bool shown);
    void fillItemEditor(const QModelIndex& item);
    void showEditorRowsOfClass(const QModelIndex& item, quint8 itemClass);
    void showDirectionRows();
    void showInstructionTypeRows();
    void refillOverviewNetworkCombos(const QModelIndex& changed);
    void connectOverviewNetworkCombos(bool on);

    // Network and station overview (FSStationOverview.cpp); the live refresh
    // paints the same states.
    void showOverviewArbiterState(quint16 code);
    void showOverviewChannelState(int channel, bool active);
    void showOverviewOffline();
    void showOverviewLinkLost();
    void showOverviewUnreachable(const QString& text, const QPixmap& channels);
    void keepStationCombosInStep(const QString& name);

    // Watcher trigger (FSHardTrigger.cpp).
    quint32 withTriggerCard(const std::function<quint32(OrvigilCard&)>& operation);
    bool triggerIdentifier(quint16* identifier) const;

    // Capture context: the design's Mnemonics, status bytes and chart list.
    void rebuildMnemonicTables();
    QVariant designCell(const QModelIndex& item, int column) const;
    quint64 messageAddressKey(const QModelIndex& message) const;
    QString mnemonicOwnerText(const QModelIndex& mnemonic) const;
    QList<MnemoExport::Series> checkedExportSeries() const;
    void addChartCandidate(const QModelIndex& mnemonic);

    DialogProvider* dialogProvider;
    FSSeams seams;

public:
    // --- Form and status bar
    Ui_FS* ui;
    QTimer* statusBarTimer = nullptr;
    QWidget* statusBarWidget = nullptr;
    QHBoxLayout* statusBarLayout = nullptr;
    QLabel* statusBarIconLabel = nullptr;
    QLabel* statusBarTextLabel = nullptr;

    // --- Engine helpers and lookup tables
    QMap<quint8, QString> rgbColorMap;
    FipCalculator fipCalculator;
    QMap<quint8, QModelIndex> settingsIndexMap;
    QMap<QModelIndex, quint8> settingsColumnMap;
    QMap<quint8, QColor> controlColorMap;
    QMap<quint8, QString> controlNameMap;
    QMap<quint8, quint64*> controlCounterMap;
    QMap<quint16, QString> deviceSubSysIdMap;
    QMap<quint8, QString> deviceSpeedMap;
    QMap<quint16, QString> baStatusIconMap;
    QMap<quint16, QString> baStatusNameMap;
    QMap<bool, QString> flagIconMap;
    QList<FIP_ARBITERCONF> cadriloList;

    // --- Models, proxies and delegates
    MainDTModel* mainDTModel = nullptr;
    QSortFilterProxyModel* mainDTProxyModel = nullptr;
    TovrenFile* tovrenFile = nullptr;
    MainCTModel* mainCTModel = nullptr;
    MnemoCTModel* varMnemoCTModel = nullptr;
    MnemoCTModel* msgMnemoCTModel = nullptr;
    // The control-tree item whose data page has chosen its tab since the item
    // was selected: a refill for it (an apply, fresh data) keeps the user's tab.
    QPersistentModelIndex dataTabItem;
    SettingsDTModel* settingsDTModel = nullptr;
    SettingsDTDelegate* settingsDTDelegate = nullptr;
    MainATModel* mainATModel = nullptr;
    TransactionATModel* transactionATModel = nullptr;
    QSortFilterProxyModel* transactionATProxyModel = nullptr;
    MnemoATModel* mnemoATModel = nullptr;
    QSortFilterProxyModel* mnemoATProxyModel = nullptr;

    // --- Widgets, actions and menus made in code
    QToolBar* leftToolBar = nullptr;
    QToolBar* topToolBar = nullptr;
    QToolBar* topDummyToolBar = nullptr;
    QToolBar* topInfoToolBar = nullptr;
    QToolBar* netwrightToolBar = nullptr;
    QToolBar* netwrightControlToolBar = nullptr;
    QToolBar* orvigilToolBar = nullptr;
    QAction* netwrightControlToolBarAction = nullptr;
    QDockWidget* leftDockWidget = nullptr;
    QDockWidget* bottomDockWidget = nullptr;
    QToolButton* designToolButton = nullptr;
    QToolButton* analysisToolButton = nullptr;
    QToolButton* optionsToolButton = nullptr;
    QPushButton* infoQdxButton = nullptr;
    QWidget* topLeftSpacer = nullptr;
    QWidget* topStretchSpacer = nullptr;
    QWidget* topRightSpacer = nullptr;
    QWidget* appInfoWidget = nullptr;
    QHBoxLayout* appInfoLayout = nullptr;
    QLabel* appIconLabel = nullptr;
    QLabel* infoAppName = nullptr;
    QLabel* infoAppVersion = nullptr;
    QLabel* networkStatus = nullptr;
    QLabel* baStatusTbLabel = nullptr;
    QComboBox* stationsTBComboBox = nullptr;
    QAction* actionStartBa = nullptr;
    QAction* actionStopBa = nullptr;
    QActionGroup* pageActionGroup = nullptr;
    QMenu* dtContextMenu = nullptr;
    QMenu* networkProjectDesignMenu = nullptr;
    QMenu* headerATMenu = nullptr;
    QMenu* headerTransactionATMenu = nullptr;
    QMenu* headerMnemosATMenu = nullptr;
    QMenu* headerCTMenu = nullptr;
    QMenu* varHexTabMenu = nullptr;
    QMenu* msgHexTabMenu = nullptr;
    QActionGroup* mnemosExportTypeGroup = nullptr;
    QList<QAction*> recentFileActions;
    QAction* clearRecentFilesAction = nullptr;

    // --- Directories, project and settings state
    QString defaultDirectory;
    QString defaultBackupDirectory;
    QString fileReceptionDirectory;
    QString currentProjectFile;
    bool projectModified = false;
    // No name chosen by the user yet: Save asks for one.
    bool projectUntitled = true;
    // The undo stack's index at which the design equals the file; -1 once an
    // edit has discarded the steps back to it.
    int savedUndoIndex = 0;
    int designChangeDepth = 0;  // runDesignChange calls under way
    bool designRefreshPending = false;  // a refresh held back until their end
    int designCellsChanged = 0;         // design cells changed by the one under way
    bool settingsRestored = false;
    bool ctrlPressed = false;
    qint8 traceDepthMode = 1;
    QStringList feedbackAttachments;

    // --- Devices, threads and synchronisation
    QThread detectionThread;
    QdxDevicesDetection* detectionWorker = nullptr;
    QMutex deviceMutex;
    QWaitCondition startCondition;
    // The station runners and their 256 threads; after the mutex and the
    // start barrier, which it uses.
    std::unique_ptr<NetworkConnection> networkConnection;
    bool networkConnected = false;
    // The stations of the connection whose board link was lost, whether
    // the box telling a loss is open, and the losses it names (as they were
    // reported: station, board, the card library's text).
    QList<QPersistentModelIndex> lostLinks;
    bool linkLossBoxOpen = false;
    struct LinkLoss {
        QString station, board, cardText;
    };
    QList<LinkLoss> linkLossBoxLosses;
    // What the connection road disabled, with each one's state before it,
    // given back when the road ends unconnected or the network disconnects.
    QList<QPair<QPointer<QObject>, bool>> heldDesignChanges;
    // The user confirmed a quit while a road waited for its stations.
    bool quitAfterRoad = false;
    // A project file is filling the design; a quit asked meanwhile closes
    // the window once it is loaded.
    bool projectLoading = false;
    bool quitAfterLoad = false;
    OrvigilCard* orvigilCard = nullptr;
    QThread captureThread;
    bool capturing = false;
    bool converting = false;
    // The analysis shown is a stored trace's: what its statistics file does
    // not hold (transaction totals, flow gauges, Mnemonic history) is shown
    // as not available, never as 0.
    bool storedTraceShown = false;
    QString backupDirectory;
    QString backupExtension;
    QString backupPath;
    QTimer* statisticsTimer = nullptr;
    QTimer* networkRatioTimer = nullptr;
    QMovie* spinnerSmallMovie = nullptr;
    QMovie* spinnerLargeMovie = nullptr;

    // --- Capture and analysis state (the capture code fills it)
    // The backup file of the running capture with its lock.
    CaptureBackup captureBackup;
    // The backup reached its size limit: nothing more is decoded.
    bool backupFull() const;
    // The cancel button's request to the running conversion.
    bool conversionStopRequested = false;
    // A failed backup write has asked the capture to stop.
    bool backupFailureStopPending = false;
    QDateTime captureStartTime, captureEndTime;
    // A start or an end is running: both wait, and neither may re-enter.
    bool captureTransition = false;
    // A limit stop is on its way: the refresh neither stops again nor shows
    // another box while the first one is open.
    bool limitStopPending = false;
    // Bus-time sums at the last network-ratio refresh of this capture.
    struct RatioMark {
        quint64 frameTimeUs = 0;
        quint64 padding = 0, error = 0, variable = 0, message = 0, aperiodic = 0;
    };
    RatioMark ratioMark;
    // The capture engine owns the counters, clock, maps and overview texts;
    // the window forwards to it and paints its state.
    FSCaptureHooks captureHooks{*this};
    CaptureAnalyzer captureAnalyzer{&captureHooks};
    // Trace lines of the capture or conversion, gathered and written in
    // batches to the trace file, their offsets to the trace table.
    TraceWriter traceWriter{captureAnalyzer};
    FSTraceLabels traceLabels{*this};
    // Persistent: the design may be edited while a capture runs, and a row
    // inserted or removed above a Mnemonic moves it.
    QMap<quint16, QList<QPersistentModelIndex>> mnemosByVariableId;
    QMap<quint64, QList<QPersistentModelIndex>> mnemosByMessageKey;
    QStringList macrocycleIds;
    // The last donut drawing, given again to a chart page that loads later.
    QJsonObject drawnDonutChart;
    // Mnemonic values, changes and sampled series of the capture.
    MnemonicTracker mnemonicTracker;
    // The charted Mnemonics and the tracker's generation as last handed to
    // the chart: a series only changes with the generation.
    struct ShownMnemoSeries {
        QList<QPersistentModelIndex> indexes;
        quint64 generation = ~0ULL;
        bool operator==(const ShownMnemoSeries& o) const { return indexes == o.indexes && generation == o.generation; }
    };
    ShownMnemoSeries shownMnemoSeries;
    QModelIndex currentMnemoIndex;
    quint8 traceFlushTick = 0;
    quint8 presenceTick = 0;
    quint8 glitchTick = 0;
    QPixmap presenceAbsencePixmap;
    QPixmap presenceWithoutRpPixmap;
    QPixmap presenceWithRpPixmap;
    QPixmap presenceWithRpWarningPixmap;
};
