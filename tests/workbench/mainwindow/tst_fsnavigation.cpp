// Page navigation, the capture options' dependent fields and trace depth,
// the working directory with its sample projects and the option pickers.
#include "testwindow.h"
#include "maindtmodel.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

namespace {

QTemporaryDir* g_home = nullptr;

// Nine sample project names; the working-directory test writes each one with content "sample " +
// name and then expects exactly these nine copies.
const QStringList kExamples{"2sta_worldfip_1M.tovren",    "2sta_worldfip_2M5.tovren", "2sta_worldfip_5M.tovren",
                            "2sta_worldfip_31K25.tovren", "file_transfer_1M.tovren",  "file_transfer_2M5.tovren",
                            "file_transfer_5M.tovren",    "file_transfer_31K25.tovren", "microcycle_test_2M5.tovren"};

// Entries are addressed by position, so reordering the bar's actions changes what indices 0, 2 and
// 3 mean in these tests.
bool entryVisible(QToolBar* bar, int entry)
{
    return bar->actions().at(entry)->isVisible();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // Returns an empty array when the file is missing, so a comparison with expected content fails
    // instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Succeeds only if the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFSNavigation : public QObject
{
    Q_OBJECT

private slots:
    void init() { testStore().clear(); }
    void leftButtonsAndPageActionsSelectTheMainPage();
    void windowMenuShowsAndHidesTheBars();
    void exclusiveGroupsReachTheirSlotTwicePerSwitch_data();
    void exclusiveGroupsReachTheirSlotTwicePerSwitch();
    void subPageButtonsSelectTheirPage_data();
    void subPageButtonsSelectTheirPage();
    void contactPageOpensOnAnEmptyFeedbackForm();
    void undoAndRedoActByActionName();
    void depthSliderAndQuickButtonsAgree();
    void depthOutsideTheModesWarnsAndShowsADash();
    void dependentFieldsFollowTheirSwitches_data();
    void dependentFieldsFollowTheirSwitches();
    void radioPairReachesItsSlotOncePerSwitch();
    void progressBarsHideAtAHundred();
    void ctrlFlagClearsWhenTheWindowLosesTheFocus();
    void newWorkingDirectoryReceivesTheSampleProjects();
    void cancelledDirectoryDialogsChangeNothing();
    void directoryPickersSetTheirFolder();
    void colourPickerSetsEveryCodeOfItsRow();
    void cancelledColourDialogChangesNothing();
    void addressGuardReplacesAnIncompleteAddress();

private:
    // Lives as long as the test object; makeExamples writes into it and rewrites the same files if
    // it is called again.
    QTemporaryDir examples;
    void makeExamples();
};

// The left buttons and the page actions select the same main pages (design 0, analysis 2, options
// 3), and each keeps its partner checked.
void TestFSNavigation::leftButtonsAndPageActionsSelectTheMainPage()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    fs.analysisToolButton->click();
    QCOMPARE(fs.ui->mainStackedWidget->currentIndex(), 2);
    // On the analysis page top entry 2 hides and entry 3 shows; on the options page both are
    // hidden.
    QVERIFY(!entryVisible(fs.topToolBar, 2));
    QVERIFY(entryVisible(fs.topToolBar, 3));
    QVERIFY(fs.ui->actionShowOrvigilPage->isChecked());
    QVERIFY(!fs.designToolButton->isChecked());

    fs.optionsToolButton->click();
    QCOMPARE(fs.ui->mainStackedWidget->currentIndex(), 3);
    QVERIFY(!entryVisible(fs.topToolBar, 2));
    QVERIFY(!entryVisible(fs.topToolBar, 3));
    QVERIFY(fs.ui->actionShowOptionsPage->isChecked());

    // Alt+1 returns to the design page with its left button.
    QCOMPARE(fs.ui->actionShowNetwrightPage->shortcut(), QKeySequence(Qt::ALT + Qt::Key_1));
    fs.ui->actionShowNetwrightPage->trigger();
    QCOMPARE(fs.ui->mainStackedWidget->currentIndex(), 0);
    QVERIFY(fs.designToolButton->isChecked());
    // Back on the design page the two entries swap: 2 is shown and 3 is hidden.
    QVERIFY(entryVisible(fs.topToolBar, 2));
    QVERIFY(!entryVisible(fs.topToolBar, 3));
    fs.ui->actionShowOrvigilPage->trigger();
    QCOMPARE(fs.ui->mainStackedWidget->currentIndex(), 2);
    QVERIFY(fs.analysisToolButton->isChecked());
}

void TestFSNavigation::windowMenuShowsAndHidesTheBars()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.show();
    fs.ui->actionShowSideBar->trigger();
    QVERIFY(fs.leftToolBar->isHidden());
    // Hiding the side bar also hides top bar entry 0, and showing it again restores that entry.
    QVERIFY(!entryVisible(fs.topToolBar, 0));
    fs.ui->actionShowSideBar->trigger();
    QVERIFY(!fs.leftToolBar->isHidden());
    QVERIFY(entryVisible(fs.topToolBar, 0));

