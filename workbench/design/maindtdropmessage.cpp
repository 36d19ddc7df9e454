/*
 * Builds the rows for items dropped below variables. An Output Message goes from the target
 * variable to the first other Output Variable of the design. It uses the aperiodic channel when
 * the target's station uses one, and otherwise the station's first periodic channel. It is refused
 * with fewer than two Output Variables or when the station uses no channel. Data Renderings and
 * Mnemonics get unique default names through namedItems.
 */
#include "maindtdroprules.h"

#include "designfields.h"

// The items below variables: Output Messages from the target variable to
// another Output Variable of the design, on a channel its station sends on;
// Data Renderings of a variable's or message's data; and their Mnemonics.

namespace DropRules {
namespace {

QString textAt(const QModelIndex& item, int column)
{
    // An invalid item gives an invalid sibling and so an empty string.
    return item.sibling(item.row(), column).data().toString();
}

// Items named "<base>", "<base> 2", ... unique among the target's children
// and the items made earlier in the same drop.
void namedItems(Drop& drop, const QString& base, MainDTModel::ClassT itemClass,
                const MainDTModel::RowValues& cells)
{
    QStringList names;
    for (int i = 0; i < drop.requested; ++i) {
        // The names made so far go in as taken, so one drop never hands out the same name twice.
        names << drop.model.createDefaultName(base, base, 0, drop.targetItem, names);
        // The caller's cells follow the three common ones: name, kind text and class.
        drop.rows << (MainDTModel::RowValues{{0, names.last()}, {1, base}, {2, int(itemClass)}} + cells);
    }
}

}  // namespace

void outputMessage(Drop& drop)
{
    MainDTModel& model = drop.model;
    const QList<QModelIndex> outputs = model.getClassTypeIndexes(MainDTModel::OutputVariable, QModelIndex());
    // Two are required even when the target is an Input Variable.
    if (outputs.size() < 2) {
        drop.warn(MainDTModel::tr("Cannot create <strong>Output Message</strong> without at least 2 "
                                  "<strong>Output Variable</strong> into <strong>Network</strong>."));
        return;
    }
    const QModelIndex station = drop.target.parent();
    bool ok = false;
    const quint8 address = quint8(station.sibling(station.row(), 13).data().toUInt(&ok) & 0xFFu);
    // An unreadable address cancels the drop without a warning.
    if (!ok)
        return;
    const bool aperiodic = model.aperiodicChannelIsUsedInStation(address);
    const QList<unsigned char> periodic = model.getPeriodicChannelsUsedInStation(address);
    if (!aperiodic && periodic.isEmpty()) {
        drop.warn(MainDTModel::tr("Cannot create <strong>Output Message</strong> without at least one "
                                  "aperiodic/periodic channel configured for this <strong>Station</strong>."));
        return;
    }
    // An Input Variable target is never in the list, so it gets the first Output Variable.
    QModelIndex destination;
    for (const QModelIndex& output : outputs) {
        if (output != drop.target) {
            destination = output;
            break;
        }
    }
    const bool sourceIsOutput = model.classOf(drop.target) == MainDTModel::OutputVariable;
    const QString sourceId = textAt(drop.target, sourceIsOutput ? 32 : 44);
    // The segment number of the variable's segment, two levels up through the station.
    const QString sourceSegment = textAt(drop.target.parent().parent(), 12);
    const QString destinationId = textAt(destination, 32);
    const QString destinationSegment = textAt(destination.parent().parent(), 12);
    const QString channelType = aperiodic ? MainDTModel::tr("Aperiodic") : MainDTModel::tr("Periodic");
    // The aperiodic channel is always written as 0; otherwise the first listed periodic channel is
    // used.
    const int channel = aperiodic ? 0 : int(periodic.first());
    // Every message of one drop gets the same cells, name included.
    for (int i = 0; i < drop.requested; ++i)
        drop.rows << MainDTModel::RowValues{{0, sourceId + QStringLiteral(" to ") + destinationId},
                                            {1, QStringLiteral("Output Message")},
                                            {2, int(MainDTModel::OutputMessage)},
                                            {51, sourceId},
                                            {50, sourceSegment},
                                            {53, destinationId},
                                            {52, destinationSegment},
                                            {54, MainDTModel::tr("OUT")},
                                            {56, channelType},
                                            {57, channel},
                                            {55, channelType},
                                            {58, true},
                                            {66, false}};
}

void dataRendering(Drop& drop)
{
    namedItems(drop, QStringLiteral("Data Rendering"), MainDTModel::DataRendering, {});
}

// A new Mnemonic is a Bool at bit 0: on an Output Variable without a data
// bit it would lie outside the variable's length.
void mnemonic(Drop& drop)
{
    const QModelIndex owner = drop.target.parent();
    // A Bool at bit 0; fitsLength checks it against the owner's Length from column 34, parsed as a
    // number.
    const DesignFields::Field field{MainDTModel::tr("Bool"), 0, 0};
    if (owner.isValid() && drop.model.classOf(owner) == MainDTModel::OutputVariable &&
        !DesignFields::fitsLength(field, DesignFields::numberOf(textAt(owner, 34)), drop.model.dataTypeSizes())) {
        drop.warn(MainDTModel::tr("Cannot create <strong>Mnemonic</strong> into an <strong>Output Variable</strong> "
                                  "without data bits. Set its 'Length' first."));
        return;
    }
    // Type, byte order, an empty column 61 and zeros in columns 63 and 64.
    namedItems(drop, QStringLiteral("Mnemonic"), MainDTModel::Mnemonic,
               {{59, MainDTModel::tr("Bool")}, {60, MainDTModel::tr("Little-Endian")}, {61, QVariant()}, {63, 0},
                {64, 0}});
}

}  // namespace DropRules
