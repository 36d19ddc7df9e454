// The main window as the constructor leaves it: form states, widgets made in
// code, validators, models and views, menus, lookup tables, the status bar;
// and its close and destruction with the recording dialogs.
#include "FS.h"
#include "mainatmodel.h"
#include "maindtmodel.h"
#include "mnemoctmodel.h"
#include "networkconnection.h"
#include "qdxdevicesdetection.h"
#include "recordingdialogs.h"
#include "windowtesthome.h"
#include "settingsdtmodel.h"
#include "suitesettings.h"
#include "tablewidgetwithpaste.h"
#include "ui_FS.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QValidator>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Points at the temporary directory that main creates before the application starts. That
// directory lives until main returns, so the pointer stays valid for every test.
QTemporaryDir* g_home = nullptr;

// Owns one FS instance together with the recorder its dialogs go to. Members are destroyed in
// reverse order, so fs is destroyed before dialogs. Any prompt raised while the window closes or
// is destroyed therefore still reaches a live recorder.
struct Window {
    RecordingDialogs dialogs;
    std::unique_ptr<FS> fs;
    // The seams come by value, so the caller's copy is never touched. Any dialogs pointer the
    // caller set is always replaced by this object's own recorder.
    explicit Window(FSSeams seams = FSSeams())
    {
        seams.dialogs = &dialogs;
        // Built with no parent, so the unique_ptr is its only owner and resetting it destroys the
        // window.
        fs = std::make_unique<FS>(nullptr, seams);
    }
    // findChild searches only the children, never the object itself, so the name "FS" is mapped to
    // the top object by hand. Any other name that no child carries gives null.
    QObject* object(const QString& name) const
    {
        return name == QLatin1String("FS") ? fs.get() : fs->findChild<QObject*>(name);
    }
};

// Counts columns through the view's own model, which for a proxy is the proxy's count. For
// example, a three-column model with column 1 hidden gives {0, 2}.
QSet<int> visibleColumns(const QTreeView* view)
{
    QSet<int> columns;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (!view->isColumnHidden(c))
            columns.insert(c);
    return columns;
}

// Both ends are included: range(0, 9) gives the ten values 0 to 9. A first value above the last
// gives an empty set.
QSet<int> range(int first, int last)
{
    QSet<int> set;
    for (int i = first; i <= last; ++i)
        set.insert(i);
    return set;
}

// A capture as its start leaves it, time limit included: the statistics
// refresh, which keeps firing while closing waits for the threads, sees a
// limit still ahead (a capture without its times would be "past" its limit
// and stopped again by that refresh).
void pretendCapturing(FS& fs)
{
    fs.capturing = true;
    fs.captureStartTime = QDateTime::currentDateTime();
    // Puts the time limit one hour ahead, which is longer than any wait in these tests.
    fs.captureEndTime = fs.captureStartTime.addSecs(3600);
}

// Records each action by its objectName, not its text, and each separator as "|". A widget action
// made without a name shows as an empty string, as in the toolbar test where the spinner label's
// entry is "".
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    return texts;
}

// One row of a property table: the object, the property and its value.
void propertyColumns()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
}

// Tags each row "object.property", for example "leftToolBar.movable". An object can appear in
// several rows as long as the property differs: buildButton is checked for both enabled and
// visible.
void row(const char* object, const char* property, const QVariant& value)
{
    QTest::addRow("%s.%s", object, property) << QString::fromLatin1(object) << QString::fromLatin1(property) << value;
}

// The value of a property as the table states it ("visible": not hidden by itself).
QVariant propertyValue(QObject* target, const QString& property, const QVariant& expected)
{
    QVariant value = target->property(property.toLatin1());
    if (property == QLatin1String("visible"))
        value = !static_cast<QWidget*>(target)->isHidden();
    // An enum or flags property comes back with its own type. Converting it to int lets a row like
    // int(Qt::WheelFocus) compare with the plain number the table gives.
    if (expected.type() == QVariant::Int)
        value = value.toInt();
    return value;
}

} // namespace

// QtTest runs the private slots in the order they are declared. Tests that only read the
// constructor's results share one window built once. Tests that change state, show, close or
// destroy a window build their own Window, so one test cannot disturb the next.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The shared window is shown once. Visibility rows still read each widget's own hidden flag,
    // so being shown does not change them.
    void initTestCase() { shared = std::make_unique<Window>(); shared->fs->show(); }
    // Destroys the shared window while the QApplication in main still exists. The application
    // outlives qExec.
    void cleanupTestCase() { shared.reset(); }
    void initialStatesFollowTheConstructorSteps_data();
    void initialStatesFollowTheConstructorSteps();
    void widgetsMadeInCodeCarryTheirNamesTextsAndSizes_data();
    void widgetsMadeInCodeCarryTheirNamesTextsAndSizes();
    void barsHoldTheirContentsInOrder();
    void docksHoldTheSideBarAndTheStatusBar();
    void validatorsAcceptWhatTheFieldsTake_data();
    void validatorsAcceptWhatTheFieldsTake();
    void backupCombosHoldTheirFixedItems();
    void itemsBoxOffersTheElevenKindsNoneEditable();
    void viewsShowTheirStartingColumns();
    void itemEditorStartsWithEveryRowHidden();
    void hexGridsStartAtZeroCentredAndPresenceShowsAbsence();
    void controllerCombosHoldTheirLists();
    void headerMenusOfferTheirColumnsAndToggleThem();
    void exportTypeGroupIsExclusiveWithCsvFirst();
    void hexGridMenuOffersCopyAndPasteByCell();
    void panelMenuCollapsesTheFirstPaneWhenBothLeftPanelsHide();
    void timersAndMoviesRun();
    void lookupTablesHoldTheirEntries();
    void itemEditorCellsMapToTheirDesignColumns_data();
    void itemEditorCellsMapToTheirDesignColumns();
    void controlCodeAndColourHaveTheirDefaults();
    void statusBarShowsTheLastMessageItsFullTime();
    void statusBarLevelsChooseTheirIcon_data();
    void statusBarLevelsChooseTheirIcon();
    void closeWithNothingRunningAsksNothing();
    void closeAsksSaveAnalysisControlInOrder();
    void cancelInTheSavePromptKeepsEverythingRunning();
    void failedSaveKeepsTheWindowOpen();
    void closeStopsTheDetectionThread();
    void closeWaitsForAStoppedCaptureToEnd();
    void windowDestroyedUnclosedStopsItsThreads();
    void missingStyleSheetWarnsOnce();
    void boardFileBoardsAreListed();
    void detectionReportReachesTheGuiThread();
    void detectionWorkerReportsTheBoards();
    void screenshotsOfEveryPage();

private:
    void checkPropertyRow();

    std::unique_ptr<Window> shared;  // for the tests that only read the constructor's results
};

void TestMainWindow::initialStatesFollowTheConstructorSteps_data()
{
    // Each row below is checked against the shared window by checkPropertyRow.
    propertyColumns();
    // Step 8.
    for (const char* action : {"actionPrint", "actionCut", "actionCopy", "actionPaste", "actionRedo", "actionUndo",
                               "actionSave", "actionSaveAs", "actionCloseProject"})
        row(action, "enabled", false);
    // optionGeneralButton is checked while the other option buttons in the next rows start hidden,
    // and the options stack shows page 0.
    row("optionGeneralButton", "checked", true);
    for (const char* hidden : {"optionDesignButton", "optionControlButton", "optionAnalysisButton",
                               "networkWizardButton", "networkDevicesBindingButton"})
        row(hidden, "visible", false);
    row("optionsStackedWidget", "currentIndex", 0);
    row("networkProjectButton", "checked", true);
    // The network stack starts on page 1 while networkProjectButton is the checked button.
    row("networkStackedWidget", "currentIndex", 1);
    row("projectCentralStackedWidget", "currentIndex", 0);
    row("projectRightStackedWidget", "currentIndex", 0);
    row("designStackedWidget", "currentIndex", 0);
    row("analysisStatisticsButton", "checked", true);
    row("analysisStackedWidget", "currentIndex", 0);
    // Step 27.
    for (const char* on : {"actionConnectToNetwork", "overviewNetworkConnect", "overviewFipNetworkCoreWidget",
                           "itemsDLView", "actionStartCapture"})
        row(on, "enabled", true);
    for (const char* off : {"actionDisconnectFromNetwork", "overviewNetworkDisconnect", "actionStopCapture",
                            "buildButton", "actionBuildStationsConf", "actionAutoBindDevices",
                            "actionUnbindAllDevices"})
        row(off, "enabled", false);
    // Steps 45, 47 and 52.
    row("prawToVtrcPercentLabel", "text", QString());
    row("actionShowNetwrightPage", "checked", true);
    row("mainStackedWidget", "currentIndex", 0);
    // buildButton appears here for visible and above for enabled; the distinct properties keep the
    // two row tags apart.
    for (const char* hidden : {"memoryAnalysisWidget", "startStopCapturingButton", "openBackupButton",
                               "openProjectButton", "saveAsButton", "buildButton", "coDecoNetworkButton",
                               "devicesBindingWidget"})
        row(hidden, "visible", false);
    // The row named "FS" resolves to the top object through Window::object. The int value makes
    // propertyValue convert the enum it reads back.
    row("FS", "focusPolicy", int(Qt::WheelFocus));
    // Step 51: both progress bars hide at 100.
    row("designProgressBar", "visible", false);
    row("analysisProgressBar", "visible", false);
}

