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
    const bool stored = item->setData(index.column(), value);
    if (stored)
        noteCellWritten(index.column());
    if (index.column() == 107 && DesignValue::readClass(item->data(2)) == Station)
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

void MainDTModel::clearInternalData()
{
    m_identifiers.clear();
    m_segmentNumbers.clear();
    m_stationAddresses.clear();
    m_priorityLevels.clear();
    m_cachesDirty = false;
}

// Rebuilding walks the whole design, so it is put off until a cache is read:
// a removal cascade of many items then costs one walk, not one per item.
void MainDTModel::updateInternalData()
{
    m_cachesDirty = true;
}

// A write of a class or numbered column makes the caches stale as much as a
// structural change does: a number given up by an edit must become free, and
// a number taken by an edit must not be offered again.
void MainDTModel::noteCellWritten(int column)
{
    if (column == 2 || column == 12 || column == 13 || column == 17 || column == 32)
        m_cachesDirty = true;
}

void MainDTModel::refreshCaches()
{
    if (!m_cachesDirty)
        return;
    clearInternalData();
    walkDesign([this](TreeItem* item, const QModelIndex&) {
        switch (DesignValue::readClass(item->data(2))) {
        case OutputVariable: {
            // A variable whose identifier is still empty (it is switching to
            // the Output class and is about to take the first free one) holds
            // none yet; text that reads in neither base counts as 0.
            const QString identifier = item->data(32).toString();
            if (!identifier.isEmpty())
                m_identifiers.markUsed(DesignValue::readIdentifier(identifier, nullptr));
            break;
        }
        case Segment:
            m_segmentNumbers.markUsed(item->data(12).toUInt() & 0xFFu);
            break;
        case Station:
            m_stationAddresses.markUsed(item->data(13).toUInt() & 0xFFu);
            break;
        case BusArbiter:
            m_priorityLevels.markUsed(item->data(17).toUInt() & 0xFFu);
            break;
        default:
            break;
        }
        return true;
    });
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
