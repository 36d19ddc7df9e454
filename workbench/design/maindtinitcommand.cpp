/*
 * An undo command that writes the initial values into rows already inserted under a parent. The
 * parent is kept as a path and found again on every redo and undo, because rows around it may be
 * removed and added again between calls. Redo writes the cells raw and announces them; undo
 * empties the same cells but leaves the rows in place.
 */
#include "maindtinitcommand.h"

#include <QCoreApplication>
#include <QDebug>

MainDTInitCommand::MainDTInitCommand(const QModelIndex& parent, int row, int count,
                                     const QList<MainDTModel::RowValues>& values, MainDTModel* model)
    : m_parentPath(TreeItem::pathFromIndex(parent)), m_row(row), m_count(count), m_values(values), m_model(model)
{
    setText(QCoreApplication::translate("MainDTInitCommand", "Init item(s) value"));
}

MainDTInitCommand::~MainDTInitCommand() = default;

void MainDTInitCommand::redo()
{
    const QModelIndex parent = TreeItem::pathToIndex(m_parentPath, m_model);
    // Only as many rows as both the count and the value list cover are written.
    for (int i = 0; i < m_count && i < m_values.size(); ++i) {
        for (const auto& cell : m_values.at(i))
            m_model->setDataWithoutControl(m_model->index(m_row + i, cell.first, parent), cell.second,
                                           Qt::EditRole);
    }
    // The raw writes announce nothing: views and filters that saw the rows
    // come in empty learn their values here.
    m_model->emitRowsChanged(parent, m_row, m_row + m_count - 1);
    m_model->updateInternalData();
    // Under the invisible root, the design's first top-level row gets the focus rather than the
    // new row.
    const QModelIndex first = parent.isValid() ? m_model->index(m_row, 0, parent) : m_model->index(0, 0);
    if (first.isValid())
        m_model->emitIndexFocused(first);
    else
        qDebug() << "MainDTInitCommand::redo() - index invalid";
}

void MainDTInitCommand::undo()
{
    const QModelIndex parent = TreeItem::pathToIndex(m_parentPath, m_model);
    for (int i = 0; i < m_count && i < m_values.size(); ++i) {
        for (const auto& cell : m_values.at(i))
            m_model->setDataWithoutControl(m_model->index(m_row + i, cell.first, parent), QVariant(),
                                           Qt::EditRole);
    }
    m_model->emitRowsChanged(parent, m_row, m_row + m_count - 1);
}
