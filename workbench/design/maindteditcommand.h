#pragma once

#include "treeitem.h"

#include <QUndoCommand>
#include <QVariant>

class MainDTModel;

// Changes one design cell (columns 0 to 66) from its old value to a new one.
class MainDTEditCommand : public QUndoCommand
{
public:
    MainDTEditCommand(const QModelIndex& index, const QVariant& value, int role, MainDTModel* model);
    ~MainDTEditCommand() override;
    void undo() override;
    void redo() override;

private:
    void store(const QVariant& value);

    TreeItem::Path m_indexPath;
    QVariant m_oldValue;
    QVariant m_newValue;
    MainDTModel* m_model;
};
