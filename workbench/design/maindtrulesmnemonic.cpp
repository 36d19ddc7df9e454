#include "maindteditrules.h"

#include "designlimits.h"

#include <limits>

// Mnemonic bit ranges. A Mnemonic names a field of a variable's or message's
// data: a type placed at a start bit, its stop bit derived. On an Output
// Variable the field must end inside the variable's length. The arithmetic
// runs in 64 bits, so that no large start bit or size wraps round into range.

namespace EditRules {
namespace {

using Verdict = MainDTEditRule::Verdict;

// A cell read as an unsigned number; 0 when it is not one (a negative number
// included, as its text would not read either).
quint64 numberOf(const QVariant& value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok && number > 0 ? quint64(number) : 0;
}

struct Field {
    QString type;
    quint64 start;
    quint64 byteSize;
};

// The type, start bit and byte size, the edited one taken from the edit.
Field fieldOf(const MainDTEdit& edit, const QVariant& editedValue)
{
    const auto pick = [&](int column) {
        return edit.column == column ? editedValue : valueOf(edit.item, column);
    };
    return {pick(59).toString(), numberOf(pick(63)), numberOf(pick(65))};
}

quint64 sizeInBits(const MainDTModel& model, const Field& field)
{
    if (field.type == QLatin1String("Ascii") || field.type == QLatin1String("Hexa"))
        return field.byteSize * 8;
    return model.dataTypeSizes().value(field.type, 1);
}

quint64 endOf(const MainDTModel& model, const Field& field)
{
    return field.start + sizeInBits(model, field);
}

const char* warningFor(int column)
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

Verdict checkRange(MainDTModel& model, MainDTEdit& edit)
{
    const QModelIndex owner = edit.item.parent().parent();
    if (model.classOf(owner) != MainDTModel::OutputVariable || !owner.isValid())
        return Verdict::Record;
    const Field field = fieldOf(edit, edit.valueToRecord);
    if (DesignLimits::bitRangeFits(field.type, field.start, field.byteSize, numberOf(valueOf(owner, 34)),
                                   model.dataTypeSizes()))
        return Verdict::Record;
    return refuse(model, edit, MainDTModel::tr(warningFor(edit.column)));
}

// The stop bit is the last bit of the field. An empty field at bit 0 keeps
// the 16-bit form 65535 that the frame analysis reads as an empty range.
void writeStopBit(MainDTModel& model, const MainDTEdit& edit)
{
    const quint64 end = endOf(model, fieldOf(edit, edit.valueToRecord));
    const quint64 stop = end == 0 ? 0xFFFFu : end - 1;
    write(model, edit.item, 64,
          stop <= quint64(std::numeric_limits<int>::max()) ? QVariant(int(stop)) : QVariant(qulonglong(stop)));
}

}  // namespace

void installMnemonicRules(MainDTModel& model)
{
    const quint16 mnemonic = classes({MainDTModel::Mnemonic});
    for (int column : {59, 63, 65}) {
        model.addEditRule(column, before(mnemonic, checkRange));
        model.addEditRule(column, after(mnemonic, writeStopBit));
    }
}

}  // namespace EditRules
