#include "stationxmldocument.h"

#include "designlimits.h"
#include "designvalue.h"
#include "maindtmodel.h"
#include "slotmultiple.h"
#include "stationfile.h"
#include "stationxmlforms.h"
#include "stationxmlsources.h"
#include "xmltext.h"

#include "FipCalculator.h"

#include <QXmlStreamWriter>

using namespace StationXmlForms;

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void textElement(QXmlStreamWriter& xml, const QString& name, const QString& text)
{
    xml.writeTextElement(name, XmlText::safe(text));
}

// "OPTIMIZATION_0" to "OPTIMIZATION_3" for the four optimization texts of
// the Network, empty for any other text.
QString optimizationText(const QString& text)
{
    const QString levels[] = {MainDTModel::tr("Optimization 0"), MainDTModel::tr("Optimization 1"),
                              MainDTModel::tr("Optimization 2"), MainDTModel::tr("Optimization 3")};
    for (int level = 0; level < 4; ++level) {
        if (text == levels[level])
            return QStringLiteral("OPTIMIZATION_%1").arg(level);
    }
    return QString();
}

// The bus arbiter's instructions by the column that holds their argument.
enum class Argument { None, Identifier, Time, Suspend };

bool instructionArgument(const QString& type, Argument* argument)
{
    static const struct {
        const char* type;
        Argument argument;
    } kTypes[] = {{"SEND_ID_DAT", Argument::Identifier}, {"SEND_ID_MSG", Argument::Identifier},
                  {"SEND_MSG", Argument::Time},          {"SEND_APER", Argument::Time},
                  {"WAIT_TIME", Argument::Time},         {"WAIT_SYNC", Argument::Time},
                  {"NEXT_MACRO", Argument::None},        {"TESTP", Argument::None},
                  {"SUSPEND", Argument::Suspend}};
    for (const auto& known : kTypes) {
        if (type == QLatin1String(known.type)) {
            *argument = known.argument;
            return true;
        }
    }
    return false;
}

}  // namespace

StationXmlDocument::StationXmlDocument(MainDTModel& model, const StationXmlSources& sources)
    : m_model(model), m_sources(sources)
{
}

// Reads go to the node itself: the display text of every cell written here
// is its stored value. An invalid index (a station outside a Network) reads
// as empty cells.
const QVariant& StationXmlDocument::cell(const QModelIndex& item, int column) const
{
    static const QVariant empty;
    return item.isValid() ? m_model.getItem(item)->cell(column) : empty;
}

QString StationXmlDocument::text(const QModelIndex& item, int column) const
{
    return cell(item, column).toString();
}

uint StationXmlDocument::number(const QModelIndex& item, int column) const
{
    bool ok = false;
    const uint value = DesignValue::readNumber(cell(item, column), &ok);
    return ok ? value : 0;
}

bool StationXmlDocument::flag(const QModelIndex& item, int column) const
{
    return cell(item, column).toBool();
}

QString StationXmlDocument::fileName(const QModelIndex& station) const
{
    return StationFile::fileName(quint8(number(station, 13) & 0xFFu));
}

// The first cell of the item that lies outside the range the editor keeps
// it in (a data length: outside its byte), named with the reason; empty when
// none does. Such a value would be cut to its field in the file (a station
// address 300 written as 0x2c, a wait of 70000 slots as 0x1170) and the
// station would run on another one.
QString StationXmlDocument::ownCellRefusal(const QModelIndex& item) const
{
    const int itemClass = DesignValue::readClass(cell(item, 2));
    DesignLimits::Length length;
    length.fieldOnly = true;
    for (const DesignLimits::LimitedCell& limited : DesignLimits::limitedCells()) {
        if (limited.itemClass != itemClass)
            continue;
        // A number that names its item and is unset is refused as empty: the
        // file would carry it as 0. A Mnemonic's bits are held to what the
        // reader takes as the file carries them (listRefusal).
        const QVariant& value = cell(item, limited.column);
        const bool unset = !value.isValid() && itemClass != MainDTModel::Mnemonic &&
                           DesignLimits::required(itemClass, limited.column);
        const QString why = DesignLimits::refusal(itemClass, limited.column, unset ? QVariant(QString()) : value, length);
        if (!why.isEmpty())
            return DesignLimits::cellName(itemClass, text(item, 0), limited.column) + QStringLiteral(": ") + why;
    }
    return QString();
}

