// The window's projects: new, open (dialog, recent entry, drop), save, save
// as and close as the user meets them, the recent-project list, the title and
// its "*", the Undo and Redo texts, and the example projects of the build.
#include "testwindow.h"

#include "boxanswers.h"
#include "designfixture.h"
#include "maindtmodel.h"
#include "tovrenfile.h"
#include "windowtesthome.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Root folder of the test run. main() sets it from the WindowTestRoot path before any test runs,
// and every path helper below builds on it.
QString g_home;

// The project folder that init() empties and recreates before each test. The Open dialog is
// expected to propose this folder as its start directory.
QString work()
{
    return g_home + QStringLiteral("/Documents/Quendrix/Ferroscope");
}

// File name the window uses for a project that has never been saved. Save goes through Save As
// while this is the current file, and Save As refuses to write to it.
QString untitled()
{
    return work() + QStringLiteral("/untitled.tovren");
}

// Expected window title without the "*" that a modified project adds at its end.
QString titleOf(const QString& path)
{
    return QStringLiteral("Quendrix Ferroscope - ") + path;
}

// Reads the recent-file list from the test's settings store. Tests check what was stored, not just
// what the menu shows.
QStringList recentList()
{
    return testStore().value(QStringLiteral("FS/recentfileslist")).toStringList();
}

// Returns an empty array for a missing or unreadable file, so two missing files compare equal.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project of one Network item written through New and Save As.
QString makeProject(const QString& path)
{
    // A throwaway window saves the project. Its Save As dialog returns the queued path. Each call
    // also puts the path at the top of the stored recent list, which later tests rely on.
    TestWindow window;
    window.dialogs.paths << path;
    window.fs->onActionNewProject();
    bool saved = false;
    window.fs->onSaveAsButtonClicked(&saved);
    // qFatal stops the whole run, because a test that needs this file cannot go on without it.
    if (!saved)
        qFatal("cannot make %s", qPrintable(path));
    return path;
}

QString example(const QString& name)
{
    // Adjacent string literals join at compile time, so the build's examples folder and "/" form
    // one literal before the name is appended.
    return QStringLiteral(FERROSCOPE_EXAMPLES_DIR "/") + name;
}

// A renamed design: one undo step away from the file.
void editDesign(FS& fs)
{
    // Row 0 at the top level is the Network that New creates. Renaming it through EditRole is one
    // undo step, which the tests count.
    const QModelIndex network = fs.mainDTModel->index(0, 0);
    // QVERIFY inside a helper only returns from the helper on failure. The calling test goes on
    // and reports the failure at its end.
    QVERIFY(fs.mainDTModel->setData(network, QStringLiteral("Renamed"), Qt::EditRole));
}

bool designPageShown(FS& fs)
{
    // Page 1 of the design stack counts as the design being shown. Any other index counts as no
    // project on screen.
    return fs.ui->designStackedWidget->currentIndex() == 1;
}

bool projectActionsEnabled(FS& fs)
{
    // True only if Save, Save As and Close Project are all enabled. The tests expect all three off
    // when no project is open.
    return fs.ui->actionSave->isEnabled() && fs.ui->actionSaveAs->isEnabled() &&
           fs.ui->actionCloseProject->isEnabled();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure: write() must return the full size. The QFile closes when it
    // goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A window with Qt's own message boxes and file dialogs.
std::unique_ptr<FS> windowWithQtBoxes()
{
    // Only board detection is switched off. The dialog seam keeps its FSSeams default, so the
    // boxes are real and BoxAnswers answers them.
    FSSeams seams;
    seams.boardDetection = false;
    return std::make_unique<FS>(nullptr, seams);
}

// What the user sees of the open project, and what a close would lose.
struct ProjectState {
    // Text dump of the design tree, compared line for line.
    QStringList design;
    bool modified = false;
    QString title;
    QString file;
    // Count and index are both kept, because an undo changes the index but not the count.
    int undoCount = 0;
    int undoIndex = 0;
    bool designPage = false;
    bool actions = false;

    // Reads everything at once, so build it right before the action under test, not after.
    explicit ProjectState(FS& fs)
        : design(dumpDesign(*fs.mainDTModel)), modified(fs.projectModified), title(fs.windowTitle()),
          file(fs.currentProjectFile), undoCount(fs.mainDTModel->undoStack()->count()),
          undoIndex(fs.mainDTModel->undoStack()->index()), designPage(designPageShown(fs)),
          actions(projectActionsEnabled(fs))
    {
    }
};

// A mismatch records the failure and returns from this helper at the first field that differs, so
// only that field is reported.
void compareStates(const ProjectState& now, const ProjectState& before)
{
    QCOMPARE(now.design, before.design);
    QCOMPARE(now.modified, before.modified);
    QCOMPARE(now.title, before.title);
    QCOMPARE(now.file, before.file);
    QCOMPARE(now.undoCount, before.undoCount);
    QCOMPARE(now.undoIndex, before.undoIndex);
    QCOMPARE(now.designPage, before.designPage);
    QCOMPARE(now.actions, before.actions);
}

// The example project, spoiled: a station at address 300, the first half of
// its bytes, or a text that is no XML at all.
QByteArray refusedProject(const QString& how)
{
    // Starts from the shipped 1 Mbit/s example, so every version is a real project that differs
    // from it in one way only.
    QByteArray text = fileBytes(example("2sta_worldfip_1M.tovren"));
    if (how == "address 300") {
        // Matches, inside one element (no ">" in between), the first item whose col2 is the
        // Station type. Group 1 runs up to col13's opening quote, and the digits that follow are
        // replaced.
        const QRegularExpression station(QStringLiteral("(col2=\"%1\"[^>]*col13=\")\\d+\"").arg(int(MainDTModel::Station)));
        QString spoiled = QString::fromUtf8(text);
        const QRegularExpressionMatch found = station.match(spoiled);
        // If no Station is found, the result is empty. The test's size check after writeFile then
        // fails, instead of the test going on with an empty file.
        if (!found.hasMatch())
            return QByteArray();
        spoiled.replace(found.capturedStart(), found.capturedLength(), found.captured(1) + QStringLiteral("300\""));
        return spoiled.toUtf8();
    }
    // Integer halving: a 4001-byte file keeps its first 2000 bytes, which cuts the XML in
    // mid-document.
    if (how == "truncated")
        return text.left(text.size() / 2);
    // Every other `how`, "not XML" included, gets this plain text.
    return "A plain text note, saved with the project's suffix.\n";
}


// Qt's own message boxes, each running its event loop until the test's
// BoxAnswers answers it, and the file names from the test's queue.
class QtBoxesNamedFiles : public RecordingDialogs
{
public:
    // Records the call first, then shows the real box. The record exists even while the box's own
    // event loop runs, until BoxAnswers closes it.
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        RecordingDialogs::warning(parent, title, text);
        DialogProvider::standard()->warning(parent, title, text);
    }
    // The answer the test sees is the one given to the real box, not one from RecordingDialogs'
    // queue.
    QMessageBox::StandardButton ask(const Question& question) override
    {
        RecordingDialogs::ask(question);
        return DialogProvider::standard()->ask(question);
    }
};

// Whether the design is the file's: what Save would write now, byte for
// byte the file.
bool designIsTheFile(FS& fs, const QString& path)
{
    // The temporary folder and its file are removed when `dir` goes out of scope. If the folder is
    // invalid, the && chain gives false without writing. The check depends on a save of the same
    // design giving the same bytes.
    QTemporaryDir dir;
    const QString now = dir.filePath(QStringLiteral("now.tovren"));
    return dir.isValid() && TovrenFile(fs.mainDTModel).save(now) && fileBytes(now) == fileBytes(path);
}

