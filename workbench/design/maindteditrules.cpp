/*
 * Registers the rules of the design columns and holds the helpers those rules share. The
 * constructor calls installEditRules once, and runEditRulesBefore walks a column's rules in the
 * order they were added, so the text check added first sees each value before any other rule and
 * the limit rules added last run after all the others. Rules are built from a class bit set and
 * one callable. They reach cells by row and column and make their dependent edits either through
 * setData, with write, or straight onto the open undo step, with follow.
 */
#include "maindteditrules.h"

#include "QdxErrors.h"
#include "maindteditcommand.h"
#include "xmltext.h"

#include <QUndoStack>

// The rules of the design columns, per group of item classes, register here.
// A column without rules records the edited value as it is.
void MainDTModel::installEditRules()
{
    EditRules::installTextRules(*this);
    EditRules::installNetworkRules(*this);
    EditRules::installTSlotRules(*this);
    EditRules::installInstructionRules(*this);
    EditRules::installVariableRules(*this);
    EditRules::installMessageRules(*this);
    EditRules::installMnemonicRules(*this);
    EditRules::installLimitRules(*this);
}

namespace EditRules {

// Each class becomes one bit. A class number of 16 or more shifts past the 16 bits and is lost in
// the cast, which matches appliesTo refusing every class from 16 on.
quint16 classes(std::initializer_list<MainDTModel::ClassT> list)
{
    quint16 set = 0;
    for (MainDTModel::ClassT itemClass : list)
        set |= quint16(1u << itemClass);
    return set;
}

MainDTEditRule before(quint16 classSet, std::function<MainDTEditRule::Verdict(MainDTModel&, MainDTEdit&)> rule)
{
    MainDTEditRule result;
    result.classes = classSet;
    result.beforeRecording = std::move(rule);
    return result;
}

MainDTEditRule after(quint16 classSet, std::function<void(MainDTModel&, const MainDTEdit&)> rule)
{
    MainDTEditRule result;
    result.classes = classSet;
    result.afterRecording = std::move(rule);
    return result;
}

QModelIndex cellOf(const QModelIndex& item, int column)
{
    return item.sibling(item.row(), column);
}

QVariant valueOf(const QModelIndex& item, int column)
{
    return cellOf(item, column).data(Qt::DisplayRole);
}

QString textOf(const QModelIndex& item, int column)
{
    return valueOf(item, column).toString();
}

QList<QPersistentModelIndex> persistent(const QList<QModelIndex>& indexes)
{
    QList<QPersistentModelIndex> kept;
    kept.reserve(indexes.size());
    for (const QModelIndex& index : indexes)
        kept << QPersistentModelIndex(index);
    return kept;
}

void write(MainDTModel& model, const QModelIndex& item, int column, const QVariant& value)
{
    // A row that lacks the column gives an invalid target, and the dependent edit is then dropped
    // without a word.
    const QModelIndex target = cellOf(item, column);
    // Going through setData runs the target column's own rules, and the macro opened there nests
    // inside the user's open macro, so a single undo takes back the whole chain.
    if (target.isValid())
        model.setData(target, value, Qt::EditRole);
}

void follow(MainDTModel& model, const QModelIndex& item, int column, const QVariant& value)
{
    const QModelIndex target = cellOf(item, column);
    // An unchanged value pushes nothing, so the undo step holds no command that does nothing.
    if (target.isValid() && target.data(Qt::DisplayRole) != value)
        model.undoStack()->push(new MainDTEditCommand(target, value, Qt::EditRole, &model));
}

MainDTEditRule::Verdict refuse(MainDTModel& model, MainDTEdit& edit, const QString& warning)
{
    emit model.statusBarMessage(1, warning);
    // The verdict is still Record: a command is pushed that carries the current value, and the
    // after-rules still run and see it as the value to record.
    edit.valueToRecord = edit.currentValue;
    return MainDTEditRule::Verdict::Record;
}

// Every design text goes into the project file and the station files, both
// XML: a character they cannot hold is refused before any other rule of the
// column sees the text.
void installTextRules(MainDTModel& model)
{
    // All 16 bits are set, so this rule applies to every class that appliesTo can accept.
    const quint16 everyClass = 0xFFFF;
    for (int column = 0; column < MainDTModel::FirstLiveColumn; ++column)
        model.addEditRule(column, before(everyClass, [](MainDTModel& m, MainDTEdit& edit) {
            const QVariant& value = edit.valueToRecord;
            // Only string values are checked. A value of any other type, or a string that
            // XmlText::holds accepts, passes on unchanged to the column's next rule.
            if (value.userType() != QMetaType::QString || XmlText::holds(value.toString()))
                return MainDTEditRule::Verdict::Record;
            return refuse(m, edit,
                          MainDTModel::tr("Invalid entry. The text holds a character that a project file "
                                          "cannot store, such as a control character."));
        }));
}

QString coreWords(quint32 code)
{
    return QString::fromLatin1(get_qdx_error(code));
}

QVariant recorded(const MainDTEdit& edit)
{
    // This is read back through the persistent index after the command was pushed, so an
    // after-rule sees what the edit left in the cell, which a before-rule may have replaced.
    return edit.index.data(Qt::DisplayRole);
}

QModelIndex networkOf(const MainDTModel& model)
{
    // The Network is row 0 under the invisible root. On an empty design this index is invalid.
    return model.index(0, 0);
}

}  // namespace EditRules