// The same for the item and all its descendants, and two scan tables of one
// arbiter that share a number.
QString StationXmlDocument::cellRefusal(const QModelIndex& item) const
{
    QString why = ownCellRefusal(item);
    if (why.isEmpty() && DesignValue::readClass(cell(item, 2)) == MainDTModel::BusArbiter)
        why = scanTableRefusal(item);
    for (int row = 0; why.isEmpty() && row < m_model.rowCount(item); ++row)
        why = cellRefusal(m_model.index(row, 0, item));
    return why;
}

// Two scan tables of one number would give the arbiter two programs for one
// macrocycle and none for the other.
QString StationXmlDocument::scanTableRefusal(const QModelIndex& arbiter) const
{
    QList<uint> numbers;
    for (int row = 0; row < m_model.rowCount(arbiter); ++row) {
        const QModelIndex table = m_model.index(row, 0, arbiter);
        if (DesignValue::readClass(cell(table, 2)) != MainDTModel::ScanTable)
            continue;
        const uint tableNumber = number(table, 22);
        if (numbers.contains(tableNumber))
            return DesignLimits::cellName(MainDTModel::ScanTable, text(table, 0), 22) + QStringLiteral(": ") +
                   tr("another scan table of this arbiter has the number %1.").arg(tableNumber);
        numbers << tableNumber;
    }
    return QString();
}

// What the network core's station-file reader refuses in the lists: more
// than 65535 entries in one list, and a tag whose type it does not know or
// whose stop bit, as the file carries it, lies below its start bit.
QString StationXmlDocument::listRefusal(int variables, int messages, const QList<Tag>& tags) const
{
    constexpr int kLargestList = 0xFFFF;
    if (variables > kLargestList || messages > kLargestList || tags.size() > kLargestList)
        return tr("a list of the file would hold more than %1 entries.").arg(kLargestList);
    for (const Tag& tag : tags) {
        const QModelIndex& mnemonic = tag.first;
        const QString type = reducedToAscii(text(mnemonic, 59));
        if (!DesignLimits::mnemonicTypeKnown(type))
            return DesignLimits::cellName(MainDTModel::Mnemonic, text(mnemonic, 0), 59) + QStringLiteral(": ") +
                   tr("\"%1\" is not a data type of a Mnemonic.").arg(type);
        const uint start = number(mnemonic, 63) & 0xFFFFu;
        const uint stop = number(mnemonic, 64) & 0xFFFFu;
        if (stop < start)
            return DesignLimits::cellName(MainDTModel::Mnemonic, text(mnemonic, 0), 64) + QStringLiteral(": ") +
                   tr("the field from bit %1 ends at bit %2, before it starts.").arg(start).arg(stop);
    }
    return QString();
}

// A message sent to a segment the design no longer has (its segment was
// removed, the message stayed) would go to no station.
QString StationXmlDocument::destinationRefusal(const QList<QModelIndex>& messages) const
{
    for (const QModelIndex& message : messages) {
        const QString segment = text(message, 52);
        if (text(message, 54) != QLatin1String("OUT") || segment.isEmpty())
            continue;
        if (!m_model.getSegmentIdx(quint8(number(message, 52) & 0xFFu)).isValid())
            return DesignLimits::cellName(MainDTModel::OutputMessage, text(message, 0), 52) + QStringLiteral(": ") +
                   tr("the design has no segment %1.").arg(segment);
    }
    return QString();
}

// The controller keeps identifier 0x0000 for itself and the network core
// refuses a station file that declares it: the station would never be
// served on it. Told here, the user learns which variable to renumber.
QString StationXmlDocument::controllerIdentifierRefusal(const QList<QModelIndex>& variables) const
{
    for (const QModelIndex& variable : variables) {
        const bool input = text(variable, 31) == QLatin1String("IN");
        const int column = input ? 44 : 32;
        if (DesignLimits::isControllerIdentifier(text(variable, column)))
            return DesignLimits::cellName(input ? MainDTModel::InputVariable : MainDTModel::OutputVariable,
                                          text(variable, 0), column) +
                   QStringLiteral(": ") +
                   tr("identifier 0x0000 is reserved by the bus controller, which would never serve the "
                      "station on it. Give the variable another identifier.");
    }
    return QString();
}

