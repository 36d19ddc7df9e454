#include "designvalue.h"
#include "maindtmodel.h"

#include <QPersistentModelIndex>

// Items that point at a removed variable, channel or output message by number
// lose their meaning and go with it, and the input messages that mirror an
// output message follow it. Every removal goes through removeRows, so each
// dependant is one nested macro of the caller's undo step.

namespace {

using Address = DesignIndex::Address;

// Whether a variable already holds the input message of an address.
bool hasMirror(const TreeItem* variable, const Address& address)
{
    for (int row = 0; row < variable->childCount(); ++row) {
        const TreeItem* child = variable->child(row);
        if (child->itemClass() == MainDTModel::InputMessage && Address::of(child) == address)
            return true;
    }
    return false;
}

}  // namespace

// The index lists are complete before the first removal and ordered highest
// row first, so no removal moves an item still waiting; persistent indexes
// also follow a row that a nested removal shifted after all.
QList<QPersistentModelIndex> MainDTModel::persistentList(const QList<QModelIndex>& indexes)
{
    QList<QPersistentModelIndex> kept;
    kept.reserve(indexes.size());
    for (const QModelIndex& index : indexes)
        kept << QPersistentModelIndex(index);
    return kept;
}

void MainDTModel::removeEach(const QList<QPersistentModelIndex>& items)
{
    for (const QPersistentModelIndex& item : items) {
        if (item.isValid())
            removeRows(item.row(), 1, item.parent());
    }
}

bool MainDTModel::removeVariableIdxDependancies(const QModelIndex& variable)
{
    const quint8 itemClass = classOf(variable);
    if (itemClass != OutputVariable && itemClass != InputVariable)
        return false;
    const TreeItem* item = getItem(variable);
    const QString idText = item->cell(itemClass == OutputVariable ? 32 : 44).toString();
    bool read = false;
    const quint16 identifier = DesignValue::readIdentifier(idText, &read);
    if (!read)
        return false;

    if (itemClass == OutputVariable) {
        const QList<QList<QModelIndex>> lists =
            itemsWithIdentifier({{24, QString()}, {53, QStringLiteral("OUT")}, {48, QString()}, {44, QString()}},
                                identifier);
        // Every list is taken before the first removal goes.
        QList<QList<QPersistentModelIndex>> kept;
        for (const QList<QModelIndex>& list : lists)
            kept << persistentList(list);
        for (const QList<QPersistentModelIndex>& list : kept)
            removeEach(list);
        return true;
    }

    // An input variable: the messages addressed to its identifier in its
    // segment lose their receiver only when no other variable of the segment
    // holds the identifier text.
    bool segmentRead = false;
    const uint segment = DesignValue::readNumber(getItem(variable.parent().parent())->cell(12), &segmentRead);
    if (!segmentRead)
        return false;
    if (identifierTextHolders(static_cast<unsigned char>(segment), idText, identifier) != 1)
        return true;
    for (const QPersistentModelIndex& message : persistentList(getMessageIndexes(identifier, true, OutputMessage))) {
        if (!message.isValid())
            continue;
        bool destinationRead = false;
        const uint destination = DesignValue::readNumber(getItem(message)->cell(52), &destinationRead);
        if (!destinationRead)
            return false;
        if ((destination & 0xFFu) == (segment & 0xFFu))
            removeRows(message.row(), 1, message.parent());
    }
    return true;
}

// How many times a segment's identifier texts (getVariableIDsUsedInSegment,
// duplicates kept) hold exactly the text of an identifier: its output
// variables' column 32 and input variables' column 44, the segment being the
// first item numbered so.
int MainDTModel::identifierTextHolders(unsigned char segment, const QString& text, quint16 identifier) const
{
    const TreeItem* segmentItem = firstInWalkOrder(m_index.withNumber(12, segment));
    if (!segmentItem || segmentItem->itemClass() != Segment)
        return 0;
    int count = 0;
    const QPair<int, ClassT> cells[] = {{32, OutputVariable}, {44, InputVariable}};
    for (const auto& cell : cells) {
        for (const TreeItem* item : m_index.withIdentifier(cell.first, identifier)) {
            const TreeItem* station = item->parent();
            if (item->itemClass() == cell.second && station && station->parent() == segmentItem &&
                cellText(item, cell.first) == text)
                ++count;
        }
    }
    return count;
}

bool MainDTModel::removeChannelEmissionDependancies(const QModelIndex& station, quint8 channel)
{
    if (classOf(station) != Station)
        return false;
    const QList<QModelIndex> messages = getOutputMessageIndexes(station, channel);
    // The aperiodic channel is shared by the station's variables.
    if (channel == 0 && !getVariableIndexesUsingAperiodicChannel(station).isEmpty())
        return false;
    removeEach(persistentList(messages));
    return true;
}

void MainDTModel::removeInputMessages(const QModelIndex& outputMessage)
{
    if (!outputMessage.isValid())
        return;
    const TreeItem* message = getItem(outputMessage);
    // Another output message with the same four texts still has these
    // mirrors as its own: they stay.
    DesignIndex::Items mirrors;
    for (TreeItem* item : m_index.messagesAt(Address::of(message))) {
        if (item->itemClass() == OutputMessage && item != message)
            return;
        if (item->itemClass() == InputMessage)
            mirrors.insert(item);
    }
    QList<QModelIndex> ordered = inWalkOrder(mirrors);
    sortDescending(ordered);
    removeEach(persistentList(ordered));
}

void MainDTModel::addInputMessages(const QModelIndex& outputMessage)
{
    if (!outputMessage.isValid())
        return;
    const QPersistentModelIndex message(outputMessage.sibling(outputMessage.row(), 0));
    const TreeItem* messageItem = getItem(message);
    const Address address = Address::of(messageItem);
    const QString name = messageItem->cell(0).toString();
    // A mirror made after file transfer was switched on receives files too,
    // as the mirrors that were there then do.
    const bool fileTransfer = messageItem->cell(66).toBool();
    const TreeItem* sender = messageItem->parent() ? messageItem->parent()->parent() : nullptr;
    bool read = false;
    const quint16 identifier = DesignValue::readIdentifier(address.destinationId, &read);
    if (!read)
        return;

    const QList<QPersistentModelIndex> candidates =
        persistentList(getVariableIndexes(identifier, OutputVariable) + getVariableIndexes(identifier, InputVariable));
    for (const QPersistentModelIndex& candidate : candidates) {
        if (!candidate.isValid())
            continue;
        const TreeItem* variable = getItem(candidate);
        if (!variable->cell(43).toBool() || variable->parent() == sender)
            continue;
        const TreeItem* segment = variable->parent() ? variable->parent()->parent() : nullptr;
        if (!segment || segment->cell(12).toString() != address.destinationSegment)
            continue;
        if (hasMirror(variable, address))
            continue;
        const int row = rowCount(candidate);
        insertRows(row, 1, candidate);
        const QModelIndex mirror = index(row, 0, candidate);
        RowValues cells = {{0, name},
                           {1, QStringLiteral("Input Message")},
                           {54, tr("IN")},
                           {2, int(InputMessage)},
                           {51, address.sourceId},
                           {50, address.sourceSegment},
                           {53, address.destinationId},
                           {52, address.destinationSegment}};
        if (fileTransfer)
            cells.append({66, true});
        for (const auto& value : cells)
            setData(mirror.sibling(row, value.first), value.second, Qt::EditRole);
    }
}

void MainDTModel::updateInputMessages(const QModelIndex& newMessage, const QModelIndex& oldMessage)
{
    removeInputMessages(oldMessage);
    addInputMessages(newMessage);
}
