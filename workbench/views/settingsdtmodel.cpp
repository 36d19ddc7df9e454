#include "settingsdtmodel.h"

#include "designlimits.h"
#include "designvalue.h"
#include "settingsdtrows.h"
#include "statusbarhost.h"

#include <QIcon>
#include <QLocale>

#include <cmath>

namespace {

using SettingsDTRows::Access;

// Rows whose value governs the editability of other cells.
constexpr int kRefreshmentRow = 22;
constexpr int kEmissionChannelRow = 24;
constexpr int kPromptnessRow = 26;
constexpr int kAcknowledgmentRow = 33;
constexpr int kFileTransferRow = 34;
// Rows whose text the model checks and normalises.
constexpr int kInstructionTimeRow = 15;
constexpr int kSuspendDelayRow = 17;
constexpr int kVariableIdRow = 19;
constexpr int kPixmapRow = 38;
constexpr int kValueColumn = 1;

// Identifiers as the design holds them everywhere.
constexpr quint16 kLargestIdentifier = DesignLimits::LargestIdentifier;

Qt::ItemFlags flagsOf(Access access)
{
    switch (access) {
    case Access::Editable:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
    case Access::Fixed:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    case Access::Disabled:
        break;
    }
    return Qt::ItemIsSelectable;
}

QList<QStandardItem*> makeRow(const char* label, Access access)
{
    auto* labelItem = new QStandardItem(SettingsDTModel::tr(label));
    labelItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    auto* valueItem = new QStandardItem(QString());
    valueItem->setFlags(flagsOf(access));
    return {labelItem, valueItem};
}

}  // namespace

SettingsDTModel::SettingsDTModel(int rows, int columns, QObject* parent, StatusBarHost* host)
    : QStandardItemModel(rows, columns, parent), m_host(host)
{
    buildRows();
    setHeaderData(0, Qt::Horizontal, tr("Property"), Qt::EditRole);
    setHeaderData(1, Qt::Horizontal, tr("Value"), Qt::EditRole);
}

void SettingsDTModel::buildRows()
{
    for (int r = 0; r < SettingsDTRows::rowCount(); ++r) {
        const SettingsDTRows::Row& row = SettingsDTRows::rows()[r];
        const QList<QStandardItem*> items = makeRow(row.label, row.access);
        for (int c = 0; c < row.childCount; ++c)
            items.first()->appendRow(makeRow(row.children[c].label, row.children[c].access));
        setItem(r, 0, items.at(0));
        setItem(r, 1, items.at(1));
    }
}

QVariant SettingsDTModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role != Qt::DecorationRole)
        return QStandardItemModel::data(index, role);
    // Only the "Pixmap" cell shows a picture: the icon its path names.
    if (index.parent().isValid() || index.row() != kPixmapRow || index.column() != kValueColumn)
        return QVariant();
    const QString path = QStandardItemModel::data(index, Qt::DisplayRole).toString();
    return path.isEmpty() ? QVariant() : QVariant(QIcon(path));
}

bool SettingsDTModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_host)
        return false;
    QVariant stored = value;
    if (index.parent().isValid()) {
        // A child cell is known by its group's label and its place in the group.
        const QString group = index.parent().data(Qt::DisplayRole).toString();
        if (group == QLatin1String("Refreshment") && index.row() == 1) {
            if (!numberRule(stored, QT_TR_NOOP("Invalid time entry. Production Period must be a float value.")))
                return false;
        } else if (group == QLatin1String("Promptness") && index.row() == 0) {
            if (!numberRule(stored, QT_TR_NOOP("Invalid time entry. Consumption Period must be a float value.")))
                return false;
        }
    } else if (!setTopLevelData(index, stored)) {
        return false;
    }
    return QStandardItemModel::setData(index, stored, role);
}

