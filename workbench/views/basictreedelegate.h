#pragma once

#include <QStyledItemDelegate>

// The delegate of the items box, the control tree and the mnemonic chart
// list: the standard painting without the focus frame.
class BasicTreeDelegate : public QStyledItemDelegate
{
public:
    explicit BasicTreeDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};