bool StationXmlDocument::build(const QModelIndex& station, QByteArray* content, QString* error)
{
    // The network's own cells go into every station file; its other
    // stations are no concern of this one.
    const QModelIndex network = station.parent().parent();
    QString refused = network.isValid() ? ownCellRefusal(network) : QString();
    if (refused.isEmpty())
        refused = cellRefusal(station);
    if (!refused.isEmpty()) {
        *error = tr("The station file of \"%1\" is not written: %2").arg(text(station, 0), refused);
        return false;
    }
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartElement(QStringLiteral("StationConfiguration"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    textElement(xml, QStringLiteral("SubscriberName"), text(station, 0));
    xml.writeTextElement(QStringLiteral("SubscriberNumber"), hex2(number(station, 13)));
    xml.writeTextElement(QStringLiteral("Speed"), hex2(FipCalculator::getSpeedFromStr(nullptr, text(network, 4))));
    xml.writeTextElement(QStringLiteral("TSlot"), hex2(number(station, 15)));
    xml.writeTextElement(QStringLiteral("Silence"), numberText(text(network, 10), 8));
    xml.writeTextElement(QStringLiteral("TurnAround"), numberText(text(network, 11), 8));
    textElement(xml, QStringLiteral("FrameType"), text(network, 3));

    if (m_model.hasArbiter(station) && !writeArbiter(xml, station, network, error))
        return false;

    QList<Tag> tags;
    const QList<QModelIndex> variables = m_model.getVariableIndexes(station);
    if (!variables.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Variables"));
        for (const QModelIndex& variable : variables)
            writeVariable(xml, variable, tags);
        xml.writeEndElement();
    }
    const QList<QModelIndex> messages = m_model.getMessageIndexes(station);
    if (!messages.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Messages"));
        for (const QModelIndex& message : messages)
            writeMessage(xml, message);
        xml.writeEndElement();
    }
    refused = controllerIdentifierRefusal(variables);
    if (refused.isEmpty())
        refused = destinationRefusal(messages);
    if (refused.isEmpty())
        refused = listRefusal(variables.size(), messages.size(), tags);
    if (!refused.isEmpty()) {
        *error = tr("The station file of \"%1\" is not written: %2").arg(text(station, 0), refused);
        return false;
    }
    if (!tags.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Tags"));
        for (int position = 0; position < tags.size(); ++position)
            writeTag(xml, tags.at(position), position);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();

    // The writer names the encoding in upper case; the file has it in lower
    // case. Without a declaration of its own the writer starts with a line break.
    *content = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + body.mid(body.startsWith('\n') ? 1 : 0);
    if (!content->endsWith('\n'))
        content->append('\n');
    return true;
}

bool StationXmlDocument::writeArbiter(QXmlStreamWriter& xml, const QModelIndex& station, const QModelIndex& network,
                                      QString* error)
{
    const QModelIndex arbiter = m_model.getArbiter(station);
    xml.writeStartElement(QStringLiteral("BusArbiter"));
    xml.writeAttribute(QStringLiteral("enabled"), boolText(flag(arbiter, 16)));
    xml.writeTextElement(QStringLiteral("BAMaxSubscriberNumber"), hex2(number(network, 5)));
    xml.writeTextElement(QStringLiteral("BAPriority"), hex2(number(arbiter, 17)));
    xml.writeTextElement(QStringLiteral("BAMaxPriority"), hex2(number(network, 6)));
    xml.writeTextElement(QStringLiteral("BAOptimization"), optimizationText(text(network, 7)));
    for (const QModelIndex& table : m_model.getScanTableIndexes(arbiter)) {
        xml.writeStartElement(QStringLiteral("BAScanTable"));
        xml.writeAttribute(QStringLiteral("number"), QString::number(number(table, 22) & 0xFFu));
        for (int row = 0; row < m_model.rowCount(table); ++row) {
            const QModelIndex instruction = m_model.index(row, 0, table);
            if (!writeInstruction(xml, instruction)) {
                // An element named after a text the arbiter does not know
                // would leave a hole in its program, or no document at all.
                *error = tr("%1 is not written: \"%2\" in %3 is not an instruction of the bus arbiter.")
                             .arg(fileName(station), text(instruction, 23), text(table, 0));
                return false;
            }
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    return true;
}

// The element of one instruction, named after its type; false for a type
// that is none of the nine the bus arbiter knows.
bool StationXmlDocument::writeInstruction(QXmlStreamWriter& xml, const QModelIndex& instruction)
{
    const QString type = text(instruction, 23);
    Argument argument = Argument::None;
    if (!instructionArgument(type, &argument))
        return false;
    switch (argument) {
    case Argument::None:
        xml.writeEmptyElement(type);
        break;
    case Argument::Identifier:
        xml.writeTextElement(type, identifierText(text(instruction, 24)));
        break;
    case Argument::Time:
        xml.writeTextElement(type, numberText(text(instruction, 26), 16));
        break;
    case Argument::Suspend:
        xml.writeStartElement(type);
        xml.writeAttribute(QStringLiteral("delay"), numberText(text(instruction, 28), 16));
        xml.writeCharacters(numberText(text(instruction, 29), 16));
        xml.writeEndElement();
        break;
    }
    return true;
}

// The production period as its multiple of the slot time. Output Variables
// made by earlier versions hold the period shown without its multiple: the
// multiple is then taken from the period and the producer's slot time, as
// the editor takes it when the period is typed.
QString StationXmlDocument::productionPeriod(const QModelIndex& producer) const
{
    QString multiple = text(producer, 38);
    bool ok = false;
    const float period = text(producer, 37).toFloat(&ok);
    if (multiple.isEmpty() && ok) {
        const QModelIndex station = producer.parent();
        const float slot = SlotMultiple::slotTime(text(station.parent().parent(), 4), cell(station, 15));
        if (slot > 0.0f)
            multiple = SlotMultiple::text(SlotMultiple::count(period, slot));
    }
    return numberText(multiple, 16);
}

// A consumed variable takes its data description from its producer, the
// first Output Variable with its identifier; a produced one is its own.
void StationXmlDocument::writeVariable(QXmlStreamWriter& xml, const QModelIndex& variable, QList<Tag>& tags)
{
    const bool input = text(variable, 31) == QLatin1String("IN");
    const QString identifier = text(variable, input ? 44 : 32);
    QModelIndex producer = variable;
    if (input) {
        bool ok = false;
        producer = m_sources.producers.value(DesignValue::readIdentifier(identifier, &ok));
    }
    const bool produced = producer.isValid();
    const bool emission = !input && flag(variable, 40);
    uint refreshment = 0;
    if (produced && flag(producer, 35))
        refreshment = flag(producer, 36) ? 2 : 1;
    if (produced) {
        for (const QModelIndex& mnemonic : m_sources.mnemonics.value(m_model.getItem(producer)))
            tags << Tag(mnemonic, input);
    }

    xml.writeStartElement(QStringLiteral("Variable"));
    textElement(xml, QStringLiteral("Name"), text(variable, 0));
    xml.writeTextElement(QStringLiteral("ID"), identifierText(identifier));
    uint pdu = 0;
    if (produced)
        pdu = text(producer, 33) == QLatin1String("SM_MPS") ? 0x50 : 0x40;
    xml.writeTextElement(QStringLiteral("PDU"), hex2(pdu));
    xml.writeTextElement(QStringLiteral("Length"), hex2(produced ? number(producer, 34) : 0));
    xml.writeTextElement(QStringLiteral("Type"), hex2(input ? 1 : 0));
    xml.writeEmptyElement(QStringLiteral("Refreshment"));
    xml.writeAttribute(QStringLiteral("type"), hex2(refreshment));
    xml.writeAttribute(QStringLiteral("period"), produced ? productionPeriod(producer) : QString());
    if (input) {
        xml.writeEmptyElement(QStringLiteral("Promptitude"));
        xml.writeAttribute(QStringLiteral("type"), hex2(flag(variable, 45) ? 1 : 0));
        xml.writeAttribute(QStringLiteral("period"), numberText(text(variable, 47), 16));
    }
    xml.writeEmptyElement(QStringLiteral("AperiodicService"));
    xml.writeAttribute(QStringLiteral("requestEnabled"), boolText(!input && flag(variable, 39)));
    xml.writeEmptyElement(QStringLiteral("MessagingService"));
    xml.writeAttribute(QStringLiteral("receptionEnabled"), boolText(flag(variable, 43)));
    xml.writeAttribute(QStringLiteral("emissionEnabled"), boolText(emission));
    xml.writeAttribute(QStringLiteral("emissionChannel"),
                       emission ? QString::number(number(variable, 42)) : QStringLiteral("0"));
    xml.writeEndElement();
}

void StationXmlDocument::writeMessage(QXmlStreamWriter& xml, const QModelIndex& message)
{
    xml.writeStartElement(QStringLiteral("Message"));
    textElement(xml, QStringLiteral("Name"), text(message, 0));
    xml.writeTextElement(QStringLiteral("SourceID"), identifierText(text(message, 51)));
    xml.writeTextElement(QStringLiteral("SourceSegment"), hex2(number(message, 50)));
    xml.writeTextElement(QStringLiteral("DestinationID"), identifierText(text(message, 53)));
    xml.writeTextElement(QStringLiteral("DestinationSegment"), hex2(number(message, 52)));
    const bool toSend = text(message, 54) == QLatin1String("OUT");
    xml.writeStartElement(QStringLiteral("Type"));
    if (toSend) {
        xml.writeAttribute(QStringLiteral("emissionChannel"), QString::number(number(message, 57) & 0xFFFFu));
        xml.writeAttribute(QStringLiteral("ackRequestEnabled"), boolText(flag(message, 58)));
    }
    xml.writeAttribute(QStringLiteral("fileTransferEnabled"), boolText(flag(message, 66)));
    xml.writeCharacters(toSend ? QStringLiteral("toSend") : QStringLiteral("toReceive"));
    xml.writeEndElement();
    xml.writeEndElement();
}

void StationXmlDocument::writeTag(QXmlStreamWriter& xml, const Tag& tag, int position)
{
    const QModelIndex& mnemonic = tag.first;
    const QString type = reducedToAscii(text(mnemonic, 59));
    const QString description = XmlText::safe(reducedToAscii(text(mnemonic, 61)));
    bool ok = false;
    const quint16 identifier = m_model.getOutId(mnemonic.parent().parent(), &ok);

    xml.writeStartElement(QStringLiteral("Tag"));
    textElement(xml, QStringLiteral("TagName"), reducedToAscii(text(mnemonic, 0)));
    xml.writeTextElement(QStringLiteral("TagId"), QString::number(position));
    textElement(xml, QStringLiteral("TypeName"), type);
    xml.writeTextElement(QStringLiteral("AccessRights"), QString::number(tag.second ? 1 : 0));
    if (!description.isEmpty())
        xml.writeTextElement(QStringLiteral("Description"), description);
    xml.writeTextElement(QStringLiteral("Identifier"), hex4(identifier));
    xml.writeTextElement(QStringLiteral("StartBit"), QString::number(number(mnemonic, 63) & 0xFFFFu));
    xml.writeTextElement(QStringLiteral("StopBit"), QString::number(number(mnemonic, 64) & 0xFFFFu));
    if (type != QLatin1String("Bool") && type != QLatin1String("Int8") && type != QLatin1String("UInt8")) {
        const QString endianness = reducedToAscii(text(mnemonic, 60));
        int code = -1;
        if (endianness == QLatin1String("Little-Endian"))
            code = 1;
        else if (endianness == QLatin1String("Big-Endian"))
            code = 0;
        xml.writeTextElement(QStringLiteral("Endianness"), QString::number(code));
    }
    xml.writeEndElement();
}
