#include "maindtinitcommand.h"
#include "maindtmodel.h"

#include <QUndoStack>

// New items come by drops from the items box. The rules per kind of item
// decide what a drop creates; without them no drop is accepted.
bool MainDTModel::dropMimeData(const QMimeData*, Qt::DropAction action, int, int, const QModelIndex&)
{
    return action == Qt::IgnoreAction;
}

void MainDTModel::insertNewRows(const QModelIndex& parent, int position, const QList<RowValues>& rows)
{
    if (rows.isEmpty())
        return;
    insertRows(position, rows.size(), parent);
    m_undoStack->push(new MainDTInitCommand(parent, position, rows.size(), rows, this));
}