// An insertion through the design tree's context menu on the item.
void addFromMenu(FS& fs, const QModelIndex& on, const QString& text)
{
    // The view shows the proxy model, so the source index is mapped before it becomes current. The
    // slot then works on that item.
    fs.ui->mainDTView->setCurrentIndex(fs.mainDTProxyModel->mapFromSource(on));
    // The slot picks its insertion from the action's text. A local action is enough because the
    // call is synchronous.
    QAction action(text);
    fs.onContextDTMenuTriggered(&action);
}

// Counts every item under `parent`, not the parent itself, walking column 0 only. Example: a
// Network holding one Segment gives 1 + 1 = 2.
int itemCount(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    int count = model.rowCount(parent);
    for (int row = 0; row < model.rowCount(parent); ++row)
        count += itemCount(model, model.index(row, 0, parent));
    return count;
}

// A project of 1,006 items made through the design tree's own menu: a
// Network, a Segment, 4 Stations, and 250 Output Variables on each Station
// (an insertion of several asks for their count). Made once, outside the
// folder that each test empties.
QString largeProject()
{
    // Built once per process and reused by later tests. It lives under g_home, not work(), so
    // init() does not delete it.
    static QString path;
    if (!path.isEmpty())
        return path;
    TestWindow window;
    FS& fs = *window.fs;
    fs.onActionNewProject();
    const auto insert = [&](const QModelIndex& on, const QString& text, int count) {
        fs.ui->mainDTView->setCurrentIndex(fs.mainDTProxyModel->mapFromSource(on));
        // More than one item selects the "(s)" menu entry. That entry asks for a count during the
        // slot, so the count answer is queued before the trigger.
        QAction action(count > 1 ? text + QStringLiteral("(s)") : text);
        if (count > 1)
            answerCountDialog(count);
        fs.onContextDTMenuTriggered(&action);
    };
    const QModelIndex network = fs.mainDTModel->index(0, 0);
    insert(network, QStringLiteral("Add Segment"), 1);
    // Taken after the insertion, because the Segment does not exist before it.
    const QModelIndex segment = fs.mainDTModel->index(0, 0, network);
    insert(segment, QStringLiteral("Add Station"), 4);
    for (int station = 0; station < 4; ++station)
        insert(fs.mainDTModel->index(station, 0, segment), QStringLiteral("Add Variable"), 250);
    // 1 Network + 1 Segment + 4 Stations + 4 × 250 Variables = 1006. Any other total means an
    // insertion did not happen as asked.
    if (itemCount(*fs.mainDTModel) != 1006)
        qFatal("the large project has %d items", itemCount(*fs.mainDTModel));
    // The path is queued before Save As, because that dialog takes the next queued path.
    window.dialogs.paths << g_home + QStringLiteral("/large.tovren");
    bool saved = false;
    fs.onSaveAsButtonClicked(&saved);
    if (!saved)
        qFatal("cannot save the large project");
    path = g_home + QStringLiteral("/large.tovren");
    return path;
}

// The controls that change, build or connect the design, each enabled.
QStringList disabledDesignControls(FS& fs)
{
    // QAction and QWidget both have an "enabled" property, so one loop reads actions, the menu and
    // views alike.
    const QList<QObject*> controls{fs.ui->actionNewProject, fs.ui->actionOpenProject, fs.ui->menuOpenRecent,
                                   fs.ui->dropAreaWidget,   fs.ui->itemsDLView,       fs.ui->mainDTView,
                                   fs.ui->settingsDTView,   fs.ui->actionConnectToNetwork, fs.ui->overviewNetworkConnect,
                                   fs.ui->overviewFipNetworkCoreWidget};
    // Object names rather than a bool, so a failed comparison names the controls that stayed
    // disabled.
    QStringList disabled;
    for (QObject* control : controls)
        if (!control->property("enabled").toBool())
            disabled << control->objectName();
    return disabled;
}
} // namespace

// Each private slot is a test. The _data slots give rows to the test of the same name, and init()
// runs before every test and every data row.
class TestFSProjects : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Clearing the store empties the recent list, so every test starts with no recent files.
        testStore().clear();
        QDir(work()).removeRecursively();
        // Recreated empty, so files from earlier tests never count as written by this one.
        QDir().mkpath(work());
    }

    void newProjectStartsUnchangedWithNothingToUndo();
    void saveOfAnUntitledProjectGoesThroughSaveAs();
    void saveAsProposesTheFileAndAsksForTheSuffix();
    void saveAsToTheUntitledNameIsRefused();
    void saveOfANamedProjectWritesWithoutDialog();
    void undoingBackToTheSavedStateRemovesTheStar();
    void undoAndRedoActionsNameTheCommand();
    void anEditAfterUndoingPastTheSaveStaysModifiedUntilSaved();
    void anOverviewTimeChoiceIsOneUndoStep_data();
    void anOverviewTimeChoiceIsOneUndoStep();
    void aRecentEntryShownByAnOpenCanBeChosen_data();
    void aRecentEntryShownByAnOpenCanBeChosen();
    void openDialogLoadsTheChosenFile();
    void loadUnbindsEveryStationAndShowsTheTree();
    void failedLoadWarnsWithTheReasonAndKeepsTheOpenProject();
    void aRefusedFileLeavesTheOpenDesignAsItWas_data();
    void aRefusedFileLeavesTheOpenDesignAsItWas();
    void aFileSavedByThePromptOpensAsSaved();
    void closeOutcomes_data();
    void closeOutcomes();
    void failedSaveKeepsTheOldFileAndTheStar_data();
    void failedSaveKeepsTheOldFileAndTheStar();
    void openingWhileAnUnchangedProjectIsOpenAsksNothing();
    void droppedFileOpensAsTheDialogWould();
    void recentListMovesReopenedFilesToTheTop();
    void recentListKeepsTheTenNewest();
    void recentEntriesShowFileNamesOnly();
    void clearHistoryEmptiesTheMenu();
    void restoringTheDefaultsMakesTheProjectUntitled();
    void windowStaysOpenWhenItsSaveDoesNotHappen_data();
    void windowStaysOpenWhenItsSaveDoesNotHappen();
    void everyExampleOpensUnchangedUnboundAtItsSpeed_data();
    void everyExampleOpensUnchangedUnboundAtItsSpeed();
    void actingDuringALargeLoadWaitsOrIsRefused();
    void theDesignControlsComeBackAfterEveryEndOfALoad_data();
    void theDesignControlsComeBackAfterEveryEndOfALoad();
};

