#pragma once

#include "basictreedelegate.h"

class MainDTHost;

// Delegate of the design tree: column 107 of a station is edited with a combo
// box that binds the station to a free detected board or unbinds it (no
// editor while the host locks the bindings); every other cell behaves as in a plain delegate that draws no focus frame.
class MainDTDelegate : public BasicTreeDelegate
{
    Q_OBJECT

public:
    explicit MainDTDelegate(QObject* parent = nullptr, MainDTHost* host = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QWidget* createBindingEditor(QWidget* parent, const QModelIndex& index) const;
    bool bindingsLocked() const;

    MainDTHost* m_host;
};
