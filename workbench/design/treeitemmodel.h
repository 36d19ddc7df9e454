#pragma once

#include "treeitem.h"

#include <QAbstractItemModel>

// A read-only walk over a tree of TreeItem nodes under an owned root whose
// column values are the header names: the navigation that the tables built
// on TreeItem share. Subclasses add data, setData and flags.
class TreeItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TreeItemModel(const QVector<QVariant>& headerNames, QObject* parent = nullptr);
    ~TreeItemModel() override;

    // The node behind an index, or the root for an invalid one.
    TreeItem* getItem(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The root's value of the section, for the horizontal display role.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Renames a horizontal section (edit role only): the root's value of it.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    // New rows have as many (invalid) values as the root. Both refuse, and
    // announce nothing, for rows that cannot be inserted or do not exist.
    bool insertRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;

protected:
    // Removes every row, inside a model reset.
    void removeAllRows();

    TreeItem* rootItem() const { return m_rootItem; }

private:
    TreeItem* m_rootItem;
};
