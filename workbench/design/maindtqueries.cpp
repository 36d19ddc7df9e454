#include "designvalue.h"
#include "maindtmodel.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

// The queries give items in pre-order (the order of a recursive match over
// the whole design): those that look for a value or a class anywhere in the
// design take the items that hold it from the lookup index and put them in
// that order; where a query asks for the children or grandchildren of a
// given item it visits just those, in the same order.

void MainDTModel::sortDescending(QList<QModelIndex>& indexes)
{
    std::stable_sort(indexes.begin(), indexes.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() > b.row() : a.column() > b.column();
    });
}

namespace {

// A cell read as a number: its low 8 bits; *ok false when it does not convert.
unsigned char readByte(const QVariant& cell, bool* ok)
{
    return static_cast<unsigned char>(DesignValue::readNumber(cell, ok) & 0xFFu);
}

}  // namespace

QString MainDTModel::cellText(const TreeItem* item, int column) const
{
    return item->cell(column).toString();
}

// The node of an item argument of the wanted class; null for anything else.
// An argument stands for its row only as a column-0 index of this model that
// still names the row its item sits in: an index of another column never
// equals the parent() of an item.
TreeItem* MainDTModel::argumentItem(const QModelIndex& argument, ClassT wantedClass) const
{
    if (classOf(argument) != wantedClass || argument.model() != this || argument.column() != 0)
        return nullptr;
    TreeItem* item = getItem(argument);
    return item->row() == argument.row() ? item : nullptr;
}

// The children (depth 1) or grandchildren (depth 2) of an item argument whose
// class is in `classes`, in walk order.
QList<QModelIndex> MainDTModel::descendantsOfClass(const QModelIndex& argument, ClassT argumentClass, int depth,
                                                   std::initializer_list<ClassT> classes) const
{
    QList<QModelIndex> found;
    TreeItem* parentItem = argumentItem(argument, argumentClass);
    if (!parentItem)
        return found;
    for (int row = 0; row < parentItem->childCount(); ++row) {
        TreeItem* child = parentItem->child(row);
        if (depth > 1) {
            for (int grandRow = 0; grandRow < child->childCount(); ++grandRow) {
                TreeItem* grandChild = child->child(grandRow);
                if (std::find(classes.begin(), classes.end(), grandChild->itemClass())
                    != classes.end())
                    found << createIndex(grandRow, 0, grandChild);
            }
        } else if (std::find(classes.begin(), classes.end(), child->itemClass())
                   != classes.end()) {
            found << createIndex(row, 0, child);
        }
    }
    return found;
}

QModelIndex MainDTModel::getArbiter(const QModelIndex& station)
{
    const QList<QModelIndex> arbiters = descendantsOfClass(station, Station, 1, {BusArbiter});
    return arbiters.isEmpty() ? QModelIndex() : arbiters.first();
}

bool MainDTModel::hasArbiter(const QModelIndex& station)
{
    return getArbiter(station).isValid();
}

namespace {

// An item's rows from the top of the design down: pre-order is the order of
// these paths compared element by element, an item before its descendants.
QVector<int> rowsOf(const TreeItem* item)
{
    QVector<int> rows;
    for (; item->parent(); item = item->parent())
        rows.prepend(item->row());
    return rows;
}

}  // namespace

QList<QModelIndex> MainDTModel::inWalkOrder(const DesignIndex::Items& items) const
{
    QVector<QPair<QVector<int>, TreeItem*>> placed;
    placed.reserve(items.size());
    for (TreeItem* item : items)
        placed.append(qMakePair(rowsOf(item), item));
    std::sort(placed.begin(), placed.end(),
              [](const QPair<QVector<int>, TreeItem*>& a, const QPair<QVector<int>, TreeItem*>& b) {
                  return a.first < b.first;
              });
    QList<QModelIndex> indexes;
    indexes.reserve(placed.size());
    for (const auto& item : placed)
        indexes << indexOfItem(item.second);
    return indexes;
}

TreeItem* MainDTModel::firstInWalkOrder(const DesignIndex::Items& items) const
{
    TreeItem* first = nullptr;
    QVector<int> firstRows;
    for (TreeItem* item : items) {
        QVector<int> rows = rowsOf(item);
        if (!first || rows < firstRows) {
            first = item;
            firstRows = std::move(rows);
        }
    }
    return first;
}

// The first item in walk order whose cell of `column` (12 or 13), read as a
// number, is `number`; no class is tested.
QModelIndex MainDTModel::firstItemNumbered(int column, unsigned char number) const
{
    return indexOfItem(firstInWalkOrder(m_index.withNumber(column, number)));
}

QModelIndex MainDTModel::getSegmentIdx(unsigned char number)
{
    return firstItemNumbered(12, number);
}

QModelIndex MainDTModel::getStationIdx(unsigned char address)
{
    return firstItemNumbered(13, address);
}

