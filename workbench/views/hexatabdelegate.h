#pragma once

#include <QItemDelegate>

// The cell editor of the hex byte grids and of the station presence table:
// a line edit that takes at most two hexadecimal digits of either case.
class HexaTabDelegate : public QItemDelegate
{
public:
    explicit HexaTabDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
