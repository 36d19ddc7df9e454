// Projects: open, save and the recent-project list.
#include "FS.h"

#include "tovrenfile.h"
#include "ui_FS.h"

#include <QStackedWidget>

void FS::onSaveButtonClicked(bool* success)
{
    if (success)
        *success = false;
}

// Reads a project into the design and shows its tree.
bool FS::loadFileProject(const QString& path)
{
    if (!tovrenFile->load(path))
        return false;
    currentProjectFile = path;
    ui->designStackedWidget->setCurrentIndex(1);
    return true;
}

void FS::updateRecentFileActions() {}
