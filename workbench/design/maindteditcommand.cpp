#include "maindteditcommand.h"

#include "maindtmodel.h"

#include <QCoreApplication>

MainDTEditCommand::MainDTEditCommand(const QModelIndex& index, const QVariant& value, int role,
                                     MainDTModel* model)
    : m_indexPath(TreeItem::pathFromIndex(index)), m_oldValue(index.data(role)), m_newValue(value), m_model(model)
{
    setText(QCoreApplication::translate("MainDTEditCommand", "Edit Item"));
}

MainDTEditCommand::~MainDTEditCommand() = default;

void MainDTEditCommand::redo()
{
    store(m_newValue);
}

void MainDTEditCommand::undo()
{
    store(m_oldValue);
}

// Stores straight into the item: an edit command never runs the side effects
// of a raw write (the device binding), only a plain change of the cell.
void MainDTEditCommand::store(const QVariant& value)
{
    const QModelIndex index = TreeItem::pathToIndex(m_indexPath, m_model);
    if (!index.isValid())
        return;
    m_model->storeCell(m_model->getItem(index), index.column(), value);
    m_model->emitDataChanged(index);
}
