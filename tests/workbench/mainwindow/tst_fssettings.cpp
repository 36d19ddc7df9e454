// The window's settings: defaults of an empty store, a full round trip
// through a close and a new window, hostile store contents, the restore of
// the defaults and a store that cannot be written.
#include "feedbackaccount.h"
#include "feedbackpassword.h"
#include "testwindow.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QToolBar>
#include <QTreeView>

namespace {

// Points at the temporary home that main creates on its own stack before any test runs.
// documents(), the store's config folder and the AppDataLocation check all derive from it, so it
// must be set before the first TestWindow is built.
QTemporaryDir* g_home = nullptr;

// The frame colours, typed from the table of defaults.
const QList<QPair<quint8, QColor>> kDefaultColours{
    {0x03, QColor(150, 150, 255, 100)}, {0x05, QColor(150, 150, 225, 100)}, {0x29, QColor(150, 150, 195, 100)},
    {0x09, QColor(150, 150, 165, 100)}, {0x02, QColor(100, 255, 100, 100)}, {0x06, QColor(100, 235, 100, 100)},
    {0x2A, QColor(100, 215, 100, 100)}, {0x0A, QColor(100, 195, 100, 100)}, {0x2E, QColor(100, 175, 100, 100)},
    {0x0E, QColor(100, 155, 100, 100)}, {0x28, QColor(100, 135, 100, 100)}, {0x08, QColor(100, 115, 100, 100)},
    {0x04, QColor(100, 95, 100, 100)},  {0x14, QColor(100, 75, 100, 100)},  {0x94, QColor(100, 75, 100, 100)},
    {0x30, QColor(100, 55, 100, 100)},  {0xB0, QColor(100, 55, 100, 100)},  {0x10, QColor(100, 55, 100, 100)},
    {0x90, QColor(100, 55, 100, 100)},  {0x40, QColor(100, 35, 100, 100)},
};

// Builds the expected working directory from the temporary home at call time. With an empty store,
// the save path, the current project's folder and the window title all start with it, and the
// reception folder adds "/Downloads" to it.
QString documents()
{
    return g_home->path() + QStringLiteral("/Documents/Quendrix/Ferroscope");
}

// The widget states an empty store gives, as (object, property, value).
QList<std::tuple<QString, QByteArray, QVariant>> defaultStates()
{
    // Built on each call rather than held as a constant, because documents() reads g_home, which
    // is still null while static data is initialised. oscilloIdentifier and backupSizeLimitValue
    // each appear twice: once for their text and once for their enabled state. stateOf reads
    // "hidden" and "enabled" through QWidget calls and every other property through the Qt
    // property system.
    return {
        {"itemBoxPanelWidget", "hidden", true},
        {"overviewPanelWidget", "hidden", false},
        {"itemEditorPanelWidget", "hidden", false},
        {"itemControllerPanelWidget", "hidden", false},
        {"projectRightStackedWidget", "hidden", false},
        {"actionShowInfoBar", "checked", true},
        {"actionShowSideBar", "checked", true},
        {"actionShowStatusBar", "checked", true},
        {"savePath", "text", documents()},
        {"fileReceptionDir", "text", documents() + "/Downloads"},
        {"localLocation", "checked", true},
        {"serverLocation", "checked", false},
        {"ovRemoteWidget", "enabled", false},
        {"tcpRemote", "checked", true},
        {"udpRemote", "checked", false},
        {"fixedIdPadding", "checked", true},
        {"presenceIdsPadding", "checked", false},
        {"paddingAutoDetectYes", "checked", true},
        {"paddingAutoDetectNo", "checked", false},
        {"paddingVisibleYes", "checked", true},
        {"paddingVisibleNo", "checked", false},
        {"macroDetectYes", "checked", true},
        {"macroDetectNo", "checked", false},
        {"backupYes", "checked", true},
        {"backupNo", "checked", false},
        {"backupSizeLimit", "checked", false},
        {"backupTimeLimit", "checked", true},
        {"backupTimeStampedYes", "checked", false},
        {"backupTimeStampedNo", "checked", true},
        {"logErrorsYes", "checked", true},
        {"logErrorsNo", "checked", false},
        {"ovIPAddress", "text", "192.168.1.25"},
        {"oscilloIdentifier", "text", "0"},
        {"oscilloIdentifier", "enabled", false},
        {"paddingIdentifier", "text", "9080"},
        {"macroMaxSlicesValue", "text", "50"},
        {"macroSamplingPeriodValue", "text", "2000"},
        {"backupSizeLimitValue", "text", "50"},
        {"backupSizeLimitValue", "enabled", false},
        {"backupTimeLimitMValue", "enabled", true},
        {"ovPortNumber", "value", 57117},
        {"oscilloDelay", "value", 1},
        {"oscilloCtrl", "currentText", "All Controls"},
        {"backupFileType", "currentText", "Zorezi DIR Odoru (*.vtrc)"},
        {"backupSizeLimitUnit", "currentText", "MB"},
        {"backupTimeLimitJValue", "currentText", "0"},
        {"backupTimeLimitHValue", "currentText", "0"},
        {"backupTimeLimitMValue", "currentText", "10"},
        {"backupTimeLimitSValue", "currentText", "0"},
        {"depthAnalysisSlider", "value", 2},
        {"vtrcFileDepth", "text", "Raw Frames (All)"},
        {"vtrcRawFramesAllButton", "checked", true},
        {"idDatColor", "styleSheet", "border: none; background-color: #9696ff"},
        {"rpAckColor", "styleSheet", "border: none; background-color: #643764"},
    };
}

// Finds the object by object name among the children of window.fs. A renamed widget comes back as
// a "no object" text, which differs from the expected value and names itself in the report instead
// of dereferencing null.
QVariant stateOf(const TestWindow& window, const QString& name, const QByteArray& property)
{
    QObject* object = window.fs->findChild<QObject*>(name);
    if (!object)
        return QStringLiteral("no object %1").arg(name);
    // isHidden reports an explicit hide, not visibility, so the default states can be checked on a
    // window that was never shown. The cast takes every object listed with "hidden" or "enabled"
    // to be a widget.
    if (property == "hidden")
        return static_cast<QWidget*>(object)->isHidden();
    if (property == "enabled")
        return static_cast<QWidget*>(object)->isEnabled();
    // A property the object lacks gives an invalid QVariant, which differs from every expected
    // value and is reported.
    return object->property(property);
}

// Every mismatch with the default states, one line each.
QStringList differencesFromDefaults(const TestWindow& window)
{
    QStringList differences;
    // Compares every entry even after a mismatch, so one run lists all differences, for example
    // "savePath.text: /x instead of /y".
    for (const auto& [name, property, expected] : defaultStates()) {
        const QVariant actual = stateOf(window, name, property);
        if (actual != expected)
            differences << QStringLiteral("%1.%2: %3 instead of %4")
                               .arg(name, QString::fromLatin1(property), actual.toString(), expected.toString());
    }
    // value() gives an invalid QColor for a code absent from the map, so a missing entry is
    // reported like a changed one. The code is written in base 16 in a field of two, so 0x2A
    // appears as "colour 2a".
    for (const auto& [code, colour] : kDefaultColours)
        if (window.fs->controlColorMap.value(code) != colour)
            differences << QStringLiteral("colour %1").arg(code, 2, 16);
    return differences;
}

// Covers first through last inclusive and returns only the hidden sections among them. Sections
// outside the range are not looked at, which lets the control view be checked on columns 67 to 106
// alone.
QSet<int> hiddenSections(const QHeaderView* header, int first, int last)
{
    QSet<int> hidden;
    for (int section = first; section <= last; ++section)
        if (header->isSectionHidden(section))
            hidden << section;
    return hidden;
}

// True when no key is left under the FS group. Keys of other groups, such as Feedback, are outside
// it and not counted.
bool storeGroupIsEmpty()
{
    SuiteSettings settings = testStore();
    settings.beginGroup(QStringLiteral("FS"));
    return settings.allKeys().isEmpty();
}

} // namespace

