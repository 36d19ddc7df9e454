#pragma once

#include "basictreedelegate.h"

class PropertyEditorHost;

// The editors of the property panel: check boxes for the boolean properties,
// spin boxes for bit positions and lengths, lists built from the FIP timing
// tables or from what the design already uses (clashing entries shown
// disabled), and line edits for free text. Derived cells are written with the
// edited one, and boolean cells are painted as check boxes.
class SettingsDTDelegate : public BasicTreeDelegate
{
    Q_OBJECT

public:
    SettingsDTDelegate(QObject* parent, PropertyEditorHost* host);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    void writeModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const;
    QWidget* createTopLevelEditor(QWidget* parent, const QModelIndex& index) const;
    QWidget* createChildEditor(QWidget* parent, const QModelIndex& index) const;
    QWidget* createPixmapEditor(QWidget* parent) const;
    QWidget* createSizeList(QWidget* parent) const;
    QWidget* createEmissionChannelList(QWidget* parent, const QModelIndex& index) const;
    QWidget* createDestinationList(QWidget* parent, const QModelIndex& index) const;
    QWidget* createAttachedChannelList(QWidget* parent, const QModelIndex& index) const;

    PropertyEditorHost* m_host;
};
