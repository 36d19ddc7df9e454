/*
 * Declares the undo command that fills new rows with their initial cell values.
 */
#pragma once

#include "maindtmodel.h"
#include "treeitem.h"

#include <QUndoCommand>

// Fills new rows with their initial values.
class MainDTInitCommand : public QUndoCommand
{
public:
    MainDTInitCommand(const QModelIndex& parent, int row, int count, const QList<MainDTModel::RowValues>& values,
                      MainDTModel* model);
    ~MainDTInitCommand() override;
    void undo() override;
    void redo() override;

private:
    TreeItem::Path m_parentPath;
    int m_row;
    int m_count;
    // One entry per row, each a list of column numbers paired with values.
    QList<MainDTModel::RowValues> m_values;
    MainDTModel* m_model;
};