// Both property tests use this helper because they share the same three columns. QFETCH reads the
// current test's data row even from inside a helper. A failed check returns only from here; the
// callers do nothing afterwards, so the row ends at that point.
void TestMainWindow::checkPropertyRow()
{
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    QObject* target = shared->object(object);
    // The object name goes into the message, so a missing child says which one is missing.
    QVERIFY2(target, qPrintable(object));
    QCOMPARE(propertyValue(target, property, expected), expected);
}

void TestMainWindow::initialStatesFollowTheConstructorSteps()
{
    checkPropertyRow();
}

void TestMainWindow::widgetsMadeInCodeCarryTheirNamesTextsAndSizes_data()
{
    propertyColumns();
    row("designToolButton", "text", QStringLiteral("Netwright"));
    row("analysisToolButton", "text", QStringLiteral("Orvigil"));
    row("optionsToolButton", "text", QStringLiteral("Options"));
    // The three page buttons share size, checkable, autoExclusive and style, so only one of them
    // can be checked at a time.
    for (const char* button : {"designToolButton", "analysisToolButton", "optionsToolButton"}) {
        row(button, "minimumHeight", 70);
        row(button, "checkable", true);
        row(button, "autoExclusive", true);
        row(button, "toolButtonStyle", int(Qt::ToolButtonTextUnderIcon));
    }
    row("leftToolBar", "orientation", int(Qt::Vertical));
    row("leftToolBar", "minimumWidth", 90);
    row("leftToolBar", "iconSize", QSize(30, 30));
    row("leftToolBar", "movable", false);
    row("leftToolBar", "floatable", false);
    row("topToolBar", "iconSize", QSize(19, 19));
    row("topToolBar", "minimumHeight", 37);
    // All five inner toolbars are fixed to the top area and refuse their context menu, which is
    // the only menu that would let the user hide them.
    for (const char* bar : {"topDummyToolBar", "topInfoToolBar", "netwrightToolBar", "netwrightControlToolBar",
                            "orvigilToolBar"}) {
        row(bar, "iconSize", QSize(20, 20));
        row(bar, "minimumHeight", 2);
        row(bar, "movable", false);
        row(bar, "allowedAreas", int(Qt::TopToolBarArea));
        row(bar, "contextMenuPolicy", int(Qt::PreventContextMenu));
    }
    row("infoAppName", "text", QStringLiteral("Ferroscope"));
    row("infoAppVersion", "text", QStringLiteral("v1.7.0"));
    row("ch1StatusLabel", "text", QStringLiteral("Channel 1"));
    row("ch2StatusLabel", "text", QStringLiteral("Channel 2"));
    row("baStatusTbLabel", "text", QStringLiteral("Stopped"));
    row("networkStatus", "text", QStringLiteral("Disconnected"));
    row("networkStatus", "alignment", int(Qt::AlignHCenter | Qt::AlignVCenter));
    row("overviewNetworkStatusText", "text", QStringLiteral("Disconnected"));
    row("stationsTBComboBox", "minimumSize", QSize(230, 22));
    // 16777215 is Qt's QWIDGETSIZE_MAX, so the width is unbounded. Matching minimum and maximum
    // fix only the height, at 22.
    row("stationsTBComboBox", "maximumSize", QSize(16777215, 22));
    // The stations combo starts empty.
    row("stationsTBComboBox", "count", 0);
    // Equal minimum and maximum pin the status bar at 32 pixels high.
    row("statusBar", "minimumHeight", 32);
    row("statusBar", "maximumHeight", 32);
    row("statusBar", "sizeGripEnabled", true);
    row("aboutAppName", "text", QStringLiteral("Ferroscope"));
    row("aboutAppVersion", "text", QStringLiteral("v1.7.0"));
    row("contactUsWebsite", "openExternalLinks", true);
    // All three progress bars run from 0 to 100 and are capped at 12 pixels high.
    for (const char* bar : {"fileTransferProgressBar", "designProgressBar", "analysisProgressBar"}) {
        row(bar, "maximumHeight", 12);
        row(bar, "minimum", 0);
        row(bar, "maximum", 100);
    }
    for (const char* splitter : {"designSplitter", "mnemosGraphsSplitter", "detailsStatisticsSplitter",
                                 "detailsTraceSplitter"})
        row(splitter, "handleWidth", 5);
    // The design splitter cannot collapse a child by dragging; the panel menu test below reaches
    // zero widths only by hiding panels.
    row("designSplitter", "childrenCollapsible", false);
}

void TestMainWindow::widgetsMadeInCodeCarryTheirNamesTextsAndSizes()
{
    checkPropertyRow();
}

