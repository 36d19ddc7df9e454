#pragma once

#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QVariant>
#include <QVector>

class QAbstractItemModel;

// One node of the design tree: its column values, its owned children (the
// list order is the row order) and a non-owning pointer to its parent.
class TreeItem
{
public:
    // A path leads from the invisible root to an index as (row, column) pairs,
    // outermost first. Undo commands keep paths because indexes do not
    // survive the insertion and removal of rows.
    using Path = QList<QPair<int, int>>;

    explicit TreeItem(const QVector<QVariant>& data, TreeItem* parent = nullptr);
    ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    TreeItem* child(int row) const;
    int childCount() const { return m_children.count(); }
    int columnCount() const { return m_itemData.count(); }
    TreeItem* parent() const { return m_parent; }
    // Kept by the parent as its children come and go: views and proxies ask
    // for the rows of parents at every change of the tree.
    int row() const { return m_row; }

    QVariant data(int column) const;
    // The value without a copy, for readers that walk the whole design; an
    // empty value for a column out of range.
    const QVariant& cell(int column) const
    {
        return column >= 0 && column < m_itemData.size() ? m_itemData.at(column) : emptyValue();
    }
    bool setData(int column, const QVariant& value);
    // The item's class: its column 2 read as DesignValue::readClass reads it,
    // kept as the column is written, since the design's queries and views
    // ask every item for it.
    quint8 itemClass() const { return m_class; }

    bool insertChildren(int position, int count, int columns);
    bool removeChildren(int position, int count);

    static Path pathFromIndex(const QModelIndex& index);
    static QModelIndex pathToIndex(const Path& path, const QAbstractItemModel* model);

private:
    static const QVariant& emptyValue();
    // Numbers the children from `first` on after rows came or went there.
    void renumberChildren(int first);

    QList<TreeItem*> m_children;
    QVector<QVariant> m_itemData;
    TreeItem* m_parent;
    int m_row = 0;  // position among the parent's children; 0 for the root
    quint8 m_class = 0;
};