    fs.ui->actionShowInfoBar->trigger();
    QVERIFY(fs.topToolBar->isHidden());
    fs.analysisToolButton->click();  // only the hidden entries change
    QVERIFY(fs.topToolBar->isHidden());
    // Entry visibility is still updated while the whole bar is hidden, so the bar is right as soon
    // as it is shown again.
    QVERIFY(entryVisible(fs.topToolBar, 3));
    fs.ui->actionShowInfoBar->trigger();
    QVERIFY(!fs.topToolBar->isHidden());

    fs.ui->actionShowStatusBar->trigger();
    // Each Window menu action toggles its bar, so a second trigger restores it.
    QVERIFY(fs.ui->statusBar->isHidden());
    fs.ui->actionShowStatusBar->trigger();
    QVERIFY(!fs.ui->statusBar->isHidden());
}

// Four exclusive groups; each row names the button checked at start and another button of the same
// group to switch to.
void TestFSNavigation::exclusiveGroupsReachTheirSlotTwicePerSwitch_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("left tool buttons") << "designToolButton" << "analysisToolButton";
    QTest::newRow("analysis sub-pages") << "analysisStatisticsButton" << "analysisMnemonicsButton";
    QTest::newRow("network sub-pages") << "networkProjectButton" << "networkParametersButton";
    QTest::newRow("depth buttons") << "vtrcRawFramesAllButton" << "vtrcMnemonicsButton";
}

// Each button of the group is wired to the slot (the wiring test shows it);
// here a switch emits two toggles, false for the one left, true for the new.
void TestFSNavigation::exclusiveGroupsReachTheirSlotTwicePerSwitch()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    TestWindow window;
    window.fs->show();
    auto* left = window.child<QAbstractButton>(qPrintable(from));
    auto* chosen = window.child<QAbstractButton>(qPrintable(to));
    // The starting button must already be checked, or the switch would not emit its false toggle.
    QVERIFY(left->isChecked());
    QSignalSpy leftSpy(left, &QAbstractButton::toggled);
    QSignalSpy chosenSpy(chosen, &QAbstractButton::toggled);
    chosen->click();
    // Exactly one toggle from each button, false from the one left and true from the new one,
    // gives two per switch.
    QCOMPARE(leftSpy.size(), 1);
    QCOMPARE(leftSpy.first().first().toBool(), false);
    QCOMPARE(chosenSpy.size(), 1);
    QCOMPARE(chosenSpy.first().first().toBool(), true);
    QVERIFY(chosen->isChecked());
    QVERIFY(!left->isChecked());
}

// Each row carries a button, its stack, a page index equal to the button's place in its list, and
// the whole list; for example, analysisMnemonicsButton expects page 4 of analysisStackedWidget.
void TestFSNavigation::subPageButtonsSelectTheirPage_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("bar");
    const QStringList network{"networkWizardButton", "networkProjectButton", "networkDevicesBindingButton",
                              "networkParametersButton"};
    for (int page = 0; page < network.size(); ++page)
        QTest::addRow("%s", qPrintable(network.at(page))) << network.at(page) << "networkStackedWidget" << page << network;
    const QStringList analysis{"analysisStatisticsButton",       "analysisVisualFipTraceButton",
                               "analysisMacroMicroButton",       "analysisStationsPresenceButton",
                               "analysisMnemonicsButton",        "analysisParametersButton"};
    for (int page = 0; page < analysis.size(); ++page)
        QTest::addRow("%s", qPrintable(analysis.at(page))) << analysis.at(page) << "analysisStackedWidget" << page << analysis;
    const QStringList options{"optionGeneralButton",  "optionDesignButton",    "optionControlButton",
                              "optionAnalysisButton", "optionContactUsButton", "optionAboutButton"};
    for (int page = 0; page < options.size(); ++page)
        QTest::addRow("%s", qPrintable(options.at(page))) << options.at(page) << "optionsStackedWidget" << page << options;
}

