/*
 * Checks a design cell's text against the range of its class and column, giving a translated
 * refusal or an empty string when the value passes. refusal finds the cell's entry in kLimits and
 * sends it to the check for its Range. Alongside sit the lists of limited, required and
 * unique-number cells, and the checks of instruction names, Mnemonic types and the controller's
 * identifier, which reuse the same readers.
 */
#include "designlimits.h"

#include "designvalue.h"
#include "maindtmodel.h"

#include <QCoreApplication>

namespace DesignLimits {
namespace {

QString tr(const char* text)
{
    // Every refusal is translated in the "DesignLimits" context.
    return QCoreApplication::translate("DesignLimits", text);
}

// How a cell's text is read and held to its range.
enum class Range {
    Number,      // decimal digits, as the editors store numbers
    NumberText,  // decimal, else hexadecimal with or without "0x", as the export reads it
    Identifier,  // 16 bits, read decimal first
    ScanTable,   // 1 or 2
    DataLength   // the byte of a length, and the refreshment's rule unless fieldOnly
};

// largest bounds Number and NumberText. The Identifier, ScanTable and DataLength checks keep their
// own bounds.
struct Limit {
    int itemClass;
    int column;
    Range range;
    qulonglong largest;
};

// The cells and their ranges. Segment numbers, station addresses and
// priority levels name their item; the network maxima follow the stations
// and arbiters; the slot multiples stop at the largest multiple the time
// rules accept; an emission channel is 0 (aperiodic) or one of the eight
// periodic ones; bit positions are 16 bits. The slot code, silence and
// turnaround parameters are only held to their byte: the network core reads
// the byte.
using C = MainDTModel::ClassT;
// One entry per class and column; refusal uses the first one that matches. Output and input
// messages list the same columns separately because their class differs.
const Limit kLimits[] = {{C::Network, 5, Range::Number, 255},
                         {C::Network, 6, Range::Number, 15},
                         {C::Network, 10, Range::NumberText, 255},
                         {C::Network, 11, Range::NumberText, 255},
                         {C::Segment, 12, Range::Number, 255},
                         {C::Station, 13, Range::Number, 255},
                         {C::Station, 15, Range::Number, 255},
                         {C::BusArbiter, 17, Range::Number, 15},
                         {C::ScanTable, 22, Range::ScanTable, 2},
                         {C::Instruction, 24, Range::Identifier, LargestIdentifier},
                         {C::Instruction, 26, Range::NumberText, 32767},
                         {C::Instruction, 28, Range::NumberText, 32767},
                         {C::Instruction, 29, Range::NumberText, 65535},
                         {C::OutputVariable, 32, Range::Identifier, LargestIdentifier},
                         {C::OutputVariable, 34, Range::DataLength, 255},
                         {C::OutputVariable, 38, Range::NumberText, 16383},
                         {C::OutputVariable, 42, Range::Number, 8},
                         {C::InputVariable, 44, Range::Identifier, LargestIdentifier},
                         {C::InputVariable, 47, Range::NumberText, 16383},
                         {C::ReferenceVariable, 48, Range::Identifier, LargestIdentifier},
                         {C::OutputMessage, 50, Range::Number, 255},
                         {C::OutputMessage, 51, Range::Identifier, LargestIdentifier},
                         {C::OutputMessage, 52, Range::Number, 255},
                         {C::OutputMessage, 53, Range::Identifier, LargestIdentifier},
                         {C::OutputMessage, 57, Range::Number, 8},
                         {C::InputMessage, 50, Range::Number, 255},
                         {C::InputMessage, 51, Range::Identifier, LargestIdentifier},
                         {C::InputMessage, 52, Range::Number, 255},
                         {C::InputMessage, 53, Range::Identifier, LargestIdentifier},
                         {C::InputMessage, 57, Range::Number, 8},
                         {C::Mnemonic, 63, Range::Number, 65535},
                         {C::Mnemonic, 64, Range::Number, 65535}};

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
    // With largest 15, "15" passes and "16" is refused.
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
    // Decimal wins whenever the text reads as decimal: "10" is ten, and only text like "1A" falls
    // through to hexadecimal, giving 26.
    qulonglong number = text.toULongLong(&ok, 10);
    if (!ok)
        number = text.toULongLong(&ok, 16);
    if (ok && number <= largest)
        return QString();
    // The bound is also shown in hexadecimal: 255 appears as "0 to 255 (0xff)".
    return tr("\"%1\" is not a number from 0 to %2 (0x%3).").arg(text).arg(largest).arg(largest, 0, 16);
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
    // A fieldOnly length is held to its byte alone, with no refreshment rule.
    if (length.fieldOnly) {
        if (read && number <= 0xFFu)
            return QString();
        return tr("\"%1\" is not a data length from 0 to 255.").arg(value.toString());
    }
    // A length must both fit the byte and meet lengthAllowed for this variable's refreshment and
    // dynamic setting.
    if (read && number <= 0xFFu && lengthAllowed(uint(number), length.refreshment, length.dynamic))
        return QString();
    return tr("\"%1\" is not a data length the network core accepts for this refreshment.").arg(value.toString());
}

QString limitRefusal(const Limit& limit, const QVariant& value, const Length& length)
{
    switch (limit.range) {
    case Range::Number:
        return numberRefusal(value, limit.largest);
    case Range::NumberText:
        return numberTextRefusal(value, limit.largest);
    case Range::Identifier:
        return identifierRefusal(value);
    case Range::ScanTable:
        return scanTableRefusal(value);
    case Range::DataLength:
        return lengthRefusal(value, length);
    }
    return QString();
}

}  // namespace

