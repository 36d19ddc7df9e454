/*
 * Filters the design tree for the control page by the item class read from column 2: bus arbiters
 * and reference variables are hidden, Data Rendering rows follow the labels switch, and stations
 * pass only when column 70 is true.
 */
#include "mainctmodel.h"

#include "maindtmodel.h"

MainCTModel::MainCTModel(QObject* parent) : QSortFilterProxyModel(parent), m_labelsVisible(true)
{
    setDynamicSortFilter(true);
}

bool MainCTModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    const QModelIndex item = source->index(sourceRow, 0, sourceParent);
    if (!item.isValid())
        return false;
    bool ok = false;
    // A row whose class cell does not convert is hidden, and a hidden row hides its whole subtree.
    const quint8 itemClass = static_cast<quint8>(source->index(sourceRow, 2, sourceParent).data().toUInt(&ok));
    if (!ok)
        return false;
    switch (itemClass) {
    case MainDTModel::BusArbiter:
    case MainDTModel::ReferenceVariable:
        return false;
    case MainDTModel::DataRendering:
        return m_labelsVisible;
    case MainDTModel::Station:
        // Only a station bound to a board can be driven.
        return source->index(sourceRow, 70, sourceParent).data().toBool();
    default:
        return true;
    }
}