void TestFSNavigation::subPageButtonsSelectTheirPage()
{
    QFETCH(QString, button);
    QFETCH(QString, stack);
    QFETCH(int, page);
    QFETCH(QStringList, bar);
    TestWindow window;
    auto* pushButton = window.child<QPushButton>(qPrintable(button));
    auto* stacked = window.child<QStackedWidget>(qPrintable(stack));
    // Hidden buttons are reachable through their state as well.
    pushButton->setChecked(true);
    // Setting only the checked state must change the page, so the switch has to follow the toggle
    // and not the click.
    QCOMPARE(stacked->currentIndex(), page);
    // Only the chosen button of the list may remain checked.
    for (const QString& other : bar)
        QCOMPARE(window.child<QPushButton>(qPrintable(other))->isChecked(), other == button);
}

// Selecting the contact sub-page clears every line field, the comments and the attachment list,
// but keeps the chosen subject.
void TestFSNavigation::contactPageOpensOnAnEmptyFeedbackForm()
{
    TestWindow window;
    Ui_FS* ui = window.fs->ui;
    for (QLineEdit* field :
         {ui->feedbackName, ui->feedbackOrganization, ui->feedbackPhone, ui->feedbackEmail, ui->feedbackAttachment})
        field->setText("x");
    ui->feedbackComments->setPlainText("comments");
    window.fs->feedbackAttachments = QStringList{"/tmp/a"};
    // Picks the last subject, so a reset to index 0 would be caught.
    ui->feedbackType->setCurrentIndex(ui->feedbackType->count() - 1);
    const int subject = ui->feedbackType->currentIndex();
    // Checks the button directly, without a click, and the form must still be reset.
    ui->optionContactUsButton->setChecked(true);
    QCOMPARE(ui->optionsStackedWidget->currentIndex(), 4);
    for (QLineEdit* field :
         {ui->feedbackName, ui->feedbackOrganization, ui->feedbackPhone, ui->feedbackEmail, ui->feedbackAttachment})
        QVERIFY(field->text().isEmpty());
    QVERIFY(ui->feedbackComments->toPlainText().isEmpty());
    QVERIFY(window.fs->feedbackAttachments.isEmpty());
    QCOMPARE(ui->feedbackType->currentIndex(), subject);
}

// Undo and redo reach the model's undo stack through one slot that tells them apart by the
// triggering action's object name.
void TestFSNavigation::undoAndRedoActByActionName()
{
    TestWindow window;
    FS& fs = *window.fs;
    QUndoStack* stack = fs.mainDTModel->undoStack();
    int undone = 0;
    // A command that only counts.
    struct Counting : QUndoCommand {
        int& counter;
        explicit Counting(int& c) : counter(c) {}
        void undo() override { --counter; }
        void redo() override { ++counter; }
    };
    // push() runs redo() at once, so the counter is already 1 before any action is used.
    stack->push(new Counting(undone));
    QCOMPARE(undone, 1);
    // Both actions are enabled by hand, since a disabled action ignores trigger().
    fs.ui->actionUndo->setEnabled(true);
    fs.ui->actionRedo->setEnabled(true);
    fs.ui->actionUndo->trigger();
    QCOMPARE(undone, 0);
    fs.ui->actionRedo->trigger();
    QCOMPARE(undone, 1);
    // The same slot reached from another action does nothing.
    QAction other(QStringLiteral("other"));
    other.setObjectName("actionUndoAll");
    // The same slot is reached from an action whose name it does not handle, so the counter must
    // stay at 1.
    QObject::connect(&other, &QAction::triggered, &fs, &FS::onEditMenuButtonTriggered);
    other.trigger();
    QCOMPARE(undone, 1);
}

