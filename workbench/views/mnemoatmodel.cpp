/*
 * Builds a flat table from design-tree Mnemonic indexes. setMainDTMnemoIdxes copies each
 * mnemonic's definition cells into a row and maps the design index to that row. The capture then
 * fills the changes and value columns through setValueStr and setDataChangesCounter, which find
 * the row through that map. clear must run before another list is accepted. Every write goes
 * through setData, which skips unchanged values and reports a single cell changed.
 */
#include "mnemoatmodel.h"

#include "mnemodesigncolumns.h"

#include <QCoreApplication>
#include <QIcon>

namespace {

// Twelve names in Column order, marked for translation here and translated when the header is
// built.
const char* const kColumnNames[MnemoATModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("MnemoATModel", "Mnemonic"),     QT_TRANSLATE_NOOP("MnemoATModel", "ID"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Data Rendering"), QT_TRANSLATE_NOOP("MnemoATModel", "Endianness"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Description"),  QT_TRANSLATE_NOOP("MnemoATModel", "Start Bit"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Stop Bit"),     QT_TRANSLATE_NOOP("MnemoATModel", "Byte Size"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Data Type"),    QT_TRANSLATE_NOOP("MnemoATModel", "Data Changes"),
    QT_TRANSLATE_NOOP("MnemoATModel", "Data Value"),   QT_TRANSLATE_NOOP("MnemoATModel", "Pixmap")};

// The display value of the cell in `column` on the row of `index`; an invalid index gives an
// invalid QVariant.
QVariant displayed(const QModelIndex& index, int column)
{
    return index.sibling(index.row(), column).data(Qt::DisplayRole);
}

}  // namespace

MnemoATModel::MnemoATModel(QObject* parent)
    : TreeItemModel(getColumnPropertyData(), parent)
{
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
    removeAllRows();
    m_mnemoIdxes.clear();
    m_rowOfMnemo.clear();
}

bool MnemoATModel::setMainDTMnemoIdxes(const QList<QModelIndex>& mnemos)
{
    // Only a non-empty list blocks the next call, so after a call with an empty list another list
    // is still accepted.
    if (!m_mnemoIdxes.isEmpty())
        return false;
    m_mnemoIdxes = mnemos;
    if (!mnemos.isEmpty())
        insertRows(0, mnemos.size());
    for (int row = 0; row < mnemos.size(); ++row) {
        fillRow(row, mnemos.at(row));
        // The stored column-0 index of the new row is what setLiveCell later moves to the wanted
        // column.
        m_rowOfMnemo.insert(mnemos.at(row), index(row, 0));
    }
    return true;
}

// The owner of a mnemonic is the variable or message above its Data Rendering.
void MnemoATModel::fillRow(int row, const QModelIndex& mnemo)
{
    // Column 0 of the mnemonic's row is taken first, so a mnemonic index given in any column finds
    // the same parent chain.
    const QModelIndex name = mnemo.sibling(mnemo.row(), 0);
    const QModelIndex rendering = name.parent();
    const QModelIndex owner = rendering.parent();
    // The changes count starts at 0 and the value at a dash until the capture reports them; the
    // owner and rendering cells take those items' column-0 text.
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
    // Each cell goes through setData, so a cell whose value already equals the new one emits no
    // dataChanged.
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
    // A design index that was never given yields a default, invalid QModelIndex from the hash, and
    // nothing is written.
    const QModelIndex row = m_rowOfMnemo.value(mnemo);
    if (!row.isValid())
        return false;
    // The row's column-0 index is moved to the live column with sibling.
    setData(row.sibling(row.row(), column), value, Qt::EditRole);
    return true;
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
        // Only the mnemonic column gets an icon, built from the path held in the row's pixmap
        // cell; an empty path gives no icon.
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
    // A write the item refuses emits nothing.
    if (!getItem(index)->setData(index.column(), value))
        return false;
    emit dataChanged(index, index);
    return true;
}

// The invalid index is the root, which views must not select.
Qt::ItemFlags MnemoATModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
