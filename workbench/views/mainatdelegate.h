#pragma once

#include "basictreedelegate.h"

class TraceViewHost;

// Paints the frame trace table: every cell on the colour the user chose for
// the row's frame type, and the anchor column as a centred check box that a
// click or the space key ticks to move the anchor to that row.
class MainATDelegate : public BasicTreeDelegate
{
public:
    explicit MainATDelegate(QObject* parent = nullptr, TraceViewHost* host = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    TraceViewHost* m_host;
};