// The new design's Network is where the project starts: nothing to undo,
// nothing to save until the first edit.
void TestFSProjects::newProjectStartsUnchangedWithNothingToUndo()
{
    TestWindow window;
    FS& fs = *window.fs;
    // Even before New, the title names the untitled file, and the project actions are off.
    QCOMPARE(fs.windowTitle(), titleOf(untitled()));
    QVERIFY(!projectActionsEnabled(fs));

    fs.onActionNewProject();
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
    // Column 2 holds the item type, read as an int and compared with MainDTModel::Network.
    QCOMPARE(fs.mainDTModel->index(0, 2).data().toInt(), int(MainDTModel::Network));
    QCOMPARE(fs.windowTitle(), titleOf(untitled()));
    QVERIFY(!fs.projectModified);
    QCOMPARE(fs.mainDTModel->undoStack()->count(), 0);
    QVERIFY(!fs.ui->actionUndo->isEnabled());
    QCOMPARE(fs.ui->actionUndo->text(), QStringLiteral("Undo"));
    QVERIFY(designPageShown(fs));
    QVERIFY(projectActionsEnabled(fs));

    // Untouched, it is replaced without a question.
    fs.onActionNewProject();
    // No dialog at all: replacing an unedited project asks nothing.
    QCOMPARE(window.dialogs.records.size(), 0);
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);

    // Its first edit is the first undo step; undone, the Network stays and
    // the project is unchanged again; redone, closing asks.
    editDesign(fs);
    QCOMPARE(fs.mainDTModel->undoStack()->count(), 1);
    QCOMPARE(fs.windowTitle(), titleOf(untitled()) + "*");
    fs.mainDTModel->undoStack()->undo();
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
    QCOMPARE(fs.windowTitle(), titleOf(untitled()));
    // After the undo the stack index is back at 0, so there is nothing left to undo.
    QVERIFY(!fs.ui->actionUndo->isEnabled());
    fs.mainDTModel->undoStack()->redo();
    QVERIFY(fs.projectModified);
    window.dialogs.answers << QMessageBox::No;
    int result = -1;
    // The slot writes the chosen button into `result`. No means the design is dropped without
    // saving.
    fs.onActionCloseProject(&result);
    QCOMPARE(result, int(QMessageBox::No));
    QCOMPARE(window.dialogs.records.size(), 1);
    const RecordingDialogs::Record& prompt = window.dialogs.records.first();
    QCOMPARE(prompt.kind, QStringLiteral("ask"));
    QCOMPARE(prompt.title, QStringLiteral("Saving"));
    QCOMPARE(prompt.text, QStringLiteral("Do you want to save the current project before closing it ?"));
    QCOMPARE(prompt.informativeText, QStringLiteral("Changes will be lost if you don't save it."));
    QCOMPARE(prompt.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(prompt.defaultButton, QMessageBox::Yes);
    // After No the tree is empty. The title, the design page and the actions are back to their
    // state before New.
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 0);
    QCOMPARE(fs.windowTitle(), titleOf(untitled()));
    QVERIFY(!designPageShown(fs));
    QVERIFY(!projectActionsEnabled(fs));
    QVERIFY(!fs.projectModified);

    // An untouched new project lets the window close without a question.
    fs.onActionNewProject();
    // Closing asks nothing: the record count stays at the one question from the earlier close.
    QVERIFY(fs.close());
    QCOMPARE(window.dialogs.records.size(), 1);
}

void TestFSProjects::saveOfAnUntitledProjectGoesThroughSaveAs()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.onActionNewProject();
    const QString path = work() + "/first.tovren";
    window.dialogs.paths << path;
    bool saved = false;
    // The current file is the untitled name, so Save opens the Save File dialog. Its queued path
    // becomes the project file and the first recent entry.
    fs.onSaveButtonClicked(&saved);
    QVERIFY(saved);
    QCOMPARE(window.dialogs.kinds(), QStringList{"saveFile"});
    QCOMPARE(window.dialogs.records.first().title, QStringLiteral("Save File"));
    QVERIFY(QFile::exists(path));
    QCOMPARE(fs.currentProjectFile, path);
    QCOMPARE(fs.windowTitle(), titleOf(path));
    QCOMPARE(recentList(), QStringList{path});
}

void TestFSProjects::saveAsProposesTheFileAndAsksForTheSuffix()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.onActionNewProject();
    // No path is queued, so this dialog gives nothing back. It only shows what is proposed: the
    // current file's full path, the project filter and the default suffix.
    fs.onSaveAsButtonClicked();
    QCOMPARE(window.dialogs.lastDirectory, untitled());
    QCOMPARE(window.dialogs.lastFilter, QStringLiteral("Project (*.tovren)"));
    QCOMPARE(window.dialogs.lastSuffix, QStringLiteral("tovren"));

    const QString path = work() + "/named.tovren";
    window.dialogs.paths << path;
    // The first call saves to `path`. The second then proposes that path, which shows that the
    // proposal follows the current file.
    fs.onSaveAsButtonClicked();
    fs.onSaveAsButtonClicked();
    QCOMPARE(window.dialogs.lastDirectory, path);
}

void TestFSProjects::saveAsToTheUntitledNameIsRefused()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.onActionNewProject();
    editDesign(fs);
    window.dialogs.paths << untitled();
    // Starts as true, so the check below proves that the slot set it to false.
    bool saved = true;
    fs.onSaveButtonClicked(&saved);
    QVERIFY(!saved);
    // The dialog comes first, and the refusal warning after it. Nothing is written, and the "*"
    // stays.
    QCOMPARE(window.dialogs.kinds(), (QStringList{"saveFile", "warning"}));
    QCOMPARE(window.dialogs.records.last().title, QStringLiteral("Ferroscope"));
    QCOMPARE(window.dialogs.records.last().text, QStringLiteral("Incorrect project name. Choose another name."));
    QVERIFY(!QFile::exists(untitled()));
    QVERIFY(fs.windowTitle().endsWith('*'));
}

void TestFSProjects::saveOfANamedProjectWritesWithoutDialog()
{
    const QString path = makeProject(work() + "/named.tovren");
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(path));
    editDesign(fs);
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    bool saved = false;
    fs.onSaveButtonClicked(&saved);
    QVERIFY(saved);
    // A named project is saved in place with no dialog, and the edit reaches the file.
    QVERIFY(window.dialogs.records.isEmpty());
    QCOMPARE(fs.windowTitle(), titleOf(path));
    QVERIFY(fileBytes(path).contains("Renamed"));
}

void TestFSProjects::undoingBackToTheSavedStateRemovesTheStar()
{
    const QString path = makeProject(work() + "/undo.tovren");
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(path));
    editDesign(fs);
    QUndoStack* stack = fs.mainDTModel->undoStack();
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    // Undoing to the stack's saved position clears the "*" and the modified flag. Redo brings both
    // back.
    stack->undo();
    QCOMPARE(fs.windowTitle(), titleOf(path));
    QVERIFY(!fs.projectModified);
    stack->redo();
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    QVERIFY(fs.projectModified);

    // Saved after the edit: the saved state is now one step further.
    fs.onSaveButtonClicked();
    QCOMPARE(fs.windowTitle(), titleOf(path));
    stack->undo();
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
}

void TestFSProjects::undoAndRedoActionsNameTheCommand()
{
    TestWindow window;
    FS& fs = *window.fs;
    QCOMPARE(fs.ui->actionUndo->isEnabled(), false);
    fs.onActionNewProject();
    editDesign(fs);
    QUndoStack* stack = fs.mainDTModel->undoStack();
    QVERIFY(!stack->undoText().isEmpty());
    QVERIFY(fs.ui->actionUndo->isEnabled());
    // The action's text is "Undo " followed by the command's text, and the tool bar button's
    // tooltip follows the action.
    QCOMPARE(fs.ui->actionUndo->text(), "Undo " + stack->undoText());
    QWidget* button = fs.netwrightToolBar->widgetForAction(fs.ui->actionUndo);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), fs.ui->actionUndo->text());
    const QString undone = stack->undoText();
    stack->undo();
    // At index 0 the Undo action goes back to plain "Undo", and Redo names the command just
    // undone.
    QVERIFY(!fs.ui->actionUndo->isEnabled());
    QCOMPARE(fs.ui->actionUndo->text(), QStringLiteral("Undo"));
    QVERIFY(fs.ui->actionRedo->isEnabled());
    QCOMPARE(fs.ui->actionRedo->text(), "Redo " + undone);
    stack->redo();
    // After the redo there is nothing left to redo, so the text is plain "Redo" again.
    QCOMPARE(fs.ui->actionRedo->text(), QStringLiteral("Redo"));
}

