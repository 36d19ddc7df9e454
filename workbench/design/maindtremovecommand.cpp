#include "maindtremovecommand.h"

#include "designvalue.h"
#include "devicebinding.h"
#include "maindtmodel.h"

#include <QCoreApplication>

MainDTRemoveCommand::MainDTRemoveCommand(const QModelIndex& parent, int row, MainDTModel* model)
    : m_parentPath(TreeItem::pathFromIndex(parent)), m_row(row), m_model(model)
{
    setText(QCoreApplication::translate("MainDTRemoveCommand", "Remove Item"));
}

MainDTRemoveCommand::~MainDTRemoveCommand() = default;

QModelIndex MainDTRemoveCommand::removedIndex(const QModelIndex& parent) const
{
    return parent.isValid() ? m_model->index(m_row, 0, parent) : m_model->index(0, 0);
}

void MainDTRemoveCommand::redo()
{
    m_savedValues.clear();
    const QModelIndex parent = TreeItem::pathToIndex(m_parentPath, m_model);
    const QModelIndex item = removedIndex(parent);
    // A row that is not there is not removed, and its undo brings nothing
    // back: an empty row would be an item without a class.
    m_removed = item.isValid();
    if (!m_removed)
        return;
    const TreeItem* node = m_model->getItem(item);
    const bool instruction = node->itemClass() == MainDTModel::Instruction;
    for (int column = 0; column < MainDTModel::FirstLiveColumn; ++column) {
        // An instruction displays its position before its name; keep the name.
        if (column == 0 && instruction)
            m_savedValues << node->data(0);
        else
            m_savedValues << item.sibling(item.row(), column).data(Qt::DisplayRole);
    }
    m_model->removeChildRows(parent, m_row, 1);
    m_model->updateInternalData();
}

void MainDTRemoveCommand::undo()
{
    if (!m_removed)
        return;
    const QModelIndex parent = TreeItem::pathToIndex(m_parentPath, m_model);
    m_model->insertChildRows(parent, m_row, 1);
    const QModelIndex item = removedIndex(parent);
    for (int column = 0; column < m_savedValues.size(); ++column)
        m_model->setDataWithoutControl(item.sibling(item.row(), column), m_savedValues.at(column), Qt::EditRole);
    // Live columns are not kept: a restored station comes back unbound.
    if (m_model->getItem(item)->itemClass() == MainDTModel::Station)
        m_model->setDataWithoutControl(item.sibling(item.row(), 107), DeviceBinding::unboundText(), Qt::EditRole);
    // The raw writes announce nothing: views and filters that saw the row
    // come back empty learn its values here.
    m_model->emitRowsChanged(parent, m_row, m_row);
    m_model->updateInternalData();
}