// QtTest runs the private slots in declaration order, and each _data slot feeds rows to the slot
// of the same name without the suffix. unwritableStoreIsReported changes the store's path and sets
// it back before screenshotsAfterARestore runs.
class TestFSSettings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and before each data row, so every case starts
    // from an empty store unless it writes keys itself.
    void init() { testStore().clear(); }
    void emptyStoreGivesTheDefaults();
    void everyOptionSurvivesACloseAndANewWindow();
    void hostileStoreContentsGiveDefaults_data();
    void hostileStoreContentsGiveDefaults();
    void twoSplitterSizesOfThreeAreNotApplied();
    void textsOfAHandWrittenOrEarlierFileAreReadAndKeptAsWritten_data();
    void textsOfAHandWrittenOrEarlierFileAreReadAndKeptAsWritten();
    void restoreEmptiesTheStoreAndTheCloseWritesNothing();
    void restoreIsRefusedWhileTheNetworkOrACaptureRuns_data();
    void restoreIsRefusedWhileTheNetworkOrACaptureRuns();
    void unwritableStoreIsReported();
    void screenshotsAfterARestore();
};

void TestFSSettings::emptyStoreGivesTheDefaults()
{
    TestWindow window;
    FS& fs = *window.fs;
    // Collects every mismatch before failing, so one run shows all wrong defaults at once.
    const QStringList differences = differencesFromDefaults(window);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
    QCOMPARE(fs.defaultDirectory, documents());
    QCOMPARE(fs.currentProjectFile, documents() + "/untitled.tovren");
    QCOMPARE(fs.windowTitle(), "Quendrix Ferroscope - " + documents() + "/untitled.tovren");
    QCOMPARE(fs.fileReceptionDirectory, documents() + "/Downloads");
    // The startsWith check confirms that the data location resolves under the temporary home, so
    // the backup folder compared below is the test's own and not the user's.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(data.startsWith(g_home->path()));
    QCOMPARE(fs.defaultBackupDirectory, data);
    QCOMPARE(fs.ui->backupRepository->text(), data);
    // Matches the default depth slider value of 2 in defaultStates.
    QCOMPARE(int(fs.traceDepthMode), 2);
    // The default columns of the four views.
    QCOMPARE(hiddenSections(fs.ui->mainATView->horizontalHeader(), 0, 21),
             (QSet<int>{3, 4, 5, 15, 16, 17, 18, 19}));
    QCOMPARE(hiddenSections(fs.ui->transactionATView->header(), 0, 14), QSet<int>{14});
    // Every column from 67 to 106 is expected hidden except 68 and 93 to 95. Of those 40 columns,
    // 36 are hidden and 4 stay visible.
    QSet<int> ct;
    for (int column = 67; column <= 106; ++column)
        if (column != 68 && (column < 93 || column > 95))
            ct << column;
    QCOMPARE(hiddenSections(fs.ui->mainCTView->header(), 67, 106), ct);
    // The three bars follow their actions.
    QVERIFY(!fs.topToolBar->isHidden());
    QVERIFY(!fs.leftToolBar->isHidden());
    QVERIFY(!fs.ui->statusBar->isHidden());
}

