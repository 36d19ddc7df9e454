#pragma once

#include "basictreedelegate.h"

// Editors of the Value cell of the mnemonic tables, chosen by the row's data
// type: a check box for Bool (also painted as one), spin boxes for numbers
// and line edits for Ascii and Hexa. A click on a Bool's box, or the space
// key, ticks or unticks it at once, as a check box does. 64-bit integers and floating values get
// an editor that keeps every digit, and a value goes back to the model only
// when it differs from the cell's.
class MnemoCTDelegate : public BasicTreeDelegate
{
    Q_OBJECT

public:
    explicit MnemoCTDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
