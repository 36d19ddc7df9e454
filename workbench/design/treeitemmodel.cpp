/*
 * Maps model indexes onto TreeItem nodes. Each index carries its node as the internal pointer, and
 * the invisible root stands behind the invalid index. The root's values serve as the horizontal
 * header, and its column count is every row's. Row changes wrap the node operations in
 * beginInsertRows/beginRemoveRows and their end calls, so attached views and proxies see every
 * change.
 */
#include "treeitemmodel.h"

TreeItemModel::TreeItemModel(const QVector<QVariant>& headerNames, QObject* parent)
    : QAbstractItemModel(parent), m_rootItem(new TreeItem(headerNames))
{
}

TreeItemModel::~TreeItemModel()
{
    delete m_rootItem;
}

TreeItem* TreeItemModel::getItem(const QModelIndex& index) const
{
    if (index.isValid()) {
        // A valid index with a null pointer also falls back to the root.
        if (auto* item = static_cast<TreeItem*>(index.internalPointer()))
            return item;
    }
    return m_rootItem;
}

// Children hang under column 0 only.
QModelIndex TreeItemModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children. A row past the parent's children gives an invalid index through
    // child()'s range check.
    if ((parent.isValid() && parent.column() != 0) || column < 0 || column >= columnCount())
        return QModelIndex();
    TreeItem* child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeItemModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeItem* parentItem = getItem(index)->parent();
    // A top-level item's parent is the root, which the invalid index stands for. Any other parent
    // is indexed in column 0 at the row its node keeps, matching index(), which hangs children
    // only under column 0.
    if (!parentItem || parentItem == m_rootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeItemModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return getItem(parent)->childCount();
}

int TreeItemModel::columnCount(const QModelIndex& parent) const
{
    // Every row has the root's column count, whatever its parent.
    Q_UNUSED(parent)
    return m_rootItem->columnCount();
}

QVariant TreeItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_rootItem->data(section);
    return QVariant();
}

bool TreeItemModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (role != Qt::EditRole || orientation != Qt::Horizontal)
        return false;
    const bool stored = rootItem()->setData(section, value);
    if (stored)
        emit headerDataChanged(orientation, section, section);
    return stored;
}

bool TreeItemModel::insertRows(int position, int rows, const QModelIndex& parent)
{
    TreeItem* parentItem = getItem(parent);
    // Checked before beginInsertRows, so a refused insert announces nothing. A valid request
    // announces position to position+rows-1; position 2 with 3 rows announces rows 2 to 4.
    if (rows <= 0 || position < 0 || position > parentItem->childCount())
        return false;
    beginInsertRows(parent, position, position + rows - 1);
    // New nodes get the root's column count, so every row agrees with columnCount().
    const bool inserted = parentItem->insertChildren(position, rows, m_rootItem->columnCount());
    endInsertRows();
    return inserted;
}

bool TreeItemModel::removeRows(int position, int rows, const QModelIndex& parent)
{
    TreeItem* parentItem = getItem(parent);
    if (rows <= 0 || position < 0 || position + rows > parentItem->childCount())
        return false;
    beginRemoveRows(parent, position, position + rows - 1);
    const bool removed = parentItem->removeChildren(position, rows);
    endRemoveRows();
    return removed;
}

void TreeItemModel::removeAllRows()
{
    // A reset rather than removeRows, so views drop every index at once instead of hearing of each
    // row.
    beginResetModel();
    m_rootItem->removeChildren(0, m_rootItem->childCount());
    endResetModel();
}
