#pragma once

#include "treeitem.h"

#include <QUndoCommand>
#include <QVariant>

class MainDTModel;

// Removes one row and keeps its design values (columns 0 to 66) to restore
// it. The row's children are removed before it by commands of their own.
class MainDTRemoveCommand : public QUndoCommand
{
public:
    MainDTRemoveCommand(const QModelIndex& parent, int row, MainDTModel* model);
    ~MainDTRemoveCommand() override;
    void undo() override;
    void redo() override;

private:
    QModelIndex removedIndex(const QModelIndex& parent) const;

    TreeItem::Path m_parentPath;
    int m_row;
    QList<QVariant> m_savedValues;
    MainDTModel* m_model;
    bool m_removed = false;
};
