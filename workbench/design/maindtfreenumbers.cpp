/*
 * Answers questions about numbers the design already uses. First free segment numbers, station
 * addresses, identifiers and priority levels come from the model's caches, while the other answers
 * read the tree, the lists of used numbers or the identifier index. Identifiers are compared by
 * the value DesignValue::readIdentifier reads from them, not by their text.
 */
#include "designvalue.h"
#include "maindtmodel.h"

quint8 MainDTModel::getFirstFreeSegmentNumber(bool* found)
{
    return static_cast<quint8>(segmentNumberCache().firstFree(found));
}

quint8 MainDTModel::getFirstFreeStationAddress(bool* found)
{
    return static_cast<quint8>(stationAddressCache().firstFree(found));
}

quint16 MainDTModel::getFirstFreeVariableOutID(bool* found)
{
    return static_cast<quint16>(identifierCache().firstFree(found));
}

quint8 MainDTModel::getFirstFreePriorityLevel(bool* found)
{
    return static_cast<quint8>(priorityLevelCache().firstFree(found));
}

QString MainDTModel::getNetworkSpeed()
{
    const TreeItem* network = rootItem()->child(0);
    // Column 4 of the root's first child holds the speed text. An empty design gives an empty
    // string.
    return network ? network->data(4).toString() : QString();
}

quint8 MainDTModel::getMaxStationAddress()
{
    const QList<unsigned char> addresses = getStationAddressesUsed();
    // The last entry of the used list is taken as the highest address, so the list is relied on to
    // be ascending. When no address is used, the answer is 0.
    return addresses.isEmpty() ? 0 : addresses.last();
}

// The highest priority is the smallest level number.
quint8 MainDTModel::getMaxPriorityLevel()
{
    const QList<unsigned char> levels = getPriorityLevelsUsed();
    // With the levels ascending, the first entry is the smallest number, which is the highest
    // priority. When no level is used, the answer is 0.
    return levels.isEmpty() ? 0 : levels.first();
}

QString MainDTModel::getBaStatusCodeToStr(quint16 code) const
{
    return m_baStatusTexts.value(code);
}

quint16 MainDTModel::getOutId(const QModelIndex& index, bool* ok)
{
    // ok is cleared first so that each early return reports failure. An invalid index or an empty
    // column 32 gives 0.
    if (ok)
        *ok = false;
    if (!index.isValid())
        return 0;
    const QString text = getItem(index)->data(32).toString();
    if (text.isEmpty())
        return 0;
    return DesignValue::readIdentifier(text, ok);
}

// Whether an identifier cell of the design (column 32, as the list of used
// identifiers takes them) reads as the identifier.
bool MainDTModel::identifierHeld(quint16 id) const
{
    return !m_index.withIdentifier(32, id).isEmpty();
}

bool MainDTModel::variableOutIDIsUsed(quint16 id)
{
    return identifierHeld(id);
}

bool MainDTModel::variableOutIDIsUsed(const QString& id)
{
    bool ok = false;
    const quint16 wanted = DesignValue::readIdentifier(id, &ok);
    // A text that does not read as an identifier is never reported as used.
    return ok && identifierHeld(wanted);
}

bool MainDTModel::aperiodicChannelIsUsedInStation(quint8 address)
{
    return !getVariableIndexesUsingAperiodicChannel(getStationIdx(address)).isEmpty();
}

bool MainDTModel::compareIDs(const QString& a, const QString& b)
{
    bool aRead = false;
    bool bRead = false;
    const quint16 first = DesignValue::readIdentifier(a, &aRead);
    const quint16 second = DesignValue::readIdentifier(b, &bRead);
    // Two texts that read to the same value match even when written differently. If either fails
    // to read, the answer is false, even when both texts are equal.
    return aRead && bRead && first == second;
}
