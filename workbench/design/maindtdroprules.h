#pragma once

#include "maindtmodel.h"

#include <QList>
#include <QModelIndex>

// What each kind of dropped item creates: one builder per kind and target
// class. The insertion frame (MainDTModel::dropMimeData) has already decoded
// the kind, checked the target, fixed the count and the position; a builder
// appends one row description per item it makes, up to the requested count,
// and stops earlier at its limits with a warning. The frame commits the rows.
namespace DropRules {

struct Drop {
    MainDTModel& model;
    QModelIndex target;  // column 0 of the target item; invalid for the root
    TreeItem* targetItem;
    bool rowNamed;       // the drop named a row to insert in front of
    int requested;
    QList<MainDTModel::RowValues> rows;

    int built() const { return rows.size(); }
    void warn(const QString& text) const;
};

void network(Drop& drop);
void segment(Drop& drop);
void station(Drop& drop);
void arbiter(Drop& drop);
void scanTable(Drop& drop);
void instruction(Drop& drop);
void outputVariable(Drop& drop);
void aperiodicList(Drop& drop);
void referenceVariable(Drop& drop);
void outputMessage(Drop& drop);
void dataRendering(Drop& drop);
void mnemonic(Drop& drop);

// "Cannot create more than <limit><what>": the wording of the count limits.
QString moreThan(int limit, const QString& what);

}  // namespace DropRules
