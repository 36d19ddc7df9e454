// The design tree and the item editor: selection, focus, editing, and the
// design queries the property editors ask for.
#include "FS.h"

#include "maindtmodel.h"
#include "ui_FS.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>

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