// File > New, a Segment, Save As, Undo, a rename: the steps that led to the
// file are gone, and no undo or redo comes back to it. The project is
// modified until saved: the title, the close and quit questions, and the
// file that a Save from the quit question writes.
void TestFSProjects::anEditAfterUndoingPastTheSaveStaysModifiedUntilSaved()
{
    QtBoxesNamedFiles dialogs;
    BoxAnswers boxes;
    FSSeams seams;
    seams.dialogs = &dialogs;
    seams.boardDetection = false;
    // A real FS instead of TestWindow. Its dialogs record and then show Qt's own boxes, answered
    // from `boxes`.
    FS fs(nullptr, seams);
    fs.ui->actionNewProject->trigger();
    addFromMenu(fs, fs.mainDTModel->index(0, 0), QStringLiteral("Add Segment"));
    QCOMPARE(fs.mainDTModel->rowCount(fs.mainDTModel->index(0, 0)), 1);
    const QString path = work() + "/branch.tovren";
    dialogs.paths << path;
    fs.ui->actionSaveAs->trigger();
    // The bytes of the first save, kept to prove that a cancelled close does not write.
    const QByteArray saved = fileBytes(path);
    QVERIFY(designIsTheFile(fs, path));
    QCOMPARE(fs.windowTitle(), titleOf(path));

    // Undo removes the Segment. The design is one step before the saved state, so the "*" appears.
    fs.ui->actionUndo->trigger();
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    // A push after an undo makes QUndoStack drop the redo steps, the saved state among them, so no
    // index leads back to the file.
    editDesign(fs);
    QVERIFY(!designIsTheFile(fs, path));
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    QVERIFY(fs.projectModified);
    // Neither end of the history is the file.
    fs.ui->actionUndo->trigger();
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    fs.ui->actionRedo->trigger();
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    // No box so far: undo and redo only change the title.
    QVERIFY(boxes.shown.isEmpty());

    // Cancel to the close question: the project and its rename stay.
    boxes.answers << QMessageBox::Cancel;
    fs.ui->actionCloseProject->trigger();
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown.last().title, QStringLiteral("Saving"));
    QCOMPARE(boxes.shown.last().text, QStringLiteral("Do you want to save the current project before closing it ?"));
    QCOMPARE(fs.mainDTModel->index(0, 0).data().toString(), QStringLiteral("Renamed"));

    boxes.answers << QMessageBox::Cancel;
    // Closing the window asks its own question, with a different text. Cancel keeps the window
    // open and leaves the file as saved.
    QVERIFY(!fs.close());
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(boxes.shown.last().title, QStringLiteral("Saving"));
    QCOMPARE(boxes.shown.last().text, QStringLiteral("Do you want to save your project before closing ?"));
    QCOMPARE(fileBytes(path), saved);

    // Save writes to the named file without a dialog. The window closes, and the file now holds
    // the renamed design.
    boxes.answers << QMessageBox::Save;
    QVERIFY(fs.close());
    QCOMPARE(boxes.shown.size(), 3);
    QVERIFY(designIsTheFile(fs, path));
    QVERIFY(fileBytes(path) != saved);
    QCOMPARE(fs.windowTitle(), titleOf(path));
    // Saved, the history leads to the file again.
    fs.ui->actionUndo->trigger();
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    fs.ui->actionRedo->trigger();
    QCOMPARE(fs.windowTitle(), titleOf(path));
}

// The shipped example at 1 Mbit/s holds silence parameter 30 (150 us) and
// turnaround parameter 45 (29.375 us). At that speed a silence step is 5 us
// and a turnaround step 0.625 us above 1.25 us: 225 us is parameter 45
// (0x2d), 32.5 us is parameter 50 (0x32).
void TestFSProjects::anOverviewTimeChoiceIsOneUndoStep_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("timeColumn");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("beforeCode");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("chosenCode");
    // Worked numbers for silence: 150 / 5 = 30 = 0x1e, and 225 / 5 = 45 = 0x2d. The design cell is
    // in column 8 and its code in column 10.
    QTest::newRow("silence") << "overviewNetworkSilenceTime" << 8 << "Silence" << "150 us"
                             << "0x1e" << "225 us" << "0x2d";
    // Worked numbers for turnaround: (29.375 − 1.25) / 0.625 = 45 = 0x2d, and (32.5 − 1.25) /
    // 0.625 = 50 = 0x32. The cells are in columns 9 and 11.
    QTest::newRow("turn around") << "overviewNetworkTurnAroundTime" << 9 << "TurnAround" << "29.375 us"
                                 << "0x2d" << "32.5 us" << "0x32";
}

void TestFSProjects::anOverviewTimeChoiceIsOneUndoStep()
{
    QFETCH(QString, box);
    QFETCH(int, timeColumn);
    QFETCH(QString, tag);
    QFETCH(QString, before);
    QFETCH(QString, beforeCode);
    QFETCH(QString, chosen);
    QFETCH(QString, chosenCode);
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(example("2sta_worldfip_1M.tovren")));
    const QModelIndex network = fs.mainDTModel->index(0, 0);
    // The shown time and the code two columns to its right, read again on every call, so each
    // check sees the model as it is now.
    const auto cells = [&] {
        return QStringList{cell(network, timeColumn).data().toString(),
                           cell(network, timeColumn + 2).data().toString()};
    };
    QCOMPARE(cells(), (QStringList{before, beforeCode}));
    // The overview box is found by its object name, as the data row gives it.
    auto* combo = window.child<QComboBox>(qPrintable(box));
    QCOMPARE(combo->currentText(), before);
    const QTemporaryDir built;
    QVERIFY(built.isValid());
    // Build through its button: the folder, then Yes to the cleaning question.
    const auto buildCode = [&] {
        window.dialogs.paths << built.path();
        window.dialogs.answers << QMessageBox::Yes;
        fs.ui->buildButton->click();
        QFile station(built.path() + QStringLiteral("/Station0.xml"));
        if (!station.open(QIODevice::ReadOnly))
            return QStringLiteral("no Station0.xml");
        const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(tag));
        // The code is read from the tag's text in Station0.xml. It must match the code cell, which
        // shows that the build uses the current design.
        return element.match(QString::fromUtf8(station.readAll())).captured(1);
    };

    // Picking the entry in the combo box is a single undo step that sets both cells.
    combo->setCurrentIndex(combo->findText(chosen));
    QCOMPARE(cells(), (QStringList{chosen, chosenCode}));
    QCOMPARE(fs.mainDTModel->undoStack()->count(), 1);
    QCOMPARE(buildCode(), chosenCode);

    fs.ui->actionUndo->trigger();
    QCOMPARE(cells(), (QStringList{before, beforeCode}));
    QCOMPARE(combo->currentText(), before);
    // The undo returns to the loaded state, so the title loses its "*".
    QCOMPARE(fs.windowTitle(), titleOf(example("2sta_worldfip_1M.tovren")));
    QCOMPARE(buildCode(), beforeCode);

    fs.ui->actionRedo->trigger();
    QCOMPARE(cells(), (QStringList{chosen, chosenCode}));
    QCOMPARE(combo->currentText(), chosen);
}

// A hidden entry reads as disabled, and an empty list disables the menu;
// the controls held while a project loads must not keep either so once the
// open has shown the entry.
void TestFSProjects::aRecentEntryShownByAnOpenCanBeChosen_data()
{
    QTest::addColumn<bool>("listed");  // a.tovren is in the list before the open
    QTest::newRow("one recent file") << true;
    QTest::newRow("none") << false;
}