void TestMainWindow::barsHoldTheirContentsInOrder()
{
    // Uses a fresh window because it reads objects straight from the window and from ui.
    Window window;
    FS& fs = *window.fs;
    QCOMPARE(actionTexts(fs.orvigilToolBar->actions()),
             (QStringList{"actionOpenCapture", "|", "actionHelp", "|", "actionStartCapture", "actionStopCapture",
                          "|"}));
    const QStringList netwright = actionTexts(fs.netwrightToolBar->actions());
    // Compares only the first 19 entries. Entry 18 is the unnamed widget action that holds the
    // spinner label, checked next; the last entry is checked separately.
    QCOMPARE(netwright.mid(0, 19),
             (QStringList{"actionNewProject", "actionNewWizardProject", "actionOpenProject", "actionSave",
                          "actionCloseProject", "|", "actionUndo", "actionRedo", "|", "actionHelp", "|",
                          "actionBuildStationsConf", "|", "actionAutoBindDevices", "actionUnbindAllDevices", "|",
                          "actionConnectToNetwork", "actionDisconnectFromNetwork", ""}));
    QCOMPARE(fs.netwrightToolBar->widgetForAction(fs.netwrightToolBar->actions().at(18)),
             static_cast<QWidget*>(fs.ui->controlSpinnerLabel));
    // The control toolbar sits inside the netwright toolbar as a widget action, and that action
    // starts hidden.
    QCOMPARE(fs.netwrightToolBar->widgetForAction(fs.netwrightControlToolBarAction),
             static_cast<QWidget*>(fs.netwrightControlToolBar));
    QVERIFY(!fs.netwrightControlToolBarAction->isVisible());
    QCOMPARE(netwright.last(), QStringLiteral("|"));

    // widgetForAction maps each top toolbar action to the widget it hosts. The list compares the
    // exact order, spacers included.
    QList<QWidget*> top;
    for (QAction* action : fs.topToolBar->actions())
        top << fs.topToolBar->widgetForAction(action);
    QCOMPARE(top, (QList<QWidget*>{fs.topDummyToolBar, fs.topInfoToolBar, fs.netwrightToolBar, fs.orvigilToolBar,
                                   fs.topStretchSpacer, fs.infoQdxButton, fs.topRightSpacer}));
    QCOMPARE(fs.topLeftSpacer->minimumWidth(), 88);
    QCOMPARE(fs.topRightSpacer->minimumWidth(), 10);
    // The spacing of 10 and the margins of 24 by 3 apply to the app-info layout.
    QCOMPARE(fs.appInfoLayout->spacing(), 10);
    QCOMPARE(fs.appInfoLayout->contentsMargins(), QMargins(24, 3, 24, 3));
    QVERIFY(fs.infoQdxButton->text().isEmpty());
    QVERIFY(!fs.infoQdxButton->toolTip().isEmpty());
    QVERIFY(fs.actionStartBa->text().isEmpty());
    QCOMPARE(fs.actionStartBa->objectName(), QStringLiteral("actionStartBa"));
    // mid(1, 3) skips the control toolbar's first entry and checks the separator and the two
    // actions after it.
    QCOMPARE(actionTexts(fs.netwrightControlToolBar->actions()).mid(1, 3),
             (QStringList{"|", "actionStartBa", "actionStopBa"}));

    QCOMPARE(fs.pageActionGroup->parent(), static_cast<QObject*>(fs.ui->menuWindow));
    // Exclusive, so checking one page action unchecks the other two. The page actions are listed
    // in the order they were added.
    QVERIFY(fs.pageActionGroup->isExclusive());
    QCOMPARE(fs.pageActionGroup->actions(), (QList<QAction*>{fs.ui->actionShowNetwrightPage,
                                                             fs.ui->actionShowOrvigilPage,
                                                             fs.ui->actionShowOptionsPage}));
    QCOMPARE(fs.statusBarWidget->parentWidget(), static_cast<QWidget*>(fs.ui->statusBar));
    // Only a left margin of 10 sets the icon off from the bar's edge; the icon label comes before
    // the text label.
    QCOMPARE(fs.statusBarLayout->contentsMargins(), QMargins(10, 0, 0, 0));
    QCOMPARE(fs.statusBarLayout->itemAt(0)->widget(), static_cast<QWidget*>(fs.statusBarIconLabel));
    QCOMPARE(fs.statusBarLayout->itemAt(1)->widget(), static_cast<QWidget*>(fs.statusBarTextLabel));
    // Both status bar labels start hidden until the first message arrives, as the status bar test
    // shows.
    QVERIFY(fs.statusBarTextLabel->isHidden());
    QVERIFY(fs.statusBarIconLabel->isHidden());
    QVERIFY(fs.statusBarTextLabel->styleSheet().contains(QStringLiteral("color: white")));
    QVERIFY(!fs.windowIcon().isNull());
    QCOMPARE(fs.ui->menuBar->contextMenuPolicy(), Qt::PreventContextMenu);
}

void TestMainWindow::docksHoldTheSideBarAndTheStatusBar()
{
    // The side toolbar and the status bar each live in a dock widget.
    Window window;
    FS& fs = *window.fs;
    QCOMPARE(fs.leftDockWidget->objectName(), QStringLiteral("leftDockWidget"));
    QCOMPARE(fs.leftDockWidget->widget(), static_cast<QWidget*>(fs.leftToolBar));
    QCOMPARE(fs.leftDockWidget->allowedAreas(), Qt::LeftDockWidgetArea);
    QCOMPARE(fs.dockWidgetArea(fs.leftDockWidget), Qt::LeftDockWidgetArea);
    QCOMPARE(fs.bottomDockWidget->widget(), static_cast<QWidget*>(fs.ui->statusBar));
    QCOMPARE(fs.dockWidgetArea(fs.bottomDockWidget), Qt::BottomDockWidgetArea);
    // Both docks have a title bar widget set in place of the default one.
    QVERIFY(fs.leftDockWidget->titleBarWidget());
    QVERIFY(fs.bottomDockWidget->titleBarWidget());
    // Gives the bottom-left corner to the left dock area, so the side bar runs down to the
    // window's bottom edge beside the status bar dock.
    QCOMPARE(fs.corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
    QCOMPARE(fs.leftDockWidget->parent(), static_cast<QObject*>(&fs));
}

void TestMainWindow::validatorsAcceptWhatTheFieldsTake_data()
{
    // Only Acceptable counts as accepted. An Intermediate result, as "1.2.3" may give, counts as
    // rejected in these rows.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("ip zeros") << "ovIPAddress" << "0.0.0.0" << true;
    QTest::newRow("ip private") << "ovIPAddress" << "192.168.1.10" << true;
    QTest::newRow("ip broadcast") << "ovIPAddress" << "255.255.255.255" << true;
    QTest::newRow("ip leading zeros") << "ovIPAddress" << "010.1.1.1" << true;
    QTest::newRow("ip octet 256") << "ovIPAddress" << "256.1.1.1" << false;
    QTest::newRow("ip three octets") << "ovIPAddress" << "1.2.3" << false;
    QTest::newRow("ip letter") << "ovIPAddress" << "1.2.3.a" << false;
    // The identifier fields take up to four hex digits in either case. An empty text is accepted,
    // while five digits or a non-hex letter are not.
    for (const char* field : {"paddingIdentifier", "oscilloIdentifier"}) {
        QTest::addRow("%s empty", field) << field << "" << true;
        QTest::addRow("%s F", field) << field << "F" << true;
        QTest::addRow("%s 0fA9", field) << field << "0fA9" << true;
        QTest::addRow("%s five digits", field) << field << "0fA91" << false;
        QTest::addRow("%s letter g", field) << field << "0g" << false;
    }
}

void TestMainWindow::validatorsAcceptWhatTheFieldsTake()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    auto* edit = shared->fs->findChild<QLineEdit*>(field);
    QVERIFY(edit && edit->validator());
    // validate takes the text and the cursor position by reference, so both must be variables. The
    // text is the fetched copy, so any change the validator makes stays local.
    int position = 0;
    QCOMPARE(edit->validator()->validate(text, position) == QValidator::Acceptable, acceptable);
}

