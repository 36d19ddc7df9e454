/*
 * An item delegate for a table: it paints each cell without the focus frame, gives every cell one
 * fixed size hint, and places an editor exactly over its cell.
 */
#include "tabledelegate.h"

#include <QWidget>

TableDelegate::TableDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void TableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The option arrives as a const reference, so a copy is made; clearing State_HasFocus on it
    // keeps the base class from drawing the focus frame while selection and other states still
    // paint.
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

QSize TableDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every cell asks for 200 by 20 pixels, whatever its content.
    return QSize(200, 20);
}

void TableDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
