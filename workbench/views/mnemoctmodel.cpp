/*
 * Builds the table of one variable's or message's mnemonics from design rows, and offers static
 * helpers that decode any design Mnemonic row from raw bytes. Each design column is read through
 * the display role and turned into a MnemoField by fieldOfDesignRow, which MnemoCodec then
 * decodes. appendMnemo copies the design texts into a new row whose Value cell is a MnemoValueItem
 * holding both the shown text and the exact value. setData first asks holdsValue, which compares
 * against cellValue, so a write that changes nothing is refused before the Hexa check or any
 * write.
 */
#include "mnemoctmodel.h"

#include "designvalue.h"
#include "mnemodesigncolumns.h"
#include "mnemovalueitem.h"
#include "statusbarhost.h"

#include <QIcon>
#include <QRegularExpression>

namespace {

// Header texts indexed by Column, so their order must follow the enum's.
const char* const kColumnNames[MnemoCTModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("MnemoCTModel", "Name"),       QT_TRANSLATE_NOOP("MnemoCTModel", "Value"),
    QT_TRANSLATE_NOOP("MnemoCTModel", "Unit"),       QT_TRANSLATE_NOOP("MnemoCTModel", "Type"),
    QT_TRANSLATE_NOOP("MnemoCTModel", "Endianness"), QT_TRANSLATE_NOOP("MnemoCTModel", "Start Bit"),
    QT_TRANSLATE_NOOP("MnemoCTModel", "Stop Bit"),   QT_TRANSLATE_NOOP("MnemoCTModel", "Data Rendering"),
    QT_TRANSLATE_NOOP("MnemoCTModel", "Pixmap")};

QVariant designCell(const QModelIndex& row, int column)
{
    // Reads `column` of the same design row, whichever column `row` itself points at.
    return row.sibling(row.row(), column).data(Qt::DisplayRole);
}

QString designText(const QModelIndex& row, int column)
{
    return designCell(row, column).toString();
}

// Decodes the design row's mnemonic; a row that is not a Mnemonic decodes
// as the Unknown type, which gives no text and no value.
MnemoValue decodeDesignRow(const QModelIndex& mnemo, const QByteArray& bytes)
{
    bool isMnemonic = false;
    const MnemoField field = MnemoCTModel::fieldOfDesignRow(mnemo, &isMnemonic);
    if (!isMnemonic)
        return MnemoValue();
    return MnemoCodec::decode(field, bytes);
}

}  // namespace

MnemoCTModel::MnemoCTModel(QObject* parent, StatusBarHost* host) : QStandardItemModel(parent), m_host(host)
{
    for (const char* name : kColumnNames)
        m_columnNames << tr(name);
}

MnemoField MnemoCTModel::fieldOfDesignRow(const QModelIndex& mnemo, bool* isMnemonic)
{
    MnemoField field;
    const bool mnemonic =
        DesignValue::readClass(designCell(mnemo, MnemoDesignColumn::ItemClass)) == MainDTModel::Mnemonic;
    if (isMnemonic)
        *isMnemonic = mnemonic;
    // Other rows return the default field; *isMnemonic is already set, so callers can tell this
    // from a Mnemonic whose fields happen to be defaults.
    if (!mnemonic)
        return field;
    // Type and endianness arrive as the design's texts and are converted by name; start and stop
    // bits are read as unsigned numbers and cut to 16 bits.
    field.type = MnemoCodec::typeFromName(designText(mnemo, MnemoDesignColumn::DataType));
    field.bigEndian = MnemoCodec::isBigEndian(designText(mnemo, MnemoDesignColumn::Endianness));
    field.startBit = quint16(designCell(mnemo, MnemoDesignColumn::StartBit).toUInt());
    field.stopBit = quint16(designCell(mnemo, MnemoDesignColumn::StopBit).toUInt());
    return field;
}

QString MnemoCTModel::extractToStr(const QModelIndex& mnemo, const QByteArray& bytes, bool* ok)
{
    const MnemoValue value = decodeDesignRow(mnemo, bytes);
    if (ok)
        *ok = value.ok;
    return MnemoCodec::text(value);
}

QVariant MnemoCTModel::extractToVariant(const QModelIndex& mnemo, const QByteArray& bytes, bool* ok)
{
    const MnemoValue value = decodeDesignRow(mnemo, bytes);
    if (ok)
        *ok = value.ok;
    return MnemoCodec::variant(value);
}