void TestMainWindow::backupCombosHoldTheirFixedItems()
{
    Window window;
    const Ui_FS& ui = *window.fs->ui;
    // Reads every item's text in order, so the comparison catches both missing items and items in
    // the wrong order.
    const auto items = [](const QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    QCOMPARE(items(ui.backupFileType),
             (QStringList{"Raw FIP Packets (*.praw)", "Zorezi DIR Odoru (*.vtrc)"}));
    // The minute and second combos hold 60 items each, and item i reads as the number i: item 59
    // is "59" and item 7 of the 100-item combo is "7".
    QCOMPARE(ui.backupTimeLimitMValue->count(), 60);
    QCOMPARE(ui.backupTimeLimitSValue->itemText(59), QStringLiteral("59"));
    QCOMPARE(ui.backupTimeLimitHValue->count(), 24);
    QCOMPARE(ui.backupTimeLimitJValue->count(), 100);
    QCOMPARE(ui.backupTimeLimitJValue->itemText(7), QStringLiteral("7"));
    // The design progress bar keeps its space when hidden, so hiding it at 100 does not shift the
    // layout around it.
    QVERIFY(ui.designProgressBar->sizePolicy().retainSizeWhenHidden());
}

void TestMainWindow::itemsBoxOffersTheElevenKindsNoneEditable()
{
    Window window;
    // The item box model must hold exactly eleven rows, in the order below.
    QAbstractItemModel* model = window.fs->ui->itemsDLView->model();
    const QStringList expected{"Network", "Segment",  "Station",        "Arbiter",        "Scan Table", "Instruction",
                               "Variable", "Aperiodic List", "Message", "Data Rendering", "Mnemonic"};
    QCOMPARE(model->rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        const QModelIndex index = model->index(row, 0);
        QCOMPARE(index.data().toString(), expected.at(row));
        // An exact comparison: ItemIsEditable and ItemIsDropEnabled are both absent, so items can
        // be dragged out but not renamed or dropped onto.
        QCOMPARE(model->flags(index), Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    // The viewport refuses drops, so the box only gives items and never takes them back.
    QVERIFY(!window.fs->ui->itemsDLView->viewport()->acceptDrops());
    QCOMPARE(window.fs->ui->itemsDLView->iconSize(), QSize(16, 16));
}

void TestMainWindow::viewsShowTheirStartingColumns()
{
    Window window;
    const Ui_FS& ui = *window.fs->ui;
    // Of all the design view's columns, only 0, 1 and 107 show at the start.
    QCOMPARE(visibleColumns(ui.mainDTView), (QSet<int>{0, 1, 107}));
    QCOMPARE(ui.mainDTView->dragDropMode(), QAbstractItemView::DropOnly);
    QVERIFY(ui.mainDTView->isSortingEnabled());
    QCOMPARE(ui.mainDTView->model(), static_cast<QAbstractItemModel*>(window.fs->mainDTProxyModel));
    // With dynamic sorting off, the proxy does not re-sort when data changes; it sorts only when
    // asked.
    QVERIFY(!window.fs->mainDTProxyModel->dynamicSortFilter());
    // The live columns the settings show by default (an empty store).
    QCOMPARE(visibleColumns(ui.mainCTView), (QSet<int>{0, 68, 93, 94, 95}));
    QVERIFY(!ui.mainCTView->isSortingEnabled());
    // The mnemonic tables start empty; column 8 stays hidden once rows come.
    for (MnemoCTModel* model : {window.fs->varMnemoCTModel, window.fs->msgMnemoCTModel}) {
        QList<QStandardItem*> row;
        // Ten items per row give each mnemonic model ten columns, so the check covers columns 0 to
        // 9.
        for (int c = 0; c < 10; ++c)
            row << new QStandardItem(QString::number(c));
        model->appendRow(row);
    }
    for (const QTreeView* view : {ui.varMnemoCTView, ui.msgMnemoCTView})
        QCOMPARE(visibleColumns(view), range(0, 9) - QSet<int>{8});
    QCOMPARE(ui.mainATView->model(), static_cast<QAbstractItemModel*>(window.fs->mainATModel));
    QVERIFY(ui.mainATView->isSortingEnabled());
    QCOMPARE(ui.transactionATView->model(), static_cast<QAbstractItemModel*>(window.fs->transactionATProxyModel));
    QCOMPARE(ui.mnemosATView->model(), static_cast<QAbstractItemModel*>(window.fs->mnemoATProxyModel));
    // The macrocycle widget is a tree widget with a single column.
    QCOMPARE(ui.macrocycleATWidget->columnCount(), 1);
    QCOMPARE(ui.mainDTView->contextMenuPolicy(), Qt::CustomContextMenu);
    // The view itself takes a custom menu while its header refuses any menu.
    QCOMPARE(ui.mainDTView->header()->contextMenuPolicy(), Qt::PreventContextMenu);
    QVERIFY(ui.dropAreaWidget->acceptDrops());
}

void TestMainWindow::itemEditorStartsWithEveryRowHidden()
{
    Window window;
    const Ui_FS& ui = *window.fs->ui;
    // The editor model has 42 top-level rows with two columns each.
    QCOMPARE(window.fs->settingsDTModel->rowCount(), 42);
    QCOMPARE(window.fs->settingsDTModel->columnCount(), 2);
    // Checks only top-level rows, whose parent is the invalid index. The child rows under them are
    // not covered here.
    for (int row = 0; row < 42; ++row)
        QVERIFY(ui.settingsDTView->isRowHidden(row, QModelIndex()));
}

void TestMainWindow::hexGridsStartAtZeroCentredAndPresenceShowsAbsence()
{
    Window window;
    const Ui_FS& ui = *window.fs->ui;
    // Both grids are the same paste-capable table type, cast to QTableWidget so they can share one
    // loop.
    for (QTableWidget* grid : {static_cast<QTableWidget*>(ui.hexaVarTableWidget),
                               static_cast<QTableWidget*>(ui.hexaMsgTableWidget)}) {
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 16; ++column) {
                // Every one of the 16 by 16 cells starts as "00", centred both ways.
                QCOMPARE(grid->item(row, column)->text(), QStringLiteral("00"));
                QCOMPARE(grid->item(row, column)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));
            }
        }
        QVERIFY(!grid->horizontalHeader()->isHidden());
        QVERIFY(!grid->verticalHeader()->isHidden());
        QVERIFY(grid->itemDelegate());
    }
    for (int cell = 0; cell < 256; ++cell) {
        // Walks the 256 presence cells in row order: cell 37 gives row 37 / 16 = 2 and column 37 %
        // 16 = 5. Every cell holds a centred label with a 17 by 17 pixmap.
        auto* label = qobject_cast<QLabel*>(ui.presenceTableWidget->cellWidget(cell / 16, cell % 16));
        QVERIFY(label);
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(17, 17));
        QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    }
    QCOMPARE(window.fs->presenceWithRpWarningPixmap.size(), QSize(17, 17));
}

void TestMainWindow::controllerCombosHoldTheirLists()
{
    Window window;
    const Ui_FS& ui = *window.fs->ui;
    // Item i shows i + 1 as text and data: item 0 is "1" and 1, and item 255 is "256".
    QCOMPARE(ui.msgBytesToSend->count(), 256);
    QCOMPARE(ui.msgBytesToSend->itemText(0), QStringLiteral("1"));
    QCOMPARE(ui.msgBytesToSend->itemData(0).toInt(), 1);
    QCOMPARE(ui.msgBytesToSend->itemText(255), QStringLiteral("256"));
    const QStringList names{" Black", " Blue", " Green", " Cyan", " Red", " Magenta", " Yellow", " White"};
    // Compares the map's values in key order, so both the names and their order are fixed. Each
    // name starts with a space.
    QCOMPARE(window.fs->getRgbColorMap().values(), names);
    QCOMPARE(ui.rgbColor->count(), 8);
    QCOMPARE(ui.rgbColor->itemText(4), QStringLiteral(" Red"));
    // Renders each colour icon at 60 by 60 and samples its centre pixel, colour and alpha
    // together.
    const QImage red = ui.rgbColor->itemIcon(4).pixmap(60, 60).toImage();
    QCOMPARE(red.pixelColor(30, 30), QColor(255, 0, 0, 210));
    const QImage yellow = ui.rgbColor->itemIcon(6).pixmap(60, 60).toImage();
    QCOMPARE(yellow.pixelColor(30, 30), QColor(255, 255, 0, 210));
    QCOMPARE(ui.mediumCmd->count(), 6);
    QCOMPARE(ui.mediumCmd->itemText(0), QStringLiteral("Clear Channels Errors"));
    QCOMPARE(ui.mediumCmd->itemText(5), QStringLiteral("Activate Channels 1 And 2"));
}

void TestMainWindow::headerMenusOfferTheirColumnsAndToggleThem()
{
    Window window;
    FS& fs = *window.fs;
    // The column names come from the design model's static property list, indexed by column
    // number.
    const QVector<QVariant> names = MainDTModel::getColumnPropertyData();
    const QList<QAction*> control = fs.headerCTMenu->actions();
    // The control view menu holds 40 actions, one for each column 67 to 106. Action i carries
    // column 67 + i as its data and that column's name as its text.
    QCOMPARE(control.size(), 40);
    for (int i = 0; i < control.size(); ++i) {
        QCOMPARE(control.at(i)->data().toInt(), 67 + i);
        QCOMPARE(control.at(i)->text(), names.at(67 + i).toString());
        QVERIFY(control.at(i)->isCheckable());
        // Checked for the columns the settings show by default.
        const int column = 67 + i;
        // Exactly the four live columns shown by default (68 and 93 to 95) start checked. These
        // match the visible columns of mainCTView apart from column 0, which has no menu entry.
        QCOMPARE(control.at(i)->isChecked(), column == 68 || (column >= 93 && column <= 95));
    }
    QCOMPARE(fs.headerTransactionATMenu->actions().size(), 15);
    QCOMPARE(fs.headerMnemosATMenu->actions().size(), 12);
    QCOMPARE(fs.headerATMenu->actions().size(), MainATModel::getColumnPropertyData().size());
    QCOMPARE(fs.headerCTMenu->parent(), static_cast<QObject*>(fs.ui->mainCTView->header()));
    QCOMPARE(fs.ui->mainCTView->header()->contextMenuPolicy(), Qt::CustomContextMenu);

    // Action 1 is column 67 + 1 = 68. Triggering it flips its check, and the view hides or shows
    // that column.
    QAction* column68 = control.at(1);
    column68->trigger();  // unchecks
    QVERIFY(fs.ui->mainCTView->isColumnHidden(68));
    column68->trigger();
    QVERIFY(!fs.ui->mainCTView->isColumnHidden(68));
    // In the AT menu, action 2 maps to column 2 of mainATView, which triggering hides.
    QAction* traceColumn = fs.headerATMenu->actions().at(2);
    traceColumn->trigger();
    QVERIFY(fs.ui->mainATView->isColumnHidden(2));
    // A null action must return without any effect; the test passes as long as nothing crashes.
    fs.onHeaderATMenuTriggered(nullptr);  // nothing happens
}

