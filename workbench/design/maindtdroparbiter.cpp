#include "maindtdroprules.h"

#include "FipCalculator.h"
#include "arbitertiming.h"

// The bus arbiter side of a design: the one Bus Arbiter a station may hold,
// with a priority level unique in the design and its election and start
// times, its at most two Scan Tables, and the Instructions of a scan table.

namespace DropRules {

void arbiter(Drop& drop)
{
    const FipCalculator calculator;
    const ArbiterTiming timing = ArbiterTiming::of(drop.model, calculator);
    bool ok = false;
    const quint16 start = calculator.getBaStartParameter(&ok, timing.optimization, timing.maxPriority,
                                                          timing.maxStation);
    const QString startTime = FipCalculator::floatUsToString(float(start) * timing.silence);
    bool found = false;
    const quint8 level = drop.model.getFirstFreePriorityLevel(&found);
    const QString oneArbiter =
        MainDTModel::tr("Cannot create more than one <strong>Arbiter</strong> into a <strong>Station</strong>.");
    if (drop.model.hasArbiter(drop.target)) {
        drop.warn(oneArbiter);
        return;
    }
    if (!found) {
        drop.warn(MainDTModel::tr("Cannot create <strong>Arbiter</strong>. All priority levels are used on "
                                  "<strong>Network</strong>."));
        return;
    }
    const quint8 address = quint8(drop.target.sibling(drop.target.row(), 13).data().toUInt() & 0xFFu);
    const quint16 election =
        calculator.getBaElectionParameter(&ok, timing.optimization, level, address, timing.maxStation);
    const QString name =
        drop.model.createDefaultName(QStringLiteral("Arbiter"), QStringLiteral("Arbiter"), 0, drop.targetItem, {});
    drop.rows << MainDTModel::RowValues{{0, name},
                                        {1, QStringLiteral("Arbiter")},
                                        {2, int(MainDTModel::BusArbiter)},
                                        {16, true},
                                        {17, int(level)},
                                        {18, FipCalculator::floatUsToString(float(election) * timing.silence)},
                                        {19, startTime},
                                        {20, int(election)},
                                        {21, int(start)}};
    drop.model.priorityLevelCache().markUsed(level);
    if (drop.requested > 1)
        drop.warn(oneArbiter);
}

// A new scan table takes the number (1 or 2) that no table of the arbiter
// carries yet: two tables of one number would leave a macrocycle without its
// program.
void scanTable(Drop& drop)
{
    constexpr int kNumberColumn = 22;
    QList<int> taken;
    for (int row = 0; row < drop.targetItem->childCount(); ++row)
        taken << drop.targetItem->child(row)->data(kNumberColumn).toInt();
    for (int i = 0; i < drop.requested; ++i) {
        const int held = drop.targetItem->childCount() + drop.built();
        if (held > 1) {
            drop.warn(MainDTModel::tr(
                "Cannot create more than two <strong>Scan Table</strong> into a <strong>Arbiter</strong>."));
            return;
        }
        const int number = taken.contains(1) ? 2 : 1;
        taken << number;
        drop.rows << MainDTModel::RowValues{{0, QStringLiteral("Scan Table ") + QString::number(number)},
                                            {1, QStringLiteral("Scan Table")},
                                            {2, int(MainDTModel::ScanTable)},
                                            {kNumberColumn, number}};
    }
}

void instruction(Drop& drop)
{
    for (int i = 0; i < drop.requested; ++i)
        drop.rows << MainDTModel::RowValues{{0, QStringLiteral("NEXT_MACRO ()")},
                                            {1, QStringLiteral("Instruction")},
                                            {2, int(MainDTModel::Instruction)},
                                            {23, QStringLiteral("NEXT_MACRO")}};
}

}  // namespace DropRules
