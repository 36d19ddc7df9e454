#include "maindteditrules.h"

#include "designlimits.h"
#include "designvalue.h"
#include "slotmultiple.h"

#include <QDebug>

#include <cmath>

// Times of instructions and variables are held as whole multiples of their
// station's slot time: before an edit is recorded the value becomes the
// nearest multiple, the multiple is written beside it, and a value beyond the
// largest multiple is refused. The multiple follows the time: one typed on
// its own is taken only when it is the time's, as a project file gives back
// only that one.

namespace EditRules {
namespace {

using Verdict = MainDTEditRule::Verdict;

struct TSlotColumn {
    int column;
    int companion;
    float largestMultiple;
    bool instruction;
    int enabledColumn;       // periods only: the flag that makes a zero period wrong
    const char* label;       // instructions only, as the warnings name the value
    const char* lowerLabel;
};

const TSlotColumn kInstructionTime{25, 26, 32767.0f, true, -1, QT_TRANSLATE_NOOP("MainDTModel", "Time"),
                                   QT_TRANSLATE_NOOP("MainDTModel", "time")};
const TSlotColumn kSuspendDelay{27, 28, 32767.0f, true, -1, QT_TRANSLATE_NOOP("MainDTModel", "Delay"),
                                QT_TRANSLATE_NOOP("MainDTModel", "delay")};
const TSlotColumn kProductionPeriod{37, 38, 16383.0f, false, 35, nullptr, nullptr};
const TSlotColumn kConsumptionPeriod{46, 47, 16383.0f, false, 45, nullptr, nullptr};

bool timeTypesApply(const TSlotColumn& slot, const QString& type)
{
    if (slot.column == kSuspendDelay.column)
        return type == QLatin1String("SUSPEND");
    return type == QLatin1String("SEND_MSG") || type == QLatin1String("SEND_APER")
           || type == QLatin1String("WAIT_TIME") || type == QLatin1String("WAIT_SYNC");
}

// Text that is not a finite number (empty, words, "nan", "inf") is no time: 0.
float wantedTime(const QVariant& value)
{
    bool ok = false;
    const float wanted = value.toFloat(&ok);
    return ok && std::isfinite(wanted) ? wanted : 0.0f;
}

QString number(float value)
{
    return QString::number(double(value), 'g', 6);
}

// Set while a time's rule writes its multiple, before the time is recorded.
bool g_writingMultiple = false;

Verdict makeMultiple(const TSlotColumn& slot, MainDTModel& model, MainDTEdit& edit)
{
    if (slot.instruction && !timeTypesApply(slot, textOf(edit.item, 23)))
        return Verdict::Record;
    const QModelIndex station = slot.instruction ? edit.item.parent().parent().parent() : edit.item.parent();
    const QModelIndex network = station.parent().parent();
    const QString slotText = textOf(station, 14);
    const float t = SlotMultiple::slotTime(textOf(network, 4), valueOf(station, 15));
    const float largest = t * slot.largestMultiple;
    const float wanted = wantedTime(edit.valueToRecord);
    const quint16 n = SlotMultiple::count(wanted, t);
    const float real = float(n) * t;

    if (slot.instruction) {
        if (wanted > largest) {
            const QString label = MainDTModel::tr(slot.label);
            return refuse(model, edit,
                          MainDTModel::tr("Invalid ") + label + MainDTModel::tr(" entry. Station TSlot is ") + slotText
                              + MainDTModel::tr(". Therefore '") + label
                              + MainDTModel::tr("' parameter must be comprised between 0 and ") + number(largest)
                              + QStringLiteral(" ms."));
        }
    } else {
        const bool enabled = valueOf(edit.item, slot.enabledColumn).toBool();
        if (wanted > largest || (real < t && enabled))
            return refuse(model, edit,
                          MainDTModel::tr("Invalid Period entry. Station TSlot is ") + slotText
                              + MainDTModel::tr(". Therefore 'Period' parameter must be comprised between ")
                              + slotText + MainDTModel::tr(" and ") + number(largest) + QStringLiteral(" ms."));
    }

    if (wanted != real) {
        qDebug("%s", qPrintable(QLatin1String(slot.instruction ? "1- wantedTime: " : "2- wantedTime: ")
                                + QString::number(double(wanted)) + QLatin1String(" - realTime: ")
                                + QString::number(double(real))));
        const QString nearest = slot.instruction
                                    ? MainDTModel::tr(". The nearest ") + MainDTModel::tr(slot.lowerLabel)
                                          + MainDTModel::tr(" found as TSlot multiple is ")
                                    : MainDTModel::tr(". The nearest period found as TSlot multiple is ");
        emit model.statusBarMessage(1, MainDTModel::tr("Station TSlot is ") + slotText + nearest + number(real)
                                           + QStringLiteral(" ms."));
    }
    edit.valueToRecord = real;
    g_writingMultiple = true;
    write(model, edit.item, slot.companion, SlotMultiple::text(n));
    g_writingMultiple = false;
    return Verdict::Record;
}

// A multiple typed in place of the time: the one the time shown makes, in
// any form the station files read, is kept in the design's form; another is
// refused, naming the time to type instead.
Verdict keepMultiple(const TSlotColumn& slot, MainDTModel& model, MainDTEdit& edit)
{
    if (g_writingMultiple || (slot.instruction && !timeTypesApply(slot, textOf(edit.item, 23))))
        return Verdict::Record;
    // A value out of the multiple's range gets the range's own refusal.
    if (!DesignLimits::refusal(model.classOf(edit.item), slot.companion, edit.valueToRecord, DesignLimits::Length())
             .isEmpty())
        return Verdict::Record;
    const QModelIndex station = slot.instruction ? edit.item.parent().parent().parent() : edit.item.parent();
    const float t = SlotMultiple::slotTime(textOf(station.parent().parent(), 4), valueOf(station, 15));
    if (!(t > 0.0f))
        return Verdict::Record;
    const quint16 n = SlotMultiple::count(wantedTime(valueOf(edit.item, slot.column)), t);
    bool read = false;
    if (DesignValue::readNumberText(edit.valueToRecord.toString(), &read) == n && read) {
        edit.valueToRecord = SlotMultiple::text(n);
        return Verdict::Record;
    }
    return refuse(model, edit,
                  MainDTModel::tr("Invalid entry. The multiple of the slot time follows the time: it is %1 for %2 ms. "
                                  "Type the time instead.")
                      .arg(SlotMultiple::text(n), textOf(edit.item, slot.column)));
}

void addSlotRule(MainDTModel& model, const TSlotColumn& slot, MainDTModel::ClassT itemClass)
{
    model.addEditRule(slot.column, before(classes({itemClass}), [&slot](MainDTModel& m, MainDTEdit& edit) {
        return makeMultiple(slot, m, edit);
    }));
    model.addEditRule(slot.companion, before(classes({itemClass}), [&slot](MainDTModel& m, MainDTEdit& edit) {
        return keepMultiple(slot, m, edit);
    }));
}

}  // namespace

void installTSlotRules(MainDTModel& model)
{
    addSlotRule(model, kInstructionTime, MainDTModel::Instruction);
    addSlotRule(model, kSuspendDelay, MainDTModel::Instruction);
    addSlotRule(model, kProductionPeriod, MainDTModel::OutputVariable);
    addSlotRule(model, kConsumptionPeriod, MainDTModel::InputVariable);
}

}  // namespace EditRules