void TestMainWindow::exportTypeGroupIsExclusiveWithCsvFirst()
{
    Window window;
    FS& fs = *window.fs;
    // Three export types, with the first one checked from the start.
    const QList<QAction*> types = fs.mnemosExportTypeGroup->actions();
    QCOMPARE(types.size(), 3);
    QCOMPARE(types.at(0)->text(), QStringLiteral("Comma-separated values (*.csv)"));
    QCOMPARE(types.at(2)->data().toInt(), 3);
    QCOMPARE(fs.mnemosExportTypeGroup->checkedAction(), types.at(0));
    // The group is exclusive, so triggering the second type unchecks the first, and the checked
    // action's data becomes 2.
    types.at(1)->trigger();
    QVERIFY(!types.at(0)->isChecked());
    QCOMPARE(fs.mnemosExportTypeGroup->checkedAction()->data().toInt(), 2);
    // The file type button's menu holds the same action objects in the same order, so the button
    // and the group share one checked state.
    QCOMPARE(fs.ui->mnemosGraphsFileTypeButton->menu()->actions(), types);
}

void TestMainWindow::hexGridMenuOffersCopyAndPasteByCell()
{
    Window window;
    FS& fs = *window.fs;
    // The window is shown and exposed so that item rectangles and viewport geometry are real. The
    // menu slots locate cells by point.
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    TableWidgetWithPaste* grid = fs.ui->hexaVarTableWidget;
    // The message grid's menu is read as built, before any opening could replace its actions.
    QCOMPARE(fs.msgHexTabMenu->actions().size(), 2);  // as built, before any opening
    grid->resize(600, 600);
    // With cell (0, 0) stripped to enabled and selectable, its menu offers only Copy. The
    // untouched cell (0, 1) offers Copy and then Paste.
    grid->item(0, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Calls the menu slot directly with the centre of the cell in viewport coordinates, as a right
    // click there would give.
    fs.onCustomContextVarHexTabMenu(grid->visualItemRect(grid->item(0, 0)).center());
    QCOMPARE(actionTexts(fs.varHexTabMenu->actions()).size(), 1);
    QCOMPARE(fs.varHexTabMenu->actions().first()->text(), QStringLiteral("Copy"));
    fs.varHexTabMenu->hide();
    fs.onCustomContextVarHexTabMenu(grid->visualItemRect(grid->item(0, 1)).center());
    QCOMPARE(fs.varHexTabMenu->actions().size(), 2);
    QCOMPARE(fs.varHexTabMenu->actions().at(1)->text(), QStringLiteral("Paste"));
    fs.varHexTabMenu->hide();
    // Each opening makes its actions anew; the old ones are gone, not kept
    // by the menu.
    const auto owned = [&fs] { return fs.varHexTabMenu->findChildren<QAction*>().size(); };
    const int afterOneOpening = owned();
    for (int opening = 0; opening < 3; ++opening) {
        fs.onCustomContextVarHexTabMenu(grid->visualItemRect(grid->item(0, 1)).center());
        fs.varHexTabMenu->hide();
    }
    QCOMPARE(owned(), afterOneOpening);
    // Below the last row: no cell, no menu, the menu unchanged.
    fs.varHexTabMenu->clear();
    fs.onCustomContextVarHexTabMenu(QPoint(5, grid->viewport()->height() - 2));
    // A 600-pixel grid may have rows reaching the viewport's bottom. The empty-menu check applies
    // only when no cell lies under the point.
    if (!grid->itemAt(QPoint(5, grid->viewport()->height() - 2)))
        QVERIFY(fs.varHexTabMenu->actions().isEmpty());
}

void TestMainWindow::panelMenuCollapsesTheFirstPaneWhenBothLeftPanelsHide()
{
    // Every panel shown at the start (the item box is hidden by default).
    const QString itemBoxHidden = QStringLiteral("FS/netwright/itemboxpanelwidget/hidden");
    // Written before the window exists, so the constructor reads it. Removed right after, so later
    // windows see the default again.
    SuiteSettings(SuiteSettings::Ferroscope).setValue(itemBoxHidden, false);
    Window window;
    SuiteSettings(SuiteSettings::Ferroscope).remove(itemBoxHidden);
    FS& fs = *window.fs;
    // A real size gives the design splitter pane widths to compare against zero.
    fs.resize(1400, 900);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    const QList<QAction*> panels = fs.networkProjectDesignMenu->actions();
    QCOMPARE(actionTexts(panels).size(), 3);
    QCOMPARE(panels.at(0)->text(), QStringLiteral("Item Box"));
    QCOMPARE(panels.at(1)->text(), QStringLiteral("Overview Panel"));
    QCOMPARE(panels.at(2)->text(), QStringLiteral("Item Editor/Controller"));
    for (QAction* action : panels)
        QVERIFY(action->isCheckable() && action->isChecked());
    // Switches the design stack to its second page before the panels are toggled.
    fs.ui->designStackedWidget->setCurrentIndex(1);
    // Trace: hiding the item box alone leaves pane 0 wider than zero. Hiding the overview panel as
    // well collapses pane 0 to zero. Hiding the editor hides both its widget and the right stack
    // and collapses pane 2. Showing the item box again brings it back.
    panels.at(0)->trigger();
    QVERIFY(fs.ui->itemBoxPanelWidget->isHidden());
    QVERIFY(fs.ui->designSplitter->sizes().at(0) > 0);
    panels.at(1)->trigger();
    QCOMPARE(fs.ui->designSplitter->sizes().at(0), 0);
    panels.at(2)->trigger();
    QVERIFY(fs.ui->itemControllerPanelWidget->isHidden());
    QVERIFY(fs.ui->projectRightStackedWidget->isHidden());
    QCOMPARE(fs.ui->designSplitter->sizes().at(2), 0);
    panels.at(0)->trigger();
    QVERIFY(!fs.ui->itemBoxPanelWidget->isHidden());
}

void TestMainWindow::timersAndMoviesRun()
{
    Window window;
    FS& fs = *window.fs;
    // The statistics timer runs from the start every 500 ms. The network ratio timer is set to
    // 1000 ms but idles.
    QVERIFY(fs.statisticsTimer->isActive());
    QCOMPARE(fs.statisticsTimer->interval(), 500);
    QVERIFY(!fs.networkRatioTimer->isActive());
    QCOMPARE(fs.networkRatioTimer->interval(), 1000);
    // Both spinner movies are scaled to their sizes and already running.
    QCOMPARE(fs.spinnerSmallMovie->scaledSize(), QSize(22, 22));
    QCOMPARE(fs.spinnerLargeMovie->scaledSize(), QSize(27, 27));
    QCOMPARE(fs.spinnerSmallMovie->state(), QMovie::Running);
    QCOMPARE(fs.spinnerLargeMovie->state(), QMovie::Running);
    // Queued signals across threads need their argument types registered. Each type is looked up
    // by name, so an unregistered one gives UnknownType.
    QVERIFY(QMetaType::type("QList<FIP_ARBITERCONF>") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("LED_RGB_COLOR") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QList<quint16>") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QList<quint8>") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QVector<int>") != QMetaType::UnknownType);
    // At a 500 ms interval, five seconds is ample time for at least one tick.
    QSignalSpy ticks(fs.statisticsTimer, &QTimer::timeout);
    QVERIFY(ticks.wait(5000));
}

void TestMainWindow::lookupTablesHoldTheirEntries()
{
    Window window;
    FS& fs = *window.fs;
    // Each entry pairs a control byte with its name. The order is parallel to the counter keys
    // below, so entry i and key i describe the same byte; for example, 0x03 is "ID_DAT" and
    // "idDat".
    const QList<QPair<quint8, QString>> names{
        {0x03, "ID_DAT"},     {0x05, "ID_MSG"},       {0x29, "ID_RQ1"},         {0x09, "ID_RQ2"},
        {0x02, "RP_DAT"},     {0x06, "RP_DAT_MSG"},   {0x2A, "RP_DAT_RQ1"},     {0x0A, "RP_DAT_RQ2"},
        {0x2E, "RP_DAT_RQ1_MSG"}, {0x0E, "RP_DAT_RQ2_MSG"}, {0x28, "RP_RQ1"}, {0x08, "RP_RQ2"},
        {0x04, "RP_MSG_NOACK"}, {0x14, "RP_MSG_ACKe"}, {0x94, "RP_MSG_ACKo"}, {0x30, "RP_ACKpe"},
        {0xB0, "RP_ACKpo"},   {0x10, "RP_ACKme"},     {0x90, "RP_ACKmo"},       {0x40, "RP_FIN"}};
    QCOMPARE(fs.controlNameMap.size(), 20);
    for (const auto& entry : names)
        QCOMPARE(fs.controlNameMap.value(entry.first), entry.second);
    QCOMPARE(fs.controlCounterMap.size(), 20);
    const QStringList keys{"idDat",       "idMsg",       "idRq1",      "idRq2",        "rpDat",
                           "rpDatMsg",    "rpDatRq1",    "rpDatRq2",   "rpDatRq1Msg",  "rpDatRq2Msg",
                           "rpRq1",       "rpRq2",       "rpMsgNoAck", "rpMsgAckEven", "rpMsgAckOdd",
                           "rpAckPEven",  "rpAckPOdd",   "rpAckMEven", "rpAckMOdd",    "rpFin"};
    // Each control byte's counter is the one the statistics file names by its key.
    QMap<QString, unsigned long long*> counters;
    for (const auto& counter : fs.getStatisticalAnalysisCounters())
        counters.insert(counter.first, counter.second);
    for (int i = 0; i < 20; ++i) {
        QVERIFY(counters.value(keys.at(i)));
        // Compares counter addresses, not values. The statistics export and the control map must
        // count into the same variable.
        QCOMPARE(counters.value(keys.at(i)), fs.controlCounterMap.value(names.at(i).first));
    }
    // An unlisted byte has neither name nor counter.
    QVERIFY(!fs.controlNameMap.contains(0x01));
    QVERIFY(!fs.controlCounterMap.contains(0x01));

    // The arbiter status name and icon maps hold 15 words each. Word 0xFFFF shows "-" with no
    // icon.
    QCOMPARE(fs.baStatusNameMap.size(), 15);
    QCOMPARE(fs.baStatusIconMap.size(), 15);
    QCOMPARE(fs.baStatusNameMap.value(0x800B), QStringLiteral("APER. VAR WINDOW"));
    QCOMPARE(fs.baStatusNameMap.value(0xFFFF), QStringLiteral("-"));
    QVERIFY(fs.baStatusIconMap.value(0xFFFF).isEmpty());
    QVERIFY(fs.baStatusIconMap.value(0x0000).endsWith("icon_arbiter_red_reflection_48x48.png"));
    for (quint16 word : {0x0003, 0x0007})
        QVERIFY(fs.baStatusIconMap.value(word).endsWith("icon_arbiter_yellow_reflection_48x48.png"));
    // Every status word with the top bit set, except 0xFFFF, uses the green icon.
    for (auto it = fs.baStatusIconMap.cbegin(); it != fs.baStatusIconMap.cend(); ++it)
        if ((it.key() & 0x8000) && it.key() != 0xFFFF)
            QCOMPARE(it.value(), QStringLiteral(":/images/images/icon_arbiter_green_reflection_48x48.png"));
    QCOMPARE(fs.flagIconMap.value(true), QStringLiteral(":/images/images/icon_true_flag_green_reflect_48x48.png"));
    QCOMPARE(fs.flagIconMap.value(false), QStringLiteral(":/images/images/icon_false_flag_red_reflect_48x48.png"));
    // Several subsystem ids map to the same name, as 0x9050 and 0x5201 both do.
    QCOMPARE(fs.deviceSubSysIdMap.size(), 17);
    QCOMPARE(fs.deviceSubSysIdMap.value(0x9050), QStringLiteral("PCI"));
    QCOMPARE(fs.deviceSubSysIdMap.value(0x5201), QStringLiteral("PCI"));
    QCOMPARE(fs.deviceSubSysIdMap.value(0x7501), QStringLiteral("PCIe/104 Optical"));
    QCOMPARE(fs.deviceSubSysIdMap.value(0x5901), QStringLiteral("cPCI"));
    // values() returns entries in key order, so the four speeds must appear in this order.
    QCOMPARE(fs.getDeviceSpeedMap().values(),
             (QStringList{"31.25 kbits/s", "1 Mbits/s", "2.5 Mbits/s", "5 Mbits/s"}));
    // There are 58 editor cells: the 67 design columns 0 to 66, less the nine listed below that
    // have no cell.
    QCOMPARE(fs.settingsIndexMap.size(), 58);
    QCOMPARE(fs.settingsColumnMap.size(), 58);
    for (int column : {1, 2, 26, 28, 29, 38, 47, 54, 55})
        QVERIFY(!fs.settingsIndexMap.contains(quint8(column)));
}

void TestMainWindow::itemEditorCellsMapToTheirDesignColumns_data()
{
    // Each row maps one design column to a cell of the editor model. The cell is either a
    // top-level row or one of its children.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("child");
    // Design column, item editor row and child (-1: the row itself).
    const int table[][3] = {
        {0, 0, -1},   {3, 1, -1},   {4, 2, -1},   {8, 3, 0},    {9, 3, 1},    {10, 3, 2},   {11, 3, 3},
        {7, 4, 0},    {5, 4, 1},    {6, 4, 2},    {12, 5, -1},  {13, 6, -1},  {14, 7, -1},  {15, 8, -1},
        {16, 9, -1},  {17, 10, -1}, {18, 11, 0},  {19, 11, 1},  {20, 11, 2},  {21, 11, 3},  {22, 12, -1},
        {23, 13, -1}, {24, 14, -1}, {25, 15, -1}, {30, 16, -1}, {27, 17, -1}, {31, 18, -1}, {32, 19, -1},
        {33, 20, -1}, {34, 21, -1}, {35, 22, -1}, {36, 22, 0},  {37, 22, 1},  {39, 23, -1}, {40, 24, -1},
        {41, 24, 0},  {42, 24, 1},  {44, 25, -1}, {45, 26, -1}, {46, 26, 0},  {43, 27, -1}, {48, 28, -1},
        {49, 29, -1}, {50, 30, 0},  {51, 30, 1},  {52, 31, 0},  {53, 31, 1},  {56, 32, 0},  {57, 32, 1},
        {58, 33, -1}, {66, 34, -1}, {59, 35, -1}, {60, 36, -1}, {61, 37, -1}, {62, 38, -1}, {63, 39, -1},
        {64, 40, -1}, {65, 41, -1}};
    // Tags rows by design column, which is unique across the table.
    for (const auto& entry : table)
        QTest::addRow("column %d", entry[0]) << entry[0] << entry[1] << entry[2];
}

void TestMainWindow::itemEditorCellsMapToTheirDesignColumns()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, child);
    Window& window = *shared;
    SettingsDTModel* model = window.fs->settingsDTModel;
    // Values sit in column 1. A child hangs from column 0 of its parent row, so {8, 3, 0} gives
    // column 1 of child 0 under row 3, column 0. {0, 0, -1} gives row 0, column 1.
    const QModelIndex expected =
        child < 0 ? model->index(row, 1) : model->index(child, 1, model->index(row, 0));
    QVERIFY(expected.isValid());
    // Checks both directions: the column leads to the cell, and the cell leads back to the column.
    QCOMPARE(window.fs->settingsIndexMap.value(quint8(column)), expected);
    QCOMPARE(int(window.fs->settingsColumnMap.value(expected)), column);
}

