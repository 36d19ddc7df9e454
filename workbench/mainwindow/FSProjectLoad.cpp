// The window while a project file fills the design. The load serves events
// after every item (its progress shows), so a click can reach the window
// meanwhile: nothing may change the design, build or connect it until the
// load has ended, and the design is then the file's, whole.
#include "FS.h"

#include "maindtmodel.h"
#include "ui_FS.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

void FS::holdDesignDuringLoad()
{
    projectLoading = true;
    // Beside the design's own changers: what builds, binds or connects the
    // design (a half-read design must not reach a station file or a board),
    // and the overview's network boxes, which edit the Network.
    holdDesignChanges({ui->actionBuildStationsConf, ui->buildButton, ui->actionAutoBindDevices,
                       ui->actionUnbindAllDevices, ui->actionConnectToNetwork, ui->coDecoNetworkButton,
                       ui->overviewNetworkConnect, ui->overviewFipNetworkCoreWidget});
}

// Every ending (loaded, or refused with the design untouched) gives back
// what was held, then shows Undo and Redo as the undo stack now allows.
void FS::releaseDesignAfterLoad()
{
    releaseDesignChanges();
    projectLoading = false;
    QUndoStack* stack = mainDTModel->undoStack();
    onCanUndoChanged(stack->canUndo());
    onCanRedoChanged(stack->canRedo());
}

// For the ways that a disabled control does not close (a slot called
// directly, a drop): the click is refused and the user told why.
bool FS::refusedWhileLoading()
{
    if (!projectLoading)
        return false;
    updateStatusBar(1, tr("A project file is being loaded. Try again once it is loaded."));
    return true;
}

// The close asked during the load comes once the caller of the load has
// returned, as the user asked it: with its usual questions.
void FS::closeIfQuitAskedDuringLoad()
{
    if (!quitAfterLoad)
        return;
    quitAfterLoad = false;
    QTimer::singleShot(0, this, &QWidget::close);
}