// The slider and the quick buttons mirror each other: slider value 3 checks the only-on-change raw
// frames button, and the statistical button sets the slider to 1.
void TestFSNavigation::depthSliderAndQuickButtonsAgree()
{
    TestWindow window;
    Ui_FS* ui = window.fs->ui;
    ui->depthAnalysisSlider->setValue(3);
    QVERIFY(ui->vtrcRawFramesOnChangeButton->isChecked());
    QVERIFY(!ui->vtrcRawFramesAllButton->isChecked());
    QCOMPARE(ui->vtrcFileDepth->text(), "Raw Frames (Only on change)");
    QVERIFY(ui->depthTextEdit->toPlainText().contains("Mode 3 - Raw Frames (Only on change)"));
    QCOMPARE(int(window.fs->traceDepthMode), 3);
    ui->vtrcStatisticalButton->click();
    QCOMPARE(ui->depthAnalysisSlider->value(), 1);
    QCOMPARE(ui->vtrcFileDepth->text(), "No Data");
    QVERIFY(ui->depthTextEdit->toPlainText().contains("Mode 1 - No Data"));
    QCOMPARE(int(window.fs->traceDepthMode), 1);
    // Mode n shows names[n-1] in the document title; for example, mode 2 gives "Depth Analysis -
    // Raw Frames (All)".
    const QStringList names{"No Data", "Raw Frames (All)", "Raw Frames (Only on change)", "Labels (Only on change)"};
    for (int mode = 1; mode <= 4; ++mode) {
        ui->depthAnalysisSlider->setValue(mode);
        QVERIFY(ui->depthTextEdit->documentTitle() == "Depth Analysis - " + names.at(mode - 1));
    }
    // None of the four valid modes shows a dialog.
    QVERIFY(window.dialogs.records.isEmpty());
}

void TestFSNavigation::depthOutsideTheModesWarnsAndShowsADash()
{
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.ui->vtrcRawFramesAllButton->isChecked());
    // The slot is called directly with 7, a value the test never sets through the slider.
    fs.onDepthAnalysisSliderValueChanged(7);
    QCOMPARE(window.dialogs.kinds(), QStringList{"warning"});
    QCOMPARE(window.dialogs.records.first().title, "Error during html loading");
    QCOMPARE(window.dialogs.records.first().text,
             "Unable to open the html file, please restart the software so that it takes effect.");
    QVERIFY(fs.ui->depthTextEdit->toPlainText().isEmpty());
    QCOMPARE(fs.ui->vtrcFileDepth->text(), "-");
    // The stored mode still takes the value 7, while the quick buttons keep their previous choice.
    QCOMPARE(int(fs.traceDepthMode), 7);
    QVERIFY(fs.ui->vtrcRawFramesAllButton->isChecked());
}

// Each row lists radio buttons to check in order, then the widgets that must end up enabled and
// those that must end up disabled; widgets not listed are not checked.
void TestFSNavigation::dependentFieldsFollowTheirSwitches_data()
{
    QTest::addColumn<QStringList>("turnOn");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    const QStringList timeBoxes{"backupTimeLimitJValue", "backupTimeLimitHValue", "backupTimeLimitMValue",
                                "backupTimeLimitSValue"};
    const QStringList backup{"backupFileType",  "backupRepository",     "backupRepositoryButton", "backupSizeLimit",
                             "backupTimeLimit", "backupTimeStampedYes", "backupTimeStampedNo"};
    QTest::newRow("local watcher") << QStringList{"localLocation"} << QStringList{"oscilloPlugWidget"}
                                   << QStringList{"ovRemoteWidget"};
    // With UDP the port is enabled but the address stays disabled, and the local plug widget goes
    // off.
    QTest::newRow("server over UDP") << QStringList{"udpRemote", "serverLocation"}
                                     << QStringList{"ovRemoteWidget", "ovPortNumber"}
                                     << QStringList{"ovIPAddress", "oscilloPlugWidget"};
    // UDP is checked before TCP, so the address must go from disabled to enabled within the same
    // run.
    QTest::newRow("server over TCP") << QStringList{"serverLocation", "udpRemote", "tcpRemote"}
                                     << QStringList{"ovPortNumber", "ovIPAddress"} << QStringList{};
    QTest::newRow("padding from presence") << QStringList{"presenceIdsPadding"} << QStringList{}
                                           << QStringList{"paddingIdentifier", "paddingAutoDetectYes",
                                                          "paddingAutoDetectNo"};
    QTest::newRow("fixed padding") << QStringList{"presenceIdsPadding", "fixedIdPadding"}
                                   << QStringList{"paddingIdentifier", "paddingAutoDetectYes", "paddingAutoDetectNo"}
                                   << QStringList{};
    // With no backup every backup field is off, including both kinds of limit.
    QTest::newRow("no backup") << QStringList{"backupNo"} << QStringList{}
                               << backup + timeBoxes + QStringList{"backupSizeLimitValue", "backupSizeLimitUnit"};
    QTest::newRow("backup by time") << QStringList{"backupNo", "backupYes"} << backup + timeBoxes
                                    << QStringList{"backupSizeLimitValue", "backupSizeLimitUnit"};
    // A size limit enables the size value and unit and disables the time boxes.
    QTest::newRow("backup by size") << QStringList{"backupSizeLimit"}
                                    << backup + QStringList{"backupSizeLimitValue", "backupSizeLimitUnit"}
                                    << timeBoxes;
    // Choosing the size limit while backup is off must not re-enable anything: the no-backup state
    // wins.
    QTest::newRow("size switch while no backup")
        << QStringList{"backupNo", "backupSizeLimit"} << QStringList{}
        << backup + timeBoxes + QStringList{"backupSizeLimitValue", "backupSizeLimitUnit"};
    QTest::newRow("no macrocycle detection") << QStringList{"macroDetectNo"} << QStringList{}
                                             << QStringList{"macroMaxSlicesValue", "macroSamplingPeriodValue"};
}

