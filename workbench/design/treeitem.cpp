/*
 * Nodes of the design tree, each owning its children and deleting them along with itself. Each
 * node keeps its children's row numbers up to date as rows are inserted or removed, and caches its
 * class whenever column 2 is written. Paths turn a model index into a chain of (row, column) steps
 * that can later be rebuilt into an index.
 */
#include "treeitem.h"

#include "designvalue.h"

#include <QAbstractItemModel>

namespace {

constexpr int kClassColumn = 2;

}  // namespace

TreeItem::TreeItem(const QVector<QVariant>& data, TreeItem* parent)
    : m_itemData(data), m_parent(parent)
{
    // The class is read here and again in setData, so itemClass() never reads the column itself; a
    // node built with fewer than three values reads the empty value.
    m_class = DesignValue::readClass(cell(kClassColumn));
}

TreeItem::~TreeItem()
{
    qDeleteAll(m_children);
}

TreeItem* TreeItem::child(int row) const
{
    return (row >= 0 && row < m_children.count()) ? m_children.at(row) : nullptr;
}

void TreeItem::renumberChildren(int first)
{
    for (int row = first; row < m_children.count(); ++row)
        m_children.at(row)->m_row = row;
}

const QVariant& TreeItem::emptyValue()
{
    // A function-local static, so cell() can return a reference for an out-of-range column without
    // referring to a temporary.
    static const QVariant empty;
    return empty;
}

QVariant TreeItem::data(int column) const
{
    return (column >= 0 && column < m_itemData.count()) ? m_itemData.at(column) : QVariant();
}

bool TreeItem::setData(int column, const QVariant& value)
{
    if (column < 0 || column >= m_itemData.count())
        return false;
    m_itemData[column] = value;
    if (column == kClassColumn)
        m_class = DesignValue::readClass(value);
    return true;
}

bool TreeItem::insertChildren(int position, int count, int columns)
{
    if (position < 0 || position > m_children.count())
        return false;
    for (int i = 0; i < count; ++i)
        m_children.insert(position + i, new TreeItem(QVector<QVariant>(columns), this));
    // Every row from position on shifted by count, so those rows are renumbered; inserting 2 at
    // position 1 among 3 children moves the old rows 1 and 2 to rows 3 and 4.
    renumberChildren(position);
    return true;
}

bool TreeItem::removeChildren(int position, int count)
{
    if (position < 0 || count < 0 || position + count > m_children.count())
        return false;
    // Always takeAt the same position: each removal pulls the next child down into it.
    for (int i = 0; i < count; ++i)
        delete m_children.takeAt(position);
    renumberChildren(position);
    return true;
}

TreeItem::Path TreeItem::pathFromIndex(const QModelIndex& index)
{
    Path path;
    // Walking up from the index and prepending each step, so the path starts with the top-level
    // row; an invalid index gives an empty path.
    for (QModelIndex current = index; current.isValid(); current = current.parent())
        path.prepend(qMakePair(current.row(), current.column()));
    return path;
}

QModelIndex TreeItem::pathToIndex(const Path& path, const QAbstractItemModel* model)
{
    QModelIndex current;
    // An empty path leaves current invalid, which stands for the root.
    for (const auto& step : path)
        current = model->index(step.first, step.second, current);
    return current;
}