void TestMainWindow::controlCodeAndColourHaveTheirDefaults()
{
    Window window;
    // A known name gives its byte, and an unknown name gives 0.
    QCOMPARE(int(window.fs->getControlCode(QStringLiteral("RP_FIN"))), 0x40);
    QCOMPARE(int(window.fs->getControlCode(QStringLiteral("NOT_A_FRAME"))), 0);
    // A byte missing from the colour map gets the fixed default colour. Inserting an entry
    // overrides that default for its byte.
    QCOMPARE(window.fs->getControlColor(0x77), QColor(239, 58, 63, 100));
    window.fs->controlColorMap.insert(0x03, QColor(Qt::blue));
    QCOMPARE(window.fs->getControlColor(0x03), QColor(Qt::blue));
}

void TestMainWindow::statusBarShowsTheLastMessageItsFullTime()
{
    FSSeams seams;
    // The seam shortens the status bar's display time to 400 ms.
    seams.statusBarMs = 400;
    Window window(seams);
    FS& fs = *window.fs;
    QCOMPARE(fs.statusBarTimer->isActive(), false);
    // Trace: the first message arrives at 0 and the second at about 200. Had the timer not
    // restarted, the bar would hide at about 400, only 200 after the second message. Requiring at
    // least 390 after the second proves the restart, with 10 ms of tolerance.
    fs.updateStatusBar(1, QStringLiteral("first"));
    QVERIFY(!fs.statusBarTextLabel->isHidden());
    QVERIFY(!fs.statusBarIconLabel->isHidden());
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(200);
    fs.updateStatusBar(0, QStringLiteral("second"));
    const qint64 second = clock.elapsed();
    QCOMPARE(fs.statusBarTextLabel->text(), QStringLiteral("second"));
    QTRY_VERIFY_WITH_TIMEOUT(fs.statusBarTextLabel->isHidden(), 5000);
    // Hidden 400 ms after the second message, not after the first.
    QVERIFY2(clock.elapsed() - second >= 390, qPrintable(QString::number(clock.elapsed() - second)));
    QVERIFY(fs.statusBarIconLabel->isHidden());
    QVERIFY(!fs.statusBarTimer->isActive());
    // Hiding keeps the last text, so only the labels' visibility changes.
    QCOMPARE(fs.statusBarTextLabel->text(), QStringLiteral("second"));  // kept while hidden

    // A message from the design model (a runner's thread, queued) arrives too.
    QMetaObject::invokeMethod(fs.mainDTModel, "statusBarMessage", Qt::QueuedConnection, Q_ARG(quint8, 2),
                              Q_ARG(QString, QStringLiteral("<strong>model</strong>")));
    QTRY_COMPARE(fs.statusBarTextLabel->text(), QStringLiteral("<strong>model</strong>"));
    // AutoText lets the markup render as rich text instead of showing its tags.
    QCOMPARE(fs.statusBarTextLabel->textFormat(), Qt::AutoText);
}