void TestFSNavigation::dependentFieldsFollowTheirSwitches()
{
    QFETCH(QStringList, turnOn);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    TestWindow window;
    for (const QString& name : turnOn)
        window.child<QRadioButton>(qPrintable(name))->setChecked(true);  // disabled ones too
    for (const QString& name : enabled)
        QVERIFY2(window.child<QWidget>(qPrintable(name))->isEnabled(), qPrintable(name));
    for (const QString& name : disabled)
        QVERIFY2(!window.child<QWidget>(qPrintable(name))->isEnabled(), qPrintable(name));
    // Captions are never disabled.
    for (QLabel* label : window.fs->ui->analysisParametersPage->findChildren<QLabel*>())
        QVERIFY2(label->testAttribute(Qt::WA_Disabled) == false || !label->parentWidget()->isEnabled(),
                 qPrintable(label->objectName()));
}

// Only backupYes is spied as the connected side; each click on either button of the pair gives it
// exactly one toggle, and the file type field follows that state.
void TestFSNavigation::radioPairReachesItsSlotOncePerSwitch()
{
    TestWindow window;
    Ui_FS* ui = window.fs->ui;
    QSignalSpy connected(ui->backupYes, &QAbstractButton::toggled);
    QSignalSpy partner(ui->backupNo, &QAbstractButton::toggled);
    ui->backupNo->click();
    QCOMPARE(connected.size(), 1);
    QCOMPARE(connected.first().first().toBool(), false);
    QVERIFY(!ui->backupFileType->isEnabled());
    ui->backupYes->click();
    QCOMPARE(connected.size(), 2);
    QCOMPARE(connected.last().first().toBool(), true);
    QVERIFY(ui->backupFileType->isEnabled());
}

// Each bar starts hidden, is shown for any value under 100, hides at 100 and shows again on a
// later value.
void TestFSNavigation::progressBarsHideAtAHundred()
{
    TestWindow window;
    FS& fs = *window.fs;
    for (QProgressBar* bar : {fs.ui->designProgressBar, fs.ui->analysisProgressBar}) {
        // Emits the signal that feeds the current bar, so one loop body tests both bars.
        const auto send = [&fs, bar](int value) {
            if (bar == fs.ui->designProgressBar)
                emit fs.generateDesignProgress(value);
            else
                emit fs.generateAnalysisProgress(value);
        };
        QVERIFY(bar->isHidden());
        send(99);
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->value(), 99);
        send(100);
        QVERIFY(bar->isHidden());
        // After hiding at 100, a smaller value such as 5 shows the bar again with that value.
        send(5);
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->value(), 5);
    }
}