QList<QModelIndex> MainDTModel::getAllIndexes() const
{
    QList<QModelIndex> all;
    walkDesign([&](TreeItem*, const QModelIndex& index) {
        all << index;
        return true;
    });
    return all;
}

QList<QModelIndex> MainDTModel::getStationIndexes()
{
    return getClassTypeIndexes(Station, QModelIndex());
}

QList<QModelIndex> MainDTModel::getStationIndexes(const QModelIndex& segment)
{
    QList<QModelIndex> stations = descendantsOfClass(segment, Segment, 1, {Station});
    sortDescending(stations);
    return stations;
}

QList<QModelIndex> MainDTModel::getScanTableIndexes(const QModelIndex& arbiter)
{
    QList<QModelIndex> tables = descendantsOfClass(arbiter, BusArbiter, 1, {ScanTable});
    sortDescending(tables);
    return tables;
}

QList<QModelIndex> MainDTModel::getVariableIndexes(const QModelIndex& station)
{
    QList<QModelIndex> variables = descendantsOfClass(station, Station, 1, {OutputVariable, InputVariable});
    sortDescending(variables);
    return variables;
}

QList<QModelIndex> MainDTModel::getVariableIndexesUsingAperiodicChannel(const QModelIndex& station)
{
    QList<QModelIndex> variables;
    for (const QModelIndex& variable : descendantsOfClass(station, Station, 1, {OutputVariable})) {
        const TreeItem* item = getItem(variable);
        bool ok = false;
        if (readByte(item->cell(42), &ok) == 0 && ok && item->cell(40).toBool())
            variables << variable;
    }
    sortDescending(variables);
    return variables;
}

QList<QModelIndex> MainDTModel::getMessageIndexes(const QModelIndex& station)
{
    QList<QModelIndex> messages = descendantsOfClass(station, Station, 2, {OutputMessage, InputMessage});
    sortDescending(messages);
    return messages;
}

QList<QModelIndex> MainDTModel::getOutputMessageIndexes(const QModelIndex& station, unsigned char channel)
{
    QList<QModelIndex> messages;
    for (const QModelIndex& message : descendantsOfClass(station, Station, 2, {OutputMessage})) {
        bool ok = false;
        if (readByte(getItem(message)->cell(57), &ok) == channel && ok)
            messages << message;
    }
    sortDescending(messages);
    return messages;
}

QList<QModelIndex> MainDTModel::itemsWithIdentifier(int column, unsigned short identifier,
                                                    const QString& direction)
{
    return itemsWithIdentifier({{column, direction}}, identifier).first();
}

QList<QList<QModelIndex>> MainDTModel::itemsWithIdentifier(const QList<IdentifierCell>& cells,
                                                           unsigned short identifier)
{
    QList<QList<QModelIndex>> found;
    for (const IdentifierCell& wanted : cells) {
        DesignIndex::Items items = DesignIndex::follows(wanted.column)
                                       ? m_index.withIdentifier(wanted.column, identifier)
                                       : itemsReading(wanted.column, identifier);
        if (!wanted.direction.isNull()) {
            for (auto item = items.begin(); item != items.end();)
                item = cellText(*item, 54) == wanted.direction ? std::next(item) : items.erase(item);
        }
        QList<QModelIndex> list = inWalkOrder(items);
        sortDescending(list);
        found << list;
    }
    return found;
}

// The items whose cell of a column the index does not follow reads as the
// identifier, by a walk of the design.
DesignIndex::Items MainDTModel::itemsReading(int column, unsigned short identifier) const
{
    DesignIndex::Items found;
    walkDesign([&](TreeItem* item, const QModelIndex&) {
        bool ok = false;
        if (DesignValue::readIdentifier(cellText(item, column), &ok) == identifier && ok)
            found.insert(item);
        return true;
    });
    return found;
}

QList<QModelIndex> MainDTModel::getVariableIndexes(unsigned short identifier, MainDTModel::ClassT itemClass)
{
    switch (itemClass) {
    case OutputVariable:
        return itemsWithIdentifier(32, identifier);
    case InputVariable:
        return itemsWithIdentifier(44, identifier);
    case ReferenceVariable:
        return itemsWithIdentifier(48, identifier);
    default:
        return {};
    }
}

QList<QModelIndex> MainDTModel::getMessageIndexes(unsigned short identifier, bool destination,
                                                  MainDTModel::ClassT itemClass)
{
    const int column = destination ? 53 : 51;
    if (itemClass == OutputMessage)
        return itemsWithIdentifier(column, identifier, QStringLiteral("OUT"));
    if (itemClass == InputMessage)
        return itemsWithIdentifier(column, identifier, QStringLiteral("IN"));
    return {};
}