void TestFSSettings::everyOptionSurvivesACloseAndANewWindow()
{
    // A folder that exists for the whole test, used as the working directory so the stored paths
    // are valid and differ from the defaults.
    QTemporaryDir work;
    QList<int> sizes;
    {
        // The first window lives only in this block, so its destructor runs after the close and
        // before the second window reads the store.
        TestWindow window;
        FS& fs = *window.fs;
        Ui_FS* ui = fs.ui;
        // Shown and exposed at a fixed size so the splitter is laid out at a real width before its
        // sizes are taken.
        fs.resize(1300, 850);
        fs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fs));
        // Each change inverts a default, so a value that is not saved or not loaded shows up as
        // the default in the second window.
        ui->itemBoxPanelWidget->setHidden(false);
        // The item editor stays: a hidden one folds its pane at start-up.
        for (QWidget* panel : {ui->overviewPanelWidget, ui->itemControllerPanelWidget,
                               static_cast<QWidget*>(ui->projectRightStackedWidget)})
            panel->setHidden(true);
        // One column of each view is turned against its default: section 0 of the trace view
        // hidden, its section 3 shown, section 14 of the transaction view shown and section 70 of
        // the control view shown.
        ui->mainATView->horizontalHeader()->setSectionHidden(0, true);
        ui->mainATView->horizontalHeader()->setSectionHidden(3, false);
        ui->transactionATView->header()->setSectionHidden(14, false);
        ui->mainCTView->header()->setSectionHidden(70, false);
        // trigger toggles each checkable action from its checked default to unchecked, which is
        // expected to hide the matching bar.
        for (QAction* bar : {ui->actionShowInfoBar, ui->actionShowSideBar, ui->actionShowStatusBar})
            bar->trigger();
        ui->designSplitter->setSizes({250, 700, 300});
        // The sizes are read back rather than taken from the request, since a splitter fits
        // requested sizes to its space and minimums; the second window must match what was
        // actually applied.
        sizes = ui->designSplitter->sizes();
        ui->savePath->setText(work.path());
        ui->fileReceptionDir->setText(work.path() + "/in");
        ui->backupRepository->setText(work.path() + "/backups");
        // Checking the second button of each pair unchecks the first through the pair's
        // exclusivity, as the checks on the first buttons expect further down.
        for (QRadioButton* second :
             {ui->serverLocation, ui->udpRemote, ui->presenceIdsPadding, ui->paddingAutoDetectNo, ui->paddingVisibleNo,
              ui->macroDetectNo, ui->backupNo, ui->backupSizeLimit, ui->backupTimeStampedYes, ui->logErrorsNo})
            second->setChecked(true);
        ui->ovIPAddress->setText("10.1.2.3");
        ui->paddingIdentifier->setText("1234");
        ui->macroMaxSlicesValue->setText("7");
        ui->macroSamplingPeriodValue->setText("900");
        ui->backupSizeLimitValue->setText("3");
        ui->ovPortNumber->setValue(4000);
        ui->oscilloDelay->setValue(5);
        ui->oscilloCtrl->setCurrentText("ID_MSG");
        // The identifier starts disabled under the default control. Once ID_MSG is chosen, the
        // reopened window is expected to enable it and keep "ab".
        ui->oscilloIdentifier->setText("ab");
        // Distinct indexes 0, 1 and 3 to 6 across the combo boxes, so a value loaded into the
        // wrong box would be caught.
        ui->backupFileType->setCurrentIndex(0);
        ui->backupSizeLimitUnit->setCurrentIndex(1);
        ui->backupTimeLimitJValue->setCurrentIndex(3);
        ui->backupTimeLimitHValue->setCurrentIndex(4);
        ui->backupTimeLimitMValue->setCurrentIndex(5);
        ui->backupTimeLimitSValue->setCurrentIndex(6);
        ui->depthAnalysisSlider->setValue(4);
        // One colour with the default opaque alpha and one with alpha 7, so the round trip of the
        // alpha channel is checked too.
        fs.controlColorMap.insert(0x40, QColor(1, 2, 3));
        fs.controlColorMap.insert(0x90, QColor(4, 5, 6, 7));
        // The close is where the store is expected to be written. close returns true only when the
        // close was accepted.
        QVERIFY(fs.close());
    }
    TestWindow window;
    FS& fs = *window.fs;
    Ui_FS* ui = fs.ui;
    // The splitter's sizes are expected back exactly as they were applied before the close.
    QCOMPARE(ui->designSplitter->sizes(), sizes);
    QVERIFY(!ui->itemBoxPanelWidget->isHidden());
    QVERIFY(ui->overviewPanelWidget->isHidden());
    QVERIFY(!ui->itemEditorPanelWidget->isHidden());
    QVERIFY(ui->itemControllerPanelWidget->isHidden());
    QVERIFY(ui->projectRightStackedWidget->isHidden());
    QVERIFY(ui->mainATView->horizontalHeader()->isSectionHidden(0));
    QVERIFY(!ui->mainATView->horizontalHeader()->isSectionHidden(3));
    QVERIFY(!ui->transactionATView->header()->isSectionHidden(14));
    QVERIFY(!ui->mainCTView->header()->isSectionHidden(70));
    for (QAction* bar : {ui->actionShowInfoBar, ui->actionShowSideBar, ui->actionShowStatusBar})
        QVERIFY(!bar->isChecked());
    QVERIFY(fs.topToolBar->isHidden());
    QVERIFY(fs.leftToolBar->isHidden());
    QVERIFY(ui->statusBar->isHidden());
    QCOMPARE(fs.defaultDirectory, work.path());
    QCOMPARE(fs.currentProjectFile, work.path() + "/untitled.tovren");
    QCOMPARE(fs.fileReceptionDirectory, work.path() + "/in");
    QCOMPARE(fs.defaultBackupDirectory, work.path() + "/backups");
    QCOMPARE(ui->backupRepository->text(), work.path() + "/backups");
    for (QRadioButton* second :
         {ui->serverLocation, ui->udpRemote, ui->presenceIdsPadding, ui->paddingAutoDetectNo, ui->paddingVisibleNo,
          ui->macroDetectNo, ui->backupNo, ui->backupSizeLimit, ui->backupTimeStampedYes, ui->logErrorsNo})
        QVERIFY2(second->isChecked(), qPrintable(second->objectName()));
    for (QRadioButton* first : {ui->localLocation, ui->tcpRemote, ui->fixedIdPadding, ui->paddingAutoDetectYes,
                                ui->paddingVisibleYes, ui->macroDetectYes, ui->backupYes, ui->backupTimeLimit,
                                ui->backupTimeStampedNo, ui->logErrorsYes})
        QVERIFY2(!first->isChecked(), qPrintable(first->objectName()));
    // These enabled states are not stored values; they are expected to be derived again from the
    // reloaded radio buttons.
    QVERIFY(ui->ovRemoteWidget->isEnabled());
    QVERIFY(!ui->ovIPAddress->isEnabled());  // UDP needs no address
    QVERIFY(!ui->paddingIdentifier->isEnabled());
    QVERIFY(!ui->macroMaxSlicesValue->isEnabled());
    QVERIFY(!ui->backupFileType->isEnabled());
    QCOMPARE(ui->ovIPAddress->text(), "10.1.2.3");
    QCOMPARE(ui->paddingIdentifier->text(), "1234");
    QCOMPARE(ui->macroMaxSlicesValue->text(), "7");
    QCOMPARE(ui->macroSamplingPeriodValue->text(), "900");
    QCOMPARE(ui->backupSizeLimitValue->text(), "3");
    QCOMPARE(ui->ovPortNumber->value(), 4000);
    QCOMPARE(ui->oscilloDelay->value(), 5);
    QCOMPARE(ui->oscilloCtrl->currentText(), "ID_MSG");
    QCOMPARE(ui->oscilloIdentifier->text(), "ab");
    QVERIFY(ui->oscilloIdentifier->isEnabled());
    QCOMPARE(ui->backupFileType->currentIndex(), 0);
    QCOMPARE(ui->backupSizeLimitUnit->currentIndex(), 1);
    QCOMPARE(ui->backupTimeLimitJValue->currentIndex(), 3);
    QCOMPARE(ui->backupTimeLimitHValue->currentIndex(), 4);
    QCOMPARE(ui->backupTimeLimitMValue->currentIndex(), 5);
    QCOMPARE(ui->backupTimeLimitSValue->currentIndex(), 6);
    QCOMPARE(ui->depthAnalysisSlider->value(), 4);
    // The trace depth follows the slider's value of 4, and with it the mnemonics button is
    // expected to be checked.
    QCOMPARE(int(fs.traceDepthMode), 4);
    QVERIFY(ui->vtrcMnemonicsButton->isChecked());
    QCOMPARE(fs.controlColorMap.value(0x40), QColor(1, 2, 3));
    QCOMPARE(fs.controlColorMap.value(0x90), QColor(4, 5, 6, 7));
    // Code 0x30 was not changed and keeps its default, so only the changed entries are replaced.
    QCOMPARE(fs.controlColorMap.value(0x30), QColor(100, 55, 100, 100));
    // The colour button's style sheet shows QColor(1, 2, 3) as #010203, so the loaded colour also
    // reached the widget.
    QCOMPARE(ui->rpFinColor->styleSheet(), "border: none; background-color: #010203");
    // Twenty is the number of entries in kDefaultColours, so the two inserts replaced existing
    // codes and added none.
    QCOMPARE(fs.controlColorMap.size(), 20);
}