void MnemoCTModel::appendMnemo(const QModelIndex& mnemo, const QByteArray& bytes, MainDTModel::ClassT owner)
{
    const MnemoValue value = decodeDesignRow(mnemo, bytes);
    // The Data Rendering column shows the first-column text of the design row's parent, reached
    // from the row's first column.
    const QModelIndex rendering = mnemo.sibling(mnemo.row(), 0).parent();

    QList<QStandardItem*> row;
    // The items follow the Column order; the Unit column takes the design's Description text.
    row << new QStandardItem(designText(mnemo, MnemoDesignColumn::Name))
        << new MnemoValueItem(MnemoCodec::text(value), MnemoCodec::variant(value))
        << new QStandardItem(designText(mnemo, MnemoDesignColumn::Description))
        << new QStandardItem(designText(mnemo, MnemoDesignColumn::DataType))
        << new QStandardItem(designText(mnemo, MnemoDesignColumn::Endianness))
        << new QStandardItem(designText(mnemo, MnemoDesignColumn::StartBit))
        << new QStandardItem(designText(mnemo, MnemoDesignColumn::StopBit))
        << new QStandardItem(rendering.sibling(rendering.row(), 0).data(Qt::DisplayRole).toString())
        << new QStandardItem(designText(mnemo, MnemoDesignColumn::Pixmap));

    // Without its bits the row shows disabled and cannot be edited.
    const Qt::ItemFlags flags = value.ok ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::ItemIsSelectable;
    for (QStandardItem* item : row)
        item->setFlags(flags);
    // Only output owners get an editable Value, and only when decoded: an Input Variable's row
    // stays read-only even with all its bits.
    const bool output = owner == MainDTModel::OutputVariable || owner == MainDTModel::OutputMessage;
    if (value.ok && output)
        row.at(ValueColumn)->setFlags(flags | Qt::ItemIsEditable);
    appendRow(row);
}

QVariant MnemoCTModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Only these value roles reach the items; every other role gives nothing, apart from the icon
    // built below.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case ExactValueRole:
        return QStandardItemModel::data(index, role);
    case Qt::DecorationRole: {
        if (index.column() != NameColumn)
            return QVariant();
        // The Name cell's icon is loaded from the path in the same row's Pixmap column; an empty
        // path gives no icon.
        const QString path = index.sibling(index.row(), PixmapColumn).data(Qt::DisplayRole).toString();
        return path.isEmpty() ? QVariant() : QVariant(QIcon(path));
    }
    default:
        return QVariant();
    }
}

bool MnemoCTModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An unchanged value is refused first, so an unchanged Hexa text never reaches the check below
    // and raises no message.
    if (holdsValue(index, value))
        return false;

    const QVariant current = index.data(Qt::DisplayRole);
    QVariant stored = value;
    const bool hexa = index.sibling(index.row(), TypeColumn).data(Qt::DisplayRole).toString() == QLatin1String("Hexa");
    // A bad Hexa Value is not refused with false: the cell's current value is written back
    // instead, which changes nothing, and the reason goes to the host's status bar.
    if (index.column() == ValueColumn && hexa && !isHexaDigits(value)) {
        stored = current;
        if (m_host)
            m_host->updateStatusBar(1, tr("Invalid hexa value entry."));
    }
    return QStandardItemModel::setData(index, stored, role);
}

QVariant MnemoCTModel::cellValue(const QModelIndex& index)
{
    // Only the Value cell has an exact value; byte-array and string exact values fall back to the
    // display text, and any other valid one, such as a number, is returned as it is.
    const QVariant exact = index.column() == ValueColumn ? index.data(ExactValueRole) : QVariant();
    const bool number = exact.isValid() && exact.userType() != QMetaType::QByteArray
                        && exact.userType() != QMetaType::QString;
    return number ? exact : index.data(Qt::DisplayRole);
}

bool MnemoCTModel::holdsValue(const QModelIndex& index, const QVariant& value)
{
    return MnemoCodec::sameValue(value, cellValue(index));
}

bool MnemoCTModel::isHexaDigits(const QVariant& value) const
{
    // Built once; every "0x" is removed before matching, so "0x1F" matches as "1F", while an empty
    // text or "1G" fails.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-F]+$"), QRegularExpression::CaseInsensitiveOption);
    return digits.match(value.toString().remove(QStringLiteral("0x"))).hasMatch();
}

QVariant MnemoCTModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers have text; vertical headers and other roles give nothing.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columnNames.size())
        return m_columnNames.at(section);
    return QVariant();
}
