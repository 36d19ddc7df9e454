#pragma once

#include <QModelIndex>
#include <QString>

class MainDTModel;
class QMimeData;

// Building a design from code the way the user builds it: by dropping the
// items box's kinds ("Network", "Segment", "Station", "Arbiter", "Scan Table",
// "Instruction", "Variable", "Aperiodic List", "Data Rendering", "Mnemonic",
// "Message") on the items of the design, each drop getting the defaults and
// the undo step a drop from the items box gets.

// The payload the items box drags for one kind: one record whose display
// text is the kind.
QMimeData* itemsBoxPayload(const QString& kind);

// Drops one item of `kind` on `target` (after its row `row`, or appended);
// false when the design refuses it.
bool dropItem(MainDTModel& model, const QString& kind, const QModelIndex& target, int row = -1);