// Each row writes a single value under its key, of the wrong type or out of range, into an
// otherwise empty store. The keys are lower case, and p is the common prefix of the parameter
// keys.
void TestFSSettings::hostileStoreContentsGiveDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    const QString p = "FS/orvigil/parameters/";
    QTest::newRow("text under a flag") << "FS/netwright/itemboxpanelwidget/hidden" << QVariant("maybe");
    QTest::newRow("text under a radio flag") << p + "radiobutton/backupyes" << QVariant("perhaps");
    QTest::newRow("text under a spin box") << p + "spinbox/ovportnumber" << QVariant("port");
    QTest::newRow("text under a combo index") << p + "combobox/backuptimelimitmvalue" << QVariant("ten");
    // Indexes outside the items on both sides: past the last item, below zero, and past the
    // trigger controls.
    QTest::newRow("index past the items") << p + "combobox/backupfiletype" << QVariant(7);
    QTest::newRow("negative index") << p + "combobox/backuptimelimitmvalue" << QVariant(-3);
    QTest::newRow("index past the trigger controls") << p + "combobox/oscilloctrl" << QVariant(500);
    // Two depths, 7 and 0, that both rows expect to be replaced by the default depth of 2 without
    // any dialog.
    QTest::newRow("depth 7") << p + "slider/depthanalysisslider" << QVariant(7);
    QTest::newRow("depth 0") << p + "slider/depthanalysisslider" << QVariant(0);
    // Empty and relative paths; each row expects the folder from documents() or from the data
    // location in their place.
    QTest::newRow("empty working directory") << "FS/netwright/parameters/lineedit/savepath" << QVariant("");
    QTest::newRow("relative working directory") << "FS/netwright/parameters/lineedit/savepath"
                                                << QVariant("projects");
    QTest::newRow("empty reception directory") << "FS/netwright/parameters/lineedit/filereceptiondir"
                                               << QVariant("");
    QTest::newRow("relative backup repository") << p + "lineedit/backuprepository" << QVariant("backups");
    QTest::newRow("text under a colour") << p + "colors/rp_fin" << QVariant("not a colour");
    QTest::newRow("invalid colour") << p + "colors/id_dat" << QVariant(QColor());
    // Byte arrays that are not a saved state, geometry or column layout; the window is expected to
    // keep its default layout and columns.
    QTest::newRow("garbage window state") << "FS/state" << QVariant(QByteArray("\x01\x02garbage", 9));
    QTest::newRow("garbage window geometry") << "FS/geometry" << QVariant(QByteArray(300, '\xff'));
    QTest::newRow("garbage splitter state") << "FS/netwright/splitter/state" << QVariant(QByteArray("xyz"));
    QTest::newRow("garbage trace columns") << "FS/orvigil/mainatview/columns" << QVariant(QByteArray("\0\0\0\x07", 4));
    QTest::newRow("garbage control columns") << "FS/netwright/mainctview/columns" << QVariant(QByteArray(64, 'a'));
}

