/*
 * Checks a model's lookup index in two stages. First it compares the index with one rebuilt from
 * the root item. Then it walks every item through the model's indexes, parses selected columns by
 * the rules here, and groups the items by (column, value), by class and, for messages only, by
 * address. Each group is compared with the index's answer for the same key, and the check stops at
 * the first mismatch, returning a text that names the key and both sets of items.
 */
#include "lookupindexcheck.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <tuple>

namespace {

using Items = QSet<TreeItem*>;

// An identifier text: decimal, else hexadecimal with or without "0x"; its
// low 16 bits.
bool identifierOf(const QVariant& cell, quint16* identifier)
{
    // An invalid or empty cell returns false and leaves *identifier unwritten.
    const QString text = cell.toString();
    if (!cell.isValid() || text.isEmpty())
        return false;
    bool ok = false;
    // "10" reads as 10. "1e" fails as decimal and reads as 30 in hexadecimal, and "0x1e" also
    // gives 30 in base 16. A value of 0x12345 keeps only 0x2345.
    uint value = text.toUInt(&ok, 10);
    if (!ok)
        value = text.toUInt(&ok, 16);
    *identifier = quint16(value & 0xFFFFu);
    return ok;
}

bool numberOf(const QVariant& cell, quint8* number)
{
    // Any value that converts to an unsigned number counts, cut to its low 8 bits: 300 becomes 44.
    // On failure *number is still written, but false is returned.
    bool ok = false;
    *number = quint8(cell.toUInt(&ok) & 0xFFu);
    return ok;
}

// Every value the cells hold, with the items that hold it, by a walk
// through the model's public interface.
struct Expected {
    // The key pairs the column with the value, so the same identifier in two columns gives two
    // separate entries.
    QMap<QPair<int, quint16>, Items> identifiers;
    QMap<QPair<int, quint8>, Items> numbers;
    QMap<quint8, Items> classes;
    QMap<std::tuple<QString, QString, QString, QString>, Items> addresses;

    // Enters the item and then its children, depth first, so the whole subtree under `at` is
    // covered.
    void take(MainDTModel& model, const QModelIndex& at)
    {
        TreeItem* item = model.getItem(at);
        const auto cell = [&](int column) { return at.sibling(at.row(), column).data(Qt::EditRole); };
        for (int column : {24, 32, 44, 48, 51, 53}) {
            quint16 identifier = 0;
            if (identifierOf(cell(column), &identifier))
                identifiers[qMakePair(column, identifier)].insert(item);
        }
        for (int column : {12, 13, 17, 50, 52}) {
            quint8 number = 0;
            if (numberOf(cell(column), &number))
                numbers[qMakePair(column, number)].insert(item);
        }
        // A class that does not convert to a number reads as 0 and is grouped under class 0.
        const quint8 itemClass = quint8(cell(2).toUInt());
        classes[itemClass].insert(item);
        if (itemClass == MainDTModel::OutputMessage || itemClass == MainDTModel::InputMessage)
            addresses[std::make_tuple(cell(51).toString(), cell(50).toString(), cell(53).toString(),
                                      cell(52).toString())]
                .insert(item);
        for (int row = 0; row < model.rowCount(at); ++row)
            take(model, model.index(row, 0, at));
    }
};

// The names are sorted so the message does not depend on the set's iteration order.
QString names(const Items& items)
{
    QStringList list;
    for (const TreeItem* item : items)
        list << item->data(0).toString();
    list.sort();
    return list.join(QStringLiteral(", "));
}

QString compare(const QString& what, const Items& expected, const Items& held)
{
    // An empty text means the two sets match.
    if (expected == held)
        return QString();
    return QStringLiteral("%1: the index holds [%2], the cells [%3]").arg(what, names(held), names(expected));
}

}  // namespace

// The per-key checks query only values that some cell holds. An index entry for a value no cell
// holds is caught by the first comparison instead.
QString lookupIndexDifference(MainDTModel& model)
{
    const DesignIndex& index = model.lookupIndex();
    if (DesignIndex::of(model.getItem(QModelIndex())) != index)
        return QStringLiteral("the lookup index differs from one made afresh from the design");
    Expected expected;
    // The walk starts at each top-level row; the invisible root is never entered.
    for (int row = 0; row < model.rowCount(); ++row)
        expected.take(model, model.index(row, 0));
    QString difference;
    // Each loop's condition stops once a difference is found, and the later loops then do nothing.
    for (auto it = expected.identifiers.cbegin(); difference.isEmpty() && it != expected.identifiers.cend(); ++it)
        difference = compare(QStringLiteral("identifier %1 in column %2").arg(it.key().second).arg(it.key().first),
                             it.value(), index.withIdentifier(it.key().first, it.key().second));
    for (auto it = expected.numbers.cbegin(); difference.isEmpty() && it != expected.numbers.cend(); ++it)
        difference = compare(QStringLiteral("number %1 in column %2").arg(it.key().second).arg(it.key().first),
                             it.value(), index.withNumber(it.key().first, it.key().second));
    for (auto it = expected.classes.cbegin(); difference.isEmpty() && it != expected.classes.cend(); ++it)
        difference = compare(QStringLiteral("class %1").arg(it.key()), it.value(), index.ofClass(it.key()));
    for (auto it = expected.addresses.cbegin(); difference.isEmpty() && it != expected.addresses.cend(); ++it) {
        const DesignIndex::Address address{std::get<0>(it.key()), std::get<1>(it.key()), std::get<2>(it.key()),
                                           std::get<3>(it.key())};
        difference = compare(QStringLiteral("message address %1/%2 to %3/%4")
                                 .arg(address.sourceSegment, address.sourceId, address.destinationSegment,
                                      address.destinationId),
                             it.value(), index.messagesAt(address));
    }
    return difference;
}