void TestFSProjects::aRecentEntryShownByAnOpenCanBeChosen()
{
    QFETCH(bool, listed);
    // a.tovren becomes the stored recent entry through makeProject. b is a byte copy that is never
    // in the store until it is opened.
    const QString a = makeProject(work() + "/a.tovren");
    const QString b = work() + "/b.tovren";
    QVERIFY(QFile::copy(a, b));
    // Overwrites what makeProject stored, so the window starts with one entry or none.
    testStore().setValue(QStringLiteral("FS/recentfileslist"), listed ? QStringList{a} : QStringList());
    TestWindow window;
    FS& fs = *window.fs;
    QCOMPARE(fs.ui->menuOpenRecent->isEnabled(), listed);
    // The first slot after the listed entries is hidden: slot 1 with one entry, slot 0 with none.
    QVERIFY(!fs.recentFileActions.at(listed ? 1 : 0)->isVisible());

    QVERIFY(fs.loadFileProject(b));
    const QStringList expected = listed ? QStringList{b, a} : QStringList{b};
    QCOMPARE(recentList(), expected);
    QVERIFY(fs.ui->menuOpenRecent->isEnabled());
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(fs.recentFileActions.at(i)->isVisible());
        QVERIFY2(fs.recentFileActions.at(i)->isEnabled(), qPrintable(QString::number(i)));
    }
    // The last shown entry is a.tovren with one listed file, and b.tovren itself otherwise.
    // Triggering it must open that file.
    fs.recentFileActions.at(expected.size() - 1)->trigger();
    QCOMPARE(fs.currentProjectFile, expected.last());
}

void TestFSProjects::openDialogLoadsTheChosenFile()
{
    const QString path = makeProject(work() + "/opened.tovren");
    TestWindow window;
    FS& fs = *window.fs;
    window.dialogs.paths << path;
    fs.ui->actionOpenProject->trigger();
    QCOMPARE(window.dialogs.kinds(), QStringList{"openFile"});
    QCOMPARE(window.dialogs.records.first().title, QStringLiteral("Open Ferroscope Project"));
    // The dialog starts in the project folder and filters on the project suffix.
    QCOMPARE(window.dialogs.lastDirectory, work());
    QCOMPARE(window.dialogs.lastFilter, QStringLiteral("Project (*.tovren)"));
    QCOMPARE(fs.currentProjectFile, path);
    QCOMPARE(fs.windowTitle(), titleOf(path));
    QVERIFY(designPageShown(fs));

    // Cancelled: nothing happens.
    fs.ui->openProjectButton->click();
    QCOMPARE(fs.currentProjectFile, path);
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
}

void TestFSProjects::loadUnbindsEveryStationAndShowsTheTree()
{
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(example("2sta_worldfip_1M.tovren")));
    const QList<QModelIndex> stations = fs.mainDTModel->getStationIndexes();
    QCOMPARE(stations.size(), 2);
    // Both stations show the text for an unbound device in column 107, whatever binding the file
    // held.
    for (const QModelIndex& station : stations)
        QCOMPARE(station.sibling(station.row(), 107).data().toString(), QStringLiteral("<Bind a device>"));
    QCOMPARE(fs.ui->projectCentralStackedWidget->currentIndex(), 0);
    QCOMPARE(fs.ui->projectRightStackedWidget->currentIndex(), 0);
    QVERIFY(designPageShown(fs));
    QVERIFY(projectActionsEnabled(fs));
    QVERIFY(!fs.mainDTModel->undoStack()->canUndo());
    const QModelIndex first = fs.ui->mainDTView->model()->index(0, 0);
    // The first top-level row, the Network, is expanded in the view after loading.
    QVERIFY(fs.ui->mainDTView->isExpanded(first));
}

void TestFSProjects::failedLoadWarnsWithTheReasonAndKeepsTheOpenProject()
{
    const QString open = makeProject(work() + "/open.tovren");
    const QString broken = work() + "/broken.tovren";
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text ends inside an attribute, so the XML reader fails on it.
    file.write("<tovren><design><item col0=");
    file.close();

    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(open));
    QVERIFY(!fs.loadFileProject(broken));
    QCOMPARE(window.dialogs.kinds(), QStringList{"warning"});
    const QString text = window.dialogs.records.first().text;
    QCOMPARE(window.dialogs.records.first().title, QStringLiteral("Ferroscope"));
    // The fixed first line "Impossible to load from the file.\n" is 34 characters long, so a
    // longer text shows that a reason follows it.
    QVERIFY2(text.startsWith("Impossible to load from the file.\n") && text.size() > 34, qPrintable(text));
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
    QVERIFY(designPageShown(fs));
    QVERIFY(projectActionsEnabled(fs));
    QCOMPARE(fs.windowTitle(), titleOf(open));
    QCOMPARE(fs.currentProjectFile, open);
    // The failed file never enters the recent list, and the open project stays open.
    QCOMPARE(recentList(), QStringList{open});
}

// A refused file, opened from the Open Recent menu with Qt's own boxes on
// the screen, is refused before anything of the open project is touched: no
// save question, one warning with the reason, and the design with its edits,
// its undo steps, its title and its file name as they were. With no project
// open there is still none.
void TestFSProjects::aRefusedFileLeavesTheOpenDesignAsItWas_data()
{
    QTest::addColumn<QString>("open");  // "none", "plain" or "modified"
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");  // a part of the refusal's reason
    for (const char* open : {"none", "plain", "modified"}) {
        QTest::addRow("%s, address 300", open) << open << "address 300" << "\"300\"";
        QTest::addRow("%s, truncated", open) << open << "truncated" << "Premature end of document";
        QTest::addRow("%s, not XML", open) << open << "not XML" << "Line 1:";
    }
}

void TestFSProjects::aRefusedFileLeavesTheOpenDesignAsItWas()
{
    QFETCH(QString, open);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QString refused = work() + "/refused.tovren";
    QVERIFY(writeFile(refused, refusedProject(file)));
    // Guards against an empty file: the "address 300" case returns nothing if no Station matched.
    QVERIFY(fileBytes(refused).size() > 20);
    const QString example1M = example("2sta_worldfip_1M.tovren");

    BoxAnswers boxes;
    std::unique_ptr<FS> window = windowWithQtBoxes();
    FS& fs = *window;
    if (open != "none")
        QVERIFY(fs.loadFileProject(example1M));
    if (open == "modified") {
        editDesign(fs);
        QVERIFY(fs.projectModified);
        QCOMPARE(fs.windowTitle(), titleOf(example1M) + "*");
    }
    const ProjectState before(fs);
    QVERIFY(boxes.shown.isEmpty());

    // The store holds only the refused file, and the menu is rebuilt from it, so entry 0 opens
    // that file.
    testStore().setValue(QStringLiteral("FS/recentfileslist"), QStringList{refused});
    fs.updateRecentFileActions();
    // Ok closes the single warning. Any save question would also use up an answer, and the count
    // check below catches it.
    boxes.answers << QMessageBox::Ok;
    fs.recentFileActions.at(0)->trigger();

    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown.first().title, QStringLiteral("Ferroscope"));
    const QString text = boxes.shown.first().text;
    QVERIFY2(text.startsWith("Impossible to load from the file.\n") && text.contains(reason), qPrintable(text));
    compareStates(ProjectState(fs), before);
    if (open == "none") {
        QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 0);
        QCOMPARE(fs.windowTitle(), titleOf(untitled()));
    }

    // The design is still the user's: a sound file after the refusal asks
    // about its edits, as it always does.
    boxes.answers << QMessageBox::Cancel;
    // With edits, Cancel to the save question makes the load return false and keeps the state.
    // Without edits the example loads and nothing is asked, so the box count stays 1.
    QCOMPARE(fs.loadFileProject(example1M), open != "modified");
    QCOMPARE(boxes.shown.size(), open == "modified" ? 2 : 1);
    if (open == "modified") {
        QCOMPARE(boxes.shown.last().title, QStringLiteral("Saving"));
        compareStates(ProjectState(fs), before);
    }
}

