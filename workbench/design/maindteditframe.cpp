#include "designvalue.h"
#include "maindteditcommand.h"
#include "maindtmodel.h"

#include <QThread>
#include <QUndoStack>

// The one gate through which a design cell changes once the design is
// loaded. A design column (0 to 66) runs its rules and is recorded as one
// undo step holding the edit and every dependent edit it makes; a live
// column (67 to 107) is written raw and never recorded.
bool MainDTModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (QThread::currentThread() != thread()) {
        // Only the live columns may come from the station threads.
        if (index.column() < FirstLiveColumn)
            return false;
        postLiveData(index, value, role);
        return true;
    }
    const QVariant current = index.data(Qt::DisplayRole);
    if (current == value)
        return false;
    if (index.column() >= FirstLiveColumn) {
        const bool written = setDataWithoutControl(index, value, role);
        if (written)
            emit dataChanged(index, index);
        return written;
    }

    MainDTEdit edit;
    edit.index = index;
    edit.item = index.sibling(index.row(), 0);
    edit.column = index.column();
    edit.itemClass = classOf(index);
    edit.currentValue = current;
    edit.valueToRecord = value;
    edit.role = role;

    m_undoStack->beginMacro(QStringLiteral("Edit - ") + edit.item.data(Qt::DisplayRole).toString());
    if (!runEditRulesBefore(edit)) {
        m_undoStack->endMacro();
        return false;
    }
    if (edit.index.isValid())
        m_undoStack->push(new MainDTEditCommand(edit.index, edit.valueToRecord, role, this));
    runEditRulesAfter(edit);
    m_undoStack->endMacro();
    if (edit.index.isValid())
        emit dataChanged(edit.index, edit.index);
    return true;
}

void MainDTModel::addEditRule(int column, const MainDTEditRule& rule)
{
    if (column >= 0 && column < m_editRules.size())
        m_editRules[column].append(rule);
}

// False when a rule refuses the edit silently: nothing is to be recorded.
bool MainDTModel::runEditRulesBefore(MainDTEdit& edit)
{
    for (const MainDTEditRule& rule : m_editRules.at(edit.column)) {
        if (!rule.appliesTo(edit.itemClass) || !rule.beforeRecording)
            continue;
        if (rule.beforeRecording(*this, edit) == MainDTEditRule::Verdict::RefuseSilently)
            return false;
    }
    return true;
}

void MainDTModel::runEditRulesAfter(const MainDTEdit& edit)
{
    for (const MainDTEditRule& rule : m_editRules.at(edit.column)) {
        if (rule.appliesTo(edit.itemClass) && rule.afterRecording)
            rule.afterRecording(*this, edit);
    }
}

void MainDTModel::postLiveData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.model() != this || index.column() < FirstLiveColumn)
        return;
    if (QThread::currentThread() == thread()) {
        setData(index, value, role);
        return;
    }
    // The item is found again on the model's thread by its path, and the
    // write applies only if the same item is still there.
    const TreeItem::Path path = TreeItem::pathFromIndex(index);
    const void* item = index.internalPointer();
    QMetaObject::invokeMethod(
        this, [this, path, item, value, role]() { applyPostedLiveData(path, item, value, role); },
        Qt::QueuedConnection);
}

void MainDTModel::postLiveData(const TreeItem::Path& rowPath, const void* item, int column, const QVariant& value,
                               int role)
{
    if (rowPath.isEmpty() || column < FirstLiveColumn || column >= ColumnCount)
        return;
    TreeItem::Path path = rowPath;
    path.last().second = column;
    QMetaObject::invokeMethod(
        this, [this, path, item, value, role]() { applyPostedLiveData(path, item, value, role); },
        Qt::QueuedConnection);
}

void MainDTModel::applyPostedLiveData(const TreeItem::Path& path, const void* item, const QVariant& value,
                                      int role)
{
    // Live cells change on the model's thread only, whoever asked.
    Q_ASSERT(QThread::currentThread() == thread());
    const QModelIndex index = TreeItem::pathToIndex(path, this);
    if (index.isValid() && index.internalPointer() == item)
        setData(index, value, role);
}
