#include "designvalue.h"
#include "devicebinding.h"
#include "maindthost.h"
#include "maindtmodel.h"
#include "stationfile.h"

bool MainDTModel::setDataWithoutControl(const QModelIndex& index, const QVariant& value, int)
{
    if (!index.isValid())
        return false;
    if (index.data(Qt::DisplayRole) == value)
        return false;
    TreeItem* item = getItem(index);
    const bool stored = storeCell(item, index.column(), value);
    if (index.column() == 107 && item->itemClass() == Station)
        applyDeviceBinding(index, value);
    return stored;
}

// Binding a station to a board fills its device columns from the board that
// the binding text names; unbinding clears them. The writes go through
// setData, which for these live columns is a raw write that announces itself.
void MainDTModel::applyDeviceBinding(const QModelIndex& index, const QVariant& value)
{
    const QModelIndex station = index.sibling(index.row(), 0);
    const QString text = value.toString();
    if (text == DeviceBinding::unboundText()) {
        unbindDevice(station);
    } else {
        const QStringList parts = text.split(QStringLiteral(" - "), Qt::SkipEmptyParts);
        if (parts.size() >= 3)
            bindDevice(station, parts);
    }
    emit devicesBindingChanged();
}

void MainDTModel::writeLive(const QModelIndex& item, int column, const QVariant& value)
{
    setData(item.sibling(item.row(), column), value, Qt::EditRole);
}

void MainDTModel::unbindDevice(const QModelIndex& station)
{
    writeLive(station, 70, false);
    for (int column = 80; column <= 85; ++column)
        writeLive(station, column, false);
    for (int column = 86; column <= 92; ++column)
        writeLive(station, column, QString());
    for (int column : {71, 72, 73, 78, 75, 77, 76, 74, 79})
        writeLive(station, column, QString());
}

void MainDTModel::bindDevice(const QModelIndex& station, const QStringList& parts)
{
    writeLive(station, 70, true);
    writeLive(station, 71, QStringLiteral("Local"));
    for (int column = 80; column <= 85; ++column)
        writeLive(station, column, false);
    for (int column = 86; column <= 92; ++column)
        writeLive(station, column, QStringLiteral("0"));

    const QModelIndex arbiter = getArbiter(station);
    if (arbiter.isValid() && getItem(arbiter)->data(16).toBool()) {
        writeLive(station, 67, true);
        writeLive(station, 69, QStringLiteral("0x0000"));
        writeLive(station, 68, getBaStatusCodeToStr(0));
    } else {
        writeLive(station, 67, false);
        writeLive(station, 68, QVariant());
        writeLive(station, 69, QVariant());
    }

    for (const QModelIndex& variable : getVariableIndexes(station)) {
        writeLive(variable, 94, QVariant());
        writeLive(variable, 93, QVariant());
        writeLive(variable, 96, QStringLiteral("  -  "));
    }

    const QString directory = m_host ? m_host->getFileConfigurationSavePath() : QString();
    const quint8 address = static_cast<quint8>(getItem(station)->data(13).toUInt());
    writeLive(station, 79, StationFile::filePath(directory, address));
    writeLive(station, 72, parts.at(1));
    writeLive(station, 73, parts.at(0));

    if (!m_host)
        return;
    const quint32 wantedType = parts.at(1) == QLatin1String("USB") ? 2 : 1;
    const uint wantedIndex = parts.at(0).toUInt();
    const QMap<unsigned char, QString> colors = m_host->getRgbColorMap();
    for (const DesignBoard& board : m_host->getCadriloList()) {
        if (board.deviceType != wantedType || board.deviceIndex != wantedIndex)
            continue;
        writeLive(station, 75,
                  QStringLiteral("v %1.%2.%3").arg(board.version[0]).arg(board.version[1]).arg(board.version[2]));
        const QString impedance = board.impedance == 0   ? QStringLiteral("150 ohms")
                                  : board.impedance == 1 ? QStringLiteral("120 ohms")
                                                         : QStringLiteral("Unknown");
        writeLive(station, 77, impedance);
        writeLive(station, 76, parts.at(2));
        writeLive(station, 74, QString::asprintf("0x%08x", board.productNumber));
        writeLive(station, 78, colors.value(static_cast<unsigned char>(board.ledColor & 0xFFu)));
    }
}

// --- free-number caches ---
//
// The caches count the numbers that the items of the design hold, and follow
// every write of a class or numbered cell and every removal of rows, so that
// a number given up by an edit is free at once and a number taken by an edit
// is not offered again. A structural change only drops the reservations of
// the drop that made it.