void TestFSSettings::hostileStoreContentsGiveDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    // Only the row's key is written after init emptied the store, so any difference from the
    // defaults comes from that one value.
    testStore().setValue(key, stored);
    TestWindow window;
    const QStringList differences = differencesFromDefaults(window);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
    QVERIFY(window.dialogs.records.isEmpty());  // depth 7 never reaches the slider
    QCOMPARE(int(window.fs->traceDepthMode), 2);
    QCOMPARE(hiddenSections(window.fs->ui->mainATView->horizontalHeader(), 0, 21),
             (QSet<int>{3, 4, 5, 15, 16, 17, 18, 19}));
    // Column 68 of the control view stays shown and 67 stays hidden, as in the defaults, even when
    // the stored column state is garbage.
    QVERIFY(!window.fs->ui->mainCTView->header()->isSectionHidden(68));
    QVERIFY(window.fs->ui->mainCTView->header()->isSectionHidden(67));
    // Expects no Examples folder at the filesystem root after loading, so no empty or relative
    // path was turned into a folder there.
    QVERIFY(!QDir(QStringLiteral("/Examples")).exists());
}

// The store is given two of the three per-section sizes. The second window is expected to keep the
// sizes saved by the first close and not apply the partial list.
void TestFSSettings::twoSplitterSizesOfThreeAreNotApplied()
{
    QList<int> sizes;
    {
        TestWindow window;
        window.fs->ui->designSplitter->setSizes({50, 400, 60});
        // Read back after setSizes so the comparison uses the sizes the splitter applied.
        sizes = window.fs->ui->designSplitter->sizes();
        QVERIFY(window.fs->close());
    }
    SuiteSettings settings = testStore();
    settings.setValue("FS/netwright/splitter/size/section0", 100);
    settings.setValue("FS/netwright/splitter/size/section1", 200);
    // The third section's key is removed, so the set of section sizes is incomplete.
    settings.remove("FS/netwright/splitter/size/section2");
    // Writes the edits out before the new window reads the store through its own settings object.
    settings.sync();
    TestWindow window;
    QCOMPARE(window.fs->ui->designSplitter->sizes(), sizes);  // the state blob's layout
}

