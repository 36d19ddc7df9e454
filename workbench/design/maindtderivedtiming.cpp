/*
 * Recomputes derived cells from the network speed in column 4 of the first root row and from each
 * station's slot parameter in column 15, writing every value through setData in the edit role.
 * Each update gathers its targets as persistent indexes with their new values before it writes
 * any, so no traversal is running while the writes change the model. The station pass rounds
 * slot-timed times to whole multiples and writes the multiple in the column after the time.
 */
#include "arbitertiming.h"
#include "designvalue.h"
#include "maindtmodel.h"

#include "FipCalculator.h"

#include <QPersistentModelIndex>

#include <cmath>

// Times that follow from others (silence and turnaround, slot times, times
// held as slot multiples, bus-arbiter election and start) are recomputed here
// after the edits they depend on. Each value goes through the validated
// setData, so it is an undoable edit of the open macro, runs its column's
// rules and is skipped when the cell already holds it.

namespace {

// An unsigned cell's low 8 bits; 0 when it does not read.
quint8 byteOf(const QVariant& cell)
{
    bool ok = false;
    // Only the low byte is kept: a cell that reads 0x1A5 gives 0xA5.
    return quint8(DesignValue::readNumber(cell, &ok) & 0xFFu);
}

// Two lower-case hex digits after "0x" from the low byte only: 30 gives "0x1e" and 256 gives
// "0x00".
QString hex2(uint value)
{
    return QString::asprintf("0x%2.2x", value & 0xFFu);
}

// The time and multiple columns of an item held as slot multiples of its
// owner station, and the bounds its time is kept to.
struct SlotTimed {
    // The station the multiples are counted for; the station pass ignores items whose owner is
    // another station.
    const TreeItem* owner = nullptr;
    int timeColumn = 0;
    // One slot when the flag in column 35 or 45 is set, else zero; the upper bound is 16383 slots
    // for variables and 32767 for instructions.
    float lower = 0.0f;
    float upper = 0.0f;
};

const TreeItem* up(const TreeItem* item, int levels)
{
    // Stops early and returns null when a parent on the way is null.
    while (item && levels-- > 0)
        item = item->parent();
    return item;
}

// Whether an item has a time held as slot multiples, and which.
bool slotTimed(const TreeItem* item, float slot, SlotTimed* timed)
{
    switch (item->itemClass()) {
    case MainDTModel::OutputVariable:
        *timed = {item->parent(), 37, item->cell(35).toBool() ? slot : 0.0f, slot * 16383.0f};
        return true;
    case MainDTModel::InputVariable:
        *timed = {item->parent(), 46, item->cell(45).toBool() ? slot : 0.0f, slot * 16383.0f};
        return true;
    // An instruction's owner is three levels up, past its scan table and arbiter; only SUSPEND
    // (column 27) and the send and wait types (column 25) carry a slot-multiple time.
    case MainDTModel::Instruction: {
        const QString type = item->cell(23).toString();
        int column = 0;
        if (type == QLatin1String("SUSPEND"))
            column = 27;
        else if (type == QLatin1String("SEND_MSG") || type == QLatin1String("SEND_APER") ||
                 type == QLatin1String("WAIT_TIME") || type == QLatin1String("WAIT_SYNC"))
            column = 25;
        else
            return false;
        *timed = {up(item, 3), column, 0.0f, slot * 32767.0f};
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

void MainDTModel::updateSilenceTurnAroundTimes()
{
    const QModelIndex network = index(0, 0);
    if (!network.isValid())
        return;
    const FipCalculator calculator;
    const QString speed = getItem(network)->cell(4).toString();
    const quint8 silence = calculator.getDefaultSilenceParameter(speed);
    const quint8 turnAround = calculator.getDefaultTurnAroundParameter(speed);
    const QPersistentModelIndex kept(network);
    // Columns 10 and 11 get the speed's default parameters, and columns 8 and 9 get the times
    // those same parameters give.
    setData(kept.sibling(kept.row(), 10), hex2(silence), Qt::EditRole);
    setData(kept.sibling(kept.row(), 11), hex2(turnAround), Qt::EditRole);
    setData(kept.sibling(kept.row(), 8), calculator.getSilenceTimeStr(speed, silence), Qt::EditRole);
    setData(kept.sibling(kept.row(), 9), calculator.getTurnAroundTimeStr(speed, turnAround), Qt::EditRole);
}

void MainDTModel::updateAllTSlotTimes()
{
    const QModelIndex network = index(0, 0);
    if (!network.isValid())
        return;
    const FipCalculator calculator;
    const QString speed = getItem(network)->cell(4).toString();
    QList<QPair<QPersistentModelIndex, QString>> writes;
    // Column 14 gets the slot time that the station's slot parameter in column 15 gives at the
    // network speed.
    for (const QModelIndex& at : inWalkOrder(m_index.ofClass(Station)))
        writes << qMakePair(QPersistentModelIndex(at.sibling(at.row(), 14)),
                            calculator.getTSlotTimeStr(speed, byteOf(getItem(at)->cell(15))));
    for (const auto& write : writes)
        setData(write.first, write.second, Qt::EditRole);
}

void MainDTModel::updateAllTSlotMultipleForNetwork()
{
    if (!index(0, 0).isValid())
        return;
    for (const QPersistentModelIndex& station : persistentList(getStationIndexes()))
        updateAllTSlotMultipleForStation(station);
}

void MainDTModel::updateAllTSlotMultipleForStation(const QModelIndex& station)
{
    if (classOf(station) != Station)
        return;
    TreeItem* stationItem = getItem(station);
    const TreeItem* network = up(stationItem, 2);
    if (!network)
        return;
    const float slot = FipCalculator().getFloatMsTSlotTime(network->cell(4).toString(), byteOf(stationItem->cell(15)));
    // The negated test also stops on NaN; dividing by a zero or NaN slot would make every multiple
    // meaningless.
    if (!(slot > 0.0f))
        return;

    struct Write {
        QPersistentModelIndex time;
        float value;
        quint16 multiple;
    };
    QList<Write> writes;
    // What the station times is its variables and its arbiter's instructions.
    auto visit = [&](TreeItem* item, const QModelIndex& at) {
        SlotTimed timed;
        if (!slotTimed(item, slot, &timed) || timed.owner != stationItem)
            return true;
        float v = item->cell(timed.timeColumn).toFloat();
        // Worked: slot 0.4 ms and time 5.1 give 12.75, rounded to 13, so 5.2 and "0x000d" are
        // written; with the flag set, a time of 0 is raised to one slot, giving multiple 1.
        if (v < timed.lower)
            v = timed.lower;
        else if (v > timed.upper)
            v = timed.upper;
        const quint16 n = quint16(std::round(double(v / slot)));
        writes.append({QPersistentModelIndex(at.sibling(at.row(), timed.timeColumn)), float(n) * slot, n});
        return true;
    };
    walk(stationItem, visit);
    for (const Write& write : writes) {
        // A target that no longer exists by the time of writing is skipped.
        if (!write.time.isValid())
            continue;
        setData(write.time, write.value, Qt::EditRole);
        setData(write.time.sibling(write.time.row(), write.time.column() + 1),
                QString::asprintf("0x%4.4x", uint(write.multiple)), Qt::EditRole);
    }
}

void MainDTModel::updateAllStartElectionTimes()
{
    if (!index(0, 0).isValid())
        return;
    const FipCalculator calculator;
    const ArbiterTiming timing = ArbiterTiming::of(*this, calculator);

    struct Write {
        QPersistentModelIndex arbiter;
        ArbiterTiming::Shown shown;
    };
    QList<Write> writes;
    for (const QModelIndex& at : inWalkOrder(m_index.ofClass(BusArbiter))) {
        const TreeItem* item = getItem(at);
        // The address comes from the owning station's column 13 and the priority from the
        // arbiter's column 17.
        const quint8 address = byteOf(item->parent()->cell(13));
        const quint8 priority = byteOf(item->cell(17));
        writes.append({QPersistentModelIndex(at), timing.shown(calculator, address, priority)});
    }
    for (const Write& write : writes) {
        if (!write.arbiter.isValid())
            continue;
        const QPersistentModelIndex& a = write.arbiter;
        // Columns 18 and 19 take the times and columns 20 and 21 the election and start parameters
        // as integers, the same layout a newly dropped arbiter gets.
        setData(a.sibling(a.row(), 18), write.shown.electionTime, Qt::EditRole);
        setData(a.sibling(a.row(), 19), write.shown.startTime, Qt::EditRole);
        setData(a.sibling(a.row(), 20), int(write.shown.election), Qt::EditRole);
        setData(a.sibling(a.row(), 21), int(write.shown.start), Qt::EditRole);
    }
}
