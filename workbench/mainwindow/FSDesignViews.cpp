// The design tree and the item editor: selection, focus, editing, and the
// design queries the property editors ask for.
#include "FS.h"

#include "maindtmodel.h"
#include "ui_FS.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>

namespace {
constexpr int kStationAddressColumn = 13;
}

QModelIndex FS::designIndexOfView(const QModelIndex& viewIndex) const
{
    return mainDTProxyModel->mapToSource(viewIndex);
}

void FS::mainDTViewOneClickEdit(const QModelIndex&) {}
void FS::onMainDTViewItemSelectionChanged(const QModelIndex&, const QModelIndex&) {}
void FS::onSettingsDTViewItemChanged(QStandardItem*) {}
void FS::onMainDTViewDataChanged(const QModelIndex&, const QModelIndex&) {}
void FS::onCustomContextDTMenu(const QPoint&) {}
void FS::onContextDTMenuTriggered(QAction*) {}
void FS::onAddPixmapAction() {}

void FS::onIndexFocused(const QModelIndex& index)
{
    const QModelIndex viewIndex = mainDTProxyModel->mapFromSource(index);
    if (viewIndex.parent().isValid())
        ui->mainDTView->expand(viewIndex.parent());
    ui->mainDTView->setCurrentIndex(viewIndex);
    ui->mainDTView->resizeColumnToContents(0);
}

QModelIndex FS::getMainDTSelectedIndex()
{
    return ui->mainDTView->currentIndex();
}

quint8 FS::getMainDTCurrentStationAddress(bool* ok)
{
    const QModelIndex item = designIndexOfView(getMainDTSelectedIndex());
    QModelIndex station;
    if (mainDTModel->classOf(item) == MainDTModel::OutputVariable)
        station = item.parent();
    else if (mainDTModel->classOf(item) == MainDTModel::OutputMessage)
        station = item.parent().parent();
    const bool found = station.isValid() && mainDTModel->classOf(station) == MainDTModel::Station;
    if (ok)
        *ok = found;
    return found ? static_cast<quint8>(station.sibling(station.row(), kStationAddressColumn).data().toUInt()) : 0;
}

QList<quint8> FS::getMainDTPriorityLevelsUsed()
{
    return mainDTModel->getPriorityLevelsUsed();
}

QList<quint8> FS::getMainDTSegmentNumbersUsed()
{
    return mainDTModel->getSegmentNumbersUsed();
}

QList<quint8> FS::getMainDTStationAddressesUsed()
{
    return mainDTModel->getStationAddressesUsed();
}

QList<quint8> FS::getMainDTPeriodicChannelsUsedInStation(quint8 address)
{
    return mainDTModel->getPeriodicChannelsUsedInStation(address);
}

QStringList FS::getMainDTVariableOutIDsUsed()
{
    return mainDTModel->getVariableOutIDsUsed();
}

QStringList FS::getMainDTVariableIDsUsedInSegment(quint8 segment)
{
    return mainDTModel->getVariableIDsUsedInSegment(segment, true);
}

QString FS::getMainDTNetworkSpeed()
{
    return mainDTModel->getNetworkSpeed();
}

bool FS::mainDTAperiodicChannelIsUsedInStation(quint8 address)
{
    return mainDTModel->aperiodicChannelIsUsedInStation(address);
}
