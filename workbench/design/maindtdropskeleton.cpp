/*
 * Builds the rows for the Network, Segments and Stations, and holds the two shared helpers:
 * warnings go to the model's status bar at level 1, and moreThan words the count limits. The
 * Network takes fixed defaults at 1 Mbits/s. Segments and Stations take the first free number or
 * address the model reports.
 */
#include "maindtdroprules.h"

#include "FipCalculator.h"

// The skeleton of a design: the one Network under the root, its Segments,
// and the Stations of each segment. Segment numbers and station addresses
// are unique in the design; a number handed out is marked taken at once, so
// that the next item of the same drop gets the next free one.

namespace DropRules {

void Drop::warn(const QString& text) const
{
    emit model.statusBarMessage(1, text);
}

QString moreThan(int limit, const QString& what)
{
    // The limit text follows directly, so what starts with a space: 256 and "
    // <strong>Segment</strong> ..." give "Cannot create more than 256 <strong>Segment</strong>
    // ...".
    return MainDTModel::tr("Cannot create more than ") + QString::number(limit) + what;
}

void network(Drop& drop)
{
    const FipCalculator calculator;
    const QString speed = QStringLiteral("1 Mbits/s");
    // Parameters 30 and 45 are the ones written as "0x1e" and "0x2d" in columns 10 and 11, so the
    // default times match them.
    const QString silence = calculator.getSilenceTimeStr(speed, 30);
    const QString turnAround = calculator.getTurnAroundTimeStr(speed, 45);
    // A root that already has a child, or a drop aimed in front of a row, would make a second
    // network.
    if (drop.targetItem->childCount() > 0 || drop.rowNamed) {
        drop.warn(MainDTModel::tr("Cannot create more than one <strong>Network</strong> at the time."));
        return;
    }
    const QString name = drop.model.createDefaultName(QStringLiteral("Network"), QStringLiteral("Network"), 0,
                                                      drop.targetItem, {});
    drop.rows << MainDTModel::RowValues{{0, name},
                                        {1, QStringLiteral("Network")},
                                        {2, int(MainDTModel::Network)},
                                        {3, MainDTModel::tr("FIP")},
                                        {4, MainDTModel::tr("1 Mbits/s")},
                                        {10, QString::asprintf("0x%2.2x", 30)},
                                        {11, QString::asprintf("0x%2.2x", 45)},
                                        {5, 0},
                                        {6, 0},
                                        {7, MainDTModel::tr("Optimization 0")},
                                        {8, silence},
                                        {9, turnAround}};
}

void segment(Drop& drop)
{
    for (int i = 0; i < drop.requested; ++i) {
        bool found = false;
        const quint8 number = drop.model.getFirstFreeSegmentNumber(&found);
        // found is false once all numbers are taken; the second test caps one drop at 256 rows.
        if (!found || drop.built() >= 256) {
            drop.warn(moreThan(256, MainDTModel::tr(" <strong>Segment</strong> into a <strong>Network</strong>.")));
            return;
        }
        drop.rows << MainDTModel::RowValues{{0, QStringLiteral("Segment ") + QString::number(number)},
                                            {1, QStringLiteral("Segment")},
                                            {2, int(MainDTModel::Segment)},
                                            {12, int(number)}};
        // Without this mark the next pass would get the same number again.
        drop.model.segmentNumberCache().markUsed(number);
    }
}

void station(Drop& drop)
{
    const QString speed = drop.model.getNetworkSpeed();
    // Counts the Stations already under the target segment, so the cap of 32 covers existing ones
    // plus those built in this drop.
    const int existing = drop.model.getClassTypeIndexes(MainDTModel::Station, drop.target).size();
    // Slot parameter 0 matches the 0 written to column 15.
    const QString slotTime = FipCalculator().getTSlotTimeStr(speed, 0);
    for (int i = 0; i < drop.requested; ++i) {
        bool found = false;
        const quint8 address = drop.model.getFirstFreeStationAddress(&found);
        // The address pool is checked before the per-segment cap, so a full design reports the 256
        // limit even on a full segment.
        if (!found) {
            drop.warn(moreThan(256, MainDTModel::tr(" <strong>Station</strong> into a <strong>Network</strong>.")));
            return;
        }
        if (existing + drop.built() >= 32) {
            drop.warn(moreThan(32, MainDTModel::tr(" <strong>Station</strong> into a <strong>Segment</strong>.")));
            return;
        }
        drop.rows << MainDTModel::RowValues{{1, QStringLiteral("Station")},
                                            {2, int(MainDTModel::Station)},
                                            {13, int(address)},
                                            {0, QStringLiteral("Station ") + QString::number(address)},
                                            {15, 0},
                                            {14, slotTime},
                                            {107, QStringLiteral("<Bind a device>")}};
        drop.model.stationAddressCache().markUsed(address);
    }
}

}  // namespace DropRules
