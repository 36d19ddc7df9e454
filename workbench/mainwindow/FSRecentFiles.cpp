// The recent-project list, the window title and the Undo and Redo texts.
#include "FS.h"

#include "maindtmodel.h"
#include "suitesettings.h"
#include "ui_FS.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>
#include <QUndoStack>

namespace {

const char* const kRecentKey = "FS/recentfileslist";
constexpr int kMaxRecentFiles = 10;

QStringList readRecentFiles()
{
    return SuiteSettings(SuiteSettings::Ferroscope).value(QLatin1String(kRecentKey)).toStringList();
}

void writeRecentFiles(const QStringList& files)
{
    SuiteSettings(SuiteSettings::Ferroscope).setValue(QLatin1String(kRecentKey), files);
}

// The undo or redo action's state, with its tool bar button's tool tip.
void showStackAction(QAction* action, QToolBar* bar, bool enabled, const QString& enabledText,
                     const QString& disabledText)
{
    action->setEnabled(enabled);
    action->setText(enabled ? enabledText : disabledText);
    if (QWidget* button = bar ? bar->widgetForAction(action) : nullptr)
        button->setToolTip(action->text());
}

} // namespace

QString FS::projectTitle(const QString& path)
{
    return QStringLiteral("Quendrix Ferroscope - ") + path;
}

// The ten entries stay in the menu for the window's life; they are shown,
// hidden and renamed from the stored list.
void FS::buildRecentFilesMenu()
{
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        auto* action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &FS::onActionOpenRecentFile);
        recentFileActions.append(action);
        ui->menuOpenRecent->addAction(action);
    }
    ui->menuOpenRecent->addSeparator();
    clearRecentFilesAction = new QAction(QIcon(QStringLiteral(":/images/images/icon_broom_48x48.png")),
                                         tr("Clear History"), this);
    clearRecentFilesAction->setObjectName(QStringLiteral("clearRecentFilesAction"));
    connect(clearRecentFilesAction, &QAction::triggered, this, &FS::onActionClearRecentFiles);
    ui->menuOpenRecent->addAction(clearRecentFilesAction);
    updateRecentFileActions();
    savedUndoIndex = 0;
}

// A hidden action reads as disabled: the controls held around a load or a
// connection give that reading back as a disabling of their own, which would
// keep the entry grey once shown. Each entry is enabled anew here.
void FS::updateRecentFileActions()
{
    const QStringList files = readRecentFiles();
    const int count = qMin(files.size(), kMaxRecentFiles);
    ui->menuOpenRecent->setEnabled(count > 0);
    for (int i = 0; i < recentFileActions.size(); ++i) {
        QAction* action = recentFileActions.at(i);
        action->setEnabled(true);
        action->setVisible(i < count);
        if (i >= count)
            continue;
        action->setText(tr("%1").arg(QFileInfo(files.at(i)).fileName()));
        action->setData(files.at(i));
        action->setShortcut(i < 9 ? QKeySequence(tr("Ctrl+%1").arg(i + 1)) : QKeySequence(tr("Ctrl+0")));
    }
}

void FS::onActionOpenRecentFile()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        loadFileProject(action->data().toString());
}

void FS::onActionClearRecentFiles()
{
    if (!qobject_cast<QAction*>(sender()))
        return;
    writeRecentFiles(QStringList());
    updateRecentFileActions();
}

void FS::setCurrentFileProject(const QString& path, bool clearUndo)
{
    QStringList files = readRecentFiles();
    currentProjectFile = path;
    projectUntitled = false;
    projectModified = false;
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    writeRecentFiles(files);
    updateRecentFileActions();
    QUndoStack* stack = mainDTModel->undoStack();
    if (clearUndo)
        stack->clear();
    else
        stack->setClean();
    onStackIndexChanged(stack->index());
}

// The stack's clean index is where the design equals the file. An edit made
// after undoing past it discards the steps that led there: no index is the
// file's any more (-1) and the project stays modified until it is saved,
// whatever index the stack comes back to.
void FS::onStackIndexChanged(int index)
{
    QString title = projectTitle(currentProjectFile);
    savedUndoIndex = mainDTModel->undoStack()->cleanIndex();
    projectModified = index != savedUndoIndex;
    if (projectModified)
        title += QLatin1Char('*');
    setWindowTitle(title);
    updateBuildXMLButton();
    onMainDTViewDataChanged(QModelIndex(), QModelIndex());
}

// The load pushes its insertions on the stack: Undo and Redo stay disabled
// until it has ended.
void FS::onCanUndoChanged(bool canUndo)
{
    canUndo = canUndo && !projectLoading;
    showStackAction(ui->actionUndo, netwrightToolBar, canUndo, tr("Undo ") + mainDTModel->undoStack()->undoText(),
                    QStringLiteral("Undo"));
}

void FS::onCanRedoChanged(bool canRedo)
{
    canRedo = canRedo && !projectLoading;
    showStackAction(ui->actionRedo, netwrightToolBar, canRedo, tr("Redo ") + mainDTModel->undoStack()->redoText(),
                    QStringLiteral("Redo"));
}
