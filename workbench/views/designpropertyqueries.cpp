/*
 * Answers the property editors' design queries by forwarding them to the model that queriedDesign
 * returns, and groups the cell writes of one property edit into a single undo macro.
 * beginPropertyEdit and endPropertyEdit nest through a depth counter. writeDesignCell opens the
 * macro on the first changing write inside an edit, and the end that brings the depth back to zero
 * closes it.
 */
#include "designpropertyqueries.h"

#include "maindtmodel.h"

#include <QUndoStack>

namespace {
constexpr int kStationAddressColumn = 13;
}

quint8 DesignPropertyQueries::getMainDTCurrentStationAddress(bool* ok)
{
    // The station is the parent of a selected output variable or the grandparent of a selected
    // output message; any other selection leaves the station invalid, so the result is 0 and *ok
    // is false.
    MainDTModel& design = queriedDesign();
    const QModelIndex item = selectedDesignItem();
    QModelIndex station;
    if (design.classOf(item) == MainDTModel::OutputVariable)
        station = item.parent();
    else if (design.classOf(item) == MainDTModel::OutputMessage)
        station = item.parent().parent();
    // The ancestor found must itself be a Station, and its address cell in column 13 must convert
    // to an unsigned integer; only then are the address and *ok set.
    const bool found = station.isValid() && design.classOf(station) == MainDTModel::Station;
    bool read = false;
    const uint address = found ? station.sibling(station.row(), kStationAddressColumn).data().toUInt(&read) : 0;
    if (ok)
        *ok = found && read;
    return found && read ? static_cast<quint8>(address) : 0;
}

QList<quint8> DesignPropertyQueries::getMainDTPriorityLevelsUsed()
{
    return queriedDesign().getPriorityLevelsUsed();
}

QList<quint8> DesignPropertyQueries::getMainDTSegmentNumbersUsed()
{
    return queriedDesign().getSegmentNumbersUsed();
}

QList<quint8> DesignPropertyQueries::getMainDTStationAddressesUsed()
{
    return queriedDesign().getStationAddressesUsed();
}

QList<quint8> DesignPropertyQueries::getMainDTPeriodicChannelsUsedInStation(quint8 address)
{
    return queriedDesign().getPeriodicChannelsUsedInStation(address);
}

QStringList DesignPropertyQueries::getMainDTVariableOutIDsUsed()
{
    return queriedDesign().getVariableOutIDsUsed();
}

QStringList DesignPropertyQueries::getMainDTVariableIDsUsedInSegment(quint8 segment)
{
    return queriedDesign().getVariableIDsUsedInSegment(segment, true);
}

QString DesignPropertyQueries::getMainDTNetworkSpeed()
{
    return queriedDesign().getNetworkSpeed();
}

bool DesignPropertyQueries::mainDTAperiodicChannelIsUsedInStation(quint8 address)
{
    return queriedDesign().aperiodicChannelIsUsedInStation(address);
}

void DesignPropertyQueries::beginPropertyEdit()
{
    ++m_editDepth;
}

void DesignPropertyQueries::endPropertyEdit()
{
    // An end without a matching begin at depth zero does nothing; the macro closes only when the
    // outermost edit ends and a write actually opened one.
    if (m_editDepth > 0 && --m_editDepth == 0 && m_stepOpen) {
        m_stepOpen = false;
        queriedDesign().undoStack()->endMacro();
    }
}

void DesignPropertyQueries::writeDesignCell(const QModelIndex& cell, const QVariant& value)
{
    MainDTModel& design = queriedDesign();
    // An unchanged value records nothing (the design's own rule), so it
    // opens no step either.
    if (m_editDepth > 0 && !m_stepOpen && cell.isValid() && cell.data(Qt::DisplayRole) != value) {
        // The step is named after column 0 of the edited row, as "Edit - " followed by that item's
        // text.
        const QModelIndex item = cell.sibling(cell.row(), 0);
        design.undoStack()->beginMacro(QStringLiteral("Edit - ") + item.data(Qt::DisplayRole).toString());
        m_stepOpen = true;
    }
    // Outside an edit, or once the macro is open, the write goes straight to the model without
    // opening anything.
    design.setData(cell, value, Qt::EditRole);
}
