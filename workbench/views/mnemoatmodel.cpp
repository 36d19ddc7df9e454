#include "mnemoatmodel.h"

#include "mnemodesigncolumns.h"
#include "treeitem.h"

#include <QCoreApplication>
#include <QIcon>

namespace {

const char* const kColumnNames[MnemoATModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("MnemoATModel", "Mnemonic"),     QT_TRANSLATE_NOOP("MnemoATModel", "ID"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Data Rendering"), QT_TRANSLATE_NOOP("MnemoATModel", "Endianness"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Description"),  QT_TRANSLATE_NOOP("MnemoATModel", "Start Bit"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Stop Bit"),     QT_TRANSLATE_NOOP("MnemoATModel", "Byte Size"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Data Type"),    QT_TRANSLATE_NOOP("MnemoATModel", "Data Changes"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Data Value"),   QT_TRANSLATE_NOOP("MnemoATModel", "Pixmap")};

QVariant displayed(const QModelIndex& index, int column)
{
    return index.sibling(index.row(), column).data(Qt::DisplayRole);
}

}  // namespace

MnemoATModel::MnemoATModel(QObject* parent)
    : QAbstractItemModel(parent), m_columnNames(getColumnPropertyData()), m_rootItem(new TreeItem(m_columnNames))
{
}

MnemoATModel::~MnemoATModel()
{
    delete m_rootItem;
}

QVector<QVariant> MnemoATModel::getColumnPropertyData()
{
    QVector<QVariant> names;
    for (const char* name : kColumnNames)
        names << QCoreApplication::translate("MnemoATModel", name);
    return names;
}

void MnemoATModel::clear()
{
    beginResetModel();
    m_rootItem->removeChildren(0, m_rootItem->childCount());
    endResetModel();
    m_mnemoIdxes.clear();
    m_rowOfMnemo.clear();
}

bool MnemoATModel::setMainDTMnemoIdxes(const QList<QModelIndex>& mnemos)
{
    if (!m_mnemoIdxes.isEmpty())
        return false;
    m_mnemoIdxes = mnemos;
    if (!mnemos.isEmpty())
        insertRows(0, mnemos.size());
    for (int row = 0; row < mnemos.size(); ++row) {
        fillRow(row, mnemos.at(row));
        m_rowOfMnemo.insert(mnemos.at(row), index(row, 0));
    }
    return true;
}

// The owner of a mnemonic is the variable or message above its Data Rendering.
void MnemoATModel::fillRow(int row, const QModelIndex& mnemo)
{
    const QModelIndex name = mnemo.sibling(mnemo.row(), 0);
    const QModelIndex rendering = name.parent();
    const QModelIndex owner = rendering.parent();
    const QVariant cells[ColumnCount] = {displayed(name, MnemoDesignColumn::Name),
                                         displayed(owner, 0),
                                         displayed(rendering, 0),
                                         displayed(name, MnemoDesignColumn::Endianness),
                                         displayed(name, MnemoDesignColumn::Description),
                                         displayed(name, MnemoDesignColumn::StartBit),
                                         displayed(name, MnemoDesignColumn::StopBit),
                                         displayed(name, MnemoDesignColumn::ByteSize),
                                         displayed(name, MnemoDesignColumn::DataType),
                                         QVariant(0),
                                         QVariant(QStringLiteral("-")),
                                         displayed(name, MnemoDesignColumn::Pixmap)};
    for (int column = 0; column < ColumnCount; ++column)
        setData(index(row, column), cells[column], Qt::EditRole);
}

bool MnemoATModel::setValueStr(const QModelIndex& mnemo, const QString& text)
{
    return setLiveCell(mnemo, ValueColumn, QVariant(text));
}

bool MnemoATModel::setDataChangesCounter(const QModelIndex& mnemo, quint64 count)
{
    return setLiveCell(mnemo, ChangesColumn, QVariant(qulonglong(count)));
}

bool MnemoATModel::setLiveCell(const QModelIndex& mnemo, int column, const QVariant& value)
{
    const QModelIndex row = m_rowOfMnemo.value(mnemo);
    if (!row.isValid())
        return false;
    setData(row.sibling(row.row(), column), value, Qt::EditRole);
    return true;
}

TreeItem* MnemoATModel::getItem(const QModelIndex& index) const
{
    if (index.isValid()) {
        if (auto* item = static_cast<TreeItem*>(index.internalPointer()))
            return item;
    }
    return m_rootItem;
}

QModelIndex MnemoATModel::index(int row, int column, const QModelIndex& parent) const
{
    if ((parent.isValid() && parent.column() != 0) || column < 0 || column >= columnCount())
        return QModelIndex();
    TreeItem* child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex MnemoATModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeItem* parentItem = getItem(index)->parent();
    if (!parentItem || parentItem == m_rootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int MnemoATModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return getItem(parent)->childCount();
}

int MnemoATModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return m_rootItem->columnCount();
}

QVariant MnemoATModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return getItem(index)->data(index.column());
    case Qt::DecorationRole: {
        if (index.column() != MnemonicColumn)
            return QVariant();
        const QString path = getItem(index)->data(PixmapColumn).toString();
        return path.isEmpty() ? QVariant() : QVariant(QIcon(path));
    }
    default:
        return QVariant();
    }
}

bool MnemoATModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Q_UNUSED(role)
    // Without this test an invalid index would write into the root, whose
    // values are the header names.
    if (!index.isValid() || value == index.data(Qt::DisplayRole))
        return false;
    if (!getItem(index)->setData(index.column(), value))
        return false;
    emit dataChanged(index, index);
    return true;
}

QVariant MnemoATModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_rootItem->data(section);
    return QVariant();
}

bool MnemoATModel::insertRows(int position, int rows, const QModelIndex& parent)
{
    TreeItem* parentItem = getItem(parent);
    // Announce only what can be inserted: views must never hear of rows
    // that do not come.
    if (rows <= 0 || position < 0 || position > parentItem->childCount())
        return false;
    beginInsertRows(parent, position, position + rows - 1);
    const bool inserted = parentItem->insertChildren(position, rows, m_rootItem->columnCount());
    endInsertRows();
    return inserted;
}

bool MnemoATModel::removeRows(int position, int rows, const QModelIndex& parent)
{
    TreeItem* parentItem = getItem(parent);
    if (rows <= 0 || position < 0 || position + rows > parentItem->childCount())
        return false;
    beginRemoveRows(parent, position, position + rows - 1);
    const bool removed = parentItem->removeChildren(position, rows);
    endRemoveRows();
    return removed;
}

// The invalid index is the root, which views must not select.
Qt::ItemFlags MnemoATModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