// A settings file written by hand in UTF-8, as editors write it, or with the
// escapes of the earlier workbench (letters beyond Latin-1 and beyond the
// first 65,536 characters included): every path and text of it is read as
// written (the recent projects and the feedback account too), and the close
// writes them back as UTF-8 text that the next window reads the same.
void TestFSSettings::textsOfAHandWrittenOrEarlierFileAreReadAndKeptAsWritten_data()
{
    QTest::addColumn<QByteArray>("file"); // @ stands for the test's folder
    // Backslashes in a key of a QSettings INI file stand for the slash between groups, so each
    // line lands on the key the window reads with slashes. A list such as the recent files is
    // written as comma-separated text.
    QTest::newRow("UTF-8") << QByteArray("[FS]\n"
                                         "netwright\\parameters\\lineedit\\savepath=@/Projets \xc3\xa9t\xc3\xa9\n"
                                         "netwright\\parameters\\lineedit\\filereceptiondir=@/Re\xc3\xa7us \xe2\x9c\x93\n"
                                         "orvigil\\parameters\\lineedit\\backuprepository="
                                         "@/Captures \xc3\xa9t\xc3\xa9 2024 \xf0\x9f\x93\xb7\n"
                                         "recentfileslist=@/Projets \xc3\xa9t\xc3\xa9/ligne \xce\xa9.tovren, @/b.tovren\n"
                                         "\n[Feedback]\n"
                                         "user=op\xc3\xa9rateur\n"
                                         "passwordFile=@/mot de passe \xc3\xa9t\xc3\xa9.txt\n");
    QTest::newRow("escaped") << QByteArray("[FS]\n"
                                           "netwright\\parameters\\lineedit\\savepath=@/Projets \\xe9t\\xe9\n"
                                           "netwright\\parameters\\lineedit\\filereceptiondir=@/Re\\xe7us \\x2713\n"
                                           "orvigil\\parameters\\lineedit\\backuprepository="
                                           "@/Captures \\xe9t\\xe9 2024 \\xd83d\\xdcf7\n"
                                           "recentfileslist=@/Projets \\xe9t\\xe9/ligne \\x3a9.tovren, @/b.tovren\n"
                                           "\n[Feedback]\n"
                                           "user=op\\xe9rateur\n"
                                           "passwordFile=@/mot de passe \\xe9t\\xe9.txt\n");
}

