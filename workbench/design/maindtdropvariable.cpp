#include "maindtdroprules.h"

#include "designvalue.h"
#include "slotmultiple.h"

// The variables of a design: Output Variables on a station, each with an
// identifier unique in the design; Aperiodic Lists on an Output Variable; and
// Reference Variables in an Aperiodic List, pointing at an Output Variable by
// its identifier.

namespace DropRules {
namespace {

// The production period a new Output Variable starts with, 5 ms, as the
// multiple of its station's slot time that the station file carries. The
// period shown is the time that multiple stands for: 5 ms, unless the slot
// time does not divide it.
struct Period {
    QVariant time;
    QString multiple;
};

Period defaultPeriod(const QModelIndex& station)
{
    const QModelIndex network = station.parent().parent();
    const float slot = SlotMultiple::slotTime(network.sibling(network.row(), 4).data().toString(),
                                              station.sibling(station.row(), 15).data());
    if (!(slot > 0.0f))
        return {QStringLiteral("5"), QString()};
    const quint16 multiple = SlotMultiple::count(5.0f, slot);
    const float time = float(multiple) * slot;
    return {time == 5.0f ? QVariant(QStringLiteral("5")) : QVariant(time), SlotMultiple::text(multiple)};
}

}  // namespace

void outputVariable(Drop& drop)
{
    const Period period = defaultPeriod(drop.target);
    for (int i = 0; i < drop.requested; ++i) {
        bool found = false;
        const quint16 identifier = drop.model.getFirstFreeVariableOutID(&found);
        if (!found) {
            drop.warn(moreThan(65536, MainDTModel::tr(" <strong>Variable</strong> into a <strong>Network</strong>.")));
            return;
        }
        const QString text = DesignValue::identifierText(identifier);
        drop.rows << MainDTModel::RowValues{{0, QStringLiteral("ID (") + text + QStringLiteral(")")},
                                            {1, QStringLiteral("Output Variable")},
                                            {2, int(MainDTModel::OutputVariable)},
                                            {31, MainDTModel::tr("OUT")},
                                            {32, text},
                                            {33, MainDTModel::tr("MPS")},
                                            {34, 1},
                                            {35, true},
                                            {36, false},
                                            {37, period.time},
                                            {38, period.multiple},
                                            {39, false},
                                            {40, false},
                                            {41, MainDTModel::tr("Aperiodic")},
                                            {42, QStringLiteral("0")},
                                            {43, false}};
        drop.model.identifierCache().markUsed(identifier);
    }
}

void aperiodicList(Drop& drop)
{
    QStringList names;
    const QString base = QStringLiteral("Aperiodic List");
    for (int i = 0; i < drop.requested; ++i) {
        names << drop.model.createDefaultName(base, base, 0, drop.targetItem, names);
        drop.rows << MainDTModel::RowValues{{0, names.last()},
                                            {1, base},
                                            {2, int(MainDTModel::AperiodicList)},
                                            {49, MainDTModel::tr("Normal")}};
    }
}

// Every Reference Variable of one drop refers to the same Output Variable:
// the first of the design in the order of the class query.
void referenceVariable(Drop& drop)
{
    const int existing = drop.targetItem->childCount();
    const QList<QModelIndex> outputs = drop.model.getClassTypeIndexes(MainDTModel::OutputVariable, QModelIndex());
    QString identifier;
    QString name;
    if (!outputs.isEmpty()) {
        identifier = outputs.first().sibling(outputs.first().row(), 32).data().toString();
        name = QStringLiteral("ID (") + identifier + QStringLiteral(")");
    }
    for (int i = 0; i < drop.requested; ++i) {
        if (existing + drop.built() > 63) {
            drop.warn(MainDTModel::tr("Cannot create more than 64 <strong>Reference Variable</strong> into an "
                                      "<strong>Aperiodic List</strong>."));
            return;
        }
        if (outputs.isEmpty()) {
            drop.warn(MainDTModel::tr("Cannot create <strong>Reference Variable</strong> without at least one "
                                      "<strong>Output Variable</strong> into <strong>Network</strong>."));
            return;
        }
        drop.rows << MainDTModel::RowValues{{0, name},
                                            {1, QStringLiteral("Reference Variable")},
                                            {2, int(MainDTModel::ReferenceVariable)},
                                            {48, identifier}};
    }
}

}  // namespace DropRules