// Yes to the save question, when the file being opened is the open
// project's own: the save writes it, and what opens is the file as saved.
void TestFSProjects::aFileSavedByThePromptOpensAsSaved()
{
    const QString path = work() + "/own.tovren";
    QVERIFY(QFile::copy(example("2sta_worldfip_1M.tovren"), path));
    BoxAnswers boxes;
    std::unique_ptr<FS> window = windowWithQtBoxes();
    FS& fs = *window;
    // A copy of the example in the work folder, so saving over it leaves the shipped file alone.
    QVERIFY(fs.loadFileProject(path));
    editDesign(fs);
    const QStringList edited = dumpDesign(*fs.mainDTModel);

    boxes.answers << QMessageBox::Yes;
    // Yes saves the edited design to the same path before it is loaded again, so the loaded tree
    // is the edited one, with no undo steps and no "*".
    QVERIFY(fs.loadFileProject(path));
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown.first().title, QStringLiteral("Saving"));
    QCOMPARE(fs.mainDTModel->index(0, 0).data().toString(), QStringLiteral("Renamed"));
    QCOMPARE(dumpDesign(*fs.mainDTModel), edited);
    QVERIFY(!fs.projectModified);
    QCOMPARE(fs.windowTitle(), titleOf(path));
    QCOMPARE(fs.mainDTModel->undoStack()->count(), 0);
}

// The prompt's answers and what each leaves: the close result, whether the
// design is gone and whether a file was written.
void TestFSProjects::closeOutcomes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAsName");  // what the Save As dialog returns
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("written");
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << QString() << int(QMessageBox::Cancel) << false << false;
    QTest::newRow("no") << int(QMessageBox::No) << QString() << int(QMessageBox::No) << true << false;
    QTest::newRow("yes and saved") << int(QMessageBox::Yes) << "saved.tovren" << int(QMessageBox::Yes) << true << true;
    QTest::newRow("yes, save as cancelled")
        << int(QMessageBox::Yes) << QString() << int(QMessageBox::Cancel) << false << false;
}

void TestFSProjects::closeOutcomes()
{
    QFETCH(int, answer);
    QFETCH(QString, saveAsName);
    QFETCH(int, result);
    QFETCH(bool, closed);
    QFETCH(bool, written);
    TestWindow window;
    FS& fs = *window.fs;
    fs.onActionNewProject();
    editDesign(fs);
    window.dialogs.answers << QMessageBox::StandardButton(answer);
    // An empty queued path means the Save As after a Yes returns nothing. That close then reports
    // Cancel and keeps the design.
    window.dialogs.paths << (saveAsName.isEmpty() ? QString() : work() + "/" + saveAsName);
    int outcome = -1;
    fs.onActionCloseProject(&outcome);
    QCOMPARE(outcome, result);
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()) == 0, closed);
    QCOMPARE(QFile::exists(work() + "/saved.tovren"), written);
    // The "*" stays exactly when the close did not happen.
    QCOMPARE(fs.windowTitle().endsWith('*'), !closed);

    // A cancelled close also stops an open: the design stays.
    if (!closed) {
        // The other project is made through its own window. It adds to the stored list but does
        // not touch this window's design.
        const QString other = makeProject(work() + "/other.tovren");
        window.dialogs.answers << QMessageBox::Cancel;
        QVERIFY(!fs.loadFileProject(other));
        // The load was stopped before anything changed: the untitled design with its one Network
        // stays.
        QCOMPARE(fs.currentProjectFile, untitled());
        QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
        // ... and a new project, the same way as the close.
        window.dialogs.answers << QMessageBox::StandardButton(answer);
        window.dialogs.paths << QString();
        fs.ui->actionNewProject->trigger();
        QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
        QVERIFY(fs.windowTitle().endsWith('*'));
    }
}

// The box says why the file layer could not write: each way a write fails
// gives its system reason, and the old file, the name, the recent list and
// the star all stay.
void TestFSProjects::failedSaveKeepsTheOldFileAndTheStar_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("error");
    QTest::newRow("read-only folder") << "read-only" << EACCES;
    QTest::newRow("below a regular file") << "below" << ENOTDIR;
    QTest::newRow("file size limit") << "limit" << EFBIG;
}

void TestFSProjects::failedSaveKeepsTheOldFileAndTheStar()
{
    QFETCH(QString, how);
    QFETCH(int, error);
    // The super-user is not held back by folder permissions, so this case would save and the test
    // could not see a failure.
    if (how == "read-only" && geteuid() == 0)
        QSKIP("the super-user writes into a read-only folder");
    const QString folder = work() + "/locked";
    QVERIFY(QDir().mkpath(folder));
    const QString path = makeProject(folder + "/kept.tovren");
    const QByteArray before = fileBytes(path);
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(path));
    editDesign(fs);
    const QStringList recent = recentList();

    QString target = path;
    bool saved = true;
    if (how == "read-only") {
        // Owner read and search only, so no entry can be made in the folder. Write permission is
        // given back right after, so init() can remove the folder later.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        fs.onSaveButtonClicked(&saved);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (how == "below") {
        // The path treats the project file as a folder, so creating the file gives ENOTDIR.
        target = path + "/below.tovren";
        window.dialogs.paths << target;
        fs.onSaveAsButtonClicked(&saved);
    } else {
        // Files of this process stop growing at 64 bytes, as on a full disk;
        // the write comes up short instead of the process being stopped.
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // SIGXFSZ is ignored, so a write past the limit returns EFBIG instead of ending the
        // process. The limit and the handler are restored in the reverse order.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        fs.onSaveButtonClicked(&saved);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    QVERIFY(!saved);
    // The text joins a fixed line, the target path and strerror of the expected errno. For the
    // folder case, for example, that is the EACCES text.
    QCOMPARE(window.dialogs.records.last().kind, QStringLiteral("warning"));
    QCOMPARE(window.dialogs.records.last().text, "Impossible to save the project.\nCannot write " + target + ": " +
                                                     QString::fromLocal8Bit(std::strerror(error)));
    // The old file is untouched, and the name, the recent list and the "*" are as before the save.
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(fs.currentProjectFile, path);
    QCOMPARE(fs.windowTitle(), titleOf(path) + "*");
    QCOMPARE(recentList(), recent);
}

void TestFSProjects::openingWhileAnUnchangedProjectIsOpenAsksNothing()
{
    const QString first = makeProject(work() + "/a.tovren");
    const QString second = makeProject(work() + "/b.tovren");
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(first));
    QVERIFY(fs.loadFileProject(second));
    // Two loads with no edit in between ask nothing.
    QVERIFY(window.dialogs.records.isEmpty());
    QCOMPARE(fs.currentProjectFile, second);
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 1);
}

void TestFSProjects::droppedFileOpensAsTheDialogWould()
{
    const QString path = makeProject(work() + "/dropped.tovren");
    TestWindow window;
    FS& fs = *window.fs;
    // An empty path from the drop area is ignored: no project is opened.
    emit fs.ui->dropAreaWidget->tovrenFileDropped(QString());
    QCOMPARE(fs.mainDTModel->rowCount(QModelIndex()), 0);
    emit fs.ui->dropAreaWidget->tovrenFileDropped(path);
    QCOMPARE(fs.currentProjectFile, path);
    QCOMPARE(fs.windowTitle(), titleOf(path));
    QVERIFY(designPageShown(fs));
    QCOMPARE(recentList(), QStringList{path});
}

