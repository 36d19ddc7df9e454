/*
 * Implements the cell lookups shared by the property editors. A top-level cell is told apart by
 * its row, and a child cell by its group's displayed label and its row in that group. Value cells
 * are always reached in column 1, either as a top-level row or as a child of the given index's own
 * parent.
 */
#include "settingsdtcells.h"

#include <QAbstractItemModel>

namespace SettingsDTCells {

const char* const kTimeSettings = "Time Settings";
const char* const kGlobalBaSettings = "Global BA Settings";
const char* const kRefreshment = "Refreshment";
const char* const kPromptness = "Promptness";
const char* const kEmissionChannel = "Message Emission Channel";
const char* const kSourceAddress = "Source Address";
const char* const kDestinationAddress = "Destination Address";
const char* const kChannelAttached = "Channel Emission Attached";

namespace {
constexpr int kValueColumn = 1;
}

int topRow(const QModelIndex& index)
{
    // The value -1 matches no TopRow value, so any switch on it falls to default for child cells.
    return index.parent().isValid() ? -1 : index.row();
}

bool isChild(const QModelIndex& index, const char* group, int child)
{
    // The parent's displayed text is compared with the untranslated label, so a group whose shown
    // label is translated never matches.
    return index.parent().isValid() && index.row() == child &&
           index.parent().data(Qt::DisplayRole).toString() == QLatin1String(group);
}

bool isBoolean(const QModelIndex& index)
{
    switch (topRow(index)) {
    case Enabled:
    case Refreshment:
    case ApListTransfer:
    case EmissionChannel:
    case Promptness:
    case ReceptionChannel:
    case Acknowledgment:
    case FileTransfer:
        return true;
    default:
        // The first child of the Refreshment group is boolean as well.
        return isChild(index, kRefreshment, 0);
    }
}

QModelIndex topValue(const QModelIndex& any, int row)
{
    // An index without a model yields an invalid index.
    return any.model() ? any.model()->index(row, kValueColumn) : QModelIndex();
}

QModelIndex siblingChild(const QModelIndex& child, int row)
{
    return child.model() ? child.model()->index(row, kValueColumn, child.parent()) : QModelIndex();
}

QString text(const QModelIndex& index)
{
    return index.data(Qt::DisplayRole).toString();
}

}  // namespace SettingsDTCells
