#include "maindteditrules.h"

#include "FipCodeErrors.h"

#include <algorithm>
#include "designfields.h"
#include "designlimits.h"
#include "designvalue.h"

// Variables. An Output Variable owns an identifier unique in the design;
// Input and Reference Variables, messages and instructions refer to it by
// that identifier and take their names from it. These rules keep references
// and names in step when an identifier, a name or a direction changes, switch
// a variable between the Output and Input classes with their defaults, and
// give the periods their values when refreshment or promptness is switched.
// A data length that the network core would refuse for the variable's kind of
// refreshment is refused here already, and so is one that would cut off the
// field of a Mnemonic of the variable.

namespace EditRules {
namespace {

using Verdict = MainDTEditRule::Verdict;

const QString kIn = QStringLiteral("IN");
const QString kOut = QStringLiteral("OUT");

void writeAll(MainDTModel& model, const QList<QModelIndex>& items, int column, const QVariant& value)
{
    for (const QPersistentModelIndex& item : persistent(items))
        write(model, item, column, value);
}

Verdict checkLength(MainDTModel& model, MainDTEdit& edit)
{
    if (!edit.valueToRecord.isValid())
        return Verdict::Record;  // cleared when the variable stops producing
    bool ok = false;
    const uint length = edit.valueToRecord.toUInt(&ok);
    const bool refreshment = valueOf(edit.item, 35).toBool();
    if (!ok || !DesignLimits::lengthAllowed(length, refreshment, valueOf(edit.item, 36).toBool()))
        return refuse(model, edit, MainDTModel::tr("Invalid 'Length' entry. ") + coreWords(BK_ERR_VDT_LENGTH));
    if (mnemonicBitsEnd(model, edit.item) > quint64(length) * 8)
        return refuse(model, edit,
                      MainDTModel::tr("Invalid 'Length' entry. The definition of the <strong>Output Variable</strong> "
                                      "length is not compatible with the definition of its "
                                      "<strong>Mnemonic</strong> bits."));
    return Verdict::Record;
}

// The length a variable becoming an output gets: one byte, or the bytes its
// Mnemonics need. The longest length with refreshment, which the switch
// turns on, is 125 bytes.
constexpr quint64 kLongestRefreshedLength = 125;

quint64 outputLength(const MainDTModel& model, const QModelIndex& variable)
{
    return std::max<quint64>(1, DesignFields::bytesHolding(mnemonicBitsEnd(model, variable)));
}

// A variable whose Mnemonics need more than an output's longest length
// stays an input.
Verdict checkDirection(MainDTModel& model, MainDTEdit& edit)
{
    if (edit.valueToRecord.toString() != kOut || outputLength(model, edit.item) <= kLongestRefreshedLength)
        return Verdict::Record;
    return refuse(model, edit,
                  MainDTModel::tr("Cannot change the direction of this <strong>Variable</strong>. The bits of its "
                                  "<strong>Mnemonic</strong> end past the longest length of an "
                                  "<strong>Output Variable</strong>."));
}

// A change of refreshment that the variable's length does not allow.
Verdict checkRefreshment(MainDTModel& model, MainDTEdit& edit, bool refreshment, bool dynamic)
{
    bool ok = false;
    const uint length = valueOf(edit.item, 34).toUInt(&ok);
    if (!ok || DesignLimits::lengthAllowed(length, refreshment, dynamic))
        return Verdict::Record;
    return refuse(model, edit,
                  MainDTModel::tr("Cannot change the refreshment of this <strong>Variable</strong>. ")
                      + coreWords(BK_ERR_VDT_LENGTH));
}

void renameReferringVariables(MainDTModel& model, const MainDTEdit& edit)
{
    bool ok = false;
    const quint16 identifier = DesignValue::readIdentifier(textOf(edit.item, 32), &ok);
    if (!ok)
        return;
    const QVariant name = recorded(edit);
    writeAll(model, model.getVariableIndexes(identifier, MainDTModel::InputVariable), 0, name);
    writeAll(model, model.getVariableIndexes(identifier, MainDTModel::ReferenceVariable), 0, name);
}

void becomeInput(MainDTModel& model, const MainDTEdit& edit)
{
    model.removeVariableIdxDependancies(edit.item);
    for (int column : {32, 33, 34, 35, 36, 37, 39, 40, 42})
        write(model, edit.item, column, QVariant());
    write(model, edit.item, 1, QStringLiteral("Input Variable"));
    write(model, edit.item, 2, int(MainDTModel::InputVariable));
    write(model, edit.item, 45, false);
    write(model, edit.item, 46, 0);
    write(model, edit.item, 43, false);
    const QList<QString> identifiers = model.getVariableOutIDsUsed();
    if (!identifiers.isEmpty())
        write(model, edit.item, 44, identifiers.first());
}

void becomeOutput(MainDTModel& model, const MainDTEdit& edit)
{
    for (int column : {44, 45, 46})
        write(model, edit.item, column, QVariant());
    write(model, edit.item, 1, QStringLiteral("Output Variable"));
    write(model, edit.item, 2, int(MainDTModel::OutputVariable));
    write(model, edit.item, 33, MainDTModel::tr("MPS"));
    write(model, edit.item, 34, int(outputLength(model, edit.item)));
    write(model, edit.item, 35, true);
    write(model, edit.item, 36, false);
    write(model, edit.item, 37, QStringLiteral("5"));
    write(model, edit.item, 39, false);
    write(model, edit.item, 40, false);
    write(model, edit.item, 42, QStringLiteral("0"));
    write(model, edit.item, 43, false);
    bool found = false;
    const quint16 identifier = model.getFirstFreeVariableOutID(&found);
    if (found)
        write(model, edit.item, 32, DesignValue::identifierText(identifier));
}

Verdict checkIdentifier(MainDTModel& model, MainDTEdit& edit)
{
    const QString current = edit.currentValue.toString();
    const QString wanted = edit.valueToRecord.toString();
    if (MainDTModel::compareIDs(current, wanted))
        return Verdict::RefuseSilently;
    if (DesignLimits::isControllerIdentifier(wanted))
        return refuse(model, edit, MainDTModel::tr("Invalid ID entry. ") + coreWords(BK_ERR_RESERVED_IDENTIFIER));
    if (model.variableOutIDIsUsed(wanted))
        return refuse(model, edit,
                      MainDTModel::tr("Invalid ID entry. This Variable's ID is already used on <strong>Network</strong>."));
    return Verdict::Record;
}

// The variable's name follows its identifier, and so does everything that
// referred to the old identifier.
void followIdentifier(MainDTModel& model, const MainDTEdit& edit)
{
    const QString text = edit.valueToRecord.toString();
    if (textOf(edit.item, 31) == kOut)
        write(model, edit.item, 0, QStringLiteral("ID (") + text + QStringLiteral(")"));
    bool ok = false;
    const quint16 old = DesignValue::readIdentifier(edit.currentValue.toString(), &ok);
    if (!ok)
        return;
    // Input and Reference Variables, the sources and destinations of Output
    // and then Input Messages, and the instructions, in this order. They are
    // all found before the first write; an item that a write removes (a
    // mirror of a renamed destination) is passed over.
    const QList<MainDTModel::IdentifierCell> cells{{44, QString()},
                                                   {48, QString()},
                                                   {51, QStringLiteral("OUT")},
                                                   {53, QStringLiteral("OUT")},
                                                   {51, QStringLiteral("IN")},
                                                   {53, QStringLiteral("IN")},
                                                   {24, QString()}};
    const QList<QList<QModelIndex>> referring = model.itemsWithIdentifier(cells, old);
    QList<QList<QPersistentModelIndex>> kept;
    for (const QList<QModelIndex>& items : referring)
        kept << persistent(items);
    for (int i = 0; i < cells.size(); ++i) {
        for (const QPersistentModelIndex& item : kept.at(i))
            write(model, item, cells.at(i).column, text);
    }
}

// An Input or Reference Variable is named after the Output Variable it refers to.
void nameAfterProducer(MainDTModel& model, const MainDTEdit& edit)
{
    bool ok = false;
    const quint16 identifier = DesignValue::readIdentifier(edit.valueToRecord.toString(), &ok);
    if (!ok)
        return;
    const QList<QModelIndex> producers = model.getVariableIndexes(identifier, MainDTModel::OutputVariable);
    if (!producers.isEmpty())
        write(model, edit.item, 0, textOf(producers.first(), 0));
}

}  // namespace

void installVariableRules(MainDTModel& model)
{
    const quint16 output = classes({MainDTModel::OutputVariable});
    const quint16 input = classes({MainDTModel::InputVariable});

    model.addEditRule(0, after(output, renameReferringVariables));
    model.addEditRule(31, before(classes({MainDTModel::OutputVariable, MainDTModel::InputVariable}), checkDirection));
    model.addEditRule(31, after(classes({MainDTModel::OutputVariable, MainDTModel::InputVariable}),
                                [](MainDTModel& m, const MainDTEdit& edit) {
                                    // A refused switch leaves the variable as it was.
                                    const QString direction = textOf(edit.item, 31);
                                    if (direction == edit.currentValue.toString())
                                        return;
                                    if (direction == kIn)
                                        becomeInput(m, edit);
                                    else if (direction == kOut)
                                        becomeOutput(m, edit);
                                }));
    model.addEditRule(32, before(output, checkIdentifier));
    model.addEditRule(32, after(output, followIdentifier));
    model.addEditRule(34, before(output, checkLength));
    model.addEditRule(35, before(output, [](MainDTModel& m, MainDTEdit& edit) {
        return checkRefreshment(m, edit, edit.valueToRecord.toBool(), valueOf(edit.item, 36).toBool());
    }));
    model.addEditRule(35, after(output, [](MainDTModel& m, const MainDTEdit& edit) {
        if (edit.valueToRecord.toBool()) {
            write(m, edit.item, 37, 5);
        } else {
            write(m, edit.item, 36, false);
            write(m, edit.item, 37, 0);
        }
    }));
    model.addEditRule(36, before(output, [](MainDTModel& m, MainDTEdit& edit) {
        return checkRefreshment(m, edit, valueOf(edit.item, 35).toBool(), edit.valueToRecord.toBool());
    }));
    model.addEditRule(44, after(input, [](MainDTModel& m, const MainDTEdit& edit) {
        if (textOf(edit.item, 31) == kIn)
            nameAfterProducer(m, edit);
    }));
    model.addEditRule(45, after(input, [](MainDTModel& m, const MainDTEdit& edit) {
        write(m, edit.item, 46, edit.valueToRecord.toBool() ? 5 : 0);
    }));
    model.addEditRule(48, after(classes({MainDTModel::ReferenceVariable}), nameAfterProducer));
}

}  // namespace EditRules