void TestMainWindow::statusBarLevelsChooseTheirIcon_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("icon");
    QTest::newRow("information") << 0 << ":/images/images/icon_info_blue_tr_48x48.png";
    QTest::newRow("warning") << 1 << ":/images/images/icon_warning_yellow_tr_48x48.png";
    QTest::newRow("error") << 2 << ":/images/images/icon_error_red_tr_48x48.png";
    // An unknown level shows the text with no icon at all.
    QTest::newRow("unknown level") << 7 << "";
}

void TestMainWindow::statusBarLevelsChooseTheirIcon()
{
    QFETCH(int, level);
    QFETCH(QString, icon);
    Window& window = *shared;
    FS& fs = *window.fs;
    // A warning icon is set first, so a level that failed to replace or clear the icon would leave
    // a pixmap behind. The unknown-level row proves clearing.
    fs.updateStatusBar(1, QStringLiteral("before"));  // a different icon first
    fs.updateStatusBar(quint8(level), QStringLiteral("abc"));
    QCOMPARE(fs.statusBarTextLabel->text(), QStringLiteral("abc"));
    const QPixmap shown = fs.statusBarIconLabel->pixmap(Qt::ReturnByValue);
    if (icon.isEmpty()) {
        QVERIFY(shown.isNull());
        return;
    }
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), QSize(16, 16));
    // Scales the resource the same way to 16 by 16. The shown image is converted to the expected
    // format, so only pixels decide the comparison.
    const QImage expected = QPixmap(icon).scaled(16, 16, Qt::KeepAspectRatio).toImage();
    QCOMPARE(shown.toImage().convertToFormat(expected.format()), expected);
}

void TestMainWindow::closeWithNothingRunningAsksNothing()
{
    Window window;
    window.fs->show();
    // With nothing modified, capturing or connected, close succeeds without raising a single
    // dialog.
    QVERIFY(window.fs->close());
    QVERIFY(window.dialogs.records.isEmpty());
}

