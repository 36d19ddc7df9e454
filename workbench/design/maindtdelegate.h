#pragma once

#include <QStyledItemDelegate>

class MainDTHost;

// Delegate of the design tree: column 107 of a station is edited with a combo
// box that binds the station to a free detected board or unbinds it; every
// other cell behaves as in a plain delegate that draws no focus frame.
class MainDTDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit MainDTDelegate(QObject* parent = nullptr, MainDTHost* host = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QWidget* createBindingEditor(QWidget* parent, const QModelIndex& index) const;

    MainDTHost* m_host;
};
