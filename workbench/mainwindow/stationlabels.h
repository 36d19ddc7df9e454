#pragma once

// How the window's boxes name a station of the design and the board it is
// bound to.
#include <QModelIndex>
#include <QString>

namespace StationLabels {

constexpr int NameColumn = 0;
constexpr int DeviceTypeColumn = 72;
constexpr int DeviceIndexColumn = 73;
constexpr int ProductNumberColumn = 74;

inline QString stationName(const QModelIndex& station)
{
    return station.sibling(station.row(), NameColumn).data().toString();
}

// The board as the binding names it: index, kind and product number.
inline QString boardName(const QModelIndex& station)
{
    const auto cell = [&station](int column) { return station.sibling(station.row(), column).data().toString(); };
    return QStringLiteral("%1 - %2 (%3)")
        .arg(cell(DeviceIndexColumn), cell(DeviceTypeColumn), cell(ProductNumberColumn));
}

}  // namespace StationLabels