void TestMainWindow::closeAsksSaveAnalysisControlInOrder()
{
    Window window;
    FS& fs = *window.fs;
    fs.show();
    fs.projectModified = true;
    pretendCapturing(fs);
    fs.networkConnected = true;
    // The recorder returns these answers in order: Discard to the save prompt, Yes to the analysis
    // prompt, Ok to the message about the missing source, and Yes to the control prompt.
    window.dialogs.answers = {QMessageBox::Discard, QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Yes};
    QVERIFY(fs.close());
    const auto& records = window.dialogs.records;
    // A capture flag without a watcher source: its stop reports the missing
    // source between the two closing prompts.
    QCOMPARE(records.size(), 4);
    QCOMPARE(records.at(0).title, QStringLiteral("Saving"));
    QCOMPARE(records.at(0).text, QStringLiteral("Do you want to save your project before closing ?"));
    QCOMPARE(records.at(0).informativeText, QStringLiteral("Changes will be lost if you don't save it."));
    QCOMPARE(records.at(0).buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(records.at(0).defaultButton, QMessageBox::Save);
    QCOMPARE(records.at(0).windowIcon, QStringLiteral(":/images/images/icon_ferroscope.png"));
    QCOMPARE(records.at(1).title, QStringLiteral("Closing"));
    QCOMPARE(records.at(1).text, QStringLiteral("A network 'Analysis' is in progress. If you continue it will stop."));
    QCOMPARE(records.at(1).informativeText, QStringLiteral("Do you want to continue ?"));
    QCOMPARE(records.at(1).buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(records.at(1).defaultButton, QMessageBox::Yes);
    QCOMPARE(records.at(2).title, QStringLiteral("Orvigil"));
    // The fourth dialog is the control prompt; its text is compared, not its title.
    QCOMPARE(records.at(3).text, QStringLiteral("A network 'Control' is in progress. If you continue it will stop."));
}

void TestMainWindow::cancelInTheSavePromptKeepsEverythingRunning()
{
    Window window;
    FS& fs = *window.fs;
    fs.show();
    fs.projectModified = true;
    pretendCapturing(fs);
    fs.networkConnected = true;
    // Cancel in the very first prompt refuses the close. Capture, connection and the statistics
    // timer are all left running.
    window.dialogs.answers = {QMessageBox::Cancel};
    QVERIFY(!fs.close());
    QVERIFY(fs.isVisible());
    QCOMPARE(window.dialogs.records.size(), 1);
    QVERIFY(fs.capturing);
    QVERIFY(fs.networkConnected);
    QVERIFY(fs.statisticsTimer->isActive());

    // Cancel in the second prompt: the first answer stays done, no third prompt.
    window.dialogs.records.clear();
    window.dialogs.answers = {QMessageBox::Discard, QMessageBox::Cancel};
    QVERIFY(!fs.close());
    // kinds() lists the dialog kinds in order; two asks mean the control prompt was never reached.
    QCOMPARE(window.dialogs.kinds(), (QStringList{"ask", "ask"}));
}

void TestMainWindow::failedSaveKeepsTheWindowOpen()
{
    Window window;
    FS& fs = *window.fs;
    fs.show();
    fs.projectModified = true;
    // Save is answered, but the save does not succeed, so close is refused and the window stays
    // shown.
    window.dialogs.answers = {QMessageBox::Save};
    QVERIFY(!fs.close());  // nothing was written
    QVERIFY(fs.isVisible());
}

void TestMainWindow::closeStopsTheDetectionThread()
{
    Window window;
    FS& fs = *window.fs;
    fs.show();
    // The real worker, in its loop on its own thread.
    QVERIFY(fs.detectionWorker);
    // A QPointer turns null when the worker is deleted, so it shows that close destroys the worker
    // and does not merely stop the thread.
    QPointer<QdxDevicesDetection> worker(fs.detectionWorker);
    // QTRY_VERIFY processes events while it waits for the thread to report that it is running.
    QTRY_VERIFY(fs.detectionThread.isRunning());
    QVERIFY(fs.close());
    QVERIFY(fs.detectionThread.isFinished());
    QVERIFY(worker.isNull());
    QVERIFY(!fs.detectionWorker);
}

void TestMainWindow::closeWaitsForAStoppedCaptureToEnd()
{
    Window window;
    FS& fs = *window.fs;
    fs.show();
    // A capture thread that winds down a little after the close began, as a
    // stopped capture does (its end is reported through events).
    fs.captureThread.start();
    QTRY_VERIFY(fs.captureThread.isRunning());
    // The quit comes from a single-shot timer in the GUI thread. It can only fire if close keeps
    // events flowing while it waits, so a finished thread after close proves that close spins the
    // loop instead of blocking.
    QTimer::singleShot(300, &fs, [&fs] { fs.captureThread.quit(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(fs.close());
    QVERIFY(fs.captureThread.isFinished());
    // 250 rather than 300 allows for coarse timers while still showing that close waited.
    QVERIFY(clock.elapsed() >= 250);
}

void TestMainWindow::windowDestroyedUnclosedStopsItsThreads()
{
    // Held by a unique_ptr so the window can be destroyed at a chosen moment without close ever
    // being called.
    auto window = std::make_unique<Window>();
    QPointer<QdxDevicesDetection> worker(window->fs->detectionWorker);
    QVERIFY(worker);
    window->fs->captureThread.start();
    // Starts the capture thread and the network connection's thread 3 beside the detection thread,
    // so destruction has to stop all three.
    window->fs->networkConnection->thread(3).start();
    QTRY_VERIFY(window->fs->detectionThread.isRunning());
    QTRY_VERIFY(window->fs->networkConnection->thread(3).isRunning());
    window.reset();  // QThread's destructor would abort on a running thread
    QVERIFY(worker.isNull());
}

void TestMainWindow::missingStyleSheetWarnsOnce()
{
    FSSeams seams;
    // Points the style sheet seam at a resource that does not exist.
    seams.styleSheet = QStringLiteral(":/css/missing.qss");
    Window window(seams);
    QCOMPARE(window.dialogs.records.size(), 1);
    QCOMPARE(window.dialogs.records.at(0).kind, QStringLiteral("warning"));
    QCOMPARE(window.dialogs.records.at(0).title, QStringLiteral("Error during stylesheet loading"));
    QCOMPARE(window.dialogs.records.at(0).text,
             QStringLiteral("Unable to open default stylesheet, please restart the software so that it takes effect."));
    // A failed load leaves the style sheet empty rather than partly applied.
    QVERIFY(window.fs->styleSheet().isEmpty());
    // A window with default seams loads its style sheet with no warning, so the default path
    // resolves.
    Window normal;
    QVERIFY(normal.dialogs.records.isEmpty());
    QVERIFY(!normal.fs->styleSheet().isEmpty());
}

void TestMainWindow::boardFileBoardsAreListed()
{
    Window window;
    // The two sim lines main writes into the board file become two boards, each at speed 1.
    const QList<FIP_ARBITERCONF> boards = window.fs->cadriloList;
    QCOMPARE(boards.size(), 2);
    QCOMPARE(window.fs->getCadriloList().size(), 2);
    QCOMPARE(int(boards.at(0).device.fip_speed), 1);
    QCOMPARE(int(boards.at(1).device.fip_speed), 1);
    // The two boards differ by device index or by type, so neither one is a duplicate of the
    // other.
    QVERIFY(boards.at(0).device.device_index != boards.at(1).device.device_index ||
            boards.at(0).device.device_type != boards.at(1).device.device_type);
}

void TestMainWindow::detectionReportReachesTheGuiThread()
{
    Window window;
    FS& fs = *window.fs;
    // Value-initialised, so every field not set below is zero.
    FIP_ARBITERCONF board{};
    board.device.device_type = 2;
    board.device.device_index = 9;
    board.led = static_cast<LED_RGB_COLOR>(3);  // cyan
    // The report travels queued from another thread, carried by the
    // registered list type, and lands in the window's thread.
    std::atomic<bool> queued{false};
    std::unique_ptr<QThread> sender(QThread::create([&fs, &queued, board] {
        // Queued only with the type registered; the slot then runs in the
        // window's thread while this one may already have ended.
        queued = QMetaObject::invokeMethod(&fs, "onQdxDevicesDetectionUpdate", Qt::AutoConnection,
                                           Q_ARG(QList<FIP_ARBITERCONF>, QList<FIP_ARBITERCONF>{board}));
    }));
    sender->start();
    QVERIFY(sender->wait(10000));
    QVERIFY(queued);
    // QThread::wait blocks without running events, so the queued slot cannot have run yet. The
    // list must not already hold the single board with index 9.
    QVERIFY(fs.cadriloList.size() != 1 || fs.cadriloList.first().device.device_index != 9);
    // QTRY_COMPARE processes events, which lets the queued slot run in the window's thread.
    QTRY_COMPARE(fs.cadriloList.size(), 1);
    QCOMPARE(int(fs.cadriloList.first().device.device_index), 9);
    // A copy: QCOMPARE binds references, and the packed record's member may
    // sit at an address its type cannot be read from.
    QCOMPARE(LED_RGB_COLOR(fs.cadriloList.first().led), LED_RGB_COLOR(3));
    // The thread has already ended; this wait returns at once before the unique_ptr destroys the
    // QThread.
    sender->wait();
}

// The real worker lists the board file's boards on its thread when asked to,
// and its report replaces the window's list.
void TestMainWindow::detectionWorkerReportsTheBoards()
{
    Window window;
    FS& fs = *window.fs;
    QVERIFY(fs.detectionWorker);
    // Emptied first, so a list of two proves the worker's report filled it.
    fs.cadriloList.clear();
    fs.detectionWorker->setScanning(true);  // the next pass lists whatever the count
    // Queued, so onUpdate runs in the worker's own thread. The wait allows up to 30 seconds for
    // the report.
    QMetaObject::invokeMethod(fs.detectionWorker, "onUpdate", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(fs.cadriloList.size(), 2, 30000);
    QCOMPARE(int(fs.cadriloList.at(0).device.fip_speed), 1);
    QCOMPARE(int(fs.cadriloList.at(1).device.fip_speed), 1);
}

void TestMainWindow::screenshotsOfEveryPage()
{
    Window window;
    FS& fs = *window.fs;
    fs.resize(1440, 900);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    // SCREENSHOT_DIR is a macro supplied by the build. mkpath creates the folder and any missing
    // parents.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QStringList pages{"design", "control", "analysis", "options"};
    for (int page = 0; page < pages.size(); ++page) {
        // Shows the main stack pages 0 to 3 in the order of the names list.
        fs.ui->mainStackedWidget->setCurrentIndex(page);
        // Lets the page switch lay out and paint before it is grabbed.
        QCoreApplication::processEvents();
        const QString file = QStringLiteral(SCREENSHOT_DIR "/mainwindow_%1.png").arg(pages.at(page));
        // A file that cannot be saved fails the test.
        QVERIFY(fs.grab().save(file));
    }
}

int main(int argc, char** argv)
{
    // Settings, data folders and boards of the test only.
    QTemporaryDir home;
    // home lives until main returns, which is longer than the application and the test object
    // declared after it.
    g_home = &home;
    // Sets up the settings and data folders inside the temporary directory and writes two
    // simulated boards into the board file. This happens before the application or any window
    // exists. If setup fails, main returns 1 and no test runs.
    if (!useWindowTestHome(home, "sim serial=TEST-A speed=1 bus=test\nsim serial=TEST-B speed=1 bus=test\n"))
        return 1;
    QApplication application(argc, argv);
    TestMainWindow test;
    // qExec runs the slots in declaration order and returns the number of failed tests.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