void TestFSSettings::textsOfAHandWrittenOrEarlierFileAreReadAndKeptAsWritten()
{
    QFETCH(QByteArray, file);
    QTemporaryDir work;
    const QString at = work.path();
    // The texts each row is expected to yield, written as Unicode literals and compared after the
    // window loads.
    const QString projects = at + QStringLiteral("/Projets été");
    const QString reception = at + QStringLiteral("/Reçus ✓");
    const QString backups = at + QStringLiteral("/Captures été 2024 📷");
    const QStringList recent{projects + QStringLiteral("/ligne Ω.tovren"), at + QStringLiteral("/b.tovren")};
    const QString user = QStringLiteral("opérateur");
    const QString passwordFile = at + QStringLiteral("/mot de passe été.txt");
    QFile password(passwordFile);
    // The password file holds seven bytes, "s3cret" and a newline; the account check expects
    // readFile to return the text without the newline.
    QVERIFY(password.open(QIODevice::WriteOnly) && password.write("s3cret\n") == 7);
    password.close();
    // The file is restricted to its owner before it is read through the feedback account.
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // The store's file under the temporary home's config folder, the same folder to which
    // unwritableStoreIsReported sets the store back.
    const QString settingsFile = g_home->path() + QStringLiteral("/config/Quendrix/Ferroscope.conf");
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile).absolutePath()));
    QFile settings(settingsFile);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // The folder is written in the file system's own encoding, so the paths in the file name
    // folders that exist.
    file.replace('@', QFile::encodeName(at));
    // A short write would leave a truncated file, so the whole size is checked.
    QVERIFY(settings.write(file) == file.size());
    settings.close();

    // Compares each path twice, as the window's member and as its line edit. It then checks the
    // first two recent projects, the feedback account and the password file's content, so the
    // recent list must hold at least two actions.
    const auto differences = [&](const TestWindow& window) {
        const FS& fs = *window.fs;
        QStringList found{fs.defaultDirectory, fs.ui->savePath->text(), fs.fileReceptionDirectory,
                          fs.ui->fileReceptionDir->text(), fs.defaultBackupDirectory, fs.ui->backupRepository->text()};
        const QStringList expected{projects, projects, reception, reception, backups, backups};
        QStringList out;
        for (int i = 0; i < expected.size(); ++i)
            if (found.at(i) != expected.at(i))
                out << QStringLiteral("%1 instead of %2").arg(found.at(i), expected.at(i));
        for (int i = 0; i < recent.size(); ++i)
            if (fs.recentFileActions.at(i)->data().toString() != recent.at(i))
                out << QStringLiteral("recent %1: %2").arg(i).arg(fs.recentFileActions.at(i)->data().toString());
        const FeedbackAccount account = FeedbackAccount::fromSettings();
        if (account.user != user || account.passwordFile != passwordFile)
            out << QStringLiteral("feedback account %1, %2").arg(account.user, account.passwordFile);
        QString error;
        if (FeedbackPassword::readFile(account.passwordFile, &error) != QLatin1String("s3cret"))
            out << QStringLiteral("password file: ") + error;
        return out;
    };
    {
        TestWindow window;
        const QStringList read = differences(window);
        QVERIFY2(read.isEmpty(), qPrintable(read.join('\n')));
        // The recent action's label is expected to be the file name alone, with its non-Latin
        // letter intact.
        QCOMPARE(window.fs->recentFileActions.at(0)->text(), QStringLiteral("ligne Ω.tovren"));
        QVERIFY(window.fs->close());
    }
    // The same QFile is reopened after the first window's close rewrote the file. For the escaped
    // row, this shows the texts are now stored as UTF-8 bytes.
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray written = settings.readAll();
    settings.close();
    for (const QString& text : {projects, reception, backups, recent.at(0), user, passwordFile})
        QVERIFY2(written.contains(text.toUtf8()), qPrintable(text));
    // A third reading, from the file as the close rewrote it, must give the same texts.
    TestWindow window;
    const QStringList readAgain = differences(window);
    QVERIFY2(readAgain.isEmpty(), qPrintable(readAgain.join('\n')));
}

void TestFSSettings::restoreEmptiesTheStoreAndTheCloseWritesNothing()
{
    QTemporaryDir work;
    {
        // The seeding store lives in this block, so it is gone before the window reads.
        SuiteSettings settings = testStore();
        settings.setValue("FS/recentfileslist", QStringList{"/tmp/a.tovren"});
        settings.setValue("FS/orvigil/parameters/lineedit/ovipaddress", "10.0.0.9");
        settings.setValue("FS/netwright/parameters/lineedit/savepath", work.path());
    }
    TestWindow window;
    FS& fs = *window.fs;
    fs.show();
    // The seeded address is expected to be loaded, so the restore below has a stored value to
    // clear.
    QCOMPARE(fs.ui->ovIPAddress->text(), "10.0.0.9");
    // Changes made after loading that a normal close would write.
    fs.ui->backupNo->setChecked(true);
    fs.controlColorMap.insert(0x03, Qt::black);
    fs.ui->actionShowInfoBar->trigger();  // the bar hides
    fs.ui->restoreButton->click();

    // The FS group is expected to be empty right after the click, before any close.
    QVERIFY(storeGroupIsEmpty());
    QVERIFY(fs.settingsRestored);
    const QStringList differences = differencesFromDefaults(window);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
    QCOMPARE(fs.currentProjectFile, documents() + "/untitled.tovren");
    QVERIFY(fs.topToolBar->isHidden());  // the action is checked again, the bar waits
    // backupFileType is enabled again because the backup answer went back to Yes.
    QVERIFY(fs.ui->backupFileType->isEnabled());
    // Exactly one message box, recorded by window.dialogs instead of being shown, with only an OK
    // button.
    QCOMPARE(window.dialogs.records.size(), 1);
    const RecordingDialogs::Record& box = window.dialogs.records.first();
    QCOMPARE(box.kind, "ask");
    QCOMPARE(box.title, "Ferroscope");
    QCOMPARE(box.text, "The HMI default settings have been restored.\n"
                       "You need to restart application for the changes to take effect.");
    QCOMPARE(box.buttons, QMessageBox::Ok);

    // The close after a restore must leave the group empty, so the changes made before the restore
    // are not written back.
    QVERIFY(fs.close());
    QVERIFY(storeGroupIsEmpty());
}

