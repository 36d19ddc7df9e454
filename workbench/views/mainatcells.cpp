// What the cells of the frame trace table show.
#include "mainatmodel.h"

#include "FipCalculator.h"

#include <QIcon>

namespace {

// 86400 seconds times one million: the microseconds in a day, used to split whole days off a
// relative date.
constexpr quint64 kMicrosecondsPerDay = 86400000000ull;

}  // namespace

QVector<QVariant> MainATModel::getColumnPropertyData()
{
    // The order must follow the column numbers: headerData looks titles up by section, and
    // columnCount is the size of this list.
    return {tr("Anchor"),        tr("No."),
            tr("Relative Date"), tr("Relative Date Tick"),
            tr("Absolute Date"), tr("Absolute Date Tick"),
            tr("Inter-Frame Delay"), tr("Frame Delay"),
            tr("Control"),       tr("Identifier"),
            tr("PDU"),           tr("Data Length"),
            tr("Mnemonic"),      tr("Data"),
            tr("Description"),   tr("Type"),
            tr("Bit Range"),     tr("Pixmap"),
            tr("Production Status"), tr("Meaning Status"),
            tr("Refresh Status"), tr("FCS")};
}

QVariant MainATModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // value() gives an invalid QVariant for a section past the list, so extra columns show no
    // title.
    return m_headers.value(section);
}

Qt::ItemFlags MainATModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    if (index.column() == AnchorColumn)
        return base | Qt::ItemIsUserCheckable;
    // The anchor cell is the only checkable one, and every other cell is read-only whatever the
    // base flags say.
    return base & ~Qt::ItemIsEditable;
}

QVariant MainATModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rowCount || index.column() < 0 ||
        index.column() >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return displayText(index.row(), index.column());
    // The mnemonic cell's icon is the file named in the row's Pixmap field; an empty field shows
    // none.
    if (role == Qt::DecorationRole && index.column() == MnemonicColumn) {
        const QString icon = field(index.row(), PixmapColumn);
        if (!icon.isEmpty())
            return QIcon(icon);
    }
    return QVariant();
}

bool MainATModel::setData(const QModelIndex& index, const QVariant& value, int /*role*/)
{
    // Only a true value on the anchor cell is taken; unticking is refused, so there is always an
    // anchor tick.
    if (!index.isValid() || index.row() >= m_rowCount || index.column() != AnchorColumn || !value.toBool())
        return false;
    m_anchorTick = absoluteTick(index.row());
    // The row count stays the same, but every row's anchor, relative tick and relative date now
    // read differently, so views must repaint them all.
    announceLayoutChange(m_rowCount);
    // The anchor moved, but the cell holds no value of its own: answer as
    // the base model does.
    return false;
}

QString MainATModel::field(int row, int column) const
{
    return fields(row).value(column);
}

quint64 MainATModel::tickOf(const QString& text)
{
    bool ok = false;
    const quint64 tick = text.toULongLong(&ok);
    // Empty or non-numeric text reads as tick 0.
    return ok ? tick : 0;
}

quint64 MainATModel::absoluteTick(int row) const
{
    return tickOf(field(row, AbsoluteTickColumn));
}

// Ticks are unsigned; the difference wraps as a signed 64-bit count.
qint64 MainATModel::relativeTick(int row) const
{
    // For example, with an anchor of 10 and a row tick of 4, the unsigned difference wraps to 2^64
    // - 6, which reads as -6 once cast.
    return qint64(absoluteTick(row) - m_anchorTick);
}

QString MainATModel::displayText(int row, int column) const
{
    switch (column) {
    case AnchorColumn:
        // Rows are compared by tick, not by row number, so every row that shares the anchor's tick
        // shows ticked.
        return absoluteTick(row) == m_anchorTick ? QStringLiteral("true") : QStringLiteral("false");
    case RelativeTickColumn:
        return QString::number(relativeTick(row));
    case RelativeDateColumn:
        // Below kUnknownSpeed the date is worked out from the anchor; otherwise the cell falls
        // through to the date text stored in the line.
        if (m_speed < kUnknownSpeed)
            return relativeDateText(relativeTick(row));
        break;
    default:
        break;
    }
    return field(row, column);
}

// Days are split off in 64 bits before the rest goes through the calculator,
// whose hour count is an int and would overflow for far-off ticks.
QString MainATModel::relativeDateText(qint64 microseconds)
{
    // The magnitude is taken in unsigned arithmetic, so the most negative count is negated without
    // signed overflow.
    const quint64 magnitude = microseconds < 0 ? 0 - quint64(microseconds) : quint64(microseconds);
    const quint64 days = magnitude / kMicrosecondsPerDay;
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0, us = 0;
    FipCalculator::convertUsCounter(magnitude % kMicrosecondsPerDay, &hours, &minutes, &seconds, &milliseconds, &us);
    // Zero gets two spaces in place of a sign, so its digits line up with those of the signed
    // rows.
    QString text = microseconds < 0 ? QStringLiteral("- ") : microseconds > 0 ? QStringLiteral("+ ") : QStringLiteral("  ");
    if (days != 0)
        text += QStringLiteral("[%1 days] ").arg(days);
    return text + QString::asprintf("%02d:%02d:%02d.%03d %03d s", hours, minutes, seconds, milliseconds, us);
}
