// Projects: new, open, save, save as and close.
#include "FS.h"

#include "devicebinding.h"
#include "dialogprovider.h"
#include "maindtmodel.h"
#include "settingsdtmodel.h"
#include "tovrenfile.h"
#include "ui_FS.h"

#include <QAction>
#include <QDataStream>
#include <QHeaderView>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>

namespace {

constexpr int kBindingColumn = 107;
constexpr int kEditorRows = 42;
const char* const kProjectFilter = QT_TRANSLATE_NOOP("FS", "Project (*.tovren)");

// Qt's item-model drag format holding one cell: row 0, column 0, the display
// text. The design model takes it as an item dropped from the items box.
QMimeData* networkItemMime(const QString& text)
{
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    QMap<int, QVariant> roles;
    roles.insert(Qt::DisplayRole, text);
    stream << 0 << 0 << roles;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), encoded);
    return mime;
}

// The design tree's pane takes from its neighbours (the item editor first)
// the width its object column needs, so that a loaded design shows its names
// whole. Neither neighbour goes below the least width its content needs.
void fitDesignTreePane(QSplitter* splitter, QTreeView* tree)
{
    QWidget* pane = tree;
    while (pane && pane->parentWidget() != splitter)
        pane = pane->parentWidget();
    const int index = splitter->indexOf(pane);
    QList<int> sizes = splitter->sizes();
    if (!pane || index < 0 || sizes.value(index) <= 0)
        return;  // not laid out yet
    const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    const int needed = tree->columnWidth(0) + 2 * tree->frameWidth() + scrollBar + (pane->width() - tree->width());
    int missing = needed - sizes.at(index);
    for (int other : {index + 1, index - 1}) {
        if (missing <= 0 || other < 0 || other >= sizes.size() || sizes.at(other) == 0)
            continue;
        QWidget* neighbour = splitter->widget(other);
        const int least = std::max(neighbour->minimumWidth(), neighbour->minimumSizeHint().width());
        const int given = std::min(missing, std::max(0, sizes.at(other) - least));
        sizes[other] -= given;
        sizes[index] += given;
        missing -= given;
    }
    splitter->setSizes(sizes);
}

} // namespace

QString FS::untitledProjectFile() const
{
    return defaultDirectory + QStringLiteral("/untitled.tovren");
}

void FS::setProjectActionsEnabled(bool enabled)
{
    for (QAction* action : {ui->actionSave, ui->actionSaveAs, ui->actionCloseProject})
        action->setEnabled(enabled);
}

// Design tree and item editor on the design tree page.
void FS::showDesignTreePage()
{
    ui->projectCentralStackedWidget->setCurrentIndex(0);
    ui->projectRightStackedWidget->setCurrentIndex(0);
    ui->designStackedWidget->setCurrentIndex(1);
    setProjectActionsEnabled(true);
}

// A close that was cancelled (or whose save did not happen) stops here.
void FS::onActionNewProject()
{
    if (refusedWhileLoading())
        return;
    int result = QMessageBox::Yes;
    onActionCloseProject(&result);
    if (result == QMessageBox::Cancel)
        return;
    std::unique_ptr<QMimeData> mime(networkItemMime(tr("Network")));
    mainDTModel->dropMimeData(mime.get(), Qt::CopyAction, -1, -1, QModelIndex());
    // The new design's root is where the project starts, not an edit: it
    // cannot be undone (that would leave a tree with no item to work on),
    // and a project nobody touched has nothing to save.
    mainDTModel->undoStack()->clear();
    onStackIndexChanged(mainDTModel->undoStack()->index());
    showDesignTreePage();
}

void FS::onActionNewWizardProject() {}

void FS::onOpenButtonClicked()
{
    if (refusedWhileLoading())
        return;
    loadFileProject(
        dialogProvider->openFileName(this, tr("Open Ferroscope Project"), defaultDirectory, tr(kProjectFilter)));
}

void FS::onTovrenFileDropped(const QString& path)
{
    if (!path.isEmpty())
        loadFileProject(path);
}