// The Ctrl flag follows only the Control key (Shift does not set it), and a deactivation clears it
// even without a release, so a Control key held while focus leaves does not stay set.
void TestFSNavigation::ctrlFlagClearsWhenTheWindowLosesTheFocus()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.show();
    QTest::keyPress(&fs, Qt::Key_Control);
    QVERIFY(fs.isCtrlPressed());
    QTest::keyRelease(&fs, Qt::Key_Control);
    QVERIFY(!fs.isCtrlPressed());
    QTest::keyPress(&fs, Qt::Key_Shift);
    QVERIFY(!fs.isCtrlPressed());
    QTest::keyPress(&fs, Qt::Key_Control);
    QVERIFY(fs.isCtrlPressed());
    // The event is sent directly, so the test does not depend on the window manager really moving
    // the focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&fs, &deactivate);
    QVERIFY(!fs.isCtrlPressed());
}

void TestFSNavigation::makeExamples()
{
    // A failing QVERIFY here returns only from this helper and records the failure; the calling
    // test keeps running.
    for (const QString& name : kExamples)
        QVERIFY(writeFile(examples.path() + "/" + name, "sample " + name.toUtf8()));
}

// The folder chosen in the picker becomes the working directory, and the nine samples are copied
// into its Examples subfolder.
void TestFSNavigation::newWorkingDirectoryReceivesTheSampleProjects()
{
    makeExamples();
    FSSeams seams;
    // The samples come from the folder written just above, not from an installed location.
    seams.examplesSource = examples.path();
    TestWindow window(seams);
    FS& fs = *window.fs;
    QTemporaryDir work;
    const QString copies = work.path() + "/Examples/";
    // The fake dialog answers with these paths in order, one per directory dialog.
    window.dialogs.paths = QStringList{work.path()};
    fs.ui->savePathButton->click();
    QCOMPARE(window.dialogs.kinds(), QStringList{"directory"});
    QCOMPARE(fs.ui->savePath->text(), work.path());
    QCOMPARE(fs.defaultDirectory, work.path());
    for (const QString& name : kExamples)
        QCOMPARE(readAll(copies + name), "sample " + name.toUtf8());
    // Exactly nine files, so nothing beyond the samples is copied.
    QCOMPARE(QDir(copies).entryList(QDir::Files).size(), 9);

    // An edited copy survives, a deleted one comes back, at the next change.
    QVERIFY(writeFile(copies + kExamples.at(2), "edited"));
    QVERIFY(QFile::remove(copies + kExamples.at(5)));
    QTemporaryDir other;
    // Switching to another folder and back gives the other folder a full set, and the return
    // copies only what is missing.
    window.dialogs.paths = QStringList{other.path(), work.path()};
    fs.ui->savePathButton->click();
    fs.ui->savePathButton->click();
    // The edited copy is kept, so existing files are never overwritten.
    QCOMPARE(readAll(copies + kExamples.at(2)), QByteArray("edited"));
    QCOMPARE(readAll(copies + kExamples.at(5)), "sample " + kExamples.at(5).toUtf8());
    QCOMPARE(QDir(other.path() + "/Examples").entryList(QDir::Files).size(), 9);
}

// With the fake answering Cancel, each of the three pickers opens one dialog but changes neither
// the stored folders nor their fields.
void TestFSNavigation::cancelledDirectoryDialogsChangeNothing()
{
    TestWindow window;
    FS& fs = *window.fs;
    const QString working = fs.defaultDirectory;
    const QString reception = fs.fileReceptionDirectory;
    const QString backup = fs.defaultBackupDirectory;
    QSignalSpy changed(fs.ui->savePath, &QLineEdit::textChanged);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(fs.ui->savePathButton),
                                    static_cast<QAbstractButton*>(fs.ui->fileReceptionDirButton),
                                    static_cast<QAbstractButton*>(fs.ui->backupRepositoryButton)})
        button->click();  // the fake answers Cancel
    QCOMPARE(window.dialogs.kinds(), (QStringList{"directory", "directory", "directory"}));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(fs.defaultDirectory, working);
    QCOMPARE(fs.ui->savePath->text(), working);
    QCOMPARE(fs.fileReceptionDirectory, reception);
    QCOMPARE(fs.ui->fileReceptionDir->text(), reception);
    QCOMPARE(fs.defaultBackupDirectory, backup);
    QCOMPARE(fs.ui->backupRepository->text(), backup);
}