void TestFSProjects::recentListMovesReopenedFilesToTheTop()
{
    const QString a = makeProject(work() + "/a.tovren");
    const QString b = makeProject(work() + "/b.tovren");
    // makeProject puts each new file at the top, so b, made last, comes first.
    QCOMPARE(recentList(), (QStringList{b, a}));
    TestWindow window;
    FS& fs = *window.fs;
    QCOMPARE(fs.recentFileActions.at(1)->data().toString(), a);
    fs.recentFileActions.at(1)->trigger();
    QCOMPARE(fs.currentProjectFile, a);
    QCOMPARE(recentList(), (QStringList{a, b}));
    // Entry 0 shows the file name only and gets Ctrl+1.
    QCOMPARE(fs.recentFileActions.at(0)->text(), QStringLiteral("a.tovren"));
    QCOMPARE(fs.recentFileActions.at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
}

void TestFSProjects::recentListKeepsTheTenNewest()
{
    QStringList names;
    // prepend() keeps `names` newest first: p10, p9, …, p0.
    for (int i = 0; i < 11; ++i)
        names.prepend(makeProject(work() + QStringLiteral("/p%1.tovren").arg(i)));
    // Only ten are kept: p10 down to p1. p0, the oldest, drops out.
    QCOMPARE(recentList(), names.mid(0, 10));
    TestWindow window;
    FS& fs = *window.fs;
    QCOMPARE(fs.recentFileActions.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QAction* action = fs.recentFileActions.at(i);
        QVERIFY(action->isVisible());
        QCOMPARE(action->data().toString(), names.at(i));
        // (i + 1) % 10 gives Ctrl+1 to Ctrl+9, and Ctrl+0 for the tenth entry.
        QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg((i + 1) % 10)));
    }
    QVERIFY(fs.ui->menuOpenRecent->isEnabled());
}

void TestFSProjects::recentEntriesShowFileNamesOnly()
{
    QVERIFY(QDir().mkpath(work() + "/one"));
    QVERIFY(QDir().mkpath(work() + "/two"));
    const QString first = makeProject(work() + "/one/same.tovren");
    const QString second = makeProject(work() + "/two/same.tovren");
    TestWindow window;
    FS& fs = *window.fs;
    QCOMPARE(fs.recentFileActions.at(0)->text(), QStringLiteral("same.tovren"));
    QCOMPARE(fs.recentFileActions.at(1)->text(), QStringLiteral("same.tovren"));
    // The same text in both entries; only the action data, the full path, tells them apart, newest
    // first.
    QCOMPARE(fs.recentFileActions.at(0)->data().toString(), second);
    QCOMPARE(fs.recentFileActions.at(1)->data().toString(), first);
    QVERIFY(!fs.recentFileActions.at(2)->isVisible());
}

void TestFSProjects::clearHistoryEmptiesTheMenu()
{
    makeProject(work() + "/a.tovren");
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.ui->menuOpenRecent->isEnabled());
    // Only an action's trigger clears it.
    fs.onActionClearRecentFiles();
    // After the direct call the stored list still holds its one entry.
    QCOMPARE(recentList().size(), 1);
    fs.clearRecentFilesAction->trigger();
    QVERIFY(recentList().isEmpty());
    QVERIFY(!fs.ui->menuOpenRecent->isEnabled());
    for (QAction* action : fs.recentFileActions)
        QVERIFY(!action->isVisible());
    QCOMPARE(fs.clearRecentFilesAction->text(), QStringLiteral("Clear History"));
}

void TestFSProjects::restoringTheDefaultsMakesTheProjectUntitled()
{
    const QString path = makeProject(work() + "/named.tovren");
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(path));
    fs.restoreDefaultSettings();
    // Restoring the defaults also makes a loaded project untitled again.
    QCOMPARE(fs.currentProjectFile, untitled());
    editDesign(fs);
    fs.onSaveButtonClicked();
    // So the next Save opens the dialog. No path is queued, so nothing is written under the
    // untitled name.
    QCOMPARE(window.dialogs.kinds(), QStringList{"saveFile"});
    QVERIFY(!QFile::exists(untitled()));
}

// Closing the window with a changed project: Save whose Save As is cancelled
// or whose write fails keeps the window open.
void TestFSProjects::windowStaysOpenWhenItsSaveDoesNotHappen_data()
{
    QTest::addColumn<QString>("saveAsName");
    QTest::addColumn<bool>("closes");
    QTest::newRow("save as cancelled") << QString() << false;
    // The folder is never created under work(), so the write fails.
    QTest::newRow("write fails") << "missing-folder/x.tovren" << false;
    QTest::newRow("saved") << "closing.tovren" << true;
}

void TestFSProjects::windowStaysOpenWhenItsSaveDoesNotHappen()
{
    QFETCH(QString, saveAsName);
    QFETCH(bool, closes);
    TestWindow window;
    FS& fs = *window.fs;
    fs.onActionNewProject();
    editDesign(fs);
    // Save answers the window's quit question. The project is untitled, so Save As follows and
    // takes the queued path.
    window.dialogs.answers << QMessageBox::Save;
    window.dialogs.paths << (saveAsName.isEmpty() ? QString() : work() + "/" + saveAsName);
    QCOMPARE(fs.close(), closes);
}

void TestFSProjects::everyExampleOpensUnchangedUnboundAtItsSpeed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("speed");
    QTest::newRow("2sta 1M") << "2sta_worldfip_1M.tovren" << "1 Mbits/s";
    QTest::newRow("2sta 2M5") << "2sta_worldfip_2M5.tovren" << "2.5 Mbits/s";
    QTest::newRow("2sta 5M") << "2sta_worldfip_5M.tovren" << "5 Mbits/s";
    QTest::newRow("2sta 31K25") << "2sta_worldfip_31K25.tovren" << "31.25 kbits/s";
    QTest::newRow("file 1M") << "file_transfer_1M.tovren" << "1 Mbits/s";
    QTest::newRow("file 2M5") << "file_transfer_2M5.tovren" << "2.5 Mbits/s";
    QTest::newRow("file 5M") << "file_transfer_5M.tovren" << "5 Mbits/s";
    QTest::newRow("file 31K25") << "file_transfer_31K25.tovren" << "31.25 kbits/s";
    QTest::newRow("microcycle 2M5") << "microcycle_test_2M5.tovren" << "2.5 Mbits/s";
}

void TestFSProjects::everyExampleOpensUnchangedUnboundAtItsSpeed()
{
    QFETCH(QString, name);
    QFETCH(QString, speed);
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(example(name)));
    QVERIFY(window.dialogs.records.isEmpty());
    QCOMPARE(fs.windowTitle(), titleOf(example(name)));
    // Column 4 of the Network row shows the bit rate as the user reads it.
    QCOMPARE(fs.mainDTModel->index(0, 4).data().toString(), speed);
    const QList<QModelIndex> stations = fs.mainDTModel->getStationIndexes();
    QVERIFY(stations.size() >= 2);
    for (const QModelIndex& station : stations)
        QCOMPARE(station.sibling(station.row(), 107).data().toString(), QStringLiteral("<Bind a device>"));
    // Only this example is shown on screen and saved as an image in the build's screenshot folder,
    // at 1280 × 800.
    if (name == "2sta_worldfip_1M.tovren") {
        fs.resize(1280, 800);
        fs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fs));
        QDir().mkpath(SCREENSHOT_DIR);
        QVERIFY(fs.grab().save(SCREENSHOT_DIR "/project_example_open.png"));
    }
}