// The prompt runs only for a modified project; *result is written only when
// it ran (Cancel as well when the chosen save did not happen).
void FS::onActionCloseProject(int* result)
{
    if (refusedWhileLoading()) {
        if (result)
            *result = QMessageBox::Cancel;
        return;
    }
    if (confirmProjectClose(result))
        closeProject();
}

// False when the project stays: runners hold it, or the user cancelled the
// prompt, or the save chosen there did not happen.
bool FS::confirmProjectClose(int* result)
{
    // Runners on a road or connected hold the design's items.
    if (bindingsLocked()) {
        if (result)
            *result = QMessageBox::Cancel;
        return false;
    }
    if (!projectModified)
        return true;
    DialogProvider::Question question;
    question.windowIcon = QStringLiteral(":/images/images/icon_ferroscope.png");
    question.title = QStringLiteral("Saving");
    question.text = tr("Do you want to save the current project before closing it ?");
    question.informativeText = tr("Changes will be lost if you don't save it.");
    question.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    question.defaultButton = QMessageBox::Yes;
    const QMessageBox::StandardButton answer = dialogProvider->ask(question);
    if (result)
        *result = answer;
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes) {
        bool saved = false;
        onSaveButtonClicked(&saved);
        if (!saved) {
            if (result)
                *result = QMessageBox::Cancel;
            return false;
        }
    }
    return true;
}

void FS::closeProject()
{
    for (int row = 0; row < kEditorRows; ++row)
        ui->settingsDTView->setRowHidden(row, QModelIndex(), true);
    mainDTModel->undoStack()->clear();
    savedUndoIndex = 0;
    mainDTModel->clear();
    updateBuildXMLButton();
    // No station is left: the overview and the station boxes show none.
    onDevicesBindingChanged();
    onOverviewStationChanged(ui->overviewStation->currentText());
    currentProjectFile = untitledProjectFile();
    projectUntitled = true;
    setWindowTitle(projectTitle(currentProjectFile));
    projectModified = false;
    ui->designStackedWidget->setCurrentIndex(0);
    setProjectActionsEnabled(false);
}

// The reader's insertions must reach neither the item editor nor the title,
// and the per-station unbinding must not rebuild the board lists once per
// station (each rebuild walks the whole design): these connections are cut
// around the load, and the board lists are rebuilt once after it.
void FS::connectProjectLoadReactions(bool on)
{
    if (on) {
        connect(settingsDTModel, &QStandardItemModel::itemChanged, this, &FS::onSettingsDTViewItemChanged);
        connect(mainDTModel, &MainDTModel::indexFocused, this, &FS::onIndexFocused);
        connect(mainDTModel->undoStack(), &QUndoStack::indexChanged, this, &FS::onStackIndexChanged);
        connect(mainDTModel, &MainDTModel::devicesBindingChanged, this, &FS::onDevicesBindingChanged);
    } else {
        disconnect(settingsDTModel, &QStandardItemModel::itemChanged, this, &FS::onSettingsDTViewItemChanged);
        disconnect(mainDTModel, &MainDTModel::indexFocused, this, &FS::onIndexFocused);
        disconnect(mainDTModel->undoStack(), &QUndoStack::indexChanged, this, &FS::onStackIndexChanged);
        disconnect(mainDTModel, &MainDTModel::devicesBindingChanged, this, &FS::onDevicesBindingChanged);
    }
}

