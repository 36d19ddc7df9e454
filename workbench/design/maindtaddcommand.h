#pragma once

#include "treeitem.h"

#include <QUndoCommand>

class MainDTModel;

// Adds empty rows under a parent; an initialisation command fills them.
class MainDTAddCommand : public QUndoCommand
{
public:
    MainDTAddCommand(const QModelIndex& parent, int row, int count, MainDTModel* model);
    ~MainDTAddCommand() override;
    void undo() override;
    void redo() override;
    int rows() const { return m_count; }

private:
    TreeItem::Path m_parentPath;
    int m_row;
    int m_count;
    MainDTModel* m_model;
};
