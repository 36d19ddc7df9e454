#pragma once

#include "basictreedelegate.h"

// Paints the transaction tree without focus frames, greying the refresh
// columns of identifier and reply rows (category rows keep their background).
class TransactionATDelegate : public BasicTreeDelegate
{
public:
    explicit TransactionATDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
