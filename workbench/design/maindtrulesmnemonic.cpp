#include "maindteditrules.h"

#include "designfields.h"
#include "designlimits.h"

#include <algorithm>
#include <limits>

// Mnemonic bit ranges. A Mnemonic names a field of a variable's or message's
// data: a type placed at a start bit, its stop bit derived. Wherever it hangs
// the field lies within the bits a station file names (0 to 65535); on an
// Output Variable it must end inside the variable's length. The field rules
// are those the check of a loaded project file applies (designfields.h).

namespace EditRules {
namespace {

using Verdict = MainDTEditRule::Verdict;

// The type, start bit and byte size, the edited one taken from the edit.
DesignFields::Field fieldOf(const MainDTEdit& edit, const QVariant& editedValue)
{
    const auto pick = [&](int column) {
        return edit.column == column ? editedValue : valueOf(edit.item, column);
    };
    return DesignFields::fieldOf(pick(59), pick(63), pick(65));
}

const char* lengthWarningFor(int column)
{
    switch (column) {
    case 63:
        return QT_TRANSLATE_NOOP("MainDTModel", "Invalid 'Start Bit' entry. The definition of the "
                                                "<strong>Mnemonic</strong> bits is not compatible with the "
                                                "definition of the <strong>Output Variable</strong> length.");
    case 59:
        return QT_TRANSLATE_NOOP("MainDTModel", "Cannot select this 'Type'. The 'Start Bit' of this "
                                                "<strong>Mnemonic</strong> doesn't allow to define such a large "
                                                "data.");
    default:
        return QT_TRANSLATE_NOOP("MainDTModel", "Invalid 'Size' entry. Impossible to define such a large data for "
                                                "this <strong>Mnemonic</strong>.");
    }
}

// A field past bit 65535: only the start bit has words of its own, the type
// and the size are refused as too large for the start bit as they are on a
// variable.
QString positionWarningFor(int column)
{
    if (column == 63)
        return MainDTModel::tr("Invalid 'Start Bit' entry. The bits of a <strong>Mnemonic</strong> cannot go "
                               "past bit 65535.");
    return MainDTModel::tr(lengthWarningFor(column));
}

Verdict checkRange(MainDTModel& model, MainDTEdit& edit)
{
    const DesignFields::Field field = fieldOf(edit, edit.valueToRecord);
    const QModelIndex owner = edit.item.parent().parent();
    if (owner.isValid() && model.classOf(owner) == MainDTModel::OutputVariable) {
        if (DesignFields::fitsLength(field, DesignFields::numberOf(valueOf(owner, 34)), model.dataTypeSizes()))
            return Verdict::Record;
        return refuse(model, edit, MainDTModel::tr(lengthWarningFor(edit.column)));
    }
    if (DesignFields::withinPositions(field, model.dataTypeSizes()))
        return Verdict::Record;
    return refuse(model, edit, positionWarningFor(edit.column));
}

// The stop bit is the last bit of the field. An empty field at bit 0 keeps
// the 16-bit form 65535 that the frame analysis reads as an empty range.
void writeStopBit(MainDTModel& model, const MainDTEdit& edit)
{
    const quint64 stop = DesignFields::stopBit(fieldOf(edit, edit.valueToRecord), model.dataTypeSizes());
    write(model, edit.item, 64,
          stop <= quint64(std::numeric_limits<int>::max()) ? QVariant(int(stop)) : QVariant(qulonglong(stop)));
}

// The stop bit follows the field: the field's last bit typed (the form the
// rule above writes) is kept, another is refused, as a project file gives
// back only that one. The range rule of the column speaks first.
Verdict keepStopBit(MainDTModel& model, MainDTEdit& edit)
{
    const quint64 stop = DesignFields::stopBit(fieldOf(edit, QVariant()), model.dataTypeSizes());
    bool read = false;
    const qulonglong typed = edit.valueToRecord.toString().toULongLong(&read, 10);
    if ((read && typed == stop) || !DesignLimits::refusal(MainDTModel::Mnemonic, 64, edit.valueToRecord,
                                                          DesignLimits::Length())
                                        .isEmpty())
        return Verdict::Record;
    return refuse(model, edit,
                  MainDTModel::tr("Invalid 'Stop Bit' entry. The stop bit is the last bit of the field: %1. Change "
                                  "the 'Start Bit', the 'Type' or the 'Size' instead.")
                      .arg(stop));
}

}  // namespace

quint64 mnemonicBitsEnd(const MainDTModel& model, const QModelIndex& variable)
{
    quint64 end = 0;
    for (int row = 0; row < model.rowCount(variable); ++row) {
        const QModelIndex rendering = model.index(row, 0, variable);
        if (model.classOf(rendering) != MainDTModel::DataRendering)
            continue;
        for (int child = 0; child < model.rowCount(rendering); ++child) {
            const QModelIndex mnemonic = model.index(child, 0, rendering);
            const DesignFields::Field field =
                DesignFields::fieldOf(valueOf(mnemonic, 59), valueOf(mnemonic, 63), valueOf(mnemonic, 65));
            end = std::max(end, DesignFields::endOf(field, model.dataTypeSizes()));
        }
    }
    return end;
}

void installMnemonicRules(MainDTModel& model)
{
    const quint16 mnemonic = classes({MainDTModel::Mnemonic});
    for (int column : {59, 63, 65}) {
        model.addEditRule(column, before(mnemonic, checkRange));
        model.addEditRule(column, after(mnemonic, writeStopBit));
    }
    model.addEditRule(64, before(mnemonic, keepStopBit));
}

}  // namespace EditRules