void TestFSSettings::restoreIsRefusedWhileTheNetworkOrACaptureRuns_data()
{
    // Three flags, any one of which is expected to block the restore; the third row sets
    // converting.
    QTest::addColumn<QString>("running");
    QTest::newRow("network") << "network";
    QTest::newRow("capture") << "capture";
    QTest::newRow("conversion") << "conversion";
}

void TestFSSettings::restoreIsRefusedWhileTheNetworkOrACaptureRuns()
{
    QFETCH(QString, running);
    testStore().setValue("FS/orvigil/parameters/lineedit/ovipaddress", "10.0.0.9");
    TestWindow window;
    FS& fs = *window.fs;
    // A reference to the chosen flag of window.fs, so one line can set it and another clear it.
    bool& flag = running == "network" ? fs.networkConnected : running == "capture" ? fs.capturing : fs.converting;
    flag = true;
    fs.ui->restoreButton->click();
    // Cleared right after the click, so a failing check below returns with the flag already false.
    flag = false;
    QVERIFY(!fs.settingsRestored);
    // The store and the field keep the seeded address, no dialog is recorded, and the refusal is
    // reported on a visible status bar.
    QCOMPARE(testStore().value("FS/orvigil/parameters/lineedit/ovipaddress").toString(), "10.0.0.9");
    QCOMPARE(fs.ui->ovIPAddress->text(), "10.0.0.9");
    QVERIFY(window.dialogs.records.isEmpty());
    QVERIFY(fs.statusBarTextLabel->text().contains("cannot be restored"));
    QVERIFY(!fs.statusBarTextLabel->isHidden());
}

void TestFSSettings::unwritableStoreIsReported()
{
    // A folder where the store's file should be: nothing can be written.
    QTemporaryDir config;
    // A folder sits at the path of the store's file, so the file cannot be created or opened for
    // writing.
    QVERIFY(QDir().mkpath(config.path() + "/Quendrix/Ferroscope.conf"));
    // Redirects every user-scope store of the native format to the temporary folder for the window
    // built below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    {
        TestWindow window;
        FS& fs = *window.fs;
        fs.show();
        // QtTest fails the test if this warning is not emitted, so the pattern also checks that
        // the close logs the failure.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[FERROSCOPE\\] The settings could not be written to .*"));
        QVERIFY(fs.close());
        // The same failure is expected on the status bar, while the close itself is still
        // accepted.
        QVERIFY(fs.statusBarTextLabel->text().startsWith("The settings could not be written"));
    }
    // Sets the store back to the temporary home for the later tests; without it,
    // screenshotsAfterARestore would use the blocked store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_home->path() + "/config");
    // The window in the block is expected to have written nothing into the home store either.
    QVERIFY(storeGroupIsEmpty());
}

void TestFSSettings::screenshotsAfterARestore()
{
    // Stores a non-default answer so the restore has something to undo, which is checked on
    // backupYes below.
    testStore().setValue("FS/orvigil/parameters/radiobutton/backupyes", false);
    TestWindow window;
    FS& fs = *window.fs;
    fs.resize(1440, 900);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    fs.ui->restoreButton->click();
    QVERIFY(fs.ui->backupYes->isChecked());
    // SCREENSHOT_DIR is given at build time; mkpath creates it if it is missing.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    fs.optionsToolButton->click();
    // Processes pending events so the page switch is painted before grab.
    QCoreApplication::processEvents();
    QVERIFY(fs.grab().save(QStringLiteral(SCREENSHOT_DIR "/settings_options_page.png")));
    fs.analysisToolButton->click();
    fs.ui->analysisParametersButton->click();
    // The parameters button is expected to show the page at index 5.
    QCOMPARE(fs.ui->analysisStackedWidget->currentIndex(), 5);
    QCoreApplication::processEvents();
    QVERIFY(fs.grab().save(QStringLiteral(SCREENSHOT_DIR "/settings_capture_parameters_page.png")));
}

int main(int argc, char** argv)
{
    // The home lives on main's stack, so it outlives every test and is removed when main returns.
    QTemporaryDir home;
    g_home = &home;
    return runWindowTest<TestFSSettings>(argc, argv, home);
}

#include "tst_fssettings.moc"
