#include "tovrenfile.h"

#include "designvalue.h"
#include "maindtmodel.h"
#include "tovrenfileitem.h"

// What items of a project file refer to must exist in it, as the editor
// offers only what exists: the identifier an Input or Reference Variable
// consumes, an instruction scans or a message is addressed to is produced by
// an Output Variable, and a message goes to a segment of the design. The
// references are checked once every item's own numbers are, so that the
// numbers held (TakenNumbers) are those of the whole file.

namespace {

// The cells that refer to an Output Variable's identifier, by class.
int identifierReference(const QString& instructionType, int itemClass, int* second)
{
    using C = MainDTModel::ClassT;
    *second = -1;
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
        *second = 52;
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
        int segmentColumn = -1;
        const int identifierColumn = identifierReference(cellText(item, 23), item.itemClass, &segmentColumn);
        const QString identifier = identifierColumn < 0 ? QString() : cellText(item, identifierColumn);
        if (!identifier.isEmpty()) {
            bool ok = false;
            const uint number = DesignValue::readIdentifier(identifier, &ok);
            if (!taken.contains(TakenKey{nullptr, 32, number}))
                return failAt(item, identifierColumn, tr("no Output Variable produces %1.").arg(identifier));
        }
        const QString segment = segmentColumn < 0 ? QString() : cellText(item, segmentColumn);
        if (!segment.isEmpty() && !taken.contains(TakenKey{nullptr, 12, segment.toUInt(nullptr, 10)}))
            return failAt(item, segmentColumn, tr("the design has no segment %1.").arg(segment));
        if (!checkReferences(item, taken))
            return false;
    }
    return true;
}
