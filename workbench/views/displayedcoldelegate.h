#pragma once

#include "basictreedelegate.h"

// Draws and edits the "Visible" column of a DisplayedColModel as a centred
// check box; other columns are drawn the base way without a focus frame.
class DisplayedColDelegate : public BasicTreeDelegate
{
public:
    explicit DisplayedColDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
