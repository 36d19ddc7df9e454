#include "maindteditrules.h"

// Network, segment, station and bus arbiter: derived times follow the timing
// parameters, default names follow the numbers they were made from, the
// network maxima follow the stations and arbiters, and messages follow a
// renumbered segment. Segment numbers, station addresses and priority levels
// name their item: a number outside its range or held by another item of the
// same class is refused.

namespace EditRules {
namespace {

using Verdict = MainDTEditRule::Verdict;

// "<base> <number>" with the value read as an unsigned number (0 when it is not one).
QString defaultName(const QString& base, const QVariant& value)
{
    return base + QLatin1Char(' ') + QString::number(value.toUInt());
}

// A name that is still the default name of the old number follows the new one.
void followDefaultName(MainDTModel& model, const MainDTEdit& edit, const QString& base)
{
    if (textOf(edit.item, 0) == defaultName(base, edit.currentValue))
        write(model, edit.item, 0, defaultName(base, edit.valueToRecord));
}

struct NumberedClass {
    MainDTModel::ClassT itemClass;
    int column;
    uint largest;
    const char* outOfRange;
    const char* taken;
};

// Segment numbers, station addresses and priority levels, in this order.
const NumberedClass kNumbered[] = {
    {MainDTModel::Segment, 12, 255,
     QT_TRANSLATE_NOOP("MainDTModel", "Invalid 'Number' entry. A <strong>Segment</strong> number must be "
                                      "comprised between 0 and 255."),
     QT_TRANSLATE_NOOP("MainDTModel", "Invalid 'Number' entry. This number is already used by another "
                                      "<strong>Segment</strong> on <strong>Network</strong>.")},
    {MainDTModel::Station, 13, 255,
     QT_TRANSLATE_NOOP("MainDTModel", "Invalid 'Address' entry. A <strong>Station</strong> address must be "
                                      "comprised between 0 and 255."),
     QT_TRANSLATE_NOOP("MainDTModel", "Invalid 'Address' entry. This address is already used by another "
                                      "<strong>Station</strong> on <strong>Network</strong>.")},
    {MainDTModel::BusArbiter, 17, 15,
     QT_TRANSLATE_NOOP("MainDTModel", "Invalid 'Priority Level' entry. An <strong>Arbiter</strong> priority "
                                      "level must be comprised between 0 and 15."),
     QT_TRANSLATE_NOOP("MainDTModel", "Invalid 'Priority Level' entry. This level is already used by another "
                                      "<strong>Arbiter</strong> on <strong>Network</strong>.")}};

// The number must read, lie in its range and be held by no other item of its class.
MainDTEditRule uniqueNumber(const NumberedClass& numbered)
{
    return before(classes({numbered.itemClass}), [&numbered](MainDTModel& model, MainDTEdit& edit) {
        bool ok = false;
        const uint number = edit.valueToRecord.toUInt(&ok);
        if (!ok || number > numbered.largest)
            return refuse(model, edit, MainDTModel::tr(numbered.outOfRange));
        for (const QModelIndex& other : model.getClassTypeIndexes(numbered.itemClass, QModelIndex())) {
            bool read = false;
            if (other != edit.item && valueOf(other, numbered.column).toUInt(&read) == number && read)
                return refuse(model, edit, MainDTModel::tr(numbered.taken));
        }
        return Verdict::Record;
    });
}

// Messages sent from or to the old segment number now name the new one. The
// segment keeps its identifiers, so every message keeps its destination and
// its mirrors: only the segment cells of Output and Input Messages follow,
// without the rules of a user's move of a message to another segment. No row
// comes or goes.
void moveMessages(MainDTModel& model, const MainDTEdit& edit)
{
    bool newRead = false;
    bool oldRead = false;
    const quint8 newNumber = quint8(edit.valueToRecord.toUInt(&newRead) & 0xFFu);
    const quint8 oldNumber = quint8(edit.currentValue.toUInt(&oldRead) & 0xFFu);
    if (!newRead || !oldRead)
        return;
    for (const QModelIndex& message : model.getMessageIndexes(oldNumber, false))
        follow(model, message, 50, int(newNumber));
    for (const QModelIndex& message : model.getMessageIndexes(oldNumber, true))
        follow(model, message, 52, int(newNumber));
}

}  // namespace

void installNetworkRules(MainDTModel& model)
{
    const quint16 network = classes({MainDTModel::Network});
    // A change of speed returns the silence and turnaround to the speed's
    // defaults and recomputes every time; the election and start times are
    // recomputed even when the silence setting happens to stay the same.
    model.addEditRule(4, after(network, [](MainDTModel& m, const MainDTEdit&) {
        m.updateSilenceTurnAroundTimes();
        m.updateAllTSlotTimes();
        m.updateAllTSlotMultipleForNetwork();
        m.updateAllStartElectionTimes();
    }));
    for (int column : {5, 6, 7, 10})
        model.addEditRule(column, after(network, [](MainDTModel& m, const MainDTEdit&) {
            m.updateAllStartElectionTimes();
        }));

    model.addEditRule(12, uniqueNumber(kNumbered[0]));
    model.addEditRule(12, after(classes({MainDTModel::Segment}), [](MainDTModel& m, const MainDTEdit& edit) {
        followDefaultName(m, edit, QStringLiteral("Segment"));
        moveMessages(m, edit);
    }));

    model.addEditRule(13, uniqueNumber(kNumbered[1]));
    model.addEditRule(13, after(classes({MainDTModel::Station}), [](MainDTModel& m, const MainDTEdit& edit) {
        followDefaultName(m, edit, QStringLiteral("Station"));
        write(m, edit.item.parent().parent(), 5, int(m.getMaxStationAddress()));
    }));

    model.addEditRule(15, after(classes({MainDTModel::Station}), [](MainDTModel& m, const MainDTEdit& edit) {
        m.updateAllTSlotMultipleForStation(edit.item);
    }));

    model.addEditRule(17, uniqueNumber(kNumbered[2]));
    model.addEditRule(17, after(classes({MainDTModel::BusArbiter}), [](MainDTModel& m, const MainDTEdit& edit) {
        write(m, edit.item.parent().parent().parent(), 6, int(m.getMaxPriorityLevel()));
        m.updateAllStartElectionTimes();
    }));
}

}  // namespace EditRules
