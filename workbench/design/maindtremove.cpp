#include "designvalue.h"
#include "maindtmodel.h"
#include "maindtremovecommand.h"

#include <QPersistentModelIndex>
#include <QUndoStack>

// Removes exactly one item, whatever count says, with everything that depends
// on it, as one undo macro; then repairs what pointed at it. The item is
// followed by identity: removing its dependants may take rows above it under
// the same parent (an Input Variable of its identifier on its own station),
// so its row is read again just before it goes.
bool MainDTModel::removeRows(int row, int, const QModelIndex& parent)
{
    if (!parent.isValid())
        row = 0;  // without a parent the target is the Network, the only top-level row
    const QPersistentModelIndex item = index(row, 0, parent);
    if (!item.isValid())
        return false;
    const QPersistentModelIndex owner = parent;  // for the repairs, wherever the removals leave it

    const quint8 itemClass = classOf(item);
    m_undoStack->beginMacro(QStringLiteral("Remove - ") + item.data(Qt::DisplayRole).toString());
    removeIdxChilds(item);

    bool channelEnabled = false;
    bool channelRead = false;
    uint channel = 0;
    if (itemClass == OutputVariable) {
        removeVariableIdxDependancies(item);
        const TreeItem* variable = getItem(item);
        channelEnabled = variable->data(40).toBool();
        channel = variable->data(42).toUInt(&channelRead);
    } else if (itemClass == InputVariable) {
        removeVariableIdxDependancies(item);
    } else if (itemClass == OutputMessage) {
        removeInputMessages(item);
    }

    // Nothing that depends on an item takes the item itself; should that ever
    // change, the step ends here rather than removing a neighbour instead.
    if (item.isValid())
        m_undoStack->push(new MainDTRemoveCommand(item.parent(), item.row(), this));
    repairAfterRemoval(itemClass, owner, channelEnabled, channelRead, channel);
    m_undoStack->endMacro();
    return true;
}

// The network keeps the largest station address and the highest priority in
// use, a bus arbiter's first scan table is number 1, and a channel that no
// variable sends on any more takes its messages with it.
void MainDTModel::repairAfterRemoval(quint8 itemClass, const QModelIndex& parent, bool channelEnabled,
                                     bool channelRead, uint channel)
{
    switch (itemClass) {
    case Station: {
        const QModelIndex network = parent.parent();
        setData(network.sibling(network.row(), 5), getMaxStationAddress(), Qt::EditRole);
        break;
    }
    case BusArbiter: {
        const QModelIndex network = parent.parent().parent();
        setData(network.sibling(network.row(), 6), getMaxPriorityLevel(), Qt::EditRole);
        break;
    }
    case ScanTable: {
        const QModelIndex first = index(0, 22, parent);
        if (first.isValid())
            setData(first, 1, Qt::EditRole);
        break;
    }
    case OutputVariable:
        if (channelEnabled && channelRead)
            removeChannelEmissionDependancies(parent, static_cast<quint8>(channel));
        break;
    default:
        break;
    }
}

// The children go last first, each through removeRows, so that a whole
// subtree is removed depth first and each item is restored by undo after its
// parent. A child's removal may take siblings of it with it (an Input
// Variable consuming an Output Variable's identifier on the same station),
// so the last row is taken again each time.
bool MainDTModel::removeIdxChilds(const QModelIndex& item)
{
    const QPersistentModelIndex kept = item;
    while (kept.isValid() && rowCount(kept) > 0)
        removeRows(rowCount(kept) - 1, 1, kept);
    return true;
}