void TestFSNavigation::directoryPickersSetTheirFolder()
{
    TestWindow window;
    FS& fs = *window.fs;
    QTemporaryDir reception, backup;
    // The reception answer ends in "/" and is stored without it, so a trailing slash is dropped.
    window.dialogs.paths = QStringList{reception.path() + "/", backup.path()};
    fs.ui->fileReceptionDirButton->click();
    fs.ui->backupRepositoryButton->click();
    QCOMPARE(fs.fileReceptionDirectory, reception.path());
    QCOMPARE(fs.ui->fileReceptionDir->text(), reception.path());
    QCOMPARE(fs.defaultBackupDirectory, backup.path());
    QCOMPARE(fs.ui->backupRepository->text(), backup.path());
}

// One colour button sets every control code of its row: the first answer goes to 0x30, 0xB0, 0x10
// and 0x90, and the second to 0x14 and 0x94.
void TestFSNavigation::colourPickerSetsEveryCodeOfItsRow()
{
    TestWindow window;
    FS& fs = *window.fs;
    const QColor before03 = fs.controlColorMap.value(0x03);
    window.dialogs.colours = {QColor(0x12, 0x34, 0x56), QColor(0xab, 0xcd, 0xef)};
    fs.ui->rpAckColor->click();
    for (quint8 code : {0x30, 0xB0, 0x10, 0x90})
        QCOMPARE(fs.controlColorMap.value(code), QColor(0x12, 0x34, 0x56));
    // The button shows the colour as a lowercase #rrggbb background with no border.
    QCOMPARE(fs.ui->rpAckColor->styleSheet(), "border: none; background-color: #123456");
    QCOMPARE(fs.getControlColor(0xB0), QColor(0x12, 0x34, 0x56));
    fs.ui->rpMsgAckColor->click();
    QCOMPARE(fs.controlColorMap.value(0x14), QColor(0xab, 0xcd, 0xef));
    QCOMPARE(fs.controlColorMap.value(0x94), QColor(0xab, 0xcd, 0xef));
    QCOMPARE(fs.ui->rpMsgAckColor->styleSheet(), "border: none; background-color: #abcdef");
    // Codes outside both rows keep their value, and the map still holds 20 entries, so no key is
    // added.
    QCOMPARE(fs.controlColorMap.value(0x03), before03);
    QCOMPARE(fs.controlColorMap.size(), 20);
}

void TestFSNavigation::cancelledColourDialogChangesNothing()
{
    TestWindow window;
    FS& fs = *window.fs;
    const auto before = fs.controlColorMap;
    const QString sheet = fs.ui->idDatColor->styleSheet();
    // No colour is queued here: the dialog still opens once, but the map and the style sheet stay
    // as they were.
    fs.ui->idDatColor->click();
    QCOMPARE(window.dialogs.kinds(), QStringList{"colour"});
    QCOMPARE(fs.controlColorMap, before);
    QCOMPARE(fs.ui->idDatColor->styleSheet(), sheet);
}

// editingFinished is emitted by hand because the validator stops a real edit from finishing on an
// incomplete address; the guard then replaces such text with 0.0.0.0.
void TestFSNavigation::addressGuardReplacesAnIncompleteAddress()
{
    TestWindow window;
    QLineEdit* address = window.fs->ui->ovIPAddress;
    address->setText("192.168.1.25");
    emit address->editingFinished();
    QCOMPARE(address->text(), "192.168.1.25");
    // A short, a long and an empty address each become 0.0.0.0.
    for (const char* bad : {"10.0.0", "1.2.3.4.5", ""}) {
        address->setText(bad);
        emit address->editingFinished();
        QCOMPARE(address->text(), "0.0.0.0");
    }
    // The validator keeps an incomplete address from finishing its editing.
    int position = 0;
    QString incomplete = "10.0.0";
    // validate() takes the text and the cursor position by reference; any result but Acceptable
    // keeps a real edit from finishing.
    QVERIFY(address->validator()->validate(incomplete, position) != QValidator::Acceptable);
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    g_home = &home;
    return runWindowTest<TestFSNavigation>(argc, argv, home);
}

#include "tst_fsnavigation.moc"
