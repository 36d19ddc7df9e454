/*
 * Undoable insertion of count empty rows at row under a parent, which is kept as a path so that it
 * is found again after other commands have rebuilt the tree; undo removes the same rows.
 */
#include "maindtaddcommand.h"

#include "maindtmodel.h"

#include <QCoreApplication>

MainDTAddCommand::MainDTAddCommand(const QModelIndex& parent, int row, int count, MainDTModel* model)
    : m_parentPath(TreeItem::pathFromIndex(parent)), m_row(row), m_count(count), m_model(model)
{
    setText(QCoreApplication::translate("MainDTAddCommand", "Add Item(s)"));
}

MainDTAddCommand::~MainDTAddCommand() = default;

void MainDTAddCommand::redo()
{
    m_model->insertChildRows(TreeItem::pathToIndex(m_parentPath, m_model), m_row, m_count);
}

void MainDTAddCommand::undo()
{
    const QModelIndex parent = TreeItem::pathToIndex(m_parentPath, m_model);
    m_model->removeChildRows(parent, m_row, m_count);
    m_model->updateInternalData();
    // Focus returns to the parent only when it is an item, not the root.
    if (parent.isValid())
        m_model->emitIndexFocused(parent);
}
