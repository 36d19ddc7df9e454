#pragma once

#include "maindtmodel.h"

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QVariant>

#include <initializer_list>

// Helpers shared by the rules of the design columns, and the groups of rules
// that MainDTModel::installEditRules registers.
namespace EditRules {

// Bit set of item classes for MainDTEditRule::classes.
quint16 classes(std::initializer_list<MainDTModel::ClassT> list);

// A rule with only its part before recording, or only its part after.
MainDTEditRule before(quint16 classSet, std::function<MainDTEditRule::Verdict(MainDTModel&, MainDTEdit&)> rule);
MainDTEditRule after(quint16 classSet, std::function<void(MainDTModel&, const MainDTEdit&)> rule);

// The cell (row of item, column), and its value as the views show it.
QModelIndex cellOf(const QModelIndex& item, int column);
QVariant valueOf(const QModelIndex& item, int column);
QString textOf(const QModelIndex& item, int column);

// Indexes that stay on their items while dependent edits add or remove rows.
QList<QPersistentModelIndex> persistent(const QList<QModelIndex>& indexes);

// A dependent edit: the model's own setData with the edit role, so that it
// is recorded in the open undo step and meets the rules of its column.
void write(MainDTModel& model, const QModelIndex& item, int column, const QVariant& value);

// A dependent change recorded in the open undo step without the rules of its
// column: for a cell that only follows another edit, where the column's own
// rules (meant for the user's change of that cell) would change more.
void follow(MainDTModel& model, const QModelIndex& item, int column, const QVariant& value);

// A refusal: the warning, and the cell keeps the value it had.
MainDTEditRule::Verdict refuse(MainDTModel& model, MainDTEdit& edit, const QString& warning);

// The text of a network-core error code, as the core itself words it.
QString coreWords(quint32 code);

// The value recorded by the edit, read back from the model.
QVariant recorded(const MainDTEdit& edit);

// The Network item: the design's top-level row.
QModelIndex networkOf(const MainDTModel& model);

// The first bit after the fields of the Mnemonics that describe a variable's
// data (those of its Data Renderings); 0 when it has none.
quint64 mnemonicBitsEnd(const MainDTModel& model, const QModelIndex& variable);

void installTextRules(MainDTModel& model);
void installNetworkRules(MainDTModel& model);
void installTSlotRules(MainDTModel& model);
void installInstructionRules(MainDTModel& model);
void installVariableRules(MainDTModel& model);
void installMessageRules(MainDTModel& model);
void installMnemonicRules(MainDTModel& model);
// Last: every cell of the table of limits (designlimits.h) that a rule
// above has not refused already.
void installLimitRules(MainDTModel& model);

}  // namespace EditRules
