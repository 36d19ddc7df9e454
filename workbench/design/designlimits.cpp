#include "designlimits.h"

#include "maindtmodel.h"

#include <QCoreApplication>

namespace DesignLimits {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("DesignLimits", text);
}

// A whole number in decimal digits, as the editors store numbers.
bool readUnsigned(const QVariant& value, qulonglong* number)
{
    bool ok = false;
    *number = value.toString().toULongLong(&ok, 10);
    return ok;
}

QString numberRefusal(const QVariant& value, qulonglong largest)
{
    qulonglong number = 0;
    if (readUnsigned(value, &number) && number <= largest)
        return QString();
    return tr("\"%1\" is not a number from 0 to %2.").arg(value.toString()).arg(largest);
}

// A number the design keeps as text (silence and turnaround parameters,
// slot multiples, suspend events): decimal first, then hexadecimal with or
// without "0x", as the station-file export reads it.
QString numberTextRefusal(const QVariant& value, qulonglong largest)
{
    const QString text = value.toString();
    bool ok = false;
    qulonglong number = text.toULongLong(&ok, 10);
    if (!ok)
        number = text.toULongLong(&ok, 16);
    if (ok && number <= largest)
        return QString();
    return tr("\"%1\" is not a number from 0 to %2 (0x%3).").arg(text).arg(largest).arg(largest, 0, 16);
}

// The cells the station file carries in a field narrower than the design
// keeps them, with the range the editor holds them to: the network maxima
// follow the stations and arbiters, the slot multiples stop at the largest
// multiple the time rules accept, an emission channel is 0 (aperiodic) or
// one of the eight periodic ones, and bit positions are 16 bits. The slot
// code, silence and turnaround parameters are only held to their byte: the
// model records any value of them and the network core reads the byte.
QString fieldRefusal(int itemClass, int column, const QVariant& value)
{
    using C = MainDTModel::ClassT;
    static const struct {
        int itemClass;
        int column;
        bool asText;
        qulonglong largest;
    } kFields[] = {
        {C::Network, 5, false, 255},
        {C::Network, 6, false, 15},
        {C::Network, 10, true, 255},
        {C::Network, 11, true, 255},
        {C::Station, 15, false, 255},
        {C::Instruction, 26, true, 32767},
        {C::Instruction, 28, true, 32767},
        {C::Instruction, 29, true, 65535},
        {C::OutputVariable, 38, true, 16383},
        {C::OutputVariable, 42, false, 8},
        {C::InputVariable, 47, true, 16383},
        {C::OutputMessage, 57, false, 8},
        {C::InputMessage, 57, false, 8},
        {C::Mnemonic, 63, false, 65535},
        {C::Mnemonic, 64, false, 65535}};
    for (const auto& field : kFields) {
        if (field.itemClass == itemClass && field.column == column)
            return field.asText ? numberTextRefusal(value, field.largest) : numberRefusal(value, field.largest);
    }
    return QString();
}

QString identifierRefusal(const QVariant& value)
{
    if (identifierAllowed(value.toString()))
        return QString();
    return tr("\"%1\" is not an identifier from 0 to 65535 (0xffff).").arg(value.toString());
}

QString scanTableRefusal(const QVariant& value)
{
    qulonglong number = 0;
    if (readUnsigned(value, &number) && (number == 1 || number == 2))
        return QString();
    return tr("\"%1\" is not a scan table number (1 or 2).").arg(value.toString());
}

QString lengthRefusal(const QVariant& value, const Length& length)
{
    qulonglong number = 0;
    const bool read = readUnsigned(value, &number);
    if (length.fieldOnly) {
        if (read && number <= 0xFFu)
            return QString();
        return tr("\"%1\" is not a data length from 0 to 255.").arg(value.toString());
    }
    if (read && number <= 0xFFu && lengthAllowed(uint(number), length.refreshment, length.dynamic))
        return QString();
    return tr("\"%1\" is not a data length the network core accepts for this refreshment.").arg(value.toString());
}

}  // namespace

bool lengthAllowed(uint length, bool refreshment, bool dynamic)
{
    if (!refreshment)
        return length <= 126;
    if (!dynamic)
        return length <= 125;
    return length >= 6 && length <= 120 && length % 2 == 0;
}

bool identifierAllowed(const QString& text)
{
    bool ok = false;
    qulonglong number = text.toULongLong(&ok, 10);
    if (!ok)
        number = text.toULongLong(&ok, 16);
    return ok && number <= 0xFFFFu;
}

QString refusal(int itemClass, int column, const QVariant& value, const Length& length)
{
    if (value.toString().isEmpty())
        return QString();
    using C = MainDTModel::ClassT;
    switch (column) {
    case 12:
        return itemClass == C::Segment ? numberRefusal(value, 255) : QString();
    case 13:
        return itemClass == C::Station ? numberRefusal(value, 255) : QString();
    case 17:
        return itemClass == C::BusArbiter ? numberRefusal(value, 15) : QString();
    case 22:
        return itemClass == C::ScanTable ? scanTableRefusal(value) : QString();
    case 24:
        return itemClass == C::Instruction ? identifierRefusal(value) : QString();
    case 32:
        return itemClass == C::OutputVariable ? identifierRefusal(value) : QString();
    case 44:
        return itemClass == C::InputVariable ? identifierRefusal(value) : QString();
    case 48:
        return itemClass == C::ReferenceVariable ? identifierRefusal(value) : QString();
    case 34:
        return itemClass == C::OutputVariable ? lengthRefusal(value, length) : QString();
    case 50:
    case 52:
        return itemClass == C::OutputMessage || itemClass == C::InputMessage ? numberRefusal(value, 255) : QString();
    case 51:
    case 53:
        return itemClass == C::OutputMessage || itemClass == C::InputMessage ? identifierRefusal(value) : QString();
    default:
        return fieldRefusal(itemClass, column, value);
    }
}

bool bitRangeFits(const QString& type, quint64 startBit, quint64 byteSize, quint64 lengthBytes,
                  const QMap<QString, quint16>& typeSizes)
{
    const bool bytes = type == QLatin1String("Ascii") || type == QLatin1String("Hexa");
    const quint64 bits = bytes ? byteSize * 8 : typeSizes.value(type, 1);
    return startBit + bits <= lengthBytes * 8;
}

QString cellName(int itemClass, const QString& itemName, int column)
{
    const QString className = MainDTModel::getClassTypeToStr().value(quint8(itemClass));
    const QString header = MainDTModel::getColumnPropertyData().value(column).toString();
    return QStringLiteral("%1 \"%2\", %3").arg(className, itemName, header);
}

}  // namespace DesignLimits
