#include "tovrenfile.h"

#include "designvalue.h"
#include "maindtmodel.h"
#include "tovrenfileitem.h"

// What items of a project file refer to must exist in it, as the editor
// offers only what exists: the identifier an Input or Reference Variable
// consumes, an instruction scans or a message is addressed to is produced by
// an Output Variable. The references are checked once every item's own
// numbers are, so that the numbers held (TakenNumbers) are those of the whole
// file.
//
// A message's destination segment is not checked here: removing a segment
// leaves the messages addressed to it in the design, so a file the editor
// saved may hold one. Build refuses such a message instead.

namespace {

// The cells that refer to an Output Variable's identifier, by class.
int identifierReference(const QString& instructionType, int itemClass)
{
    using C = MainDTModel::ClassT;
    switch (itemClass) {
    case C::InputVariable:
        return 44;
    case C::ReferenceVariable:
        return 48;
    case C::Instruction:
        return instructionType == QLatin1String("SEND_ID_DAT") || instructionType == QLatin1String("SEND_ID_MSG")
                   ? 24
                   : -1;
    case C::OutputMessage:
    case C::InputMessage:
        return 53;
    default:
        return -1;
    }
}

}  // namespace

// An empty reference refers to nothing: the editor leaves one so when the
// design has no Output Variable to offer.
bool TovrenFile::checkReferences(const Item& parent, const TakenNumbers& taken)
{
    for (const Item& item : parent.children) {
        const int identifierColumn = identifierReference(cellText(item, 23), item.itemClass);
        const QString identifier = identifierColumn < 0 ? QString() : cellText(item, identifierColumn);
        if (!identifier.isEmpty()) {
            bool ok = false;
            const uint number = DesignValue::readIdentifier(identifier, &ok);
            if (!taken.contains(TakenKey{nullptr, 32, number}))
                return failAt(item, identifierColumn, tr("no Output Variable produces %1.").arg(identifier));
        }
        if (!checkReferences(item, taken))
            return false;
    }
    return true;
}