bool lengthAllowed(uint length, bool refreshment, bool dynamic)
{
    // Without refreshment, up to 126 is allowed; with static refreshment, up to 125; with dynamic
    // refreshment, only even values from 6 to 120, so 7 is refused and 8 passes.
    if (!refreshment)
        return length <= 126;
    if (!dynamic)
        return length <= 125;
    return length >= 6 && length <= 120 && length % 2 == 0;
}

bool identifierAllowed(const QString& text)
{
    bool ok = false;
    // Decimal is tried first, so "70000" reads as decimal and is refused without a hexadecimal
    // retry, while "FFFF" reads as hexadecimal 65535 and passes.
    qulonglong number = text.toULongLong(&ok, 10);
    if (!ok)
        number = text.toULongLong(&ok, 16);
    return ok && number <= LargestIdentifier;
}

QList<LimitedCell> limitedCells()
{
    QList<LimitedCell> cells;
    // The list follows kLimits' order, one entry per table row.
    for (const Limit& limit : kLimits)
        cells.append({limit.itemClass, limit.column});
    return cells;
}

bool required(int itemClass, int column)
{
    // These are the only cells whose empty text is checked, and refused, since it never reads as a
    // number; anywhere else empty text passes.
    static const LimitedCell kRequired[] = {{C::Station, 13},        {C::BusArbiter, 17}, {C::ScanTable, 22},
                                            {C::OutputVariable, 32}, {C::Mnemonic, 63},   {C::Mnemonic, 64}};
    for (const LimitedCell& cell : kRequired) {
        if (cell.itemClass == itemClass && cell.column == column)
            return true;
    }
    return false;
}

QString refusal(int itemClass, int column, const QVariant& value, const Length& length)
{
    // An invalid value always passes. A cell not listed in kLimits also passes, since the loop
    // finds no entry.
    if (!value.isValid() || (value.toString().isEmpty() && !required(itemClass, column)))
        return QString();
    for (const Limit& limit : kLimits) {
        if (limit.itemClass == itemClass && limit.column == column)
            return limitRefusal(limit, value, length);
    }
    return QString();
}

QList<UniqueNumber> uniqueNumbers()
{
    return {{C::Segment, 12, false, false},
            {C::Station, 13, false, false},
            {C::BusArbiter, 17, false, false},
            {C::ScanTable, 22, true, false},
            {C::OutputVariable, 32, false, true}};
}

bool uniqueKey(const UniqueNumber& unique, const QString& text, uint* key)
{
    // An identifier key is read through DesignValue::readIdentifier; any other key must be plain
    // decimal, so "0x10" gives no key.
    bool ok = false;
    *key = unique.identifier ? uint(DesignValue::readIdentifier(text, &ok)) : text.toUInt(&ok, 10);
    return ok;
}

bool instructionKnown(const QString& type)
{
    // The match is exact and case-sensitive, so "send_id_dat" is unknown.
    static const char* const kTypes[] = {"SEND_ID_DAT", "SEND_ID_MSG", "SEND_MSG",   "SEND_APER", "WAIT_TIME",
                                         "WAIT_SYNC",   "SUSPEND",     "NEXT_MACRO", "TESTP"};
    for (const char* known : kTypes) {
        if (type == QLatin1String(known))
            return true;
    }
    return false;
}

bool mnemonicTypeKnown(const QString& type)
{
    // "Ascii" and "Hexa" are the two types whose size DesignFields takes from a byte size.
    static const char* const kTypes[] = {"Bool",   "Int8",  "UInt8", "Int16", "UInt16", "Int32", "UInt32",
                                         "Int64",  "UInt64", "Float", "Double", "Ascii", "Hexa"};
    for (const char* known : kTypes) {
        if (type == QLatin1String(known))
            return true;
    }
    return false;
}

bool isControllerIdentifier(const QString& identifier)
{
    bool ok = false;
    // identifierAllowed runs first, so text beyond 16 bits never reaches the comparison. ok also
    // has to hold for the read value to count.
    return identifierAllowed(identifier) && DesignValue::readIdentifier(identifier, &ok) == ControllerIdentifier && ok;
}

QString cellName(int itemClass, const QString& itemName, int column)
{
    const QString className = MainDTModel::getClassTypeToStr().value(quint8(itemClass));
    const QString header = MainDTModel::getColumnPropertyData().value(column).toString();
    // The name reads as the class name, the quoted item name, a comma, then the column's header.
    return QStringLiteral("%1 \"%2\", %3").arg(className, itemName, header);
}

}  // namespace DesignLimits