// Checks or normalises `value` for a top-level row and updates the cells that
// depend on it; false when the value is refused.
bool SettingsDTModel::setTopLevelData(const QModelIndex& index, QVariant& value)
{
    switch (index.row()) {
    case kInstructionTimeRow:
        return numberRule(value, QT_TR_NOOP("Invalid Time entry. Time Instruction must be a float value."));
    case kSuspendDelayRow:
        return numberRule(value, QT_TR_NOOP("Invalid Delay entry. Suspend Delay Instruction must be a float value."));
    case kVariableIdRow:
        return identifierRule(value);
    case kRefreshmentRow:
    case kEmissionChannelRow:
    case kPromptnessRow:
        setChildrenEditable(index.row(), value.toBool());
        return true;
    case kFileTransferRow: {
        // A file transfer is always acknowledged: the box is ticked and locked.
        const QModelIndex acknowledgment = valueIndex({kAcknowledgmentRow, -1});
        if (value.toBool())
            setData(acknowledgment, true, Qt::EditRole);
        itemFromIndex(acknowledgment)->setFlags(flagsOf(value.toBool() ? Access::Disabled : Access::Editable));
        return true;
    }
    default:
        return true;
    }
}

void SettingsDTModel::setChildrenEditable(int row, bool editable)
{
    QStandardItem* group = item(row, 0);
    for (int c = 0; group && c < group->rowCount(); ++c) {
        if (QStandardItem* cell = group->child(c, kValueColumn))
            cell->setFlags(flagsOf(editable ? Access::Editable : Access::Disabled));
    }
}

bool SettingsDTModel::refuse(const QString& message)
{
    m_host->updateStatusBar(1, message);
    return false;
}

// A number in the C locale (no group separators), stored in general notation
// with 6 significant digits. Values that are no finite number ("inf", "nan")
// are refused like any other text that is not a number.
bool SettingsDTModel::numberRule(QVariant& value, const char* message)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const float number = c.toFloat(text, &ok);
    if (!ok || !std::isfinite(number))
        return refuse(tr(message));
    value = QString::number(number, 'g', 6);
    return true;
}

// A 16-bit identifier typed in decimal, or else in hexadecimal with or
// without "0x". Decimal is stored as typed ("%d") and hexadecimal as
// "0x%4.4x", so that no text the panel writes reads as another number.
bool SettingsDTModel::identifierRule(QVariant& value)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return false;
    bool ok = false;
    bool hexadecimal = false;
    qulonglong number = text.toULongLong(&ok, 10);
    if (!ok) {
        number = text.toULongLong(&ok, 16);
        hexadecimal = ok;
    }
    if (!ok)
        return refuse(tr("Invalid ID entry. Variable's ID must be a decimal or hexadecimal value."));
    if (number > kLargestIdentifier) {
        const QString lower = hexadecimal ? QString::asprintf("0x%4.4x", 0) : QString::asprintf("%d", 0);
        const QString upper = hexadecimal ? QString::asprintf("0x%4.4x.", kLargestIdentifier)
                                          : QString::asprintf("%d.", kLargestIdentifier);
        return refuse(tr("Invalid ID entry. Variable's ID must be comprised between ") + lower + tr(" and ") +
                      upper);
    }
    value = hexadecimal ? DesignValue::identifierText(quint16(number)) : QString::number(number);
    return true;
}

int SettingsDTModel::designColumnOf(const Cell& cell)
{
    if (cell.row < 0 || cell.row >= SettingsDTRows::rowCount())
        return NoDesignColumn;
    const SettingsDTRows::Row& row = SettingsDTRows::rows()[cell.row];
    if (cell.child < 0)
        return row.designColumn;
    return cell.child < row.childCount ? row.children[cell.child].designColumn : NoDesignColumn;
}

QList<SettingsDTModel::Cell> SettingsDTModel::mappedCells()
{
    QList<Cell> cells;
    for (int r = 0; r < SettingsDTRows::rowCount(); ++r) {
        const SettingsDTRows::Row& row = SettingsDTRows::rows()[r];
        if (row.designColumn != NoDesignColumn)
            cells.append({r, -1});
        for (int c = 0; c < row.childCount; ++c)
            cells.append({r, c});
    }
    return cells;
}

SettingsDTModel::Cell SettingsDTModel::cellOfDesignColumn(int column)
{
    for (const Cell& cell : mappedCells()) {
        if (designColumnOf(cell) == column)
            return cell;
    }
    return Cell();
}

QModelIndex SettingsDTModel::valueIndex(const Cell& cell) const
{
    if (cell.child < 0)
        return index(cell.row, kValueColumn);
    return index(cell.child, kValueColumn, index(cell.row, 0));
}

SettingsDTModel::Cell SettingsDTModel::cellOf(const QModelIndex& index)
{
    if (!index.isValid())
        return Cell();
    if (index.parent().isValid())
        return {index.parent().row(), index.row()};
    return {index.row(), -1};
}
