/*
 * Paints tree items the standard way after removing the focus state from each option, keeps the
 * standard size hint, and places any editor over the cell's whole rectangle.
 */
#include "basictreedelegate.h"

#include "cellpainting.h"

BasicTreeDelegate::BasicTreeDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void BasicTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, CellPainting::withoutFocus(option), index);
}

QSize BasicTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index);
}

void BasicTreeDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    // The editor takes exactly the rectangle the option gives for the cell.
    editor->setGeometry(option.rect);
}
