/*
 * Each rule is registered per column and class through addEditRule: a before rule returns a
 * Verdict that either records the value or refuses it with a worded reason, and an after rule runs
 * once the value is in place and writes further cells through write. A change of type (column 23)
 * is checked by knownType, then switchType clears and seeds the parameter columns and renames
 * last, so the name shows the seeded defaults. A parameter edit renames only when that parameter
 * appears in the current type's name.
 */
#include "maindteditrules.h"

#include "FipCodeErrors.h"
#include "designlimits.h"

// Scan tables and instructions. An instruction is named after its type and
// parameters, and named again whenever one of them changes; a change of type
// clears the old type's parameters and gives the new type its defaults. A
// type the bus arbiter does not know is refused, and a scan table is number 1
// or 2.

namespace EditRules {
namespace {

using Verdict = MainDTEditRule::Verdict;

// The identifier types name themselves after column 24; the time types after column 25, in
// milliseconds.
const QStringList kIdentifierTypes{QStringLiteral("SEND_ID_DAT"), QStringLiteral("SEND_ID_MSG")};
const QStringList kTimeTypes{QStringLiteral("SEND_MSG"), QStringLiteral("SEND_APER"), QStringLiteral("WAIT_TIME"),
                             QStringLiteral("WAIT_SYNC")};
// SUSPEND names itself after two cells, its count in column 30 and its time in column 27.
const QString kSuspend = QStringLiteral("SUSPEND");

QString typeOf(const QModelIndex& instruction)
{
    return textOf(instruction, 23);
}

// The name of an instruction from its type and the parameters it holds now.
QString instructionName(const QModelIndex& instruction)
{
    // For example, SEND_MSG with column 25 reading 5 gives "SEND_MSG (5 ms)", and SEND_ID_DAT with
    // column 24 reading 0x0A gives "SEND_ID_DAT (0x0A)".
    const QString type = typeOf(instruction);
    if (kIdentifierTypes.contains(type))
        return type + QStringLiteral(" (") + textOf(instruction, 24) + QStringLiteral(")");
    if (kTimeTypes.contains(type))
        return type + QStringLiteral(" (") + textOf(instruction, 25) + QStringLiteral(" ms)");
    // With column 30 reading 0 and column 27 reading 10 this gives "SUSPEND (n° 0, 10 ms)".
    if (type == kSuspend)
        return type + QStringLiteral(" (n\u00b0 ") + textOf(instruction, 30) + QStringLiteral(", ")
               + textOf(instruction, 27) + QStringLiteral(" ms)");
    // A type in none of the three lists still gets its empty brackets.
    return type + QStringLiteral(" ()");
}

void rename(MainDTModel& model, const QModelIndex& instruction)
{
    write(model, instruction, 0, instructionName(instruction));
}

void clear(MainDTModel& model, const QModelIndex& instruction, std::initializer_list<int> columns)
{
    for (int column : columns)
        write(model, instruction, column, QVariant());
}

void switchType(MainDTModel& model, const MainDTEdit& edit)
{
    // This runs as an after rule, so column 23 already reads the new type here.
    const QString type = typeOf(edit.item);
    if (kIdentifierTypes.contains(type)) {
        clear(model, edit.item, {25, 26, 27, 28, 29, 30});
        // An identifier already set is kept; otherwise the first identifier that output variables
        // use is taken, or the cell is left empty when none is used.
        if (textOf(edit.item, 24).isEmpty()) {
            const QList<QString> identifiers = model.getVariableOutIDsUsed();
            write(model, edit.item, 24, identifiers.isEmpty() ? QString() : identifiers.first());
        }
    } else if (kTimeTypes.contains(type)) {
        clear(model, edit.item, {24, 27, 28, 29, 30});
        write(model, edit.item, 25, 5);
    } else if (type == kSuspend) {
        clear(model, edit.item, {24, 25, 26});
        write(model, edit.item, 27, 10);
        write(model, edit.item, 30, 0);
    } else {
        // A type outside the three lists has no parameters, so all seven parameter columns are
        // emptied.
        clear(model, edit.item, {24, 25, 26, 27, 28, 29, 30});
    }
    // Renaming comes after the seeding so that the name shows the defaults just written.
    rename(model, edit.item);
}

// The bus arbiter's program holds only the nine instruction types.
Verdict knownType(MainDTModel& model, MainDTEdit& edit)
{
    if (DesignLimits::instructionKnown(edit.valueToRecord.toString()))
        return Verdict::Record;
    return refuse(model, edit,
                  MainDTModel::tr("Invalid 'Type' entry. ") + coreWords(BK_ERR_BA_INSTRUCTION));
}

Verdict scanTableNumber(MainDTModel& model, MainDTEdit& edit)
{
    bool ok = false;
    const uint number = edit.valueToRecord.toUInt(&ok);
    // Text that does not read as a number, or any number but 1 or 2, is refused before anything is
    // recorded.
    if (!ok || (number != 1 && number != 2))
        return refuse(model, edit,
                      MainDTModel::tr("Invalid 'Number' entry. A <strong>Scan Table</strong> number is 1 or 2."));
    // Two tables of one number would leave a macrocycle without its program.
    const QModelIndex table = edit.item;
    const QModelIndex arbiter = table.parent();
    // Tables are compared through their column 22 text; the edited table is skipped by index, so
    // writing its own number again is not refused.
    for (int row = 0; row < model.rowCount(arbiter); ++row) {
        const QModelIndex other = model.index(row, 0, arbiter);
        if (other != table && textOf(other, 22).toUInt() == number)
            return refuse(model, edit,
                          MainDTModel::tr("Invalid 'Number' entry. Another <strong>Scan Table</strong> of this "
                                          "<strong>Arbiter</strong> has the number %1.")
                              .arg(number));
    }
    return Verdict::Record;
}

}  // namespace

void installInstructionRules(MainDTModel& model)
{
    const quint16 scanTable = classes({MainDTModel::ScanTable});
    model.addEditRule(22, before(scanTable, scanTableNumber));
    // Only a name that is still the default for the old number is updated: "Scan Table 1" becomes
    // "Scan Table 2" when the number goes from 1 to 2, while a name the user chose is kept.
    model.addEditRule(22, after(scanTable, [](MainDTModel& m, const MainDTEdit& edit) {
        const QString base = QStringLiteral("Scan Table ");
        if (textOf(edit.item, 0) == base + QString::number(edit.currentValue.toUInt()))
            write(m, edit.item, 0, base + QString::number(edit.valueToRecord.toUInt()));
    }));

    const quint16 instruction = classes({MainDTModel::Instruction});
    // An unknown type is refused before switchType runs, so switchType only ever sees known types.
    model.addEditRule(23, before(instruction, knownType));
    model.addEditRule(23, after(instruction, switchType));
    model.addEditRule(24, after(instruction, [](MainDTModel& m, const MainDTEdit& edit) {
        if (kIdentifierTypes.contains(typeOf(edit.item)))
            rename(m, edit.item);
    }));
    model.addEditRule(25, after(instruction, [](MainDTModel& m, const MainDTEdit& edit) {
        if (kTimeTypes.contains(typeOf(edit.item)))
            rename(m, edit.item);
    }));
    model.addEditRule(27, after(instruction, [](MainDTModel& m, const MainDTEdit& edit) {
        if (typeOf(edit.item) == kSuspend)
            rename(m, edit.item);
    }));
    model.addEditRule(30, after(instruction, [](MainDTModel& m, const MainDTEdit& edit) {
        if (typeOf(edit.item) != kSuspend)
            return;
        rename(m, edit.item);
        // Column 29 holds the recorded count as four hex digits, kept to 16 bits: a count of 10
        // gives "0x000a".
        write(m, edit.item, 29, QString::asprintf("0x%4.4x", recorded(edit).toUInt() & 0xFFFFu));
    }));
}

}  // namespace EditRules