// The file is read and checked before anything of the open project is
// touched: a refused file leaves the design, its unsaved edits, its undo
// history and the title as they were, and the save prompt comes only for a
// file that will be opened.
bool FS::loadFileProject(const QString& path)
{
    if (path.isEmpty() || bindingsLocked() || refusedWhileLoading())
        return false;
    if (!tovrenFile->read(path))
        return refuseProjectFile();
    if (mainDTModel->rowCount(QModelIndex()) > 0) {
        int result = QMessageBox::No;
        if (!confirmProjectClose(&result))
            return false;
        // The save may have written the very file being opened: it is read
        // again as it is now.
        if (result == QMessageBox::Yes && !tovrenFile->read(path))
            return refuseProjectFile();
        closeProject();
    }
    connectProjectLoadReactions(false);
    holdDesignDuringLoad();
    const bool loaded = tovrenFile->replaceDesign(path);
    releaseDesignAfterLoad();
    if (loaded)
        showLoadedProject(path);
    connectProjectLoadReactions(true);
    if (loaded) {
        onDevicesBindingChanged();
        onIndexFocused(mainDTModel->index(0, 0, QModelIndex()));
    } else {
        refuseProjectFile();
    }
    closeIfQuitAskedDuringLoad();
    return loaded;
}

bool FS::refuseProjectFile()
{
    dialogProvider->warning(this, QStringLiteral("Ferroscope"),
                            tr("Impossible to load from the file.") + QLatin1Char('\n') + tovrenFile->errorString());
    return false;
}

// A loaded project is named, unchanged and bound to no board; every station
// is unbound first and the views refresh once.
void FS::showLoadedProject(const QString& path)
{
    setCurrentFileProject(path, true);
    setWindowTitle(projectTitle(path));
    mainDTModel->updateInternalData();
    // The unbinding writes cells without telling the views: the layout's
    // change makes them read the design again. It is announced first, so that
    // the sort proxy and the views keep their persistent indexes right.
    emit mainDTModel->layoutAboutToBeChanged();
    const QList<QModelIndex> stations = mainDTModel->getStationIndexes();
    const QList<QPersistentModelIndex> persistent(stations.begin(), stations.end());
    for (const QPersistentModelIndex& station : persistent)
        mainDTModel->setDataWithoutControl(station.sibling(station.row(), kBindingColumn),
                                           DeviceBinding::unboundText(), Qt::EditRole);
    emit mainDTModel->layoutChanged();
    updateBuildXMLButton();
    expandChildren(mainDTModel->index(0, 0), ui->mainDTView);
    ui->mainDTView->resizeColumnToContents(0);
    showDesignTreePage();
    fitDesignTreePane(ui->designSplitter, ui->mainDTView);
    ui->mainDTView->sortByColumn(0, Qt::AscendingOrder);
}

// An untitled project (new, closed, or renamed by a restore of the
// defaults) is never written under its placeholder name without asking:
// Save goes through Save As.
void FS::onSaveButtonClicked(bool* success)
{
    if (success)
        *success = false;
    if (currentProjectFile.isEmpty() || refusedWhileLoading())
        return;
    if (projectUntitled) {
        onSaveAsButtonClicked(success);
        return;
    }
    writeProject(currentProjectFile, success);
}

void FS::onSaveAsButtonClicked(bool* success)
{
    if (refusedWhileLoading()) {
        if (success)
            *success = false;
        return;
    }
    const QString untitled = untitledProjectFile();
    const QString proposed = currentProjectFile.isEmpty() ? untitled : currentProjectFile;
    // The dialog adds the suffix itself, so that its question before
    // replacing a file is about the name actually written.
    const QString name =
        dialogProvider->saveFileName(this, tr("Save File"), proposed, tr(kProjectFilter), QStringLiteral("tovren"));
    if (success)
        *success = false;
    if (name.isEmpty())
        return;
    if (name == untitled) {
        dialogProvider->warning(this, QStringLiteral("Ferroscope"), tr("Incorrect project name. Choose another name."));
        return;
    }
    writeProject(name, success);
}

void FS::writeProject(const QString& path, bool* success)
{
    if (!tovrenFile->save(path)) {
        // The file layer's reason (a full disk, a folder that cannot be
        // written) tells the user what to change before trying again.
        dialogProvider->warning(this, QStringLiteral("Ferroscope"),
                                tr("Impossible to save the project.") + QLatin1Char('\n') +
                                    tovrenFile->errorString());
        return;
    }
    setCurrentFileProject(path, false);
    if (success)
        *success = true;
}