QList<QModelIndex> MainDTModel::getMessageIndexes(unsigned char segment, bool destination)
{
    QList<QModelIndex> found = inWalkOrder(m_index.withNumber(destination ? 52 : 50, segment));
    sortDescending(found);
    return found;
}

QList<QModelIndex> MainDTModel::getInstructionIndexes(unsigned short identifier)
{
    return itemsWithIdentifier(24, identifier);
}

QList<QModelIndex> MainDTModel::getMirrorIndexes(const QModelIndex& outputMessage)
{
    const TreeItem* message = argumentItem(outputMessage, OutputMessage);
    if (!message)
        return {};
    DesignIndex::Items mirrors;
    for (TreeItem* item : m_index.messagesAt(DesignIndex::Address::of(message))) {
        if (item->itemClass() == InputMessage)
            mirrors.insert(item);
    }
    QList<QModelIndex> found = inWalkOrder(mirrors);
    sortDescending(found);
    return found;
}

QList<QModelIndex> MainDTModel::getClassTypeIndexes(MainDTModel::ClassT itemClass, const QModelIndex& start)
{
    QList<QModelIndex> found;
    auto collect = [&](TreeItem* item, const QModelIndex& index) {
        if (item->itemClass() == itemClass)
            found << index;
        return true;
    };
    if (start.isValid()) {
        TreeItem* startItem = getItem(start);
        collect(startItem, start.sibling(start.row(), 0));
        walk(startItem, collect);
    } else {
        found = inWalkOrder(m_index.ofClass(itemClass));
    }
    sortDescending(found);
    return found;
}

// The numbers that the cells of a column (12, 13 or 17) hold, each as many
// times as it is held, in increasing order.
QList<unsigned char> MainDTModel::numbersUsedIn(int column)
{
    QList<unsigned char> numbers;
    for (int number = 0; number <= 0xFF; ++number) {
        for (int held = m_index.withNumber(column, quint8(number)).size(); held > 0; --held)
            numbers << static_cast<unsigned char>(number);
    }
    return numbers;
}

QList<unsigned char> MainDTModel::getPriorityLevelsUsed()
{
    return numbersUsedIn(17);
}

QList<unsigned char> MainDTModel::getSegmentNumbersUsed()
{
    return numbersUsedIn(12);
}

QList<unsigned char> MainDTModel::getStationAddressesUsed()
{
    return numbersUsedIn(13);
}

QList<unsigned char> MainDTModel::getPeriodicChannelsUsedInStation(unsigned char address)
{
    QList<unsigned char> channels;
    for (const QModelIndex& variable : descendantsOfClass(getStationIdx(address), Station, 1, {OutputVariable})) {
        bool ok = false;
        const unsigned char channel = readByte(getItem(variable)->cell(42), &ok);
        if (ok && channel != 0)
            channels << channel;
    }
    std::sort(channels.begin(), channels.end());
    return channels;
}

QList<QString> MainDTModel::getVariableOutIDsUsed()
{
    QList<QString> identifiers;
    walkDesign([&](TreeItem* item, const QModelIndex&) {
        const QString text = cellText(item, 32);
        if (!text.isEmpty())
            identifiers << text;
        return true;
    });
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

// Identifier texts of one class of variables in a segment (the variables'
// grandparent), in walk order.
QList<QString> MainDTModel::identifiersInSegment(const QModelIndex& segment, ClassT variableClass, int column)
{
    QList<QString> identifiers;
    for (const QModelIndex& variable : descendantsOfClass(segment, Segment, 2, {variableClass})) {
        const QString text = cellText(getItem(variable), column);
        if (!text.isEmpty())
            identifiers << text;
    }
    return identifiers;
}

QList<QString> MainDTModel::getVariableOutIDsUsedInSegment(unsigned char segment)
{
    QList<QString> identifiers = identifiersInSegment(getSegmentIdx(segment), OutputVariable, 32);
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

QList<QString> MainDTModel::getVariableIDsUsedInSegment(unsigned char segment, bool withoutDuplicates)
{
    QList<QString> identifiers = getVariableOutIDsUsedInSegment(segment);
    QSet<QString> listed(identifiers.cbegin(), identifiers.cend());
    for (const QString& input : identifiersInSegment(getSegmentIdx(segment), InputVariable, 44)) {
        if (withoutDuplicates && listed.contains(input))
            continue;
        identifiers << input;
        listed.insert(input);
    }
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

void MainDTModel::showModel()
{
    int count = 0;
    walkDesign([&](TreeItem* item, const QModelIndex& index) {
        qDebug() << "idx number: " << count++ << " - idx.row(): " << index.row()
                 << " - idx.parent(): " << index.parent();
        QStringList texts;
        for (int column = 0; column < FirstLiveColumn; ++column)
            texts << index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
        Q_UNUSED(item)
        qDebug() << texts;
        return true;
    });
}
