/*
 * Greys the background of the refresh-state through last-no-refresh-date columns in every row
 * whose transaction text is not a category or group title. It then lets the base delegate paint
 * the cell over that background.
 */
#include "transactionatdelegate.h"

#include "transactionatmodel.h"

#include <QPainter>

namespace {

const QColor kGrey(240, 240, 240, 255);

bool isTitleRow(const QModelIndex& index)
{
    // The titles are fixed strings, so they are fetched once, on first use.
    static const QStringList titles = TransactionATModel::titles();
    const QString title =
        index.sibling(index.row(), TransactionATModel::TransactionColumn).data(Qt::DisplayRole).toString();
    return titles.contains(title);
}

}  // namespace

TransactionATDelegate::TransactionATDelegate(QObject* parent) : BasicTreeDelegate(parent) {}

void TransactionATDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const int column = index.column();
    const bool refreshColumn = column >= TransactionATModel::RefreshStateColumn &&
                               column <= TransactionATModel::NoRefreshDateColumn;
    if (refreshColumn && !isTitleRow(index))
        painter->fillRect(option.rect, kGrey);
    BasicTreeDelegate::paint(painter, option, index);
}