// A project of 1,006 items loads over a modified project (its changes
// discarded) while events are served. Half-way, with the tree's current item
// set on a Station, everything that would change, build or connect the
// design is disabled; its slots, reached all the same (the actions
// triggered, a drop, a Remove from the tree's menu, direct calls), refuse
// with a word in the status bar and change nothing; the quit waits. The
// design is then the file's, unmodified with nothing to undo, the controls
// are back, and the window closes.
void TestFSProjects::actingDuringALargeLoadWaitsOrIsRefused()
{
    const QString large = largeProject();
    const QString other = makeProject(work() + "/other.tovren");
    QStringList fileDesign;
    {
        // A separate window loads the large file alone to get the expected dump, and it is
        // destroyed before the window under test is made.
        TestWindow reference;
        QVERIFY(reference.fs->loadFileProject(large));
        fileDesign = dumpDesign(*reference.fs->mainDTModel);
    }
    TestWindow window;
    FS& fs = *window.fs;
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    QVERIFY(fs.loadFileProject(example("2sta_worldfip_1M.tovren")));
    editDesign(fs);
    QVERIFY(fs.ui->actionUndo->isEnabled());
    // One No for the save question about the renamed example. Any further question would find no
    // queued answer and show up in the records.
    window.dialogs.answers << QMessageBox::No;

    int percent = 0;
    // Keeps the latest progress value that the file layer reports while loading.
    connect(fs.tovrenFile, &TovrenFile::generateProgress, this, [&](int value) { percent = value; });
    bool acted = false;
    QStringList enabledMeanwhile;
    int rowsBefore = -1;
    int rowsAfter = -1;
    QString word;
    bool closedMeanwhile = true;
    QTimer during;
    // A zero-interval timer fires on each pass of the event loop, so it runs only while the load
    // serves events. If the load serves none, `acted` stays false.
    during.setInterval(0);
    connect(&during, &QTimer::timeout, this, [&] {
        // Acts once, between 30 and 70 percent, so the load is neither starting nor finishing.
        if (acted || percent < 30 || percent > 70)
            return;
        acted = true;
        for (QObject* control : QList<QObject*>{fs.ui->actionNewProject, fs.ui->actionOpenProject,
                                                fs.ui->actionUndo, fs.ui->actionRedo, fs.ui->actionSave,
                                                fs.ui->actionSaveAs, fs.ui->actionCloseProject,
                                                fs.ui->actionBuildStationsConf, fs.ui->actionAutoBindDevices,
                                                fs.ui->actionUnbindAllDevices, fs.ui->actionConnectToNetwork,
                                                fs.ui->mainDTView, fs.ui->settingsDTView, fs.ui->itemsDLView,
                                                fs.ui->dropAreaWidget, fs.ui->overviewFipNetworkCoreWidget})
            if (control->property("enabled").toBool())
                enabledMeanwhile << control->objectName();
        const QList<QModelIndex> stations = fs.mainDTModel->getStationIndexes();
        if (!stations.isEmpty())
            fs.ui->mainDTView->setCurrentIndex(fs.mainDTProxyModel->mapFromSource(stations.first()));
        // Count taken before the refused calls, then compared with the count after them.
        rowsBefore = itemCount(*fs.mainDTModel);
        // trigger() reaches an action's slot even when it is disabled.
        for (QAction* action : {fs.ui->actionNewProject, fs.ui->actionUndo, fs.ui->actionRedo,
                                fs.ui->actionOpenProject, fs.ui->actionCloseProject, fs.ui->actionSave,
                                fs.ui->actionSaveAs, fs.ui->actionBuildStationsConf,
                                fs.ui->actionConnectToNetwork, fs.ui->actionAutoBindDevices,
                                fs.ui->actionUnbindAllDevices})
            action->trigger();
        QAction remove(QStringLiteral("Remove"));
        fs.onContextDTMenuTriggered(&remove);
        fs.onTovrenFileDropped(other);
        fs.onBuildButtonClicked();
        fs.onCoDecoNetworkButtonClicked();
        fs.onSaveButtonClicked();
        rowsAfter = itemCount(*fs.mainDTModel);
        word = fs.statusBarTextLabel->text();
        // The close attempt during the load must be refused. It is expected to take effect once
        // the load has ended.
        closedMeanwhile = fs.close();
    });
    during.start();
    // Returns only when the load has ended. The timer's actions all happen inside this call.
    QVERIFY(fs.loadFileProject(large));
    during.stop();

    QVERIFY(acted);
    QCOMPARE(enabledMeanwhile, QStringList());
    QCOMPARE(rowsAfter, rowsBefore);
    QCOMPARE(word, QStringLiteral("A project file is being loaded. Try again once it is loaded."));
    QVERIFY(!closedMeanwhile);
    QStringList asked;
    for (const RecordingDialogs::Record& record : window.dialogs.records)
        asked << record.kind + QStringLiteral(": ") + record.title + QStringLiteral(": ") + record.text;
    // The only dialog allowed is the save question about the edit. The failure message lists every
    // dialog that was shown.
    QVERIFY2(window.dialogs.kinds() == QStringList{QStringLiteral("ask")}, qPrintable(asked.join(" | ")));
    QCOMPARE(dumpDesign(*fs.mainDTModel), fileDesign);
    QVERIFY(!fs.projectModified);
    QCOMPARE(fs.windowTitle(), titleOf(large));
    QCOMPARE(fs.mainDTModel->undoStack()->count(), 0);
    QVERIFY(!fs.ui->actionUndo->isEnabled());
    QVERIFY(!fs.ui->actionRedo->isEnabled());
    QCOMPARE(disabledDesignControls(fs), QStringList());
    QVERIFY(projectActionsEnabled(fs));
    // The close asked for during the load takes effect after it: the window must be hidden within
    // 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!fs.isVisible(), 20000);
}

// Every way a load ends gives the controls back as that end leaves the
// project: loaded (nothing to undo), a refused file, or the save question
// cancelled (the open project's edit still to undo).
void TestFSProjects::theDesignControlsComeBackAfterEveryEndOfALoad_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("loaded") << "loaded";
    QTest::newRow("refused file") << "refused file";
    QTest::newRow("save question cancelled") << "save question cancelled";
}

void TestFSProjects::theDesignControlsComeBackAfterEveryEndOfALoad()
{
    QFETCH(QString, end);
    const QString refused = work() + "/refused.tovren";
    // Only "refused file" opens this file. The other rows load the large project.
    QVERIFY(writeFile(refused, refusedProject("address 300")));
    TestWindow window;
    FS& fs = *window.fs;
    QVERIFY(fs.loadFileProject(example("2sta_worldfip_1M.tovren")));
    editDesign(fs);
    const int openItems = itemCount(*fs.mainDTModel);
    // No discards the edit so the load goes on. Cancel stops it at the question. For the refused
    // file the load stops at the warning first, and that Cancel is never used.
    window.dialogs.answers << (end == "loaded" ? QMessageBox::No : QMessageBox::Cancel);
    const bool loaded = end == "loaded";
    QCOMPARE(fs.loadFileProject(end == "refused file" ? refused : largeProject()), loaded);
    // Exactly one dialog per row: the save question for "loaded" and "save question cancelled",
    // the warning for "refused file".
    QCOMPARE(window.dialogs.kinds().size(), 1);
    QCOMPARE(disabledDesignControls(fs), QStringList());
    QVERIFY(projectActionsEnabled(fs));
    QCOMPARE(fs.ui->actionUndo->isEnabled(), !loaded);
    QCOMPARE(fs.projectModified, !loaded);
    // 1006 after a load. Otherwise the example's tree is unchanged, rename included.
    QCOMPARE(itemCount(*fs.mainDTModel), loaded ? 1006 : openItems);
}

int main(int argc, char** argv)
{
    // Makes the test's home folder from the program path. If that fails, the exit code is 1 and no
    // test runs.
    WindowTestRoot home(argv[0]);
    if (!home.isValid())
        return 1;
    // Set before runWindowTest, so every helper and init() see the folder.
    g_home = home.path();
    return runWindowTest<TestFSProjects>(argc, argv, g_home);
}

#include "tst_fsprojects.moc"
