/*
 * Before rules check the channel cells (42 on Output Variables, 57 on messages) against the range
 * 0 to 8, and drop an Output Message's mirrors before its source segment or destination changes.
 * After rules then reset or pick channels, renumber the messages that follow a channel, and
 * rebuild mirrors through addInputMessages. Each list of indexes is turned into persistent indexes
 * before it is looped over, because the writes and removals it triggers can move rows while the
 * loop is still running. Each channel change that leaves a channel unused hands that channel to
 * removeChannelEmissionDependancies.
 */
#include "maindteditrules.h"

#include "FipCodeErrors.h"

// Message transfer and messages. An Output Variable sends on the aperiodic
// channel 0 or on one of the periodic channels 1 to 8 of its station; its
// Output Messages go from a source to a destination, and every receiving
// variable holds an Input Message mirroring each. These rules keep channel
// numbers, message names and mirrors in step; a channel number the network
// core does not know is refused.

namespace EditRules {
namespace {

using Verdict = MainDTEditRule::Verdict;

const QString kPeriodic = QStringLiteral("Periodic");
constexpr uint kLastChannel = 8;

// A channel cell read as a number, kept to 8 bits.
quint8 channelOf(const QVariant& value, bool* ok)
{
    // Only the low 8 bits are kept: "300" reads as a number and gives 44. ok reports only whether
    // the text parsed.
    return quint8(value.toUInt(ok) & 0xFFu);
}

// The station's address, read from the station item.
quint8 addressOf(const QModelIndex& station, bool* ok)
{
    return quint8(valueOf(station, 13).toUInt(ok) & 0xFFu);
}

Verdict checkChannel(MainDTModel& model, MainDTEdit& edit, quint32 coreCode)
{
    // An empty value is recorded without a check.
    if (!edit.valueToRecord.isValid())
        return Verdict::Record;  // cleared when the variable stops producing
    bool ok = false;
    const uint channel = edit.valueToRecord.toUInt(&ok);
    // Text that fails to parse, such as "-1", leaves ok false and is refused like a number above
    // 8.
    if (ok && channel <= kLastChannel)
        return Verdict::Record;
    return refuse(model, edit, MainDTModel::tr("Invalid 'Channel' entry. ") + coreWords(coreCode));
}

void transferEnabled(MainDTModel& model, const MainDTEdit& edit)
{
    bool channelRead = false;
    // The old channel is read before the reset below overwrites it.
    const quint8 channel = channelOf(valueOf(edit.item, 42), &channelRead);
    write(model, edit.item, 41, MainDTModel::tr("Aperiodic"));
    write(model, edit.item, 42, QStringLiteral("0"));
    // Only when production is turned off, and the old channel could be read, do the messages that
    // went out on the old channel go with it.
    if (!edit.valueToRecord.toBool() && channelRead)
        model.removeChannelEmissionDependancies(edit.item.parent(), channel);
}

void transferType(MainDTModel& model, const MainDTEdit& edit)
{
    bool channelRead = false;
    const quint8 oldChannel = channelOf(valueOf(edit.item, 42), &channelRead);
    const bool enabled = valueOf(edit.item, 40).toBool();
    // Periodic takes the first of channels 1 to 8 not used in the station: with 1 and 2 used it
    // takes 3. With all eight used, or with an unreadable address, column 42 keeps its value.
    if (textOf(edit.item, 41) == kPeriodic) {
        bool addressRead = false;
        const quint8 address = addressOf(edit.item.parent(), &addressRead);
        if (addressRead) {
            const QList<unsigned char> used = model.getPeriodicChannelsUsedInStation(address);
            for (uint channel = 1; channel <= kLastChannel; ++channel) {
                if (!used.contains(static_cast<unsigned char>(channel))) {
                    write(model, edit.item, 42, QString::number(channel));
                    break;
                }
            }
        }
    } else {
        write(model, edit.item, 42, QStringLiteral("0"));
    }
    // The emissions of the old channel are dropped only while the variable is producing.
    if (enabled && channelRead)
        model.removeChannelEmissionDependancies(edit.item.parent(), oldChannel);
}

void transferChannel(MainDTModel& model, const MainDTEdit& edit)
{
    bool newRead = false;
    bool oldRead = false;
    const quint8 newChannel = channelOf(edit.valueToRecord, &newRead);
    const quint8 oldChannel = channelOf(edit.currentValue, &oldRead);
    // Aperiodic channel 0 on either side, or an unreadable value, leaves messages alone; otherwise
    // moving from channel 3 to 5 rewrites column 57 of every Output Message of the station on
    // channel 3 to 5.
    if (!newRead || !oldRead || newChannel == 0 || oldChannel == 0)
        return;
    for (const QPersistentModelIndex& message :
         persistent(model.getOutputMessageIndexes(edit.item.parent(), oldChannel)))
        write(model, message, 57, int(newChannel));
}

void receptionEnabled(MainDTModel& model, const MainDTEdit& edit)
{
    if (edit.valueToRecord.toBool()) {
        const bool output = model.classOf(edit.item) == MainDTModel::OutputVariable;
        // Output variables keep their identifier in column 32, input variables in column 44; the
        // segment is read from the grandparent item.
        const QString identifier = textOf(edit.item, output ? 32 : 44);
        const QString segment = textOf(edit.item.parent().parent(), 12);
        for (const QPersistentModelIndex& message :
             persistent(model.getClassTypeIndexes(MainDTModel::OutputMessage, QModelIndex()))) {
            // An Output Message gets a mirror here when its column 53 matches the identifier or
            // its column 52 matches the segment.
            if (textOf(message, 53) == identifier || textOf(message, 52) == segment)
                model.addInputMessages(message);
        }
        return;
    }
    // Removal runs from the last row up, so that removing a row never moves a row the loop has
    // still to visit.
    for (int row = model.rowCount(edit.item) - 1; row >= 0; --row) {
        if (model.classOf(model.index(row, 0, edit.item)) == MainDTModel::InputMessage)
            model.removeRows(row, 1, edit.item);
    }
}

// A new destination segment: the destination becomes the first identifier
// of that segment other than the source, and the mirrors follow.
void destinationSegment(MainDTModel& model, const MainDTEdit& edit)
{
    const quint8 segment = quint8(edit.valueToRecord.toUInt() & 0xFFu);
    const QString source = textOf(edit.item, 51);
    // If the segment holds no identifier other than the source, column 53 is left as it was, and
    // the mirrors that the before rule removed are not rebuilt.
    for (const QString& identifier : model.getVariableIDsUsedInSegment(segment, true)) {
        if (identifier != source) {
            write(model, edit.item, 53, identifier);
            model.addInputMessages(edit.item);
            return;
        }
    }
}

void channelType(MainDTModel& model, const MainDTEdit& edit)
{
    // A channel type other than Periodic always means channel 0.
    if (textOf(edit.item, 56) != kPeriodic) {
        write(model, edit.item, 57, QStringLiteral("0"));
        return;
    }
    bool ok = false;
    // A message's station is its grandparent item.
    const quint8 address = addressOf(edit.item.parent().parent(), &ok);
    if (!ok)
        return;
    const QList<unsigned char> used = model.getPeriodicChannelsUsedInStation(address);
    // The first periodic channel in use in the station is taken; with none in use, column 57 is
    // left unchanged.
    if (!used.isEmpty())
        write(model, edit.item, 57, QString::number(used.first()));
}

}  // namespace

void installMessageRules(MainDTModel& model)
{
    const quint16 output = classes({MainDTModel::OutputVariable});
    const quint16 variables = classes({MainDTModel::OutputVariable, MainDTModel::InputVariable});
    const quint16 outputMessage = classes({MainDTModel::OutputMessage});
    const quint16 messages = classes({MainDTModel::OutputMessage, MainDTModel::InputMessage});

    model.addEditRule(0, after(outputMessage, [](MainDTModel& m, const MainDTEdit& edit) {
        // Renaming an Output Message renames each of its mirrors with the same recorded name.
        for (const QPersistentModelIndex& input : persistent(m.getMirrorIndexes(edit.item)))
            write(m, input, 0, recorded(edit));
    }));
    model.addEditRule(40, after(output, transferEnabled));
    model.addEditRule(41, after(output, transferType));
    model.addEditRule(42, before(output, [](MainDTModel& m, MainDTEdit& edit) {
        return checkChannel(m, edit, BK_ERR_CHANNEL);
    }));
    model.addEditRule(42, after(output, transferChannel));
    model.addEditRule(43, after(variables, receptionEnabled));
    // The mirrors are removed while the old destination still holds, so that the after rule can
    // rebuild them for the new one.
    model.addEditRule(52, before(outputMessage, [](MainDTModel& m, MainDTEdit& edit) {
        m.removeInputMessages(edit.item);
        return Verdict::Record;
    }));
    model.addEditRule(52, after(outputMessage, destinationSegment));
    model.addEditRule(53, before(outputMessage, [](MainDTModel& m, MainDTEdit& edit) {
        m.removeInputMessages(edit.item);
        return Verdict::Record;
    }));
    model.addEditRule(53, after(outputMessage, [](MainDTModel& m, const MainDTEdit& edit) {
        // The message is named from its source and the new destination, "source to destination".
        write(m, edit.item, 0, textOf(edit.item, 51) + QStringLiteral(" to ") + edit.valueToRecord.toString());
        m.addInputMessages(edit.item);
    }));
    model.addEditRule(56, after(messages, channelType));
    model.addEditRule(57, before(messages, [](MainDTModel& m, MainDTEdit& edit) {
        return checkChannel(m, edit, BK_ERR_FDT_CHANNEL);
    }));
    model.addEditRule(66, after(outputMessage, [](MainDTModel& m, const MainDTEdit& edit) {
        // Column 66 of each mirror follows the Output Message's value.
        for (const QPersistentModelIndex& input : persistent(m.getMirrorIndexes(edit.item)))
            write(m, input, 66, edit.valueToRecord.toBool());
    }));
}

}  // namespace EditRules