void MainDTModel::clearInternalData()
{
    m_identifiers.clear();
    m_segmentNumbers.clear();
    m_stationAddresses.clear();
    m_priorityLevels.clear();
    // Every key reads free now, whatever the tree holds, until the caches
    // are next brought up to date with it.
    m_countsStale = true;
    m_cachesDirty = false;
}

void MainDTModel::updateInternalData()
{
    for (FreeNumberCache* cache : {&m_identifiers, &m_segmentNumbers, &m_stationAddresses, &m_priorityLevels})
        cache->clearReservations();
    if (m_countsStale) {
        m_countsStale = false;
        m_cachesDirty = true;  // counted again from the tree when next read
    }
}

// The cache and key of the number that an item holds: its identifier, segment
// number, station address or priority level, by its class. An Output Variable
// whose identifier is still empty (it is switching to the Output class and is
// about to take the first free one) holds none; an identifier that reads in
// neither base counts as 0.
MainDTModel::HeldNumber MainDTModel::heldNumber(const TreeItem* item)
{
    switch (item->itemClass()) {
    case OutputVariable: {
        const QString identifier = item->cell(32).toString();
        if (identifier.isEmpty())
            return {};
        return {&m_identifiers, DesignValue::readIdentifier(identifier, nullptr)};
    }
    case Segment:
        return {&m_segmentNumbers, item->cell(12).toUInt() & 0xFFu};
    case Station:
        return {&m_stationAddresses, item->cell(13).toUInt() & 0xFFu};
    case BusArbiter:
        return {&m_priorityLevels, item->cell(17).toUInt() & 0xFFu};
    default:
        return {};
    }
}

bool MainDTModel::countsFollowTheTree() const
{
    return !m_countsStale && !m_cachesDirty;
}

bool MainDTModel::storeCell(TreeItem* item, int column, const QVariant& value)
{
    const bool indexed = DesignIndex::follows(column);
    if (indexed)
        m_index.remove(item, column);
    const bool stored = storeCounted(item, column, value);
    if (indexed)
        m_index.add(item, column);
    return stored;
}

bool MainDTModel::storeCounted(TreeItem* item, int column, const QVariant& value)
{
    const bool numbered = column == 2 || column == 12 || column == 13 || column == 17 || column == 32;
    if (!numbered || !countsFollowTheTree())
        return item->setData(column, value);
    const HeldNumber before = heldNumber(item);
    const bool stored = item->setData(column, value);
    const HeldNumber after = heldNumber(item);
    if (before.cache)
        before.cache->release(before.key);
    if (after.cache)
        after.cache->hold(after.key);
    return stored;
}

void MainDTModel::releaseNumbers(TreeItem* item)
{
    const HeldNumber held = heldNumber(item);
    if (held.cache)
        held.cache->release(held.key);
    for (int row = 0; row < item->childCount(); ++row)
        releaseNumbers(item->child(row));
}

void MainDTModel::refreshCaches()
{
    if (!m_cachesDirty)
        return;
    for (FreeNumberCache* cache : {&m_identifiers, &m_segmentNumbers, &m_stationAddresses, &m_priorityLevels})
        cache->clear();
    walkDesign([this](TreeItem* item, const QModelIndex&) {
        const HeldNumber held = heldNumber(item);
        if (held.cache)
            held.cache->hold(held.key);
        return true;
    });
    m_cachesDirty = false;
}

FreeNumberCache& MainDTModel::identifierCache()
{
    refreshCaches();
    return m_identifiers;
}

FreeNumberCache& MainDTModel::segmentNumberCache()
{
    refreshCaches();
    return m_segmentNumbers;
}

FreeNumberCache& MainDTModel::stationAddressCache()
{
    refreshCaches();
    return m_stationAddresses;
}

FreeNumberCache& MainDTModel::priorityLevelCache()
{
    refreshCaches();
    return m_priorityLevels;
}

QString MainDTModel::createDefaultName(const QString& candidate, const QString& base, int depth,
                                       const TreeItem* parent, const QStringList& taken) const
{
    QString result = candidate;
    if (parent) {
        for (int row = 0; row < parent->childCount(); ++row) {
            if (parent->child(row)->data(0).toString() == candidate) {
                ++depth;
                result = createDefaultName(base + QLatin1Char(' ') + QString::number(depth + 1), base, depth,
                                           parent, taken);
                break;
            }
        }
    }
    if (taken.contains(result)) {
        ++depth;
        result = createDefaultName(base + QLatin1Char(' ') + QString::number(depth + 1), base, depth, parent,
                                   taken);
    }
    return result;
}
