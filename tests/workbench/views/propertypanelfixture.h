#pragma once

#include "mnemotestrows.h"
#include "designpropertyqueries.h"
#include "settingsdtdelegate.h"
#include "settingsdtmodel.h"

#include <QComboBox>
#include <QSortFilterProxyModel>

#include <memory>

// A main window stand-in for the property panel: the design model behind a
// sort proxy (as the design tree shows it), the selected item, the design
// queries of the property editors, and the panel's loading and write-back.
class PropertyWindow : public DesignPropertyQueries, public FakeStatusBar
{
public:
    explicit PropertyWindow(MainDTModel& design);

    QObject owner;  // parent of the property model, as the main window is
    MainDTModel& design;
    QSortFilterProxyModel proxy;
    SettingsDTModel properties;
    QPersistentModelIndex selected;  // in the design model
    int pixmapRequests = 0;

    // Selects a design item: fills the panel from its design columns with the
    // write-back off, as the main window does.
    void select(const QModelIndex& item);
    // The cells the main window shows for the selected item.
    QList<SettingsDTModel::Cell> shownCells() const;
    // The value index of a property cell.
    QModelIndex value(int row, int child = -1) const { return properties.valueIndex({row, child}); }

    QModelIndex getMainDTSelectedIndex() override;
    void onAddPixmapAction() override { ++pixmapRequests; }

protected:
    MainDTModel& queriedDesign() override { return design; }
    QModelIndex selectedDesignItem() override { return selected; }

private:
    void writeBack(QStandardItem* item);
    bool m_loading = false;
};

// The editor of a cell, opened and loaded as the view does.
struct OpenEditor {
    OpenEditor(SettingsDTDelegate& delegate, const QModelIndex& index);
    QComboBox* list() const;
    // Puts `input` into the editor as the user does: the entry of that text
    // chosen in a list, ticked ("true") or not, set in a spin box or typed;
    // false when a list has no such entry.
    bool enter(const QString& input);
    void commit() { delegate.setModelData(widget.get(), const_cast<QAbstractItemModel*>(index.model()), index); }

    SettingsDTDelegate& delegate;
    QModelIndex index;
    QWidget parent;
    std::unique_ptr<QWidget> widget;
};
